#pragma once
// Pieces the model, sample and download sources share; not part of the surface.

#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <orvane/app/models_cmd.hpp>

namespace orvane_app_lib::models_cmd::detail {

// The file name as text, bad UTF-8 replaced by U+FFFD.
std::string name_text(const fs::path& p);
// The whole path as text, bad UTF-8 replaced.
std::string path_text(const fs::path& p);
// The saved settings, or the display text of the load error.
std::expected<Settings, std::string> load_settings(const fs::path& data_dir);
// The catalog row of `id`, or "unknown model id: {}".
std::expected<const ModelEntry*, std::string> lookup(std::string_view id);
// Held around every read-change-write of a manifest, so concurrent ends keep both rows.
std::mutex& manifest_lock();
// The primary language, then the secondary one when set.
std::vector<Language> pair_of(const Settings& s);

}  // namespace orvane_app_lib::models_cmd::detail
