/*
 * Starts the runtime on its own thread against a simulated platform and checks what it logs,
 * publishes and builds: settings loading, engine creation, waiting for a speech model, and cleanup
 * and speech endpoint routing. The fixture hands the runtime a RuntimeDeps. Its make_core and
 * stderr_line hooks record into vectors under one mutex. Its store lambdas read the stored and
 * stored_stt fields when they are called, so each test sets those fields before start(). The
 * free-standing rules for model resolution, thread count, pill label, loopback detection and key
 * sending are checked directly against tables.
 */
#include <orvane/app/runtime.hpp>
#include <orvane/app/stored_endpoint.hpp>
#include <orvane/core/files.hpp>
#include <orvane/core/stt.hpp>
#include <orvane/macshell/keys.hpp>

#include "support/runtime_support.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;
// Hotkey code the waiting test saves in settings, then maps through mac_key to find the key to
// press.
constexpr std::uint32_t kF5 = 0x74;
using orvane_core::models::HardwareProfile;
using orvane_core::models::LanguageNeed;
using orvane_core::settings::Settings;
using runtime_test::eventually;
using ::testing::HasSubstr;
namespace rs = orvane_app_lib::runtime_state;
namespace rt = orvane_app_lib::runtime;
namespace rm = orvane_app_lib::runtime_mac;

// Writes one byte and then resizes the file to the requested size. ASSERT_TRUE in a void helper
// returns only from the helper, so a failed write lets the calling test carry on and fail at a
// later check.
void touch(const std::filesystem::path& p, std::uint64_t size = 1) {
  std::filesystem::create_directories(p.parent_path());
  ASSERT_TRUE(orvane_core::files::write_whole(p, "x").has_value());
  std::filesystem::resize_file(p, size);  // sparse: full catalog sizes cost nothing
}

// Size the model catalog lists for a file name, or 0 when no row matches; used to give a bundled
// starter file the size the catalog expects.
std::uint64_t catalog_bytes(std::string_view file) {
  for (const auto& row : orvane_core::models::CATALOG)
    if (row.file == file) return row.bytes;
  return 0;
}

class RuntimeStartTest : public runtime_test::RuntimeFixture {
 protected:
  // The order matters. Both the stop request and the model-installed wake-up must come before
  // join, or a runtime blocked in its loop or in the model wait would never return. GPU status is
  // cleared only once the thread is gone, so the next test starts from empty.
  void TearDown() override {
    stop.request_stop();
    rs::notify_model_installed();  // frees a runtime still waiting for a model
    if (runtime.joinable()) runtime.join();
    orvane_core::stt::set_gpu_status({});
    RuntimeFixture::TearDown();
  }

  // Builds the dependencies for one run. make_core records each config as "path threads=N" and
  // returns the preset core_error instead of a core when one is set. Stderr lines are collected
  // rather than printed.
  rt::RuntimeDeps deps() {
    rt::RuntimeDeps d;
    d.platform = platform;
    d.data_dir = dir;
    d.make_core = [this](orvane_core::CoreConfig config) {
      std::lock_guard lock(mutex);
      configs.push_back(config.model_path.string() + " threads=" + std::to_string(config.stt_threads));
      if (core_error)
        return std::expected<orvane_core::Core, orvane_core::CoreError>(std::unexpected(*core_error));
      return orvane_core::Core::create(std::move(config), engine.backends(platform));
    };
    d.loop.platform = platform;
    d.loop.pill = pill;
    d.loop.cleanup_store = [this] { return stored; };
    d.loop.stt_store = [this] { return stored_stt; };
    d.loop.signal = &slot;
    d.loop.stop = stop.get_token();
    d.stderr_line = [this](std::string_view line) {
      std::lock_guard lock(mutex);
      errors.emplace_back(line);
    };
    return d;
  }
  void start() {
    // deps() runs here on the test thread, so the stop token comes from the current stop source at
    // this call. The stores are read later, whenever the runtime calls the lambdas.
    runtime = std::thread([this, d = deps()]() mutable { rt::run(app, std::move(d)); });
  }
  bool loop_up() {
    // The runtime emits hotkey-live once its loop is listening; tests read the log only after
    // this.
    return eventually([&] { return !app.events("hotkey-live").empty(); });
  }
  std::vector<std::string> stderr_lines() {
    std::lock_guard lock(mutex);
    return errors;
  }
  std::size_t cores_made() {
    std::lock_guard lock(mutex);
    return configs.size();
  }
  // Falls back to an empty string when the log cannot be read, so a missing log fails the
  // substring checks instead of throwing.
  std::string log() const { return orvane_core::files::read_text(dir / "logs" / "orvane.log").value_or(""); }
  void save(const Settings& s) { ASSERT_TRUE(s.save(dir).has_value()); }

  runtime_test::FakeEngine engine;
  runtime_test::RecordingApp app;
  std::shared_ptr<runtime_test::RecordingPill> pill;  // null: no pill
  std::optional<orvane_macshell::credentials::StoredEndpoint> stored;
  std::optional<orvane_macshell::credentials::StoredEndpoint> stored_stt;
  // When set, every make_core call fails with this error and no core is built.
  std::optional<orvane_core::CoreError> core_error;
  rm::SignalSlot slot;
  std::stop_source stop;
  std::thread runtime;
  // Guards errors and configs, which the runtime thread appends to through the deps hooks while
  // the test thread reads them.
  std::mutex mutex;
  std::vector<std::string> errors, configs;
};

// The defaults hold no cached benchmark, so the runtime measures the CPU in three timed runs
// before starting. With 16 cores the thread count is 8, matching the ThreadCount table. The job
// guard line set here must come directly after the runtime-up line in the log.
TEST_F(RuntimeStartTest, BringsTheEngineUpAndLogsWhatItLearnt) {
  Settings s = Settings::defaults();
  save(s);
  touch(dir / "models" / "ggml-base.en.bin");
  system->cores = 16;
  orvane_app_lib::JOB_GUARD_LINE.set(
      "job: macOS has no job object, so no kill-on-close guard; a hard kill can strand llama-server");
  start();
  ASSERT_TRUE(loop_up());
  EXPECT_TRUE(stderr_lines().empty());
  const std::string l = log();
  const std::string label = orvane_macshell::keys::log_label(162, 91);
  EXPECT_THAT(l, HasSubstr("] runtime up: hotkey = " + label +
                           " (hold), stt threads = 8\n[1700000000] job: macOS has no job object"));
  EXPECT_THAT(
      l, ::testing::ContainsRegex(
             "models: cpu benchmarked at [0-9]+ ms, class fast \\(first run; cached for selection\\)\n"));
  EXPECT_THAT(l, HasSubstr("] models: selecting for cpu=fast gpu=unheard need=Some(EnglishOnly)\n"));
  // Each timed run and the whole are logged; the tray said so while it measured.
  for (int run = 1; run <= 3; ++run)
    EXPECT_THAT(l, ::testing::ContainsRegex("models: cpu benchmark run " + std::to_string(run) +
                                            " took [0-9]+ ms\n"));
  EXPECT_THAT(l, ::testing::ContainsRegex("models: cpu benchmark of 3 runs took [0-9]+ ms in all\n"));
  {
    std::lock_guard lock(app.mutex);
    const auto& seen = app.phases_at_refresh;  // the live hotkey refreshes it once more
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], rs::Phase::measuring);
    EXPECT_EQ(seen[1], rs::Phase::starting);
  }
  // The benchmark result is written back to the settings on disk, but LOADED keeps the settings
  // the core was created from, which predate the measurement.
  auto saved = Settings::load_or_init(dir);
  ASSERT_TRUE(saved.has_value());
  EXPECT_TRUE(saved->first.cpu_benchmark_ms.has_value());  // cached for the next start
  ASSERT_NE(rs::MODEL_NAME.get(), nullptr);
  EXPECT_EQ(*rs::MODEL_NAME.get(), "ggml-base.en.bin");
  auto loaded = rs::LOADED.read();
  ASSERT_TRUE(loaded.has_value());
  EXPECT_FALSE(loaded->cpu_benchmark_ms.has_value());  // the settings the engine was created with
}

// A settings file holding only "[" fails to parse. The thread returns on its own, so join needs no
// stop request, and no core is attempted.
TEST_F(RuntimeStartTest, UnreadableSettingsEndTheThread) {
  ASSERT_TRUE(orvane_core::files::write_whole(dir / "settings.json", "[").has_value());
  start();
  runtime.join();
  ASSERT_EQ(stderr_lines().size(), 1u);
  EXPECT_THAT(stderr_lines()[0], ::testing::StartsWith("[runtime] settings failed: settings: parse "));
  EXPECT_EQ(cores_made(), 0u);
}

// A failing make_core ends the thread with exactly one stderr line, which prefixes the core
// error's text.
TEST_F(RuntimeStartTest, EngineFailureEndsTheThread) {
  save(Settings::defaults());
  touch(dir / "models" / "ggml-base.en.bin");
  core_error = orvane_core::CoreError::stt("load: bad file");
  start();
  runtime.join();
  EXPECT_EQ(stderr_lines(), std::vector<std::string>{"[runtime] core init failed: stt: load: bad file"});
}

// With no model installed, the runtime reports once to stderr and to the log, publishes phase
// no_model and keeps the hotkey live. A pill is supplied so that a press has somewhere to be
// answered.
TEST_F(RuntimeStartTest, WaitsForAModelAndTakesTheSettingsOfTheWakeUp) {
  Settings first = Settings::defaults();
  first.hotkey = {kF5, std::nullopt, false};
  save(first);
  pill = std::make_shared<runtime_test::RecordingPill>();
  start();
  ASSERT_TRUE(eventually([&] { return !stderr_lines().empty(); }));
  const std::string waiting = "models: no speech model under " + dir.string() +
                              "/models yet; waiting for one to be downloaded (Open Orvane, Models)";
  EXPECT_EQ(stderr_lines()[0], waiting);
  EXPECT_THAT(log(), HasSubstr("] " + waiting + "\n"));
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(app.mutex);
    return app.phases_at_refresh == std::vector{rs::Phase::no_model};
  }));
  // A press while waiting is heard, and answered on the pill; nothing is recorded.
  ASSERT_TRUE(sim->keyboard->wait_for_live_taps(1, 5s));
  const auto f5 = orvane_macshell::keys::mac_key(kF5).code;
  ASSERT_TRUE(sim->keyboard->inject_and_wait({orvane_macshell::platform::kEventKeyDown, f5, 0, false}));
  ASSERT_TRUE(sim->keyboard->inject_and_wait({orvane_macshell::platform::kEventKeyUp, f5, 0, false}));
  ASSERT_TRUE(eventually([&] {
    const auto calls = pill->take();
    return std::ranges::find(calls, "notice:No speech model yet, open Orvane to download one") != calls.end();
  }));
  // A wake-up with the file still missing goes back to waiting.
  rs::notify_model_installed();
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(rs::MODEL_INSTALLED.mutex);
    return !rs::MODEL_INSTALLED.installed;
  }));
  EXPECT_EQ(cores_made(), 0u);
  // Settings are read again on the wake-up. The saved tiny model and 2 threads reach make_core,
  // not the first settings, and make_core runs exactly once.
  Settings chosen = Settings::defaults();
  chosen.model = "ggml-tiny.bin";
  chosen.stt_threads = 2;
  save(chosen);
  touch(dir / "models" / "ggml-tiny.bin");
  rs::notify_model_installed();
  ASSERT_TRUE(loop_up());
  EXPECT_EQ(rs::PHASE.load(), rs::Phase::starting);
  std::lock_guard lock(mutex);
  EXPECT_EQ(configs, std::vector<std::string>{(dir / "models" / "ggml-tiny.bin").string() + " threads=2"});
}

// cpu_benchmark_ms is preset, so no measurement runs. The local LLM file is absent, so cleanup
// falls back to rules only. The upper-case LOCALHOST address still counts as this machine.
TEST_F(RuntimeStartTest, CleanupHelpersAreTriedAndLogged) {
  Settings s = Settings::defaults();
  s.cleanup.level = orvane_core::settings::CleanupLevel::LocalLlm;
  s.byo.cleanup = true;
  s.cpu_benchmark_ms = 500;
  save(s);
  touch(dir / "models" / "ggml-base.en.bin");
  stored = orvane_macshell::credentials::StoredEndpoint{"http://LOCALHOST:11434/v1", "llama", std::nullopt};
  start();
  ASSERT_TRUE(loop_up());
  const std::string l = log();
  EXPECT_THAT(l, HasSubstr("] llm: not started, model not found at " +
                           (dir / "models" / "Qwen3-1.7B-Q4_K_M.gguf").string() +
                           " \u2014 cleanup stays rules-only\n"));
  EXPECT_THAT(l, HasSubstr("] byo: endpoint active, routing LocalEndpoint\n"));
  EXPECT_THAT(l, ::testing::Not(HasSubstr("cpu benchmarked")));  // cached already
}

// An https address on another host routes externally, and since https lets its key be sent, no
// withheld-key line appears.
TEST_F(RuntimeStartTest, ARemoteOrMissingEndpointIsLoggedAsSuch) {
  Settings s = Settings::defaults();
  s.byo.cleanup = true;
  save(s);
  touch(dir / "models" / "ggml-base.en.bin");
  stored = orvane_macshell::credentials::StoredEndpoint{"https://api.example.com", "m", "key"};
  start();
  ASSERT_TRUE(loop_up());
  EXPECT_THAT(log(), HasSubstr("] byo: endpoint active, routing ExternalEndpoint\n"));
  EXPECT_THAT(log(), ::testing::Not(HasSubstr("key is not sent")));
}

// What recognition uses is decided at start and published for the menu.
TEST_F(RuntimeStartTest, TheSpeechEndpointIsInstalledAtStartAndItsRoutingLoggedAndPublished) {
  using orvane_macshell::credentials::StoredEndpoint;
  // One case: the trace name, the stored speech record or none, the log line expected, and the
  // expected ROUTED_OFF_DEVICE value.
  struct Row {
    const char* name;
    std::optional<StoredEndpoint> stored;
    const char* line;
    bool routed;
  };
  const Row rows[] = {
      {"nothing stored", std::nullopt,
       "] byo: speech endpoint switched on but nothing stored; recognition stays on this device\n", false},
      {"on this machine", StoredEndpoint{"http://127.0.0.1:8080/v1", "whisper-1", std::nullopt},
       "] byo: speech endpoint active, routing LocalEndpoint\n", false},
      {"elsewhere", StoredEndpoint{"https://speech.example.com/v1", "whisper-1", "k"},
       "] byo: speech endpoint active, routing ExternalEndpoint\n", true},
  };
  // The same app collects hotkey-live events across rows, so each row waits for one more event
  // than the last.
  std::size_t started = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The previous row already requested stop on the old source, so a fresh one is needed before
    // start() takes its token.
    stop = std::stop_source();
    Settings s = Settings::defaults();
    s.byo.stt = true;
    save(s);
    touch(dir / "models" / "ggml-base.en.bin");
    stored_stt = row.stored;
    start();
    ASSERT_TRUE(app.wait_for("hotkey-live", ++started));
    EXPECT_THAT(log(), HasSubstr(row.line));
    // Only the endpoint on another host counts as routed off the device; a loopback endpoint
    // leaves the flag false, the same as nothing stored.
    EXPECT_EQ(rs::ROUTED_OFF_DEVICE.load(), row.routed);
    stop.request_stop();
    runtime.join();
    // Clears the published runtime state, so the next row starts without this row's flags.
    rs::reset_for_tests();
  }
}

// Plain http to another host: the key is withheld and the log gives the reason, but the endpoint
// is still used and routed as external.
TEST_F(RuntimeStartTest, AKeyStoredForPlainHttpElsewhereIsNotSentAndTheLogSaysWhy) {
  Settings s = Settings::defaults();
  s.byo.cleanup = true;
  save(s);
  touch(dir / "models" / "ggml-base.en.bin");
  stored = orvane_macshell::credentials::StoredEndpoint{"http://api.example.com", "m", "key"};
  start();
  ASSERT_TRUE(loop_up());
  EXPECT_THAT(log(),
              HasSubstr("] byo: the stored key is not sent: a key is sent only over https, or over http "
                        "to this machine; save the endpoint with an https:// address\n"));
  EXPECT_THAT(log(), HasSubstr("] byo: endpoint active, routing ExternalEndpoint\n"));
}

// With byo.cleanup on and no stored record, the log says cleanup stays as configured.
TEST_F(RuntimeStartTest, NothingStoredLeavesCleanupUnchanged) {
  Settings s = Settings::defaults();
  s.byo.cleanup = true;
  save(s);
  touch(dir / "models" / "ggml-base.en.bin");
  start();
  ASSERT_TRUE(loop_up());
  EXPECT_THAT(log(), HasSubstr("] byo: switched on but nothing stored; cleanup unchanged\n"));
}

class ResolveTest : public runtime_test::RuntimeFixture {};

// The chosen file is used while it exists. When it is missing, the installed entry taken from the
// end of resolution_order stands in, and nothing resolves when neither file exists. A model
// setting holding a full path is used as that path.
TEST_F(ResolveTest, AChosenModelWinsWhileItsFileExists) {
  Settings s = Settings::defaults();
  s.model = "ggml-small.bin";
  const HardwareProfile p{16384, 8, 3, false};
  EXPECT_EQ(rt::resolve_model_for(s, dir, p, LanguageNeed::EnglishOnly), std::nullopt);
  // Missing: the least preferred of the order that is installed stands in.
  const std::string fallback(rt::resolution_order(p, LanguageNeed::EnglishOnly).back()->file);
  ASSERT_NE(fallback, "ggml-small.bin");
  touch(dir / "models" / fallback);
  EXPECT_EQ(rt::resolve_model_for(s, dir, p, LanguageNeed::EnglishOnly), dir / "models" / fallback);
  touch(dir / "models" / "ggml-small.bin");
  EXPECT_EQ(rt::resolve_model_for(s, dir, p, LanguageNeed::EnglishOnly), dir / "models" / "ggml-small.bin");
  s.model = (dir / "elsewhere.bin").string();
  touch(dir / "elsewhere.bin");
  EXPECT_EQ(rt::resolve_model_for(s, dir, p, LanguageNeed::EnglishOnly), dir / "elsewhere.bin");
}

// The starter beside the executable is found only once a file exists there, created here at its
// catalog size. Any model in the data directory wins over it.
TEST_F(ResolveTest, TheStarterBesideTheExecutableIsTheLastResort) {
  const auto exe = dir / "bundle" / "orvane_app";
  sim->system_info->set_executable_path(exe);
  Settings s = Settings::defaults();
  EXPECT_EQ(orvane_app_lib::samples_cmd::bundled_dir(*platform), std::nullopt);
  EXPECT_EQ(rt::resolve_model(*platform, s, dir), std::nullopt);
  touch(dir / "bundle" / "models" / "ggml-tiny.bin", catalog_bytes("ggml-tiny.bin"));
  EXPECT_EQ(orvane_app_lib::samples_cmd::bundled_dir(*platform), dir / "bundle" / "models");
  EXPECT_EQ(rt::resolve_model(*platform, s, dir), dir / "bundle" / "models" / "ggml-tiny.bin");
  touch(dir / "models" / "ggml-base.en.bin");
  EXPECT_EQ(rt::resolve_model(*platform, s, dir), dir / "models" / "ggml-base.en.bin");
}

// For each profile, the order holds no id twice, begins with the machine's own auto_order, and
// also holds every multilingual model for the same RAM, cores and GPU.
TEST_F(ResolveTest, ResolutionOrderListsEachModelOnceWithTheMachineFirst) {
  for (const HardwareProfile p : {HardwareProfile{4096, 4, 1, false}, HardwareProfile{16384, 8, 3, true},
                                  HardwareProfile{2048, 2, 0, false}}) {
    const auto order = rt::resolution_order(p, LanguageNeed::EnglishOnly);
    std::set<std::string_view> ids;
    for (const auto* row : order) EXPECT_TRUE(ids.insert(row->id).second) << row->id;
    const auto own = orvane_core::models::auto_order(p, LanguageNeed::EnglishOnly);
    ASSERT_GE(order.size(), own.size());
    for (std::size_t i = 0; i < own.size(); ++i) EXPECT_EQ(order[i], own[i]);
    for (const auto* row : orvane_core::models::auto_order(
             HardwareProfile{p.ram_mb, p.logical_cores, 3, p.gpu}, LanguageNeed::Multilingual))
      EXPECT_TRUE(ids.contains(row->id)) << row->id;
  }
}

// The table fits half the cores, kept between 4 and 12: 10 cores give 5, 0 and 8 give 4, and 32
// and 64 give 12. A set stt_threads value overrides the core count.
TEST(RuntimeRules, ThreadCount) {
  Settings s = Settings::defaults();
  const std::pair<unsigned, std::int32_t> rows[] = {{0, 4},  {4, 4},   {8, 4},  {10, 5},
                                                    {16, 8}, {32, 12}, {64, 12}};
  for (auto [cores, want] : rows) EXPECT_EQ(rt::stt_threads_for(s, cores), want) << cores;
  s.stt_threads = 2;
  EXPECT_EQ(rt::stt_threads_for(s, 16), 2);
}

// Codes are upper-cased and cut to four characters, so zh-hk becomes ZH-H; an empty code stays
// empty.
TEST(RuntimeRules, PillLabel) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"auto", "AUTO"}, {"en", "EN"}, {"ar", "AR"}, {"zh-hk", "ZH-H"}, {"", ""}, {"AUTO", "AUTO"}};
  for (auto [code, want] : rows) EXPECT_EQ(rt::pill_label(code), want) << code;
}

TEST(RuntimeRules, LoopbackUrls) {
  const std::pair<std::string_view, bool> rows[] = {
      {"http://localhost:8080/v1", true},
      {"http://LOCALHOST", true},
      {"https://127.0.0.2/x", true},
      {"http://[::1]:8080/v1", true},
      {"http://::1", false},
      {"http://[::ffff:127.0.0.1]:80", true},
      {"http://127.1:8080/v1", true},
      {"http:/localhost:8080", true},
      {"http://0.0.0.0:8080", false},
      {"http://localhost.:8080", false},
      {"http://user@localhost:8080", false},
      {"localhost:8080/v1", true},
      {"https://api.example.com/v1", false},
      {"http://128.0.0.1", false},
      {"http://localhost?x=1", true},
      {"http://localhost#frag", true},
      {"http://localhost:1@evil.example/", false},
      {"http://[::1]@evil.example/", false},
      {"http://127.0.0.1.evil.example/", false},
      {"http://LOCALHOST:8080/", true},
      {"http://[::1]:9/", true},
  };
  for (auto [url, want] : rows) EXPECT_EQ(orvane_app_lib::is_loopback_url(url), want) << url;
}

// Surrounding spaces and a trailing /v1/ are removed from the base URL, the timeout is passed
// through, and thinking_off stays false.
TEST(RuntimeRules, TheEndpointOfAStoredRecord) {
  auto use = orvane_app_lib::endpoint_in_use({"  http://127.0.0.1:1234/v1/ ", "qwen", "k"}, 15000);
  EXPECT_EQ(use.endpoint.base_url, "http://127.0.0.1:1234");
  EXPECT_EQ(use.endpoint.model, "qwen");
  EXPECT_EQ(use.endpoint.timeout_ms, 15000u);
  EXPECT_FALSE(use.endpoint.thinking_off);

  // A key goes only where it cannot be read on the way, whoever wrote the record.
  struct Row {
    std::string url;
    std::optional<std::string> key;
    orvane_core::byo::EndpointKind kind;
    bool sent;
  };
  using Kind = orvane_core::byo::EndpointKind;
  // A key is sent only to a loopback address or over https. When a key is present but not sent,
  // key_withheld carries the reason. An address with no scheme counts as external, and a user part
  // makes a loopback-looking host external.
  const Row rows[] = {
      {"  http://127.0.0.1:1234/v1/ ", "k", Kind::LocalLoopback, true},
      {"http://127.1:8080", "k", Kind::LocalLoopback, true},
      {"https://x.example", "k", Kind::External, true},
      {"https://x.example", std::nullopt, Kind::External, false},
      {"http://x.example/v1", "k", Kind::External, false},
      {"x.example/v1", "k", Kind::External, false},
      {"http://localhost:1@x.example", "k", Kind::External, false},
      {"http://x.example", std::nullopt, Kind::External, false},
  };
  for (const Row& r : rows) {
    use = orvane_app_lib::endpoint_in_use({r.url, "m", r.key}, 1);
    EXPECT_EQ(use.endpoint.kind, r.kind) << r.url;
    EXPECT_EQ(use.endpoint.api_key, r.sent ? r.key : std::nullopt) << r.url;
    EXPECT_EQ(use.key_withheld.has_value(), r.key && !r.sent) << r.url;
  }
}

}  // namespace
