#include "orvane/macshell/dialog.hpp"

#include "orvane/macshell/platform/platform.hpp"

namespace orvane_macshell::dialog {

long run_alert(std::string_view title, std::string_view body, const std::vector<std::string>& buttons,
               AlertStyle style) {
  auto p = platform::Platform::current();
  const platform::AlertRequest request{std::string(title), std::string(body), buttons,
                                       static_cast<int>(style)};
  long response = 0;
  auto run = [&] {
    p->alerts().activate_app();
    response = p->alerts().run_modal(request);
  };
  if (p->main_thread().is_main())
    run();
  else
    p->main_thread().post_and_wait(run);
  return response - platform::kAlertFirstButton;
}

bool ask_yes_no(std::string_view title, std::string_view body) {
  return run_alert(title, body, {"Yes", "No"}, AlertStyle::Warning) == 0;
}

void inform(std::string_view title, std::string_view body) {
  (void)run_alert(title, body, {"OK"}, AlertStyle::Informational);
}

}  // namespace orvane_macshell::dialog
