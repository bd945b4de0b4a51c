// The dictation loop's production services: the platform layer's overlay as
// the pill and the Keychain's endpoint accounts as the endpoint stores.

#include <orvane/app/runtime_mac.hpp>
#include <orvane/macshell/credentials.hpp>
#include <orvane/macshell/overlay.hpp>

namespace orvane_app_lib::runtime_mac {

namespace {

using orvane_macshell::overlay::Overlay;

// Forwards each pill call to the overlay. The language, hint and routing calls go to static or
// free overlay functions rather than to overlay_.
class OverlayPill final : public Pill {
 public:
  explicit OverlayPill(std::shared_ptr<orvane_macshell::platform::Platform> platform)
      : overlay_(std::move(platform)) {}
  void create() override { overlay_.create(); }
  void show() override { overlay_.show(); }
  void show_notice(std::string_view text) override { overlay_.show_notice(text); }
  void hide() override { overlay_.hide(); }
  void set_level(float level) override { overlay_.set_level(level); }
  void set_language(std::string_view label) override { Overlay::set_language(label); }
  void set_hint(std::string_view hint) override { Overlay::set_hint(hint); }
  void set_routed_off_device(bool routed) override {
    orvane_macshell::overlay::set_routed_off_device(routed);
  }

 private:
  Overlay overlay_;
};

}  // namespace

// The pill and both loaders take copies of the platform pointer before it is moved into services,
// which keeps the platform alive as long as they are.
LoopServices production_services(std::shared_ptr<orvane_macshell::platform::Platform> platform) {
  LoopServices services;
  services.pill = std::make_shared<OverlayPill>(platform);
  // Runs the credential load on every call, so the loop's settings reload sees the currently
  // stored cleanup endpoint.
  services.cleanup_store = [platform] {
    return orvane_macshell::credentials::load(*platform, orvane_macshell::credentials::kCleanupAccount);
  };
  services.stt_store = [platform] {
    return orvane_macshell::credentials::load(*platform, orvane_macshell::credentials::kSttAccount);
  };
  services.platform = std::move(platform);
  return services;
}

}  // namespace orvane_app_lib::runtime_mac
