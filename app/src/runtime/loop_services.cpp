// The dictation loop's production services: the platform layer's overlay as
// the pill and the Keychain's cleanup account as the endpoint store.

#include <orvane/app/runtime_mac.hpp>
#include <orvane/macshell/credentials.hpp>
#include <orvane/macshell/overlay.hpp>

namespace orvane_app_lib::runtime_mac {

namespace {

using orvane_macshell::overlay::Overlay;

class OverlayPill final : public Pill {
 public:
  void create() override { Overlay::create(); }
  void show() override { Overlay::show(); }
  void show_notice(std::string_view text) override { Overlay::show_notice(text); }
  void hide() override { Overlay::hide(); }
  void set_level(float level) override { Overlay::set_level(level); }
  void set_language(std::string_view label) override { Overlay::set_language(label); }
  void set_hint(std::string_view hint) override { Overlay::set_hint(hint); }
  void set_routed_off_device(bool routed) override {
    orvane_macshell::overlay::set_routed_off_device(routed);
  }
};

std::optional<StoredEndpoint> stored_cleanup() {
  auto stored = orvane_macshell::credentials::load(orvane_macshell::credentials::kCleanupAccount);
  if (!stored) return std::nullopt;
  return StoredEndpoint{std::move(stored->base_url), std::move(stored->model), std::move(stored->api_key)};
}

}  // namespace

LoopServices production_services() {
  LoopServices services;
  services.pill = std::make_shared<OverlayPill>();
  services.cleanup_store = stored_cleanup;
  return services;
}

}  // namespace orvane_app_lib::runtime_mac
