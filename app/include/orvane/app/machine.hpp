#pragma once
// This machine as the model catalog sees it.

#include <orvane/core/recommend.hpp>
#include <orvane/core/settings.hpp>
#include <orvane/macshell/platform/platform.hpp>

namespace orvane_app_lib::machine {

using orvane_core::models::HardwareProfile;

// Memory (MiB; 4096 when unknown), logical cores (4 when unknown), the CPU
// class of the settings' cached benchmark (0 when none) and whether a GPU back
// end is known (the speech library's status, else the settings' cached name
// while nothing was learned). Never fails; any thread; built fresh per call.
HardwareProfile profile(orvane_macshell::platform::Platform& platform,
                        const orvane_core::settings::Settings& settings);

}  // namespace orvane_app_lib::machine
