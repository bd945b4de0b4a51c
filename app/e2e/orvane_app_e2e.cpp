// The program as the end-to-end test runs it: the product's start-up, runtime, platform and
// insertion, with three test hooks and nothing else changed. Built only with ORVANE_TEST_HOOKS.
//
// ORVANE_TEST_SCRIPT names a folder. Recognition answers the text of its file "transcript"
// (read at each dictation; the voice detector has already found speech by then) and appends
// the language it was asked for to "languages". While a file "refuse-paste" exists there, the
// pasteboard refuses our write, so that insertion falls back to typing. Its file
// "speech-endpoint", three lines (address, model, key), stands in for the keyring's speech
// endpoint, which this desktop has no keyring to hold.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include <orvane/app/app.hpp>
#include <orvane/app/openmp_wait.hpp>
#include <orvane/app/runtime.hpp>
#include <orvane/core/engine.hpp>
#include <orvane/macshell/credentials.hpp>
#include <orvane/macshell/platform/platform.hpp>

namespace {

namespace fs = std::filesystem;
namespace platform = orvane_macshell::platform;

class ScriptedRecogniser final : public orvane_core::stt::Recogniser {
 public:
  explicit ScriptedRecogniser(fs::path dir) : dir_(std::move(dir)) {}

  std::expected<orvane_core::stt::Measured, orvane_core::CoreError> transcribe_measured(
      std::span<const float>, std::int32_t, std::string_view language,
      std::optional<std::string_view>) override {
    std::ofstream(dir_ / "languages", std::ios::app) << language << '\n';
    std::ifstream in(dir_ / "transcript", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return orvane_core::stt::Measured{text, 0.0f, 0.0f};
  }
  bool is_multilingual() const override { return true; }

 private:
  fs::path dir_;
};

// The real pasteboard, except that a write is refused while the script says so.
class RefusablePasteboard final : public platform::Pasteboard {
 public:
  RefusablePasteboard(std::shared_ptr<platform::Pasteboard> real, fs::path dir)
      : real_(std::move(real)), dir_(std::move(dir)) {}
  std::optional<std::vector<platform::PasteboardItem>> items() override { return real_->items(); }
  std::int64_t clear_contents() override { return real_->clear_contents(); }
  bool set_string(platform::PasteboardItem& item, std::string_view text, std::string_view type) override {
    return real_->set_string(item, text, type);
  }
  bool set_data(platform::PasteboardItem& item, std::vector<std::uint8_t> data,
                std::string_view type) override {
    return real_->set_data(item, std::move(data), type);
  }
  bool write_objects(const std::vector<platform::PasteboardItem>& items) override {
    if (fs::exists(dir_ / "refuse-paste")) return false;
    return real_->write_objects(items);
  }
  std::int64_t change_count() override { return real_->change_count(); }
  void keep_after_exit() override { real_->keep_after_exit(); }

 private:
  std::shared_ptr<platform::Pasteboard> real_;
  fs::path dir_;
};

// This build's machine platform with the pasteboard wrapped; every other service is its own.
std::shared_ptr<platform::Platform> wrapped_platform(const fs::path& dir) {
  auto real = platform::make_machine_platform();
  auto share = [&real](auto& service) {
    return std::shared_ptr<std::remove_reference_t<decltype(service)>>(real, &service);
  };
  platform::Platform::Services s{share(real->main_thread()),    share(real->keyboard_tap()),
                                 share(real->run_loop()),       share(real->accessibility()),
                                 share(real->secure_input()),   share(real->workspace()),
                                 share(real->synthetic_keys()), nullptr,
                                 share(real->pill_ui()),        share(real->alerts()),
                                 share(real->media_auth()),     share(real->login_items()),
                                 share(real->launch_event()),   share(real->keychain()),
                                 share(real->user_defaults()),  share(real->process_launcher()),
                                 share(real->system_info()),    share(real->clock())};
  s.pasteboard = std::make_shared<RefusablePasteboard>(share(real->pasteboard()), dir);
  return std::make_shared<platform::Platform>(std::move(s));
}

std::optional<orvane_macshell::credentials::StoredEndpoint> scripted_endpoint(const fs::path& dir) {
  std::ifstream in(dir / "speech-endpoint");
  orvane_macshell::credentials::StoredEndpoint e;
  std::string key;
  if (!std::getline(in, e.base_url) || !std::getline(in, e.model)) return std::nullopt;
  if (std::getline(in, key) && !key.empty()) e.api_key = key;
  return e;
}

}  // namespace

int main(int, char** argv) {
  orvane_app_lib::startup::start_with_passive_openmp_wait(argv);
  const char* script = std::getenv("ORVANE_TEST_SCRIPT");
  if (!script || !*script) {
    std::fprintf(stderr, "orvane_app_e2e: ORVANE_TEST_SCRIPT must name the test's script folder\n");
    return 2;
  }
  const fs::path dir(script);
  const auto platform = wrapped_platform(dir);
  auto parts = orvane_app_lib::default_parts(platform);
  parts.runtime = [dir, platform](orvane_app_lib::AppHandle& app, std::stop_token stop) {
    auto deps = orvane_app_lib::runtime::RuntimeDeps::defaults(platform);
    deps.loop.stop = std::move(stop);
    deps.loop.stt_store = [dir] { return scripted_endpoint(dir); };
    deps.make_core = [dir](orvane_core::CoreConfig config) {
      auto backends = orvane_core::CoreBackends::real();
      backends.load_stt = [dir](const fs::path&)
          -> std::expected<std::unique_ptr<orvane_core::stt::Recogniser>, orvane_core::CoreError> {
        return std::make_unique<ScriptedRecogniser>(dir);
      };
      return orvane_core::Core::create(std::move(config), std::move(backends));
    };
    orvane_app_lib::runtime::run(app, std::move(deps));
  };
  return orvane_app_lib::run(platform, std::move(parts));
}
