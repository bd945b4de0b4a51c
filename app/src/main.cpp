// Placeholder entry until start-up lands: opens window "main" with the
// embedded page and ends when it is closed.
#include <orvane/app/config.hpp>
#include <orvane/app/shell/app.hpp>

#include <cstdio>

int main() {
  namespace shell = orvane_app_lib::shell;
  shell::Options options;
  options.setup = [](shell::App& app) -> std::expected<void, std::string> {
    (void)app.show("main");
    (void)app.focus("main");
    return {};
  };
  auto app = shell::App::build(orvane_app_lib::config::generate_context(), std::move(options));
  if (!app) {
    std::fprintf(stderr, "orvane_app: %s; nothing to show\n", app.error().c_str());
    return 0;
  }
  return (*app)->run();
}
