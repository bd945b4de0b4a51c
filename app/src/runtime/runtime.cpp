/*
 * Starts the dictation runtime on its thread. It loads settings, finds a speech model (waiting for
 * a download when there is none), builds the core, records the GPU status and CPU class, installs
 * the optional local cleanup model and user endpoints, then hands the core to the event loop.
 * Start runs those steps in order and returns early on any failure. run wraps it so an exception
 * goes to the crash note instead of leaving the thread. Model lookup tries the chosen model, then
 * a merged ladder order, then the starter model bundled beside the executable. Small helpers
 * derive the transcription thread count and the pill's language label.
 */
#include <orvane/app/runtime.hpp>

#include <orvane/app/crashnote.hpp>
#include <orvane/app/machine.hpp>
#include <orvane/app/stored_endpoint.hpp>
#include <orvane/core/i18n.hpp>
#include <orvane/core/diag.hpp>
#include <orvane/core/llm.hpp>
#include <orvane/core/notices.hpp>
#include <orvane/core/stt.hpp>
#include <orvane/core/unicode.hpp>
#include <orvane/core/url.hpp>
#include <orvane/macshell/appdata.hpp>
#include <orvane/macshell/hotkey.hpp>
#include <orvane/macshell/keys.hpp>
#include <orvane/macshell/platform/platform.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <set>
#include <system_error>

namespace orvane_app_lib::runtime {

namespace {

using orvane_core::Core;
using orvane_core::models::HardwareProfile;
using orvane_core::models::LanguageNeed;
using orvane_core::settings::Settings;
namespace rs = orvane_app_lib::runtime_state;

// File looked for in the data folder's models directory when the cleanup level is LocalLlm.
constexpr std::string_view kLocalCleanupModel = "Qwen3-1.7B-Q4_K_M.gguf";

// Maps a benchmark time to a label through cpu_class_for. Any class other than 3 or 2 reads as
// slow.
std::string_view class_name(std::optional<std::uint64_t> ms) {
  if (!ms) return "not yet measured";
  switch (orvane_core::hardware::cpu_class_for(*ms)) {
    case 3: return "fast";
    case 2: return "mid";
    default: return "slow";
  }
}

// Here, 0 or any value above 3 reads as not yet measured.
std::string_view class_name(std::uint8_t cls) {
  switch (cls) {
    case 3: return "fast";
    case 2: return "mid";
    case 1: return "slow";
    default: return "not yet measured";
  }
}

// Unknown, and any kind not listed, gives "unheard".
std::string gpu_word(const orvane_core::stt::GpuStatus& status) {
  switch (status.kind) {
    case orvane_core::stt::GpuStatus::Kind::Backend: return status.backend;
    case orvane_core::stt::GpuStatus::Kind::NoGpu: return "none";
    case orvane_core::stt::GpuStatus::Kind::Unknown: break;
  }
  return "unheard";
}

std::string file_name(const std::filesystem::path& p) {
  return orvane_core::unicode::sanitize(p.filename().string());
}

// Something is there whose metadata can be read.
bool present(const std::filesystem::path& p) {
  // The error_code overload turns errors into false instead of throwing.
  std::error_code ec;
  return std::filesystem::exists(p, ec);
}

// Returns nullopt when the platform can't give the executable path.
std::optional<std::filesystem::path> executable_folder(orvane_macshell::platform::Platform& platform) {
  auto exe = platform.system_info().executable_path();
  if (!exe) return std::nullopt;
  return exe->parent_path();
}

// The body of run, step by step; a false return means the thread ends.
class Start {
 public:
  Start(AppHandle& app, RuntimeDeps& deps) : app_(app), deps_(deps), platform_(*deps.platform) {}

  void go() {
    auto settings = load_settings("[runtime] settings failed: {}");
    // A settings failure has already been written to stderr, and the thread ends.
    if (!settings) return;
    auto model = resolve_model(platform_, *settings, deps_.data_dir);
    // wait_for_model runs only when no model resolves. It may replace settings with a fresh
    // reload.
    if (!model && !wait_for_model(settings, model)) return;
    const auto& hk = settings->hotkey;
    const std::string hotkey_label = orvane_macshell::keys::log_label(hk.vk, hk.vk2);
    const unsigned cores = platform_.system_info().logical_cores();
    const std::int32_t threads = stt_threads_for(*settings, cores);
    const std::string model_name = file_name(*model);
    // The core gets a clone, so settings stays usable below for the loop configuration.
    auto made = deps_.make_core(orvane_core::CoreConfig{settings->clone(), deps_.data_dir, *model, threads});
    if (!made) {
      deps_.stderr_line(fmt::format("[runtime] core init failed: {}", made.error().display()));
      return;
    }
    Core core = std::move(*made);
    core.diag_line(fmt::format("runtime up: hotkey = {} ({}), stt threads = {}", hotkey_label,
                               hk.toggle ? "toggle" : "hold", threads));
    app_.mark_startup("runtime up");
    // Logged only when JOB_GUARD_LINE holds a value.
    if (const std::string* line = JOB_GUARD_LINE.get()) core.diag_line(*line);
    // LOADED is written in publish, after the benchmark, so engine_up stays false while the
    // machine is being measured.
    record_machine(core, model_name);
    publish(core, *settings, model_name);
    local_cleanup(core, *settings);
    user_cleanup(core, *settings);
    user_speech(core);
    // Later settings changes reach the loop through its own reload, not through this config.
    runtime_mac::LoopConfig config{deps_.data_dir, settings->hotkey,
                                   orvane_macshell::inject::InjectOptions{settings->restore_delay_ms, 20, 1},
                                   settings->bidi_isolation, settings->first_run_done};
    // Blocks until the loop ends. The core moves into it.
    runtime_mac::event_loop(app_, std::move(core), std::move(config), deps_.loop);
  }

 private:
  std::optional<Settings> load_settings(std::string_view failure) {
    auto loaded = Settings::load_or_init(deps_.data_dir);
    if (!loaded) {
      // The format string is a runtime value, hence fmt::runtime. Its single {} receives the error
      // text.
      deps_.stderr_line(fmt::format(fmt::runtime(failure), loaded.error().display()));
      return std::nullopt;
    }
    return std::move(loaded->first);
  }

  // Until a download brings a model: the log and the tray say so, and a press is answered on
  // the pill. False when the process is ending or the settings can no longer be read.
  bool wait_for_model(std::optional<Settings>& settings, std::optional<std::filesystem::path>& model) {
    const std::string line = fmt::format(
        "models: no speech model under {}/models yet; waiting for one to be downloaded (Open Orvane, "
        "Models)",
        deps_.data_dir.string());
    orvane_core::diag::Diag::create(deps_.data_dir).line(line);
    deps_.stderr_line(line);
    set_phase(rs::Phase::no_model);
    // While waiting, hotkey presses only show a notice on the pill.
    auto hotkey = answer_presses(settings->hotkey);
    bool ok = true;
    // After each signal, settings are reloaded and the model is resolved again, so a model
    // downloaded or chosen meanwhile is found. A failed reload ends the wait with false.
    while (ok && !model) {
      ok = rs::wait_for_model(deps_.loop.stop);  // false: the process is ending
      if (ok) settings = load_settings("[runtime] settings reload failed after download: {}");
      ok = ok && settings;
      if (ok) model = resolve_model(platform_, *settings, deps_.data_dir);
    }
    // The waiting engine is stopped before returning, ahead of the event loop starting its own.
    std::move(hotkey).stop();
    set_phase(rs::Phase::starting);
    return ok;
  }

  // A hotkey that only says on the pill that there is nothing to dictate with yet.
  orvane_macshell::hotkey::HotkeyEngine answer_presses(const orvane_macshell::hotkey::HotkeySetting& hk) {
    // Captured by value, so the callback keeps the pill alive for as long as the engine holds it.
    std::shared_ptr<runtime_mac::Pill> pill = deps_.loop.pill;
    if (pill) pill->create();
    return orvane_macshell::hotkey::HotkeyEngine::start(
        deps_.platform, hk, [pill](const orvane_macshell::hotkey::HotkeyEvent& e) {
          if (pill && e.kind == orvane_macshell::hotkey::HotkeyEvent::Kind::Pressed)
            pill->show_notice(orvane_core::notices::no_model_yet());
        });
  }

  void set_phase(rs::Phase phase) {
    // The phase is written before the refresh so the tray shows the new phase.
    rs::PHASE = phase;
    app_.refresh_tray();
  }

  // The first start times a few transcriptions; each one and the whole are logged.
  void benchmark(Core& core) {
    // The phase reads measuring only for the benchmark's length, then returns to starting.
    set_phase(rs::Phase::measuring);
    auto& clock = platform_.clock();
    const auto began = clock.now();
    int run = 0;
    // benchmark_cpu returns a class and the fastest duration. run counts the lambda's calls for
    // the log lines.
    auto [cls, fastest] = orvane_core::hardware::benchmark_cpu([&](std::span<const float> samples) {
      const auto start = clock.now();
      (void)core.dev_transcribe_pcm(samples, 1, orvane_core::audio::kSpeechSampleRate);
      core.diag_line(
          fmt::format("models: cpu benchmark run {} took {} ms", ++run, millis(clock.now() - start)));
    });
    // The fastest run, in whole milliseconds, is the figure that gets cached.
    const auto ms = static_cast<std::uint64_t>(millis(fastest));
    core.diag_line(
        fmt::format("models: cpu benchmark of {} runs took {} ms in all", run, millis(clock.now() - began)));
    if (auto r = core.record_cpu_benchmark(ms))
      core.diag_line(
          fmt::format("models: cpu benchmarked at {} ms, class {} (first run; cached for selection)", ms,
                      class_name(cls)));
    else
      core.diag_line(fmt::format("models: could not cache the cpu benchmark ({})", r.error().display()));
    set_phase(rs::Phase::starting);
  }

  template <class D>
  static long long millis(D d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  }

  // GPU status, the one-time CPU benchmark, and what they teach Auto.
  void record_machine(Core& core, const std::string& model_name) {
    // A failure to cache the GPU status is logged, and start-up goes on.
    if (auto r = core.record_gpu_status(orvane_core::stt::gpu_status()); !r)
      core.diag_line(fmt::format("models: could not cache the gpu backend ({})", r.error().display()));
    // The benchmark runs only when no time is stored in the settings.
    if (!core.settings.cpu_benchmark_ms) benchmark(core);
    // Resolves again with what was just learnt. If Auto would now pick another file, that is only
    // logged, and the loaded model stays.
    if (auto wanted = resolve_model(platform_, core.settings, deps_.data_dir);
        wanted && file_name(*wanted) != model_name)
      core.diag_line(fmt::format("models: this load taught us the machine; Auto wants {} on the next start",
                                 file_name(*wanted)));
    core.diag_line(fmt::format(
        "models: selecting for cpu={} gpu={} need=Some({})", class_name(core.settings.cpu_benchmark_ms),
        gpu_word(orvane_core::stt::gpu_status()),
        core.settings.stt_language_need() == LanguageNeed::Multilingual ? "Multilingual" : "EnglishOnly"));
  }

  static void publish(const Core& core, const Settings& created_with, const std::string& model_name) {
    // Publishes multilingual capability, model name and the settings the core was created with,
    // for the models commands and the tray to read.
    rs::STT_MULTILINGUAL.store(core.stt_is_multilingual());
    rs::MODEL_NAME.set(model_name);
    rs::LOADED.write(created_with.clone());
  }

  void local_cleanup(Core& core, const Settings& settings) {
    // Runs only at the LocalLlm cleanup level.
    if (settings.cleanup.level != orvane_core::settings::CleanupLevel::LocalLlm) return;
    const auto folder = executable_folder(platform_);
    // An unknown executable folder gives an empty server path.
    orvane_core::llm::LlmPaths paths{
        folder ? orvane_core::llm::bundled_server_path(*folder) : std::filesystem::path(),
        deps_.data_dir / "models" / kLocalCleanupModel};
    auto& clock = platform_.clock();
    const auto began = clock.now();
    // The three outcomes are logged below: an error, true when the server is ready, and false when
    // the model file is not found.
    auto started = core.enable_local_llm(paths, 2048, 30000);
    if (!started)
      core.diag_line(fmt::format("llm: failed to start ({}) \u2014 cleanup stays rules-only",
                                 started.error().display()));
    else if (*started)
      core.diag_line(
          fmt::format("llm: repair model ready in {} ms",
                      std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - began).count()));
    else
      core.diag_line(fmt::format("llm: not started, model not found at {} \u2014 cleanup stays rules-only",
                                 paths.model.string()));
  }

  void user_cleanup(Core& core, const Settings& settings) {
    if (!settings.byo.cleanup) return;
    // No store, or nothing stored, leaves cleanup unchanged.
    auto stored = deps_.loop.cleanup_store ? deps_.loop.cleanup_store() : std::nullopt;
    if (!stored) {
      core.diag_line("byo: switched on but nothing stored; cleanup unchanged");
      return;
    }
    auto use = endpoint_in_use(*stored, settings.byo.timeout_ms);
    if (use.key_withheld) core.diag_line(fmt::format("byo: {}", *use.key_withheld));
    // The endpoint's kind is read before the endpoint is moved into the core.
    const bool local = use.endpoint.kind == orvane_core::byo::EndpointKind::LocalLoopback;
    if (auto r = core.set_byo_cleanup(std::move(use.endpoint)))
      core.diag_line(
          fmt::format("byo: endpoint active, routing {}", local ? "LocalEndpoint" : "ExternalEndpoint"));
    else
      core.diag_line(fmt::format("byo: not used ({})", r.error().display()));
  }

  void user_speech(Core& core) {
    if (!core.settings.byo.stt) return;
    runtime_mac::install_speech_endpoint(core, deps_.loop.stt_store);
    // Routing that is still LocalModel after installing means nothing stored was put in place.
    if (core.stt_routing() == orvane_core::Routing::LocalModel)
      core.diag_line("byo: speech endpoint switched on but nothing stored; recognition stays on this device");
    else
      core.diag_line(fmt::format("byo: speech endpoint active, routing {}", to_string(core.stt_routing())));
  }

  AppHandle& app_;
  RuntimeDeps& deps_;
  orvane_macshell::platform::Platform& platform_;
};

}  // namespace

// The platform is moved last because data_dir and the loop services take their copies first.
RuntimeDeps RuntimeDeps::defaults(std::shared_ptr<orvane_macshell::platform::Platform> platform) {
  RuntimeDeps d;
  d.data_dir = orvane_macshell::appdata::data_dir(*platform);
  // The core is built through Core::create. RuntimeDeps carries this as a replaceable function.
  d.make_core = [](orvane_core::CoreConfig config) { return Core::create(std::move(config)); };
  d.loop = runtime_mac::production_services(platform);
  d.platform = std::move(platform);
  // Uses %.*s with the view's length because a string_view need not end in a null.
  d.stderr_line = [](std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  };
  return d;
}

void run(AppHandle& app, std::shared_ptr<orvane_macshell::platform::Platform> platform) {
  run(app, RuntimeDeps::defaults(std::move(platform)));
}

void run(AppHandle& app, RuntimeDeps deps) {
  // An exception leaving a thread's function would call std::terminate. Here it is written to the
  // crash note, and the runtime just stops.
  try {
    Start(app, deps).go();
  } catch (const std::exception& e) {
    crashnote::note(fmt::format("uncaught exception on the runtime thread: {}", e.what()));
  } catch (...) {
    crashnote::note("uncaught exception on the runtime thread");
  }
}

// Example: a relative settings.model of "x.bin" gives data_dir/models/x.bin when that file exists.
// Otherwise the first present file in resolution_order is used, and otherwise the bundled starter
// for the language need.
std::optional<std::filesystem::path> resolve_model(orvane_macshell::platform::Platform& platform,
                                                   const Settings& settings,
                                                   const std::filesystem::path& data_dir) {
  const auto need = settings.stt_language_need();
  if (auto found = resolve_model_for(settings, data_dir, machine::profile(platform, settings), need))
    return found;
  if (auto bundled = samples_cmd::bundled_dir(platform))
    if (const auto* row = orvane_core::models::starter(*bundled, need))
      return *bundled / std::string(row->file);
  return std::nullopt;
}

std::optional<std::filesystem::path> resolve_model_for(const Settings& settings,
                                                       const std::filesystem::path& data_dir,
                                                       const HardwareProfile& profile, LanguageNeed need) {
  const auto models = data_dir / "models";
  if (settings.model) {
    const std::filesystem::path chosen(*settings.model);
    // A relative choice is taken under the models folder, and an absolute one as it is.
    const auto path = chosen.is_absolute() ? chosen : models / chosen;
    // A chosen file that is missing falls through to the ladder.
    if (present(path)) return path;
  }
  for (const auto* row : resolution_order(profile, need))
    if (auto path = models / std::string(row->file); present(path)) return path;
  return std::nullopt;
}

std::vector<const orvane_core::models::ModelEntry*> resolution_order(const HardwareProfile& profile,
                                                                     LanguageNeed need) {
  // A copy rated fast, so its ladders list the models a fast machine would take.
  HardwareProfile fast = profile;
  fast.cpu_class = 3;
  std::vector<const orvane_core::models::ModelEntry*> out;
  std::set<std::string_view> seen;
  // Three ladders in turn: the measured machine, the same machine rated fast, and a fast machine
  // needing multilingual. A model already listed by id keeps its first place. For example, [a, b]
  // then [c, a] gives [a, b, c].
  for (const auto& ladder :
       {orvane_core::models::auto_order(profile, need), orvane_core::models::auto_order(fast, need),
        orvane_core::models::auto_order(fast, LanguageNeed::Multilingual)})
    for (const auto* row : ladder)
      if (seen.insert(row->id).second) out.push_back(row);
  return out;
}

// A set stt_threads wins. Otherwise half the logical cores, clamped to 4..12: 6 cores give 4, 16
// give 8, 32 give 12. A count of 0 gives 4.
std::int32_t stt_threads_for(const Settings& settings, unsigned logical_cores) {
  if (settings.stt_threads) return *settings.stt_threads;
  if (logical_cores == 0) return 4;
  return static_cast<std::int32_t>(std::clamp(logical_cores / 2, 4u, 12u));
}

// Keeps up to four scalars of the code and uppercases only ASCII a-z. For example, "pt-br" gives
// "PT-B".
std::string pill_label(std::string_view code) {
  if (code == "auto") return "AUTO";
  std::string out;
  std::size_t i = 0;
  for (int n = 0; n < 4 && i < code.size(); ++n) {
    const std::size_t from = i;
    (void)orvane_core::unicode::next_scalar(code, i);
    for (std::size_t k = from; k < i; ++k) {
      const char c = code[k];
      out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
  }
  return out;
}

std::string engine_pill_label(const Core& core) {
  // The active language wins. Otherwise the settings' primary language is shown.
  if (const auto& active = core.active_language()) return pill_label(*active);
  return pill_label(orvane_core::language::code(core.settings.primary_language));
}

void try_it_notice(AppHandle& app, const Core& core, std::string_view notice) {
  // Does nothing unless the try-it box is armed.
  if (!rs::TRY_IT.load()) return;
  // no_speech is found by comparing the notice with the translated no-speech text, so both must
  // come from the same translation.
  const bool no_speech = notice == orvane_core::i18n::tr("notice.no_speech", "No speech in that recording");
  const orvane_core::json::Dom payload{{"text", ""},
                                       {"notice", std::string(notice)},
                                       {"no_speech", no_speech},
                                       {"language", engine_pill_label(core)}};
  const bool sent = app.emit("try-it-result", payload);
  core.diag_line(fmt::format("pipeline: refusal notice to the try-it box sent={}", sent ? "true" : "false"));
}

}  // namespace orvane_app_lib::runtime

namespace orvane_app_lib::samples_cmd {

// Starter models ship in a models folder beside the executable. A missing or unreadable folder
// gives nullopt.
std::optional<std::filesystem::path> bundled_dir(orvane_macshell::platform::Platform& platform) {
  auto exe = platform.system_info().executable_path();
  if (!exe) return std::nullopt;
  auto folder = exe->parent_path() / "models";
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return folder;
  return std::nullopt;
}

}  // namespace orvane_app_lib::samples_cmd

namespace orvane_app_lib {

bool is_loopback_url(std::string_view url) { return orvane_core::url::is_loopback(url); }

}  // namespace orvane_app_lib
