#include "orvane/macshell/dialog.hpp"

#include "orvane/macshell/platform/platform.hpp"

namespace orvane_macshell::dialog {

namespace {

long run_request(const platform::AlertRequest& request) {
  auto p = platform::Platform::current();
  long response = 0;
  auto show = [&] {
    p->alerts().activate_app();
    response = p->alerts().run_modal(request);
  };
  if (p->main_thread().is_main())
    show();
  else
    p->main_thread().post_and_wait(show);
  return response - platform::kAlertFirstButton;
}

}  // namespace

long run_alert(std::string_view title, std::string_view body, const std::vector<std::string>& buttons,
               AlertStyle style) {
  return run_request({std::string(title), std::string(body), buttons, static_cast<int>(style), std::nullopt});
}

bool ask_yes_no(std::string_view title, std::string_view body) {
  // "No" is the default: the questions asked this way delete data or restart on "Yes".
  return run_request({std::string(title),
                      std::string(body),
                      {"Yes", "No"},
                      static_cast<int>(AlertStyle::Warning),
                      1}) == 0;
}

void inform(std::string_view title, std::string_view body) {
  (void)run_alert(title, body, {"OK"}, AlertStyle::Informational);
}

}  // namespace orvane_macshell::dialog
