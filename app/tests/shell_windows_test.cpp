// The window shell in the real web view: windows by label, the tray, automation, web processes, drops.

#include "support/shell_fixture.hpp"

// A suite of its own: the fixture is per file, and one suite may have only one fixture class.
class ShellWindowsTest : public ShellTest {};

TEST_F(ShellWindowsTest, WindowsByLabelTakeInitScriptsTitlesAndAddresses) {
  shell::App& app = build_loaded();
  shell::WindowDescription d;
  d.label = "manual";
  d.page = "manual.html";
  d.title = "Manual";
  d.width = 760;
  d.height = 680;
  d.min_width = 420;
  d.min_height = 360;
  d.visible = false;
  // The second script records typeof window.fixture when it runs; "undefined" below shows init
  // scripts run before the page's own scripts.
  d.init_scripts = {"document.documentElement.dataset.theme = 'dark';",
                    "window.sawPageScript = typeof window.fixture;"};
  ASSERT_TRUE(app.create_window(d));
  // A second create with the same label is refused.
  EXPECT_FALSE(app.create_window(d)) << "one window per label";
  ASSERT_TRUE(wait_loaded(app, "manual"));
  auto got = js(app, "manual", "return [document.documentElement.dataset.theme, window.sawPageScript];");
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, json::array({"dark", "undefined"}));
  EXPECT_EQ(app.url("manual").value_or(""), "app://localhost/manual.html");
  // Labels are listed with "main" first, then "manual".
  EXPECT_EQ(app.window_labels(), (std::vector<std::string>{"main", "manual"}));

  ASSERT_TRUE(app.set_title("manual", "Orvane user manual"));
  EXPECT_STREQ(gtk_window_get_title(shell::native::window(app, "manual")), "Orvane user manual");
  // A script added after load takes effect only on the next load, hence the navigation and the
  // wait for a second finished load.
  ASSERT_TRUE(app.add_init_script("manual", "window.late = 1;"));
  ASSERT_TRUE(app.navigate("manual", "app://localhost/index.html"));
  ASSERT_TRUE(wait_loaded(app, "manual", 2));
  got = js(app, "manual", "return [window.late, document.title];");
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, json::array({1, "fixture main"}));
  // eval does not wait for the script, so the loop is pumped until the page reports the value.
  ASSERT_TRUE(app.eval("manual", "window.now = 5;"));
  ASSERT_TRUE(pump_until([&] {
    auto n = js(app, "manual", "return window.now || 0;");
    return n && *n == 5;
  }));

  // has_page answers from the bundled pages: "/i18n/en.json" counts, a missing translation of the
  // manual does not.
  EXPECT_TRUE(app.has_page("manual.html"));
  EXPECT_TRUE(app.has_page("/i18n/en.json"));
  EXPECT_FALSE(app.has_page("manual.ar.html"));
  EXPECT_FALSE(app.show("nope"));
  // Unknown labels fail with this exact message.
  EXPECT_EQ(app.url("nope").error(), "window \"nope\" not found");

  // From another thread, every call goes through the main loop.
  std::expected<std::string, std::string> from_worker;
  std::atomic<bool> done{false};
  // The worker's call is answered through the main loop, so this thread must pump it; blocking on
  // join first would stall the worker.
  std::thread worker([&] {
    from_worker = app.url("main");
    done = true;
  });
  ASSERT_TRUE(pump_until([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(from_worker.value_or(""), "app://localhost/index.html");

  // The policy set is read back unchanged.
  app.set_activation_policy(shell::ActivationPolicy::Accessory);
  EXPECT_EQ(app.activation_policy(), shell::ActivationPolicy::Accessory);
}

TEST_F(ShellWindowsTest, TrayKeepsItsStateAndRoutesChoicesAndClicks) {
  shell::App& app = build_loaded();
  std::vector<std::string> chosen;
  std::vector<shell::TrayEvent> clicks;
  const config::Icon icon = config::default_icon();
  shell::TrayDescription d;
  d.id = "orvane-tray";
  // The tray icon takes the default icon's width, height and RGBA bytes as they are.
  d.icon = {icon.width, icon.height, icon.rgba};
  d.icon_is_template = true;
  d.tooltip = "Orvane. Starting, the hotkey is not ready yet";
  d.menu = {shell::MenuItem::item("open", "Open Orvane"), shell::MenuItem::separator(),
            shell::MenuItem::item("lang:primary", "Hotkey: English", false),
            shell::MenuItem::check("mode:hold", "Hold to talk", true)};
  d.on_menu = [&](shell::App&, const std::string& id) { chosen.push_back(id); };
  d.on_event = [&](shell::App&, const shell::TrayEvent& e) { clicks.push_back(e); };
  ASSERT_TRUE(app.create_tray(d));
  EXPECT_TRUE(app.has_tray("orvane-tray"));
  EXPECT_FALSE(app.has_tray("other"));
  // A second tray with the same id is refused.
  EXPECT_FALSE(app.create_tray(d)) << "one icon per identifier";

  auto state = app.tray_state("orvane-tray");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->tooltip, d.tooltip);
  EXPECT_TRUE(state->icon_is_template);
  EXPECT_EQ(state->icon.rgba, icon.rgba);
  ASSERT_EQ(state->menu.size(), 4u);

  // Choosing reaches on_menu only for enabled, existing items on an existing tray, so exactly two
  // ids are recorded, in order.
  ASSERT_TRUE(app.choose_tray_item("orvane-tray", "mode:hold"));
  ASSERT_TRUE(app.choose_tray_item("orvane-tray", "open"));
  EXPECT_FALSE(app.choose_tray_item("orvane-tray", "lang:primary")) << "disabled";
  EXPECT_FALSE(app.choose_tray_item("orvane-tray", "nope"));
  EXPECT_FALSE(app.choose_tray_item("other", "open"));
  EXPECT_EQ(chosen, (std::vector<std::string>{"mode:hold", "open"}));
  // Choosing the check item flipped it from checked to unchecked.
  EXPECT_FALSE(app.tray_state("orvane-tray")->menu[3].checked) << "the shell flips a chosen check item";

  // One left click yields two events: Down, then Up, the Up also marked as a Click.
  ASSERT_TRUE(app.click_tray("orvane-tray", shell::TrayEvent::Button::Left));
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[0].state, shell::TrayEvent::State::Down);
  EXPECT_EQ(clicks[1].state, shell::TrayEvent::State::Up);
  EXPECT_EQ(clicks[1].button, shell::TrayEvent::Button::Left);
  EXPECT_EQ(clicks[1].kind, shell::TrayEvent::Kind::Click);

  // Menu and tooltip are replaced whole, also from another thread.
  std::expected<void, std::string> replaced;
  std::atomic<bool> done{false};
  // Both replacements run from a worker; the tooltip is set only if the menu succeeded, and the
  // main thread pumps the loop so the calls can complete.
  std::thread worker([&] {
    replaced =
        app.set_tray_menu("orvane-tray", {shell::MenuItem::check("history:enabled", "Keep history", true)});
    if (replaced) replaced = app.set_tray_tooltip("orvane-tray", "Orvane. Dictates in English");
    done = true;
  });
  ASSERT_TRUE(pump_until([&] { return done.load(); }));
  worker.join();
  ASSERT_TRUE(replaced) << replaced.error();
  state = app.tray_state("orvane-tray");
  // The new menu replaced the old one whole: one checked item, no trace of the first four.
  ASSERT_EQ(state->menu.size(), 1u);
  EXPECT_TRUE(state->menu[0].checked);
  EXPECT_EQ(state->tooltip, "Orvane. Dictates in English");
  ASSERT_TRUE(app.choose_tray_item("orvane-tray", "history:enabled"));
  EXPECT_EQ(chosen.back(), "history:enabled");

  shell::TrayDescription bad = d;
  bad.id = "bad";
  // With one RGBA byte removed, the data no longer fits the icon's size, so the tray is refused.
  bad.icon.rgba.pop_back();
  EXPECT_FALSE(app.create_tray(bad));
  bad.icon = d.icon;
  // An item with an empty id is refused too; neither attempt leaves a tray behind.
  bad.menu = {shell::MenuItem::item("", "no id")};
  EXPECT_FALSE(app.create_tray(bad));
  EXPECT_FALSE(app.has_tray("bad"));
}

TEST_F(ShellWindowsTest, AutomationOnlyWhenAsked) {
  {
    shell::App& app = build(options());
    WebKitWebView* view = shell::native::view(app, "main");  // makes the context with the view
    // Without the option, neither the context nor the view allows automation.
    EXPECT_FALSE(webkit_web_context_is_automation_allowed(shell::native::web_context(app)));
    EXPECT_FALSE(webkit_web_view_is_controlled_by_automation(view));
  }
  // The first app is dropped before a second one is built with automation on.
  app_.reset();
  shell::Options o = options();
  o.automation = true;
  shell::App& app = build(std::move(o));
  EXPECT_TRUE(webkit_web_context_is_automation_allowed(shell::native::web_context(app)));
}

// The web processes below this one (named WebKit*; a sandbox may stand between).
std::vector<int> web_children() {
  // Built from each /proc/<pid>/stat: parent pid mapped to the child's pid and process name.
  std::multimap<int, std::pair<int, std::string>> by_parent;  // parent -> (pid, name)
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    // Only numeric entries of /proc are processes.
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // The name is taken between the first '(' and the last ')', since a name may itself contain
    // parentheses; entries whose stat came back short or empty are skipped.
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 > line.size()) continue;
    // After ") " come the state and then the parent pid; for "1234 (WebKitNetworkPr) S 1200 ...",
    // 1234 is filed under parent 1200.
    std::istringstream rest(line.substr(close + 2));
    std::string state;
    int parent = 0;
    rest >> state >> parent;
    by_parent.emplace(parent, std::pair{std::stoi(pid), line.substr(open + 1, close - open - 1)});
  }
  // Depth-first walk from this process; every descendant is visited, not only WebKit ones, so web
  // processes under an intermediate process are still found.
  std::vector<int> out, todo{static_cast<int>(::getpid())};
  while (!todo.empty()) {
    const int p = todo.back();
    todo.pop_back();
    for (auto [it, last] = by_parent.equal_range(p); it != last; ++it) {
      todo.push_back(it->second.first);
      if (it->second.second.starts_with("WebKit")) out.push_back(it->second.first);
    }
  }
  return out;
}

TEST_F(ShellWindowsTest, TheWebProcessesGoWithTheLastWindowAndComeBackWithTheNext) {
  shell::App& app = build_loaded();
  open_window("manual", "manual.html");
  // Opening a second window leaves web processes running.
  EXPECT_FALSE(web_children().empty());
  ASSERT_TRUE(app.destroy("manual"));
  ASSERT_TRUE(pump_until([&] { return !app.has_window("manual"); }));
  orvane_app_tests::pump_pending();
  EXPECT_NE(shell::native::web_context(app), nullptr);  // "main" still shows a page

  ASSERT_TRUE(app.destroy("main"));
  // Destroying the last window drops the web context, and its processes must end within ten
  // seconds.
  ASSERT_TRUE(pump_until([&] { return shell::native::web_context(app) == nullptr; }));
  EXPECT_TRUE(pump_until([] { return web_children().empty(); }, std::chrono::seconds(10)));

  // The next window builds everything again, the app:// pages included.
  open_window("main", "index.html");
  // A new window rebuilds the context and its processes.
  EXPECT_NE(shell::native::web_context(app), nullptr);
  EXPECT_FALSE(web_children().empty());
  auto answer = js(app, "main", script("return await settle(appShell.invoke('echo', {a: 1}));"));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["ok"]["a"], 1);
}

TEST_F(ShellWindowsTest, AHiddenWindowStartsNoWebProcessUntilItIsShown) {
  shell::App& app = build(options());  // its configured "main" waits hidden
  ASSERT_TRUE(app.add_init_script("main", "window.early = 7;"));
  // An earlier test's web processes may still be ending; none of this app's may start.
  EXPECT_TRUE(pump_until([] { return web_children().empty(); }, std::chrono::seconds(10)));
  // A hidden window has no web context yet, though its init script was already accepted.
  EXPECT_EQ(shell::native::web_context(app), nullptr);

  // Shown, it is drawn, then loads its page, with the script added while it waited.
  ASSERT_TRUE(app.show("main"));
  // Showing it creates the context; the first finished load then runs the script added while
  // hidden.
  ASSERT_TRUE(pump_until([&] { return shell::native::web_context(app) != nullptr; }));
  ASSERT_TRUE(pump_until([&] { return shell::native::finished_loads(app, "main") >= 1; }));
  auto early = js(app, "main", "return window.early;");
  ASSERT_TRUE(early) << early.error();
  EXPECT_EQ(*early, 7);

  // One closed before it was ever shown leaves nothing behind and still reports its end.
  shell::WindowDescription d;
  d.label = "manual";
  d.page = "manual.html";
  d.title = "Manual";
  d.visible = false;
  // A window created hidden and destroyed before it was shown must still report a Destroyed event
  // for its label.
  ASSERT_TRUE(app.create_window(d));
  ASSERT_TRUE(app.destroy("manual"));
  ASSERT_TRUE(pump_until([&] { return !app.has_window("manual"); }));
  EXPECT_TRUE(std::any_of(events_.begin(), events_.end(), [](const shell::RunEvent& e) {
    return e.kind == shell::RunEvent::Kind::Destroyed && e.window == "manual";
  }));
}

// A small drag source offering one file, dragged onto window "main" with the
// real pointer (xdotool), must reach the page as the shell's drop event.
TEST_F(ShellWindowsTest, AFileDroppedOnMainReachesItsPage) {
  // The test needs xdotool to move the real pointer, and is skipped without it.
  if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not installed";
  shell::App& app = build_loaded();
  ASSERT_TRUE(js(app, "main",
                 "window.drops = []; await appShell.listen('" + std::string(shell::file_drop_event) +
                     "', e => drops.push(e.payload)); return 0;"));
  GtkWindow* main = shell::native::window(app, "main");
  // "main" is placed at 300,100 so the later pointer path from 330,170 to 600,350 crosses it.
  gtk_window_move(main, 300, 100);
  ASSERT_TRUE(app.show("main"));

  // One file URI with escaped spaces and one non-file URI; the page must see only the file,
  // decoded.
  static const char* const uris[] = {"file:///tmp/orvane%20drop/voice%20note.wav",
                                     "https://example.invalid/x", nullptr};
  GtkWidget* source = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(source), 120, 120);
  // The source at 20,20 with 120x120 size holds the pointer's start at 60,60.
  gtk_window_move(GTK_WINDOW(source), 20, 20);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(source), box);
  GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
  // Button 1 starts a copy drag offering text/uri-list.
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(
      box, "drag-data-get",
      G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
        gtk_selection_data_set_uris(data, const_cast<gchar**>(uris));
      }),
      nullptr);
  bool began = false, over = false;
  g_signal_connect(
      box, "drag-begin",
      G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer b) { *static_cast<bool*>(b) = true; }), &began);
  // This handler only records that the drag reached the view; returning FALSE leaves the drop to
  // the view's own handling.
  g_signal_connect(shell::native::view(app, "main"), "drag-motion",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer o) -> gboolean {
                     *static_cast<bool*>(o) = true;
                     return FALSE;
                   }),
                   &over);
  gtk_widget_show_all(source);
  // The pointer is moved only after both windows are mapped, or the drag could miss them.
  ASSERT_TRUE(
      pump_until([&] { return gtk_widget_get_mapped(source) && gtk_widget_get_mapped(GTK_WIDGET(main)); }));

  auto xdo = [](std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/xdotool");
    return orvane_app_tests::run_pumping(args);
  };
  // --sync waits until the pointer has reached the start point.
  ASSERT_EQ(xdo({"mousemove", "--sync", "60", "60"}), 0);
  ASSERT_EQ(xdo({"mousedown", "1"}), 0);
  // The pointer moves in 4-pixel steps, up to 92,92, still inside the source, until drag-begin has
  // fired.
  for (int step = 1; step <= 8 && !began; ++step) {
    ASSERT_EQ(xdo({"mousemove", std::to_string(60 + step * 4), std::to_string(60 + step * 4)}), 0);
    pump_until([&] { return began; }, std::chrono::milliseconds(300));
  }
  ASSERT_TRUE(began) << "the drag never started";
  // Steps run from 330,170 to at most 600,350, stopping once the view has seen drag motion.
  for (int step = 1; step <= 10 && !over; ++step) {
    ASSERT_EQ(xdo({"mousemove", std::to_string(300 + 30 * step), std::to_string(150 + 20 * step)}), 0);
    pump_until([&] { return over; }, std::chrono::milliseconds(300));
  }
  ASSERT_TRUE(over) << "the drag never reached window main";
  ASSERT_EQ(xdo({"mouseup", "1"}), 0);

  std::expected<json, std::string> drops;
  // The drop arrives asynchronously, so the page's list is polled until it holds an entry.
  ASSERT_TRUE(pump_until([&] {
    drops = js(app, "main", "return drops;");
    return drops && !drops->empty();
  })) << (drops ? drops->dump() : drops.error());
  // One event whose paths hold only the file, with %20 decoded to spaces; the https URI is left
  // out.
  EXPECT_EQ(*drops, json::parse(R"([{"paths": ["/tmp/orvane drop/voice note.wav"]}])"));
  auto where = js(app, "main", "return location.href;");
  ASSERT_TRUE(where);
  // The page stays at its address after the drop.
  EXPECT_EQ(*where, "app://localhost/index.html") << "a drop never navigates";
  gtk_widget_destroy(source);
}
