/*
 * Shows modal alerts through the platform, always on the main thread; a call from another thread
 * posts the alert there and blocks until it is answered. Responses are turned into button indexes,
 * with 0 for the first button. Layout direction follows the current i18n language.
 */
#include "orvane/macshell/dialog.hpp"

#include "orvane/core/i18n.hpp"
#include "orvane/macshell/platform/platform.hpp"

namespace orvane_macshell::dialog {

namespace {

namespace i18n = orvane_core::i18n;

long run_request(platform::Platform& p, platform::AlertRequest request) {
  request.right_to_left = i18n::rtl();
  long response = 0;
  auto show = [&] {
    p.alerts().activate_app();
    response = p.alerts().run_modal(request);
  };
  // On the main thread the alert runs in place; otherwise the calling thread waits while the main
  // thread runs it.
  if (p.main_thread().is_main())
    show();
  else
    p.main_thread().post_and_wait(show);
  // Response codes start at kAlertFirstButton, so subtracting it gives 0 for the first button and
  // 1 for the second.
  return response - platform::kAlertFirstButton;
}

}  // namespace

long run_alert(platform::Platform& platform, std::string_view title, std::string_view body,
               const std::vector<std::string>& buttons, AlertStyle style) {
  return run_request(platform,
                     {std::string(title), std::string(body), buttons, static_cast<int>(style), std::nullopt});
}

bool ask_yes_no(platform::Platform& platform, std::string_view title, std::string_view body) {
  // "No" is the default: the questions asked this way delete data or restart on "Yes".
  return run_request(platform, {std::string(title),
                                std::string(body),
                                {i18n::tr("dialog.yes", "Yes"), i18n::tr("dialog.no", "No")},
                                static_cast<int>(AlertStyle::Warning),
                                1}) == 0;
}

void inform(platform::Platform& platform, std::string_view title, std::string_view body) {
  (void)run_alert(platform, title, body, {i18n::tr("dialog.ok", "OK")}, AlertStyle::Informational);
}

}  // namespace orvane_macshell::dialog
