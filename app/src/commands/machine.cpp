/*
 * Builds a HardwareProfile from system memory, cores, the saved CPU benchmark and the GPU probe.
 * When a value is unknown it falls back: 4096 MB, 4 cores, CPU class 0 until a benchmark is saved,
 * and the saved GPU backend when the probe cannot tell.
 */
#include <orvane/app/machine.hpp>

#include <orvane/core/stt.hpp>
#include <orvane/macshell/platform/platform.hpp>

namespace orvane_app_lib::machine {

HardwareProfile profile(orvane_macshell::platform::Platform& platform,
                        const orvane_core::settings::Settings& settings) {
  auto& system = platform.system_info();
  HardwareProfile p;
  const auto bytes = system.memory_bytes();
  // Shifting right by 20 gives whole MiB: 8589934592 bytes becomes 8192.
  p.ram_mb = bytes ? static_cast<std::uint32_t>(*bytes >> 20) : 4096;
  const unsigned cores = system.logical_cores();
  p.logical_cores = cores ? cores : 4;
  p.cpu_class =
      settings.cpu_benchmark_ms ? orvane_core::hardware::cpu_class_for(*settings.cpu_benchmark_ms) : 0;
  const auto gpu = orvane_core::stt::gpu_status();
  switch (gpu.kind) {
    case orvane_core::stt::GpuStatus::Kind::Backend: p.gpu = true; break;
    case orvane_core::stt::GpuStatus::Kind::NoGpu: p.gpu = false; break;
    // Only an Unknown probe falls back to whether settings name a GPU backend.
    case orvane_core::stt::GpuStatus::Kind::Unknown: p.gpu = settings.gpu_backend.has_value(); break;
  }
  return p;
}

}  // namespace orvane_app_lib::machine
