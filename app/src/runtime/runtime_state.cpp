/*
 * Keeps process-wide runtime state in heap-allocated globals reached through references, so the
 * objects outlive static destruction. set_languages stores the language codes, and
 * primary_language reads back "en" when none is set. MODEL_INSTALLED works as a one-shot latch:
 * notify_model_installed raises its flag and wakes every waiter, and each wait_for_model that
 * passes lowers the flag again. reset_for_tests puts all of it, and several flags declared
 * elsewhere, back to their starting values.
 */
#include <orvane/app/runtime_state.hpp>

namespace orvane_app_lib {

// Leaked on purpose: the runtime thread may still read them while the process
// exits, after static destructors ran.
SetOnce<std::shared_ptr<AppHandle>>& APP = *new SetOnce<std::shared_ptr<AppHandle>>();
SetOnce<orvane_macshell::instance::Claim>& INSTANCE = *new SetOnce<orvane_macshell::instance::Claim>();
SetOnce<std::string>& JOB_GUARD_LINE = *new SetOnce<std::string>();

}  // namespace orvane_app_lib

namespace orvane_app_lib::runtime_state {

Shared<std::string>& PRIMARY_LANGUAGE = *new Shared<std::string>();
Shared<std::optional<std::string>>& SECONDARY_LANGUAGE = *new Shared<std::optional<std::string>>();
SetOnce<std::string>& MODEL_NAME = *new SetOnce<std::string>();
Shared<std::optional<orvane_core::settings::Settings>>& LOADED =
    *new Shared<std::optional<orvane_core::settings::Settings>>();
ModelLatch& MODEL_INSTALLED = *new ModelLatch();

void set_languages(std::string_view primary, std::optional<std::string> secondary) {
  PRIMARY_LANGUAGE.write(std::string(primary));
  SECONDARY_LANGUAGE.write(std::move(secondary));
}

std::string primary_language() {
  std::string code = PRIMARY_LANGUAGE.read();
  // An empty code, as left by reset_for_tests, reads as "en".
  return code.empty() ? std::string("en") : code;
}

std::optional<std::string> secondary_language() { return SECONDARY_LANGUAGE.read(); }

void reset_for_tests() {
  set_languages("", std::nullopt);
  MODEL_NAME.reset();
  LOADED.write(std::nullopt);
  {
    // The flag is cleared under the same mutex that waiters hold while they test it.
    std::lock_guard lock(MODEL_INSTALLED.mutex);
    MODEL_INSTALLED.installed = false;
  }
  TRY_IT = false;
  SELF_TEST = false;
  HOTKEY_TEST = false;
  HOTKEY_LIVE = false;
  STT_MULTILINGUAL = false;
  PHASE = Phase::starting;
  ROUTED_OFF_DEVICE = false;
}

void notify_model_installed() {
  std::lock_guard lock(MODEL_INSTALLED.mutex);
  MODEL_INSTALLED.installed = true;
  MODEL_INSTALLED.cv.notify_all();
}

void wait_for_model() {
  std::unique_lock lock(MODEL_INSTALLED.mutex);
  MODEL_INSTALLED.cv.wait(lock, [] { return MODEL_INSTALLED.installed; });
  // Clearing the flag uses up the notice, so the next wait blocks until notify_model_installed
  // runs again.
  MODEL_INSTALLED.installed = false;
}

bool wait_for_model(const std::stop_token& stop) {
  // The callback notifies under the mutex, so a stop cannot slip in between a waiter's predicate
  // check and its sleep. If a stop was requested already, the callback runs at once, here, before
  // the lock below is taken.
  std::stop_callback wake(stop, [] {
    std::lock_guard lock(MODEL_INSTALLED.mutex);
    MODEL_INSTALLED.cv.notify_all();
  });
  std::unique_lock lock(MODEL_INSTALLED.mutex);
  MODEL_INSTALLED.cv.wait(lock, [&] { return MODEL_INSTALLED.installed || stop.stop_requested(); });
  // When an install and a stop have both happened, the install wins: it is consumed and the call
  // returns true.
  if (!MODEL_INSTALLED.installed) return false;
  MODEL_INSTALLED.installed = false;
  return true;
}

}  // namespace orvane_app_lib::runtime_state
