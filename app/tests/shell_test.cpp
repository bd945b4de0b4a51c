// The window shell in the real web view, under a (virtual) display: pages, policy, calls, events.

#include "support/shell_fixture.hpp"

// Fetches every page file in the fixture's table from the main window and checks the status, the
// content-type prefix from mime_type and, for HTML, the policy header and the body with its nonce;
// for other files it checks the size and the absence of a policy header.
TEST_F(ShellTest, EveryPageFileLoadsFromTheTableWithCorrectTypes) {
  shell::App& app = build_loaded();
  json paths = json::array();
  // Dropping the leading '/' makes each fetch resolve against the page's own origin; the script
  // adds it back in the reported path.
  for (const config::PageFile& f : orvane_app_tests::fixture_page_files()) paths.push_back(f.path.substr(1));
  auto got = js(app, "main",
                "const out = [];\n"
                "for (const p of " +
                    paths.dump() +
                    ") {\n"
                    "  const r = await fetch(p);\n"
                    "  const b = await r.arrayBuffer();\n"
                    "  out.push({path: '/' + p, status: r.status, type: r.headers.get('content-type'),\n"
                    "            size: b.byteLength, csp: r.headers.get('content-security-policy'),\n"
                    "            text: p.endsWith('.html') ? new TextDecoder().decode(b) : null});\n"
                    "}\n"
                    "return out;");
  ASSERT_TRUE(got) << got.error();
  ASSERT_EQ(got->size(), orvane_app_tests::fixture_page_files().size());
  std::set<std::string> nonces;
  for (const json& r : *got) {
    const std::string path = r["path"];
    const config::PageFile* f = config::find_page(orvane_app_tests::fixture_page_files(), path);
    ASSERT_NE(f, nullptr) << path;
    EXPECT_EQ(r["status"], 200) << path;
    const std::string type = r["type"];
    EXPECT_TRUE(type.starts_with(std::string(orvane_app_lib::shell::mime_type(path)))) << path << " " << type;
    if (path.ends_with(".html")) {
      const std::string csp = r["csp"];
      EXPECT_NE(csp.find("script-src 'self' 'sha256-"), std::string::npos) << csp;
      const auto at = csp.find("'nonce-");
      ASSERT_NE(at, std::string::npos) << csp;
      // The nonce runs from after "'nonce-" (7 characters) to the next quote; for "'nonce-abc'"
      // that is 3 characters starting at at + 7.
      const std::string nonce = csp.substr(at + 7, csp.find('\'', at + 1) - at - 7);
      nonces.insert(nonce);
      // The page is the file with the placeholder swapped for the policy's nonce.
      std::string want = *config::decompress(*f);
      const std::string_view placeholder = shell::style_nonce_placeholder;
      // Only the first placeholder is replaced, matching the one nonce per page that the policy
      // names.
      want.replace(want.find(placeholder), placeholder.size(), "nonce=\"" + nonce + "\"");
      EXPECT_EQ(r["text"], want) << path;
    } else {
      EXPECT_EQ(r["size"], f->size) << path;
      EXPECT_TRUE(r["csp"].is_null()) << path;
    }
  }
  // The set collapses repeated values, so two entries need two different nonces.
  EXPECT_EQ(nonces.size(), 2u) << "each page gets a fresh nonce";

  // Images from the page itself and from a data: URL are drawn.
  auto images = js(app, "main",
                   "return [document.getElementById('own-image').naturalWidth,\n"
                   "        document.getElementById('data-image').naturalWidth];");
  ASSERT_TRUE(images) << images.error();
  // A naturalWidth of 1 shows each image decoded; a blocked or failed image reports 0.
  EXPECT_EQ(*images, json::parse("[1, 1]"));
}

TEST_F(ShellTest, UnknownPathsAndOtherHostsAreNotServed) {
  shell::App& app = build_loaded();
  auto got = js(app, "main",
                script("const st = async (u) => { const r = await settle(fetch(u));\n"
                       "  return r.ok ? r.ok.status : 'refused'; };\n"
                       "return [await st('nope.html'), await st('i18n/'), await st('I18N/en.json'),\n"
                       "        await st('app://other/index.html'), await st('i18n/en.json')];"));
  ASSERT_TRUE(got) << got.error();
  const json& r = *got;
  // Paths match exactly: a missing file, a bare directory and a different case all give 404.
  EXPECT_EQ(r[0], 404);
  EXPECT_EQ(r[1], 404);
  EXPECT_EQ(r[2], 404);
  // Another host either answers 404 or the fetch itself rejects; both count as not served.
  EXPECT_TRUE(r[3] == 404 || r[3] == "refused") << r[3];
  EXPECT_EQ(r[4], 200);
}

TEST_F(ShellTest, InlineScriptsAndStyleAttributesAreRefusedWhileClassesApply) {
  shell::App& app = build_loaded();
  auto got =
      js(app, "main",
         "const c = getComputedStyle(document.getElementById('by-class'));\n"
         "const a = getComputedStyle(document.getElementById('by-attribute'));\n"
         "return {inlineRan: window.inlineRan === true, classColor: c.color, classWidth: c.width,\n"
         "        attrColor: a.color, attrWidth: a.width, nonce: document.querySelector('style').nonce,\n"
         "        violations: fixture.violations};");
  ASSERT_TRUE(got) << got.error();
  const json& r = *got;
  // The inline script did not run; class rules applied (green, 123px), the style attribute's
  // values did not; the style element carries a nonce; the violation reports name the blocking
  // directives, in either their specific or their general form.
  EXPECT_FALSE(r["inlineRan"]);
  EXPECT_EQ(r["classColor"], "rgb(0, 128, 0)");
  EXPECT_EQ(r["classWidth"], "123px");
  EXPECT_NE(r["attrColor"], "rgb(255, 0, 0)");
  EXPECT_NE(r["attrWidth"], "77px");
  EXPECT_FALSE(r["nonce"].get<std::string>().empty());
  const auto d = directives_of(r["violations"]);
  EXPECT_TRUE(has(d, "script-src-elem") || has(d, "script-src")) << r["violations"];
  EXPECT_TRUE(has(d, "style-src-attr") || has(d, "style-src")) << r["violations"];
}

TEST_F(ShellTest, DataSourcesWorkAndOtherOriginsAreRefusedBeforeAnyRequest) {
  std::atomic<int> hits{0};
  // The local server counts every request it receives, so a request that got past the policy would
  // show as a hit.
  orvane_test::LocalServer server([&](httplib::Server& s) {
    s.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
      ++hits;
      res.set_content("x", "text/plain");
    });
  });
  shell::App& app = build_loaded();
  const std::string base = server.url("");
  // The script builds an 800-sample, 16-bit mono WAV at 8000 Hz in memory (800 / 8000 = 0.1 s) and
  // plays it from a data URL, while it points an image, a script and a font at the local server
  // and also loads the page's own font.
  auto got = js(
      app, "main",
      script(
          "const wait = (el, ok, bad) => new Promise(r => { el.addEventListener(ok, () => r('loaded'));\n"
          "  el.addEventListener(bad, () => r('error')); });\n"
          "const wav = () => { const n = 800, b = new ArrayBuffer(44 + n * 2), v = new DataView(b);\n"
          "  const s = (o, t) => { for (let i = 0; i < t.length; i++) v.setUint8(o + i, t.charCodeAt(i)); };\n"
          "  s(0, 'RIFF'); v.setUint32(4, 36 + n * 2, true); s(8, 'WAVE'); s(12, 'fmt ');\n"
          "  v.setUint32(16, 16, true); v.setUint16(20, 1, true); v.setUint16(22, 1, true);\n"
          "  v.setUint32(24, 8000, true); v.setUint32(28, 16000, true); v.setUint16(32, 2, true);\n"
          "  v.setUint16(34, 16, true); s(36, 'data'); v.setUint32(40, n * 2, true);\n"
          "  for (let i = 0; i < n; i++) v.setInt16(44 + i * 2, Math.round(8000 * Math.sin(i / 4)), true);\n"
          "  let bin = ''; new Uint8Array(b).forEach(x => bin += String.fromCharCode(x));\n"
          "  return 'data:audio/wav;base64,' + btoa(bin); };\n"
          "const audio = new Audio(); const pa = wait(audio, 'loadedmetadata', 'error'); audio.src = wav();\n"
          "const img = new Image(); const pi = wait(img, 'load', 'error'); img.src = '" +
          base +
          "/x.png';\n"
          "const s = document.createElement('script'); const ps = wait(s, 'load', 'error');\n"
          "s.src = '" +
          base +
          "/s.js'; document.head.appendChild(s);\n"
          "const font = async (u) => (await settle(new FontFace('F' + Math.random(), 'url(' + u + ')').load())).ok\n"
          "  ? 'loaded' : 'error';\n"
          "const r = {audio: await pa, duration: audio.duration, image: await pi, script: await ps,\n"
          "           font: await font('" +
          base +
          "/f.woff2'), ownFont: await font('fonts/fixture.woff2')};\n"
          "for (let i = 0; i < 200 && fixture.violations.filter(v => v.uri.startsWith('" +
          base +
          "')).length < 3; i++)\n"
          "  await new Promise(res => setTimeout(res, 10));\n"
          "r.violations = fixture.violations;\n"
          "return r;"));
  // The script polled up to 200 times 10 ms for three reports naming the server, because violation
  // reports arrive after the loads fail.
  ASSERT_TRUE(got) << got.error();
  const json& r = *got;
  EXPECT_EQ(r["audio"], "loaded") << r;
  EXPECT_NEAR(r["duration"].get<double>(), 0.1, 0.01);
  EXPECT_EQ(r["image"], "error");
  EXPECT_EQ(r["script"], "error");
  EXPECT_EQ(r["font"], "error");
  // No hits shows the image, script and font were refused before any request was sent.
  EXPECT_EQ(hits.load(), 0) << "the policy must refuse before a request leaves";
  std::vector<std::string> foreign, own;
  // Splits the reports by whether the blocked URI is on the local server.
  for (const json& v : r["violations"]) {
    const std::string uri = v["uri"];
    (uri.starts_with(base) ? foreign : own).push_back(v["directive"]);
  }
  EXPECT_TRUE(has(foreign, "img-src")) << r["violations"];
  EXPECT_TRUE(has(foreign, "script-src-elem") || has(foreign, "script-src")) << r["violations"];
  EXPECT_TRUE(has(foreign, "font-src")) << r["violations"];
  EXPECT_FALSE(has(own, "font-src")) << "our own font file is let through: " << r["violations"];
  EXPECT_FALSE(has(own, "media-src")) << r["violations"];
}

TEST_F(ShellTest, InvokeAnswersRejectsAndKnowsTheCallingWindow) {
  shell::App& app = build_loaded();
  auto got = js(app, "main",
                script("const i = (c, a) => settle(appShell.invoke(c, a));\n"
                       "const cyclic = {}; cyclic.self = cyclic;\n"
                       "return {\n"
                       "  echo: await i('echo', {a: 1, b: [true, null, 'x\u00e9'], c: {d: 2.5}}),\n"
                       "  none: await i('echo'),\n"
                       "  fail: await i('fail', {}),\n"
                       "  missing: await i('nope', {}),\n"
                       "  blank: await i('echo ', {}),\n"
                       "  upper: await i('Echo', {}),\n"
                       "  empty: await i('', {}),\n"
                       "  later: await i('later', {}),\n"
                       "  twice: await i('twice', {}),\n"
                       "  drop: await i('drop', {}),\n"
                       "  bigint: await i('echo', {n: 10n}),\n"
                       "  cyclic: await i('echo', cyclic),\n"
                       "  array: await i('echo', [1, 2]),\n"
                       "  number: await i('echo', 5),\n"
                       "  name: await i(42, {}),\n"
                       "  surrogate: await i('echo', {key: 'sk-\\ud800'}),\n"
                       "};"));
  ASSERT_TRUE(got) << got.error();
  const json& r = *got;
  // The echo round trip keeps numbers, booleans, null, nesting and non-ASCII text.
  EXPECT_EQ(r["echo"]["ok"], json::parse(R"({"a": 1, "b": [true, null, "x\u00e9"], "c": {"d": 2.5}})"));
  // A call without arguments reaches the handler with an empty object.
  EXPECT_EQ(r["none"]["ok"], json::object());
  EXPECT_EQ(r["fail"]["err"], "it failed: \"quoted\" and unicode \u00e9");
  EXPECT_EQ(r["missing"]["err"], "Command nope not found");
  // Names are neither trimmed nor case-folded; the error quotes the name exactly as given, even
  // when it is empty.
  EXPECT_EQ(r["blank"]["err"], "Command echo  not found");
  EXPECT_EQ(r["upper"]["err"], "Command Echo not found");
  EXPECT_EQ(r["empty"]["err"], "Command  not found");
  EXPECT_EQ(r["later"]["ok"], json::parse(R"({"from": "worker"})"));
  // The handler answers twice; the call resolves with the first answer, and the fixture's flags
  // show the second settled nothing.
  EXPECT_EQ(r["twice"]["ok"], 1);
  EXPECT_TRUE(first_settled_);
  EXPECT_FALSE(second_settled_);
  // A handler that drops the call without answering yields an error instead of a promise that
  // never settles.
  EXPECT_EQ(r["drop"]["err"], "Command drop gave no answer");
  // A lone surrogate has no UTF-8 form: refused with the reason, never passed on as U+FFFD.
  EXPECT_EQ(r["surrogate"]["err"],
            "the shell takes a call as JSON text: lone leading surrogate in hex escape at line 1 column 39");
  // A BigInt, a cyclic object, an array, a bare number and a non-string name are each rejected
  // with a string error.
  for (const char* bad : {"bigint", "cyclic", "array", "number", "name"})
    EXPECT_TRUE(r[bad].contains("err") && r[bad]["err"].is_string()) << bad << ": " << r[bad];

  // The bad arguments never reached the handler; the names reached it byte for byte.
  std::vector<std::string> names;
  // calls() records the name and window of every call that reached the handler; the ten names show
  // the rejected arguments and the lone surrogate never arrived.
  for (const auto& [name, window] : calls()) {
    names.push_back(name);
    EXPECT_EQ(window, "main");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"echo", "echo", "fail", "nope", "echo ", "Echo", "", "later",
                                             "twice", "drop"}));
}

TEST_F(ShellTest, ManualIsRefusedEveryShellCommandWhileMainSucceeds) {
  shell::App& app = build_loaded();
  open_window("manual", "manual.html");
  json commands = json::array();
  // Collects every command of every builtin group, so each one is tried from both windows.
  for (const shell::BuiltinGroup& g : shell::builtin_groups)
    for (std::string_view c : g.commands) commands.push_back(c);
  const std::string body = script(
      "const out = {};\n"
      "for (const c of " +
      commands.dump() +
      ")\n"
      "  out[c] = await settle(appShell.invoke(c, {event: 'ping', title: document.title, payload: 1}));\n"
      "out.listen = await settle(appShell.listen('ping', e => (window.pings = (window.pings || 0) + 1)));\n"
      "out.listen = out.listen.ok ? 'ok' : out.listen;\n"
      "out.page = await settle(appShell.invoke('echo', {from: location.pathname}));\n"
      "return out;");
  auto main = js(app, "main", body);
  auto manual = js(app, "manual", body);
  ASSERT_TRUE(main) << main.error();
  ASSERT_TRUE(manual) << manual.error();
  for (const json& c : commands) {
    const std::string name = c;
    // The core's events come from the core alone.
    if (name == "shell:event|emit")
      EXPECT_EQ((*main)[name]["err"], name + " not allowed on window \"main\"");
    else
      EXPECT_TRUE((*main)[name].contains("ok")) << name << ": " << (*main)[name];
    // Every builtin command is refused on the manual window, with that window named in the
    // message.
    ASSERT_TRUE((*manual)[name].contains("err")) << name << ": " << (*manual)[name];
    EXPECT_EQ((*manual)[name]["err"], name + " not allowed on window \"manual\"");
  }
  EXPECT_EQ((*main)["listen"], "ok");
  EXPECT_EQ((*manual)["listen"]["err"], "shell:event|listen not allowed on window \"manual\"");
  EXPECT_EQ((*main)["shell:app|version"]["ok"], "0.5.2");
  EXPECT_EQ((*main)["shell:window|label"]["ok"], "main");
  // Page commands are outside the access list and each call names its own window,
  // so the two windows' messages never share a handler.
  EXPECT_EQ((*main)["page"]["ok"]["from"], "/index.html");
  EXPECT_EQ((*manual)["page"]["ok"]["from"], "/manual.html");
  std::vector<std::string> windows;
  for (const auto& [name, window] : calls()) windows.push_back(window);
  // Only the two page echo calls reached the handler, one from each window; builtin commands never
  // appear in calls().
  EXPECT_EQ(windows, (std::vector<std::string>{"main", "manual"}));

  // An event reaches the page that could subscribe and not the other.
  app.emit("ping", nullptr);
  ASSERT_TRUE(pump_until([&] {
    auto n = js(app, "main", "return window.pings || 0;");
    return n && *n == 1;  // its own emit above came before it listened
  }));
  // The manual window's listen was refused, so it counted no pings.
  auto none = js(app, "manual", "return window.pings || 0;");
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, 0);
}

TEST_F(ShellTest, EventsReachEverySubscriberWithTheirPayload) {
  shell::App& app = build_loaded();
  auto sub = js(app, "main",
                "window.got = [];\n"
                "window.stopB = await appShell.listen('news', e => got.push(['a', e.event, e.payload]));\n"
                "window.stopA = await appShell.listen('news', e => got.push(['b', e.payload]));\n"
                "await appShell.listen('other', e => got.push(['other']));\n"
                "return typeof stopA;");
  ASSERT_TRUE(sub) << sub.error();
  EXPECT_EQ(*sub, "function");
  const json payload = json::parse(R"({"text": "caf\u00e9 \u2028 </script>", "n": [1, 2.5, null]})");
  // The emit comes from another thread; pump_until runs the main loop that delivers it to the
  // page.
  std::thread from_worker([&] { app.emit("news", payload); });
  ASSERT_TRUE(pump_until([&] {
    auto n = js(app, "main", "return got.length;");
    return n && *n == 2;
  }));
  from_worker.join();
  auto got = js(app, "main", "stopA(); return got;");
  ASSERT_TRUE(got);
  // Both listeners got the same payload in subscription order, and only the first also read the
  // event name; the U+2028 and "</script>" in the text arrive intact.
  EXPECT_EQ(*got, (json::array({json::array({"a", "news", payload}), json::array({"b", payload})})));

  // stopA holds the result of the second listen, so after it ran only the first listener pushes,
  // giving the one entry checked below.
  app.emit("news", 7);
  ASSERT_TRUE(pump_until([&] {
    auto n = js(app, "main", "return got.length;");
    return n && *n == 3;
  }));
  auto after = js(app, "main", "return got[2];");
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, json::array({"a", "news", 7}));

  // A reloaded page starts with no subscriptions; its new listener gets one copy.
  ASSERT_TRUE(app.navigate("main", "app://localhost/index.html"));
  // Waits for the second load of main, the reload started by navigate.
  ASSERT_TRUE(wait_loaded(app, "main", 2));
  ASSERT_TRUE(
      js(app, "main", "window.got = []; await appShell.listen('news', e => got.push(e.payload)); return 0;"));
  app.emit("news", "once");
  ASSERT_TRUE(pump_until([&] {
    auto n = js(app, "main", "return got.length;");
    return n && *n >= 1;
  }));
  // Pumps any further deliveries, so a duplicate copy would show before the check.
  orvane_app_tests::pump_pending();
  auto once = js(app, "main", "return got;");
  ASSERT_TRUE(once);
  EXPECT_EQ(*once, json::array({"once"}));
}

TEST_F(ShellTest, APageThatLeftTheOriginGetsNothing) {
  shell::App& app = build_loaded();
  // A port with nothing listening, so no real foreign page can load.
  const int port = orvane_test::closed_port();
  const std::string foreign = "http://127.0.0.1:" + std::to_string(port) + "/";

  // The navigation guard keeps the window on our pages.
  EXPECT_FALSE(app.navigate("main", foreign));
  ASSERT_TRUE(js(app, "main", "location.href = '" + foreign + "'; return 0;"));
  ASSERT_TRUE(js(app, "main", "location.href = 'file:///etc/hostname'; return 0;"));
  // Runs pending work, so any navigation would have happened before the location is read.
  orvane_app_tests::pump_pending();
  auto still = js(app, "main", "return location.href;");
  ASSERT_TRUE(still);
  EXPECT_EQ(*still, "app://localhost/index.html");

  // Suppose a page got elsewhere anyway: take the guard away and load one.
  WebKitWebView* view = shell::native::view(app, "main");
  const guint decide = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
  // Blocks every unblocked decide-policy handler on the view, one per pass, until none is found,
  // which removes the navigation guard.
  while (gulong id =
             g_signal_handler_find(view, GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_UNBLOCKED),
                                   decide, 0, nullptr, nullptr, nullptr))
    g_signal_handler_block(view, id);
  // Loads markup under the foreign base URI, standing for a page that got elsewhere.
  webkit_web_view_load_html(view, "<!doctype html><p>elsewhere</p>", foreign.c_str());
  ASSERT_TRUE(wait_loaded(app, "main", 2));
  auto got = js(
      app, "main",
      script("const post = (m) => settle(window.webkit.messageHandlers.shell.postMessage(m));\n"
             "return {global: typeof window.appShell,\n"
             "        page: await post(JSON.stringify({cmd: 'echo', args: {}})),\n"
             "        shell: await post(JSON.stringify({cmd: 'shell:event|listen', args: {event: 'x'}}))};"));
  ASSERT_TRUE(got) << got.error();
  // No appShell is injected into the foreign page; raw posts to the message handler come back as
  // an ok answer carrying an error field.
  EXPECT_EQ((*got)["global"], "undefined");
  for (const char* k : {"page", "shell"}) {
    const json& r = (*got)[k];
    EXPECT_EQ(r["ok"]["error"], "Command refused: this page is not the application's own") << k << ": " << r;
  }
  // Neither post reached the handler.
  EXPECT_TRUE(calls().empty());
}

TEST_F(ShellTest, MainStartsHiddenAtItsSizeUntilTheSetupStepShowsIt) {
  struct Seen {
    bool existed = false, visible = true;
  } seen;
  shell::Options o = options();
  // Setup runs during build; it records whether main exists and is visible at that moment.
  o.setup = [&](shell::App& app) -> std::expected<void, std::string> {
    seen.existed = app.has_window("main");
    seen.visible = gtk_widget_get_visible(GTK_WIDGET(shell::native::window(app, "main")));
    return {};
  };
  shell::App& app = build(std::move(o));
  ASSERT_TRUE(wait_loaded(app, "main"));
  EXPECT_TRUE(seen.existed);
  EXPECT_FALSE(seen.visible);
  GtkWindow* win = shell::native::window(app, "main");
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(win)));
  EXPECT_STREQ(gtk_window_get_title(win), "Orvane");

  // Showing and mapping happen through the loop, so the checks below pump until they take effect.
  ASSERT_TRUE(app.show("main"));
  ASSERT_TRUE(app.focus("main"));
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(win)) == TRUE; }));
  int w = 0, h = 0;
  ASSERT_TRUE(pump_until([&] {
    gtk_window_get_size(win, &w, &h);
    return w == 760 && h == 600;
  })) << w
      << "x" << h;
  int x = 0, y = 0;
  GdkRectangle screen{};
  gdk_monitor_get_geometry(gdk_display_get_primary_monitor(gdk_display_get_default()), &screen);
  gtk_window_get_position(win, &x, &y);
  // Centring is checked only when the screen can hold the window; for example a 1920x1080 monitor
  // at 0,0 gives x = 580 and y = 240.
  if (screen.width >= 760 && screen.height >= 600) {
    EXPECT_EQ(x, screen.x + (screen.width - 760) / 2);
    EXPECT_EQ(y, screen.y + (screen.height - 600) / 2);
  }

  // A request below the minimum size ends clamped to 520x420.
  gtk_window_resize(win, 300, 200);
  ASSERT_TRUE(pump_until([&] {
    gtk_window_get_size(win, &w, &h);
    return w != 760 || h != 600;
  })) << "the resize never arrived";
  EXPECT_EQ(w, 520);
  EXPECT_EQ(h, 420);
  // A size above the default is granted in full, showing there is no maximum.
  gtk_window_resize(win, 1000, 900);
  ASSERT_TRUE(pump_until([&] {
    gtk_window_get_size(win, &w, &h);
    return w == 1000 && h == 900;
  })) << "no maximum: "
      << w << "x" << h;
}

TEST_F(ShellTest, SetupFailureFailsTheBuild) {
  shell::Options o = options();
  o.setup = [](shell::App&) -> std::expected<void, std::string> {
    return std::unexpected(std::string("no tray"));
  };
  // Built directly rather than through the fixture's build, since the build is expected to fail
  // with setup's error.
  auto built = shell::App::build(orvane_app_tests::fixture_context(), std::move(o));
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error(), "no tray");
}

TEST_F(ShellTest, RunEventsCloseDestroyExitAndReopen) {
  using Kind = shell::RunEvent::Kind;
  shell::App& app = build_loaded();
  open_window("manual", "manual.html");

  // hold_close_ makes the fixture's handler keep the window on a close request, so only
  // CloseRequested arrives and main stays.
  hold_close_ = true;
  ASSERT_TRUE(app.close("main"));
  ASSERT_TRUE(pump_until([&] { return !events_.empty(); }));
  // Pumping after the event would let a late destroy show before the window is checked.
  orvane_app_tests::pump_pending();
  EXPECT_TRUE(app.has_window("main"));
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].kind, Kind::CloseRequested);
  EXPECT_EQ(events_[0].window, "main");

  // Without the hold, the close goes through: CloseRequested, then Destroyed.
  hold_close_ = false;
  events_.clear();
  ASSERT_TRUE(app.close("main"));
  ASSERT_TRUE(pump_until([&] { return !app.has_window("main"); }));
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[0].kind, Kind::CloseRequested);
  EXPECT_EQ(events_[1].kind, Kind::Destroyed);
  EXPECT_EQ(events_[1].window, "main");

  // Destroying is no close request, and it is carried out from the loop.
  events_.clear();
  // destroy returns at once and the window still exists until the loop runs; no CloseRequested
  // precedes Destroyed.
  ASSERT_TRUE(app.destroy("manual"));
  EXPECT_TRUE(app.has_window("manual"));
  ASSERT_TRUE(pump_until([&] { return !app.has_window("manual"); }));
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[0].kind, Kind::Destroyed);
  EXPECT_EQ(events_[0].window, "manual");
  // The manual window was the last one, so an ExitRequested without a code follows its
  // destruction.
  EXPECT_EQ(events_[1].kind, Kind::ExitRequested);
  EXPECT_FALSE(events_[1].exit_code);  // the last window went; held by the handler
  // Destroying a window that no longer exists returns false.
  EXPECT_FALSE(app.destroy("manual"));

  events_.clear();
  // The Reopen event is checked without pumping, so reopen delivers it before returning.
  app.reopen();
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].kind, Kind::Reopen);

  // An exit with a code, asked from another thread, ends the run with it.
  events_.clear();
  // An exit asked from another thread ends run() with that code.
  std::thread quitter([&] { app.exit(3); });
  EXPECT_EQ(app.run(), 3);
  quitter.join();
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].kind, Kind::ExitRequested);
  EXPECT_EQ(events_[0].exit_code, 3);

  // Closing the last window with nothing holding the exit ends the run with 0.
  open_window("last", "manual.html");
  // With the exit no longer held, closing the last window ends the run.
  hold_exit_ = false;
  events_.clear();
  ASSERT_TRUE(app.close("last"));
  EXPECT_EQ(app.run(), 0);
  // The three events are the close request, the destruction and the exit request without a code,
  // which run() turns into 0.
  ASSERT_EQ(events_.size(), 3u);
  EXPECT_EQ(events_[2].kind, Kind::ExitRequested);
  EXPECT_FALSE(events_[2].exit_code);
}
