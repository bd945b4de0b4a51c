/*
 * Runs the dictation event loop. A hotkey press starts audio capture; the release stops it, runs
 * the transcription pipeline and sends the text to the focused app, to orvane's own try-it box or
 * to the self-check card. Loop owns all state between messages. Messages arrive through a channel
 * whose sender is held by the hotkey engine and by the signal slot, and run() waits on the
 * receiver with a short wake-up interval while recording and a long one when idle. After each
 * wake-up the timer checks hide expired notices, expire retries and feed the level meter. A
 * settings-changed message reloads the settings file and applies it while the loop keeps running.
 */
#include <orvane/app/runtime_mac.hpp>

#include <orvane/app/commands.hpp>
#include <orvane/app/runtime.hpp>
#include <orvane/app/stored_endpoint.hpp>
#include <orvane/core/bidi.hpp>
#include <orvane/core/dictionary.hpp>
#include <orvane/core/i18n.hpp>
#include <orvane/core/notices.hpp>
#include <orvane/core/unicode.hpp>
#include <orvane/macshell/desktop.hpp>
#include <orvane/macshell/focus.hpp>
#include <orvane/macshell/keys.hpp>
#include <orvane/macshell/platform/platform.hpp>

#include <fmt/format.h>

#include <chrono>
#include <utility>
#include <variant>

namespace orvane_app_lib::runtime_mac {

namespace {

using namespace std::chrono_literals;
using Instant = std::chrono::steady_clock::time_point;
using orvane_core::Core;
using orvane_core::CoreError;
using orvane_macshell::hotkey::HotkeyEngine;
using orvane_macshell::hotkey::HotkeyEvent;
namespace rs = orvane_app_lib::runtime_state;
namespace focus = orvane_macshell::focus;
namespace inject = orvane_macshell::inject;
namespace unicode = orvane_core::unicode;

// How long a notice stays on the pill before timers() hides it.
constexpr auto kNoticeFor = 4s;
// How long text kept after a failed insertion or transcription stays retryable before timers()
// calls clear_retry.
constexpr auto kRetryFor = 60s;
// Two dictations into the same process within this window, with no other keys counted in between,
// may be joined by a single space (see apply_seam).
constexpr auto kSeamFor = 30s;
// The recording interval refreshes the pill's level meter about 25 times a second. The idle
// interval only drives the timer checks.
constexpr auto kRecordingWake = 40ms;
constexpr auto kIdleWake = 500ms;

const char* word(bool b) { return b ? "true" : "false"; }

// Draws nothing: the loop's pill when none is given.
class NoPill final : public Pill {
 public:
  void create() override {}
  void show() override {}
  void show_notice(std::string_view) override {}
  void hide() override {}
  void set_level(float) override {}
  void set_language(std::string_view) override {}
  void set_hint(std::string_view) override {}
  void set_routed_off_device(bool) override {}
};

// Decodes only the first scalar. An empty text counts as not starting with a space.
bool starts_with_space(std::string_view text) {
  std::size_t i = 0;
  return !text.empty() && unicode::is_white_space(unicode::next_scalar(text, i));
}
// Decodes the whole text to reach its last scalar. An empty text gives false.
bool ends_with_space(std::string_view text) {
  const std::u32string all = unicode::decode(text);
  return !all.empty() && unicode::is_white_space(all.back());
}

// The loop's state between messages and the small steps that change it.
class Loop {
 public:
  // app, core and services are held by reference, so they must outlive the loop. services.platform
  // is dereferenced here and must be non-null. Without a pill in services, the loop uses its own
  // no_pill_.
  Loop(AppHandle& app, Core& core, LoopConfig config, LoopServices& services)
      : app_(app),
        core_(core),
        config_(std::move(config)),
        services_(services),
        platform_(*services_.platform),
        pill_(services_.pill ? *services_.pill : no_pill_),
        inject_(config_.inject),
        bidi_(config_.bidi_isolation) {}

  // Start-up, in order; gives the receiver to wait on.
  Receiver start() {
    auto [tx, rx] = channel();
    // A slot that already holds a sender keeps that one and drops this copy.
    if (services_.signal) services_.signal->store(tx);
    // Gives a virtual clock the receiver's waker, so moving that clock wakes recv_until before its
    // real wait expires.
    if (services_.on_time_moved) services_.on_time_moved(rx.waker());
    log(fmt::format(
        orvane_macshell::desktop::pick("macos: accessibility trusted = {} (injection needs it)",
                                       "linux: typing into other apps open = {} (injection needs it)"),
        word(focus::ax_trusted(platform_, config_.first_run_done))));
    // The pill is created before the hotkey engine starts, so even the first press finds it ready.
    pill_.create();
    // Set before the engine starts, so the engine sees it from the beginning. It is true only once
    // the first-run flow is done.
    orvane_macshell::hotkey::ASK_FOR_INPUT_MONITORING = config_.first_run_done;
    // The callback's copy of tx keeps the channel's sender count above zero. Because of it, the
    // receiver does not report Closed when the local tx goes away.
    hotkey_.emplace(HotkeyEngine::start(services_.platform, config_.hotkey, [tx](const HotkeyEvent& e) {
      (void)tx.send(Event::from_hotkey(e));
    }));
    publish_routing();
    app_.mark_startup("hotkey live");
    mark_hotkey_live(app_);
    // Baseline for the seam check: a later dictation joins the previous text only if no other keys
    // have been counted since.
    keys_at_last_insert_ = orvane_macshell::hotkey::other_key_count();
    // A save made while the engine was being made found no loop to tell.
    if (auto file = orvane_core::settings::Settings::load_or_init(config_.data_dir);
        file && file->first != core_.settings)
      (void)tx.send(Event::settings_changed());
    return std::move(rx);
  }

  // The one wait point: a message, a time-out, or the end.
  void run(Receiver& rx) {
    auto& clock = platform_.clock();
    for (;;) {
      // The deadline is recomputed on every pass, so a recording_ change made by the last message
      // picks the next interval.
      const Instant deadline = clock.now() + (recording_ ? kRecordingWake : kIdleWake);
      auto got = rx.recv_until(clock, deadline, services_.stop);
      // Closed comes from the stop token or from every sender being dropped. The loop then leaves
      // and stops the hotkey engine.
      if (std::holds_alternative<Receiver::Closed>(got)) break;
      bool checks = true;
      // A timed-out wait leaves checks true, so timers() runs on each plain wake-up. A press that
      // was refused or taken by the hotkey test returns false and skips the checks once.
      if (auto* e = std::get_if<Event>(&got)) checks = handle(*e);
      if (checks) timers();
      // Optional callback run after every wake-up, whatever the wake-up carried.
      if (services_.after_step) services_.after_step();
    }
    if (hotkey_) std::move(*hotkey_).stop();
  }

 private:
  // False when the timer checks wait for the next wake-up.
  bool handle(const Event& e) {
    if (e.kind == Event::Kind::SettingsChanged) {
      settings_changed();
      return true;
    }
    // Every message that is not SettingsChanged carries a hotkey event, and its kind picks a log
    // line, a press or a release.
    switch (e.hotkey.kind) {
      case HotkeyEvent::Kind::Log: log(e.hotkey.text); return true;
      case HotkeyEvent::Kind::Pressed: return press(e.hotkey.shift);
      case HotkeyEvent::Kind::Released: release(); return true;
    }
    // Reached only for a hotkey kind outside the three cases above.
    return true;
  }

  Instant now() const { return platform_.clock().now(); }
  void log(std::string_view line) const { core_.diag_line(line); }
  void notice(std::string_view text) {
    pill_.show_notice(text);
    pill_hide_at_ = now() + kNoticeFor;
  }

  // ---- press ----
  bool press(bool shift) {
    log("hotkey: start");
    // During the first-run hotkey test, the press is only reported to the UI. test_release_ turns
    // the matching release into a no-op.
    if (rs::HOTKEY_TEST.load()) {
      log("hotkey: test press for the first-run hotkey step");
      app_.emit("hotkey-test-fired", orvane_core::json::Dom{{"shifted", shift}});
      test_release_ = true;
      return false;
    }
    // When a secure field is reported, nothing is captured, a notice is shown and the matching
    // release is swallowed.
    if (focus::secure_field_state(platform_, 250ms)) {
      log("b5.4: hotkey while secure input is on - nothing recorded");
      notice(orvane_core::notices::secure_field());
      swallow_release();
      return false;
    }
    // Shift picks the secondary language, which may be empty. An unshifted press makes the primary
    // language active.
    core_.set_active_language(shift ? rs::secondary_language() : std::optional(rs::primary_language()));
    // press_refusal gives an error when the core won't record right now. Any notice it carries is
    // shown. The pill is set to hide after kNoticeFor even when there is no notice.
    if (auto refused = core_.press_refusal(); !refused) {
      log(fmt::format("press: refused before capture ({})", refused.error().display()));
      if (auto n = refused.error().notice()) pill_.show_notice(*n);
      pill_hide_at_ = now() + kNoticeFor;
      swallow_release();
      return false;
    }
    // Decided at the press: the card may disarm while the user still speaks.
    self_check_ = rs::SELF_TEST.load();
    dress_pill(shift);
    pill_.show();
    // If capture fails, the pill stays up with a failure notice and recording_ stays false. The
    // press still counts: its release calls stop_capture and runs the pipeline.
    if (auto started = core_.start_capture()) {
      recording_ = true;
      pill_hide_at_.reset();
    } else {
      log(fmt::format("hotkey: capture start FAILED: {}", started.error().display()));
      notice(orvane_core::notices::capture_failed());
    }
    // Clears a swallow left over from an earlier refused press whose release never came.
    release_swallowed_ = false;
    return true;
  }

  // After a refused press. In toggle mode the tap that would end it is not waited for: the
  // next tap starts a dictation. A second tap already on its way is swallowed as a release.
  void swallow_release() { release_swallowed_ = !(hotkey_ && hotkey_->drop_latch()); }

  void dress_pill(bool shift) {
    pill_.set_language(runtime::engine_pill_label(core_));
    const auto secondary = rs::secondary_language();
    // The hint is a shift arrow plus the secondary language's label, for example ⇧DE when the
    // secondary language is de. It appears only on an unshifted press and only when a secondary
    // language exists.
    pill_.set_hint(!shift && secondary ? "\u21e7" + runtime::pill_label(*secondary) : std::string());
    pill_.set_routed_off_device(routed_off_device(core_));
  }

  // The menu's routing row follows the engine; it is rebuilt only when that changed.
  void publish_routing() {
    const bool routed = routed_off_device(core_);
    // exchange returns the old value, so the tray is refreshed only when routing actually flips,
    // for example from false to true.
    if (rs::ROUTED_OFF_DEVICE.exchange(routed) != routed) app_.refresh_tray();
  }

  // ---- release ----
  void release() {
    // Releases that belong to the hotkey test or to a refused press end here, before the pill or
    // the capture is touched.
    if (test_release_) {
      test_release_ = false;
      return;
    }
    if (release_swallowed_) {
      release_swallowed_ = false;
      return;
    }
    log("hotkey: stop");
    pill_.hide();
    if (auto stopped = core_.stop_capture(); !stopped) {
      log(fmt::format("hotkey: capture stop FAILED: {}", stopped.error().display()));
      notice(orvane_core::notices::capture_failed());
    }
    const Instant began = now();
    // The flag is read and reset in one step, so it cannot carry over to the next recording.
    const bool self_check = std::exchange(self_check_, false);
    // A self-check reading is kept out of history.
    auto result = core_.run_pipeline(self_check ? Core::Record::Nowhere : Core::Record::InHistory);
    recording_ = false;
    release_swallowed_ = false;
    test_release_ = false;
    // Said first: a notice about the insertion itself replaces it.
    if (auto fell_back = core_.take_stt_notice()) notice(*fell_back);
    // Success goes to the self-check card or is delivered to a target. A pipeline error goes to
    // pipeline_failed.
    if (result && self_check)
      to_self_check(*result);
    else if (result)
      deliver(*result, began);
    else
      pipeline_failed(result.error());
  }

  // A reading for the self-check card goes to the card alone, wherever the focus is, and
  // disarms it until the card asks for the next one. A failed reading keeps it armed.
  void to_self_check(const std::string& text) {
    // The code is taken first, so the language logged and sent with the reading is the one the
    // reading used.
    const std::string code = core_.active_language().value_or(rs::primary_language());
    // exchange both tests and disarms the card, so at most one reading reaches it per arming.
    if (!rs::SELF_TEST.exchange(false)) {
      log("pipeline: the self-check stopped while it was read - nothing inserted");
      return;
    }
    log(fmt::format("pipeline: {} chars to the self-check in {}", unicode::scalar_count(text), code));
    const bool sent = app_.emit(events::SELF_TEST_RESULT, events::self_test_result(code, text));
    if (!sent) log("pipeline: the self-check did not take it");
  }

  void deliver(const std::string& text, Instant began) {
    // Focus is captured after transcription, so the text goes to whatever is in front now, not to
    // what was in front at the press.
    const auto target = focus::capture(platform_);
    if (target.is_self(platform_)) {
      to_self(text);
      return;
    }
    // The seam space is added before the bidi step, so bidi preparation covers the whole text that
    // is sent.
    const std::string seamed = apply_seam(text, target);
    const std::string wire = prepare_bidi(seamed, target);
    const auto report = inject::inject_text(platform_, wire, target, inject_);
    // Resets the key baseline and the time so the next dictation can be tested for a seam against
    // this insertion.
    keys_at_last_insert_ = orvane_macshell::hotkey::other_key_count();
    last_insert_at_ = now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now() - began).count();
    log(fmt::format("inject: {} ms end-to-end; {} chars via {} into {} ok={} [{}]", ms,
                    unicode::scalar_count(seamed), inject::display(report.mechanism), target.app_id,
                    word(report.ok), report.detail));
    // judge gets the seamed text without bidi marks, and that is the text a retry keeps.
    judge(report, seamed, target);
  }

  void to_self(const std::string& text) {
    // Outside the try-it flow, text dictated into orvane itself is dropped with a notice. TRY_IT
    // is cleared before emitting, so only one result goes to the box per arming.
    if (!rs::TRY_IT.load()) {
      log("pipeline: foreground is orvane itself - not injecting");
      notice(orvane_core::notices::self_focus());
      return;
    }
    rs::TRY_IT.store(false);
    log(fmt::format("pipeline: {} chars to the try-it box", unicode::scalar_count(text)));
    const bool sent =
        app_.emit("try-it-result",
                  orvane_core::json::Dom{{"text", text}, {"language", runtime::engine_pill_label(core_)}});
    if (!sent) {
      log("pipeline: the try-it box did not take it");
      notice(orvane_core::notices::self_focus());
    }
  }

  // One leading space joins this text to the last one when it continues it.
  std::string apply_seam(const std::string& text, const focus::ForegroundInfo& target) {
    // Example: "Hello." typed into pid 42 leaves open_seam_ true. "World" into pid 42 ten seconds
    // later, with no keys typed, becomes " World". The seconds cast truncates, so a gap of 29.9 s
    // still joins while 30 s does not. Text that already starts with whitespace is never given an
    // extra space.
    const bool join = last_insert_at_ &&
                      std::chrono::duration_cast<std::chrono::seconds>(now() - *last_insert_at_) < kSeamFor &&
                      target.pid == last_target_ &&
                      orvane_macshell::hotkey::other_key_count() == keys_at_last_insert_ && open_seam_ &&
                      !text.empty() && !starts_with_space(text);
    std::string out = join ? " " + text : text;
    // Text ending in whitespace closes the seam, so the next dictation gets no extra space.
    open_seam_ = !out.empty() && !ends_with_space(out);
    // The target pid is recorded whether or not this text was joined.
    last_target_ = target.pid;
    return out;
  }

  std::string prepare_bidi(const std::string& text, const focus::ForegroundInfo& target) const {
    // Skipped when isolation is off or the target reports flags_directional_marks. When
    // prepare_for_injection yields nothing, the text is sent unchanged.
    if (!bidi_ || target.flags_directional_marks()) return text;
    return orvane_core::bidi::prepare_for_injection(text).value_or(text);
  }

  void judge(const inject::InjectReport& report, const std::string& seamed,
             const focus::ForegroundInfo& target) {
    // A secure field refused the text. The dictation is dropped from history, any retry is
    // cleared, and the seam and target are reset so the next dictation is not joined to text that
    // was never inserted.
    if (report.secure) {
      core_.clear_retry();
      const bool removed = core_.forget_last_dictation();
      log(fmt::format("b5.4: injection refused into {}; history entry removed={}", target.app_id,
                      word(removed)));
      notice(orvane_core::notices::secure_field());
      open_seam_ = false;
      last_target_ = 0;
      retry_expires_at_.reset();
    } else if (report.ok) {
      core_.clear_retry();
      retry_expires_at_.reset();
    } else {
      // Any other failure keeps the seamed text for retry for kRetryFor.
      core_.keep_text_for_retry(seamed);
      retry_expires_at_ = now() + kRetryFor;
      notice(orvane_core::notices::not_inserted_retryable());
    }
  }

  void pipeline_failed(const CoreError& error) {
    log(fmt::format("pipeline: {}", error.display()));
    // When the core armed a retry, the retry notice replaces the error's own notice, and the
    // try-it box is not told.
    if (core_.retry_armed()) {
      retry_expires_at_ = now() + kRetryFor;
      notice(orvane_core::notices::transcribe_failed_retryable());
      return;
    }
    // An error without a notice is only logged.
    if (auto n = error.notice()) {
      notice(*n);
      runtime::try_it_notice(app_, core_, *n);
    }
  }

  // ---- settings changed ----
  void settings_changed() {
    auto loaded = orvane_core::settings::Settings::load_or_init(config_.data_dir);
    // A reload failure keeps every running value.
    if (!loaded) {
      log(fmt::format("settings: reload FAILED ({}) - keeping the running configuration",
                      loaded.error().display()));
      return;
    }
    const orvane_core::settings::Settings next = std::move(loaded->first);
    // Only restore_delay_ms of the loop's copy of the injection options follows the settings. bidi
    // and the hotkey are applied live here too.
    inject_.restore_delay_ms = next.restore_delay_ms;
    bidi_ = next.bidi_isolation;
    if (hotkey_) hotkey_->reconfigure(next.hotkey);
    // A dictionary that fails to load leaves the core's current dictionary in place.
    if (auto dictionary = orvane_core::dictionary::Dictionary::load_or_init(config_.data_dir))
      core_.apply_dictionary(std::move(dictionary->first));
    // apply_settings reports whether a model or thread change needs a restart. That is only logged
    // below.
    const bool restart_owed = core_.apply_settings(next.clone());
    core_.reload_history();
    std::optional<orvane_core::byo::Endpoint> endpoint;
    // endpoint stays empty when byo cleanup is off, when there is no store or when nothing is
    // stored, and set_byo_cleanup then gets that empty value.
    if (core_.settings.byo.cleanup && services_.cleanup_store)
      if (auto stored = services_.cleanup_store()) {
        auto use = endpoint_in_use(*stored, core_.settings.byo.timeout_ms);
        // Said when this endpoint is put in place, not on every settings change after it.
        const bool installed = core_.byo_cleanup && core_.byo_cleanup->endpoint() == use.endpoint;
        if (use.key_withheld && !installed) log(fmt::format("byo: {}", *use.key_withheld));
        endpoint = std::move(use.endpoint);
      }
    if (auto set = core_.set_byo_cleanup(std::move(endpoint)); !set)
      log(fmt::format("byo: not applied ({})", set.error().display()));
    // Speech routing is logged only when install_speech_endpoint returns true.
    if (install_speech_endpoint(core_, services_.stt_store))
      log(fmt::format("byo: speech routing {}", to_string(core_.stt_routing())));
    // Runs after both endpoints are in place, so the tray's routing row matches them.
    publish_routing();
    log(fmt::format("settings: applied live (hotkey = {}, bidi = {}){}",
                    orvane_macshell::keys::log_label(next.hotkey.vk, next.hotkey.vk2), word(bidi_),
                    restart_owed ? "; model/threads changed - restart owed" : ""));
  }

  // ---- after every wake-up ----
  void timers() {
    // The level meter is fed only while recording.
    if (recording_) pill_.set_level(core_.input_level());
    core_.watch_local_llm();
    // Local LLM notices wait until recording ends. A notice's hide time would otherwise hide the
    // recording pill.
    if (!recording_)
      if (auto n = core_.take_local_llm_notice()) notice(*n);
    if (pill_hide_at_ && now() >= *pill_hide_at_) {
      pill_.hide();
      pill_hide_at_.reset();
    }
    // On expiry, the core's kept retry text is cleared as well.
    if (retry_expires_at_ && now() >= *retry_expires_at_) {
      retry_expires_at_.reset();
      core_.clear_retry();
    }
  }

  AppHandle& app_;
  Core& core_;
  LoopConfig config_;
  LoopServices& services_;
  orvane_macshell::platform::Platform& platform_;
  NoPill no_pill_;
  Pill& pill_;
  // Empty until start(). run() stops it on the way out.
  std::optional<HotkeyEngine> hotkey_;

  bool recording_ = false;
  // Set by a refused press so that its release is ignored.
  bool release_swallowed_ = false;
  bool test_release_ = false;
  bool self_check_ = false;  // this recording is a self-check reading
  // When set, timers() hides the pill at that time. A successful capture start clears it so the
  // pill stays up while recording.
  std::optional<Instant> pill_hide_at_;
  std::optional<Instant> retry_expires_at_;
  // Empty until the first injection, so the first dictation is never joined to anything.
  std::optional<Instant> last_insert_at_;
  // pid of the last injection target, reset to 0 after a secure refusal.
  std::uint32_t last_target_ = 0;
  std::uint64_t keys_at_last_insert_ = 0;
  // True when the last inserted text did not end in whitespace.
  bool open_seam_ = false;
  inject::InjectOptions inject_;
  bool bidi_;
};

}  // namespace

// The core is taken by value and lent to the loop, so it lives exactly as long as this call. The
// call blocks until the receiver closes.
void event_loop(AppHandle& app, Core core, LoopConfig config, LoopServices services) {
  Loop loop(app, core, std::move(config), services);
  Receiver rx = loop.start();
  loop.run(rx);
}

// Returns false when no sender is stored or the loop's receiver is gone.
bool signal_settings_changed() { return SIGNAL.send(Event::settings_changed()); }

}  // namespace orvane_app_lib::runtime_mac

namespace orvane_app_lib {

// The flag is set before the tray refresh so the tray reads it as true. The UI event follows, and
// its result is ignored.
void mark_hotkey_live(AppHandle& app) {
  runtime_state::HOTKEY_LIVE.store(true);
  app.refresh_tray();
  (void)app.emit("hotkey-live", orvane_core::json::Dom());
}

}  // namespace orvane_app_lib
