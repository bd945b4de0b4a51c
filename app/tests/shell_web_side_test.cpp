// The shell's web side is a module opened when the first view is needed: the loader
// takes only that module, and a shell without it says why instead of a page.

#include <gmock/gmock.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "shell/web_load.hpp"
#include "support/shell_fixture.hpp"
#include "temp_dir.hpp"

namespace {

using ::testing::HasSubstr;
namespace web = orvane_app_lib::shell::web;

class ShellWebSideTest : public ShellTest {};

std::string text_file(const std::filesystem::path& path) {
  std::ofstream(path) << std::string(200, '#') << "\nnot a shared object\n";
  return path.string();
}

// Runs without the fixture: only the loader is exercised here, so no App is built and the module
// is opened straight from the path the build passes in as ORVANE_WEB_MODULE.
TEST(ShellWebSide, TheLoaderOpensItsOwnModuleAndRefusesAnyOther) {
  auto own = web::load(ORVANE_WEB_MODULE);
  ASSERT_TRUE(own) << own.error();
  // A loaded module must report the shell's own interface number and a non-null make_context
  // entry.
  EXPECT_EQ((*own)->abi, web::kAbi);
  EXPECT_NE((*own)->make_context, nullptr);

  // Beside this program first, then where the build put it, for programs elsewhere (here
  // both are one: the build puts the module beside the executables of app/).
  const std::vector<std::string> places = web::own_places();
  // The candidate places are ordered: the first sits in the folder of the running executable, read
  // through /proc/self/exe, and the last is the build's path.
  ASSERT_FALSE(places.empty());
  EXPECT_EQ(std::filesystem::path(places.front()).parent_path(),
            std::filesystem::read_symlink("/proc/self/exe").parent_path());
  EXPECT_EQ(places.back(), ORVANE_WEB_MODULE);
  auto again = web::load_own();
  ASSERT_TRUE(again) << again.error();
  // Pointer equality shows load_own hands back the same descriptor the direct load produced, so
  // the module is opened once and shared.
  EXPECT_EQ(*again, *own) << "one module per process";

  orvane_test::TempDir dir("orvane-web-side");
  Dl_info libc{};
  // dladdr on getpid yields the path of the shared object that holds it, a real library that lacks
  // the orvane_web_side entry point.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&::getpid), &libc), 0);
  const struct {
    const char* what;
    std::string file;
    std::string why;
  } refused[] = {
      {"a relative path", "orvane_web.so", "is not an absolute path"},
      {"a folder without it", (dir.path() / "none" / "orvane_web.so").string(), "No such file or directory"},
      {"a file that is no shared object", text_file(dir.path() / "orvane_web.so"), "invalid ELF header"},
      {"a library without the entry point", libc.dli_fname, "undefined symbol: orvane_web_side"},
      {"a module of another interface", ORVANE_WEB_WRONG_ABI,
       "has interface " + std::to_string(web::kAbi + 1) + " where the shell needs " +
           std::to_string(web::kAbi)},
  };
  // Each case must fail, and its message must carry both the cause and the path tried, so the
  // reason can be shown to a user as is; the wrong-interface module, for instance, must report
  // kAbi + 1 against kAbi.
  for (const auto& r : refused) {
    auto got = web::load(r.file);
    ASSERT_FALSE(got) << r.what;
    EXPECT_THAT(got.error(), HasSubstr(r.why)) << r.what;
    EXPECT_THAT(got.error(), HasSubstr(r.file)) << r.what;
  }
}

// Each case builds an App whose web_module points at an unusable file, then checks that windows
// still appear and every page call fails with the loader's reason.
TEST_F(ShellWebSideTest, WithoutItsWebSideAWindowSaysWhyAndNoCallPretends) {
  orvane_test::TempDir dir("orvane-web-side");
  const struct {
    const char* what;
    std::string module;
    std::string why;
  } cases[] = {
      {"missing", (dir.path() / "none" / "orvane_web.so").string(), "No such file or directory"},
      {"not a module", text_file(dir.path() / "orvane_web.so"), "invalid ELF header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared per case so the Destroyed count checked at the end covers only this case's two
    // windows.
    events_.clear();
    shell::Options o = options();
    o.web_module = c.module;
    shell::App& app = build(std::move(o));
    // An init script is still accepted and kept for a later view, although no web context exists
    // yet.
    ASSERT_TRUE(app.add_init_script("main", "window.early = 1;")) << "kept for a view that may come";
    EXPECT_EQ(shell::native::web_context(app), nullptr);

    // Shown, the window is drawn first; its page (here, the reason) follows.
    const auto child_of = [&](const char* label) {
      return gtk_bin_get_child(GTK_BIN(shell::native::window(app, label)));
    };
    ASSERT_TRUE(app.show("main"));
    // The child is added asynchronously after show, so the loop is pumped until the window has
    // one; it must be a label, not a web view.
    ASSERT_TRUE(pump_until([&] { return child_of("main") != nullptr; }));
    GtkWidget* shown = child_of("main");
    ASSERT_TRUE(GTK_IS_LABEL(shown));
    const std::string text = gtk_label_get_text(GTK_LABEL(shown));
    EXPECT_THAT(text, HasSubstr("The page of this window could not be loaded."));
    EXPECT_THAT(text, HasSubstr(c.module));
    EXPECT_THAT(text, HasSubstr(c.why));

    // Every call that needs the page fails with the reason; none reports success.
    auto url = app.url("main");
    ASSERT_FALSE(url);
    EXPECT_THAT(url.error(), HasSubstr(c.why));
    auto navigated = app.navigate("main", "app://localhost/index.html");
    ASSERT_FALSE(navigated);
    EXPECT_THAT(navigated.error(), HasSubstr(c.why));
    auto evaluated = app.eval("main", "window.x = 1;");
    ASSERT_FALSE(evaluated);
    EXPECT_THAT(evaluated.error(), HasSubstr(c.why));
    EXPECT_EQ(shell::native::view(app, "main"), nullptr);
    EXPECT_EQ(shell::native::web_context(app), nullptr);
    // emit returns nothing; emit_to still returns success although no page listens.
    app.emit("news", "nobody listens");
    EXPECT_TRUE(app.emit_to("main", "news", "nobody listens"));

    // Another window says the same; both close as any window does.
    shell::WindowDescription d;
    d.label = "manual";
    d.page = "manual.html";
    // A window created later gets the same label page with the reason.
    ASSERT_TRUE(app.create_window(d));
    ASSERT_TRUE(pump_until([&] { return child_of("manual") != nullptr; }));
    GtkWidget* second = child_of("manual");
    ASSERT_TRUE(GTK_IS_LABEL(second));
    EXPECT_THAT(gtk_label_get_text(GTK_LABEL(second)), HasSubstr(c.why));
    ASSERT_TRUE(app.close("manual"));
    ASSERT_TRUE(app.destroy("main"));
    // Closing and destroying are asynchronous; the loop is pumped until no label remains, and
    // exactly two Destroyed events must result.
    ASSERT_TRUE(pump_until([&] { return app.window_labels().empty(); }));
    EXPECT_EQ(
        std::count_if(events_.begin(), events_.end(),
                      [](const shell::RunEvent& e) { return e.kind == shell::RunEvent::Kind::Destroyed; }),
        2);
    // The app is dropped and pending main-loop work is run so the next case builds a fresh App.
    app_.reset();
    orvane_app_tests::pump_pending();
  }
}

}  // namespace
