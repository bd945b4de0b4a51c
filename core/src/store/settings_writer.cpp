#include <orvane/core/settings.hpp>

namespace orvane_core::settings {

std::unique_lock<std::recursive_mutex> lock_file() {
  // Leaked on purpose: writers on detached threads may still run while statics are destroyed.
  static auto* mutex = new std::recursive_mutex();
  return std::unique_lock(*mutex);
}

std::expected<Settings, CoreError> update_file(const std::filesystem::path& data_dir,
                                               const std::function<void(Settings&)>& change) {
  const auto held = lock_file();
  auto loaded = Settings::load_or_init(data_dir);
  if (!loaded) return std::unexpected(loaded.error());
  Settings next = std::move(loaded->first);
  change(next);
  if (auto saved = next.save(data_dir); !saved) return std::unexpected(saved.error());
  return next;
}

}  // namespace orvane_core::settings
