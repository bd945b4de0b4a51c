// Dictation into terminals: the route each class of terminal really takes, and a stock xterm
// on the test's own display whose program records the bytes it is given.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <map>
#include <optional>
#include <thread>

#include "linux/services.hpp"
#include "linux/x11_display.hpp"
#include "linux/x11_focus.hpp"
#include "linux/x11_workspace.hpp"
#include "linux/xtest_keys.hpp"
#include "orvane/core/files.hpp"
#include "orvane/macshell/focus.hpp"
#include "orvane/macshell/inject.hpp"

namespace {

namespace fs = std::filesystem;
namespace ld = orvane_macshell::linux_desktop;
using namespace std::chrono_literals;
using ld::PasteClass;

TEST(TerminalPaste, EachTerminalClassPastesAsItsProgramBindsIt) {
  // What each program binds out of the box: the VTE terminals, Konsole, kitty, alacritty and
  // their kin paste the clipboard with Ctrl+Shift+V; xterm and the rxvt family have no
  // clipboard key at all.
  const std::map<std::string, PasteClass> expected{
      {"gnome-terminal", PasteClass::CtrlShiftV},
      {"gnome-terminal-server", PasteClass::CtrlShiftV},
      {"konsole", PasteClass::CtrlShiftV},
      {"xfce4-terminal", PasteClass::CtrlShiftV},
      {"terminator", PasteClass::CtrlShiftV},
      {"tilix", PasteClass::CtrlShiftV},
      {"kitty", PasteClass::CtrlShiftV},
      {"alacritty", PasteClass::CtrlShiftV},
      {"lxterminal", PasteClass::CtrlShiftV},
      {"mate-terminal", PasteClass::CtrlShiftV},
      {"qterminal", PasteClass::CtrlShiftV},
      {"terminology", PasteClass::CtrlShiftV},
      {"org.wezfurlong.wezterm", PasteClass::CtrlShiftV},
      {"foot", PasteClass::CtrlShiftV},
      {"sakura", PasteClass::CtrlShiftV},
      {"st-256color", PasteClass::CtrlShiftV},
      {"xterm", PasteClass::SelectionOnly},
      {"uxterm", PasteClass::SelectionOnly},
      {"rxvt", PasteClass::SelectionOnly},
      {"urxvt", PasteClass::SelectionOnly},
      {"rxvt-unicode", PasteClass::SelectionOnly},
      {"aterm", PasteClass::SelectionOnly},
  };
  const auto table = ld::terminal_table();
  EXPECT_EQ(table.size(), expected.size()) << "a terminal without an expected class";
  for (const auto& row : table) {
    SCOPED_TRACE(std::string(row.wm_class));
    const auto it = expected.find(std::string(row.wm_class));
    ASSERT_NE(it, expected.end());
    EXPECT_EQ(row.paste, it->second);
  }

  // WM_CLASS as the programs set it: either half names the program, in any case.
  struct Named {
    const char* name;
    const char* cls;
    PasteClass paste;
  };
  for (const Named& w :
       {Named{"xterm", "XTerm", PasteClass::SelectionOnly},
        Named{"mywork", "UXTerm", PasteClass::SelectionOnly},
        Named{"urxvt", "URxvt", PasteClass::SelectionOnly},
        Named{"gnome-terminal-server", "Gnome-terminal", PasteClass::CtrlShiftV},
        Named{"Alacritty", "Alacritty", PasteClass::CtrlShiftV},
        Named{"mousepad", "Mousepad", PasteClass::CtrlV},
        Named{"xterminal-notes", "Notes", PasteClass::CtrlV}, Named{"", "", PasteClass::CtrlV}}) {
    SCOPED_TRACE(std::string(w.name) + "/" + w.cls);
    EXPECT_EQ(ld::paste_class({0, 0, w.name, w.cls}), w.paste);
  }
}

// The top-level window whose WM_CLASS instance is `name`, searched below `w`; 0 when none.
unsigned long find_named(::Display* d, unsigned long w, const std::string& name) {
  XClassHint hint{};
  if (XGetClassHint(d, w, &hint)) {
    const bool match = hint.res_name && name == hint.res_name;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    if (match) return w;
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
  unsigned long found = 0;
  for (unsigned int i = 0; i < n && !found; ++i) found = find_named(d, children[i], name);
  if (children) XFree(children);
  return found;
}

TEST(TerminalPaste, AStockXtermReceivesTheTextItselfAndTheClipboardIsLeftAlone) {
  std::optional<orvane_test::Display> display;
  try {
    display.emplace();
  } catch (const std::exception& e) {
    FAIL() << "no display: " << e.what();
  }
  orvane_test::TempDir dir;
  const fs::path got = dir.path / "received";
  const std::string text = "echo héllo ✓";
  // The program in the terminal takes exactly the text's bytes, unechoed and unedited.
  const std::string program = "stty raw -echo; exec dd bs=1 count=" + std::to_string(text.size()) +
                              " of=" + got.string() + " 2>/dev/null";
  orvane_test::Service xterm({"/usr/bin/env", "LC_ALL=C.UTF-8", "/usr/bin/xterm", "-u8", "-name",
                              "orvane-xterm", "-e", "/bin/sh", "-c", program});

  std::string why;
  auto d = ld::open_display(why);
  ASSERT_TRUE(d) << why;
  unsigned long w = 0;
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       !w && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(50ms)) {
    w = find_named(d.get(), DefaultRootWindow(d.get()), "orvane-xterm");
    XWindowAttributes a{};
    if (w && (!XGetWindowAttributes(d.get(), w, &a) || a.map_state != IsViewable)) w = 0;
  }
  ASSERT_NE(w, 0u) << "xterm did not map its window";
  // No window manager here: the input focus is the path to the window.
  XSetInputFocus(d.get(), w, RevertToParent, CurrentTime);
  XSync(d.get(), False);
  std::this_thread::sleep_for(300ms);  // the shell in the terminal sets the tty raw

  auto sim = orvane_macshell::sim::make(false);
  sim->accessibility->set_trusted(true);
  sim->pasteboard->external_write({orvane_macshell::sim::text_item("the user's copy")});
  const auto writes = sim->pasteboard->write_count();
  auto s = orvane_test::services_of(*sim);
  s.synthetic_keys = std::make_shared<ld::XTestKeys>();
  s.workspace = std::make_shared<ld::X11Workspace>(nullptr);
  const auto platform = std::make_shared<orvane_macshell::platform::Platform>(s);

  const auto front = orvane_macshell::focus::capture(*platform);
  EXPECT_EQ(front.app_id, "XTerm");
  const auto report = orvane_macshell::inject::inject_text(*platform, text, front, {});
  EXPECT_TRUE(report.ok) << report.detail;
  EXPECT_EQ(report.mechanism, orvane_macshell::inject::Mechanism::Type);
  EXPECT_EQ(report.detail, "typed as unicode key events; XTerm has no clipboard paste key");

  std::string bytes;
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       bytes.size() < text.size() && std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(50ms))
    bytes = orvane_core::files::read_text(got).value_or("");
  EXPECT_EQ(bytes, text);
  EXPECT_EQ(sim->pasteboard->write_count(), writes);
  EXPECT_EQ(sim->pasteboard->string(), "the user's copy");
}

}  // namespace
