/*
 * Drives the dictation pill through its public calls on a simulated platform and checks the views
 * it builds: one panel holding a content box, a label and four bars. SetUp resets the process-wide
 * pill settings before each test. Each test then acts through a fresh Overlay bound to the
 * fixture's platform and reads the resulting view tree back through scene(). The tests check
 * layout against a table of sizes per scale and appearance, bar heights against the level, and
 * colours against theme and system style. They also check calls made off the main thread, which
 * stay queued until the simulated main thread is pumped.
 */
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "orvane/macshell/overlay.hpp"
#include "orvane/macshell/sim/platform.hpp"
#include "support/sim_fixture.hpp"
#include "orvane/macshell/theme.hpp"

namespace {

using namespace orvane_macshell;
using overlay::Overlay;
using platform::Colour;
using platform::Rect;
using sim::SimView;

// The pill's views as the simulated scene holds them.
struct PillScene {
  // Copies of the views taken when scene() ran; they do not follow later pill calls, so tests call
  // scene() again after each action.
  SimView panel, content, label;
  std::vector<SimView> bars;
};

class PillTest : public SimTest {
 protected:
  void SetUp() override {
    // The base SetUp runs first because every line below goes through sim.
    SimTest::SetUp();
    // The pill's settings are process-wide: start every test from the defaults.
    overlay::set_pill_theme(2);
    overlay::set_pill_appearance(2, 100);
    overlay::set_routed_off_device(false);
    Overlay::set_language("");
    Overlay::set_hint("");
    // Level 0 is the starting point that BarsFollowTheLevelClampedToZeroAndOne checks right after
    // its first show.
    pill().set_level(0);
    // The main screen's horizontal centre is 100 + 1280 / 2 = 740, and LayoutTable expects the
    // panel top at 40 + 28 = 68.
    sim->pill_ui->set_main_screen(Rect{100, 40, 1280, 760});
  }

  // The pill on this test's platform.
  Overlay pill() const { return Overlay(sim->platform); }

  // Reads the whole simulated scene in two passes, because the content view is known only after
  // the panel that names it has been found. Exactly one panel and four bars are expected; the
  // checks are non-fatal, so a broken scene still returns default views for the caller's own
  // checks to fail on.
  PillScene scene() {
    PillScene s;
    std::optional<platform::ViewId> panel_id;
    const auto views = sim->pill_ui->scene();
    for (const auto& [id, v] : views)
      if (v.kind == SimView::Kind::Panel) {
        EXPECT_FALSE(panel_id) << "more than one panel";
        panel_id = id;
        s.panel = v;
      }
    EXPECT_TRUE(panel_id) << "no panel built";
    for (const auto& [id, v] : views) {
      // The content view is matched by the id the panel holds; the label and the bars are matched
      // as children of that content view.
      if (id == s.panel.content) s.content = v;
      if (v.parent == s.panel.content && v.kind == SimView::Kind::Label) s.label = v;
      if (v.parent == s.panel.content && v.kind == SimView::Kind::Box) s.bars.push_back(v);
    }
    EXPECT_EQ(s.bars.size(), 4u);
    return s;
  }
};

TEST_F(PillTest, BuildsANonActivatingClickThroughPanel) {
  pill().create();
  const auto s = scene();
  // The panel is built with fixed window values, including a 120 by 26 frame at the origin, before
  // any show moves it.
  EXPECT_EQ(s.panel.style_mask, 0x80u);
  EXPECT_EQ(s.panel.frame, (Rect{0, 0, 120, 26}));
  EXPECT_EQ(s.panel.config.level, 25);
  EXPECT_TRUE(s.panel.config.ignores_mouse_events);
  EXPECT_FALSE(s.panel.config.hides_on_deactivate);
  EXPECT_FALSE(s.panel.config.opaque);
  EXPECT_FALSE(s.panel.config.released_when_closed);
  EXPECT_EQ(s.panel.config.collection_behavior, 337u);
  // create() only builds the views; nothing is on screen until a show.
  EXPECT_FALSE(s.panel.on_screen);
  pill().create();
  // Seven views are the panel, the content box, the label and the four bars.
  EXPECT_EQ(sim->pill_ui->scene().size(), 7u) << "a second create must not build again";
}

// One expected layout. The inputs are scale in percent, appearance, hint, optional notice and
// whether a main screen exists. The expected panel height, font size, padding, bars width, gap,
// width, x and label frame follow. In the table, appearance 0 shows only bars, 1 only the
// language, 2 both and 3 hides plain shows. An empty label measures 1 wide and 0 high.
struct LayoutRow {
  const char* name;
  std::uint8_t scale;
  std::uint8_t shows;
  const char* hint;
  const char* notice;  // nullptr: a plain show
  // False clears the main screen, which moves x but not the width.
  bool screen;
  double h, font, pad, bars_w, gap, w, x;
  Rect label;
};

// Language "EN"; the simulated label measures 0.6 x font size per character, 1.2 x font size high.
const LayoutRow kLayout[] = {
    // name, scale, shows, hint, notice, screen -> H, font, pad, bars width, gap, W, x, label frame
    {"s50 wave", 50, 0, "", nullptr, true, 13, 6, 7, 14, 0, 28, 726, {21, 7, 1, 0}},
    {"s50 lang", 50, 1, "", nullptr, true, 13, 6, 7, 0, 0, 26, 727, {9, 3, 8, 8}},
    {"s50 both", 50, 2, "", nullptr, true, 13, 6, 7, 14, 4, 40, 720, {25, 3, 8, 8}},
    {"s50 notice", 50, 2, "", "No speech heard", true, 13, 6, 7, 0, 0, 68, 706, {7, 3, 54, 8}},
    {"s100 wave", 100, 0, "", nullptr, true, 26, 12, 13, 29, 0, 55, 713, {42, 13, 1, 0}},
    {"s100 lang", 100, 1, "", nullptr, true, 26, 12, 13, 0, 0, 52, 714, {19, 6, 15, 15}},
    {"s100 both", 100, 2, "", nullptr, true, 26, 12, 13, 29, 8, 78, 701, {50, 6, 15, 15}},
    {"s100 hint", 100, 2, "⇧ES", nullptr, true, 26, 12, 13, 29, 8, 114, 683, {50, 6, 51, 15}},
    {"s100 lang hint", 100, 1, "⇧ES", nullptr, true, 26, 12, 13, 0, 0, 77, 702, {13, 6, 51, 15}},
    {"s100 notice", 100, 0, "⇧ES", "No speech heard", true, 26, 12, 13, 0, 0, 134, 673, {13, 6, 108, 15}},
    {"s100 notice hidden", 100, 3, "", "No speech heard", true, 26, 12, 13, 0, 0, 134, 673, {13, 6, 108, 15}},
    {"s100 no screen", 100, 2, "", nullptr, false, 26, 12, 13, 29, 8, 78, 681, {50, 6, 15, 15}},
    {"s125 wave", 125, 0, "", nullptr, true, 33, 15, 17, 36, 0, 70, 705, {53, 17, 1, 0}},
    {"s125 both", 125, 2, "", nullptr, true, 33, 15, 17, 36, 10, 98, 691, {63, 8, 18, 18}},
    {"s125 hint", 125, 2, "⇧ES", nullptr, true, 33, 15, 17, 36, 10, 143, 669, {63, 8, 63, 18}},
    {"s125 notice", 125, 2, "", "No speech heard", false, 33, 15, 17, 0, 0, 169, 636, {17, 8, 135, 18}},
    {"s150 wave", 150, 0, "", nullptr, true, 39, 18, 20, 43, 0, 83, 699, {63, 20, 1, 0}},
    {"s150 lang", 150, 1, "", nullptr, true, 39, 18, 20, 0, 0, 78, 701, {28, 9, 22, 22}},
    {"s150 both", 150, 2, "", nullptr, true, 39, 18, 20, 43, 12, 117, 682, {75, 9, 22, 22}},
    {"s150 notice", 150, 1, "", "No speech heard", true, 39, 18, 20, 0, 0, 202, 639, {20, 9, 162, 22}},
};

// Each row is applied on top of the previous one; every setting that affects the layout is set
// again per row, so the order of rows does not matter.
TEST_F(PillTest, LayoutTable) {
  for (const auto& row : kLayout) {
    SCOPED_TRACE(row.name);
    sim->pill_ui->set_main_screen(row.screen ? std::optional<Rect>(Rect{100, 40, 1280, 760}) : std::nullopt);
    overlay::set_pill_appearance(row.shows, row.scale);
    Overlay::set_language("EN");
    Overlay::set_hint(row.hint);
    if (row.notice)
      pill().show_notice(row.notice);
    else
      pill().show();
    const auto s = scene();
    // The panel sits 28 points below the top of the main screen, or 28 from the origin without
    // one.
    const double y = row.screen ? 40 + 28 : 28;
    // For "s100 both": W = max(15 + 2 * 13 + 29 + 8, 2 * 26) = 78, and x = 740 - 78 / 2 = 701.
    EXPECT_EQ(s.panel.frame, (Rect{row.x, y, row.w, row.h}));
    EXPECT_TRUE(s.panel.on_screen);
    EXPECT_EQ(s.content.frame, (Rect{0, 0, row.w, row.h}));
    // A corner radius of half the height gives the content box fully round ends.
    EXPECT_EQ(s.content.corner_radius, row.h / 2);
    EXPECT_EQ(s.label.font_size, row.font);
    EXPECT_TRUE(s.label.bold);
    EXPECT_EQ(s.label.frame, row.label);
    const bool bars = row.bars_w > 0;
    // A label wider than 1 has text; the empty label's 1 by 0 frame is the hidden case.
    const bool text = row.label.w > 1;
    EXPECT_EQ(s.label.hidden, !text);
    for (const auto& bar : s.bars) EXPECT_EQ(bar.hidden, !bars);
    if (bars) {
      EXPECT_EQ(s.bars[0].frame.x, row.pad);
      // The bars width holds seven bar widths, four bars and three gaps each one bar wide, so 29
      // at scale 100 makes each bar 29 / 7.
      EXPECT_DOUBLE_EQ(s.bars[0].frame.w * 7, row.bars_w);
      if (text) {
        // The label starts after the padding, the bars and the gap; the gap is zero whenever bars
        // or text are missing.
        EXPECT_EQ(s.label.frame.x, row.pad + row.bars_w + row.gap);
      }
    }
    // The width is the content's, or twice the height, whichever is larger.
    const double tw = text ? row.label.w : 0;
    // For "s100 lang": 15 + 2 * 13 = 41 is below 2 * 26 = 52, so the pill is 52 wide. For "s100
    // notice", 108 is the notice alone at 15 characters by 0.6 by 12, with the hint left out.
    EXPECT_EQ(row.w, std::max(tw + 2 * row.pad + row.bars_w + row.gap, 2 * row.h));
  }
}

// The language and hint are process-wide, so each show picks up the latest values.
TEST_F(PillTest, LabelIsLanguageAloneOrWithTwoBlanksBeforeTheHint) {
  Overlay::set_language("EN");
  pill().show();
  EXPECT_EQ(scene().label.text, "EN");
  Overlay::set_hint("⇧ES");
  pill().show();
  EXPECT_EQ(scene().label.text, "EN  ⇧ES");
  overlay::set_pill_appearance(0, 100);
  pill().show();
  // Appearance 0 shows only bars, so the label is emptied even with a language and hint set.
  EXPECT_EQ(scene().label.text, "");
}

TEST_F(PillTest, ScaleIsClampedTo50And150) {
  overlay::set_pill_appearance(2, 20);
  pill().show();
  // A scale of 20 gives the same 13-point height as 50.
  EXPECT_EQ(scene().panel.frame.h, 13);
  overlay::set_pill_appearance(2, 200);
  pill().show();
  // A scale of 200 gives the same 39-point height as 150.
  EXPECT_EQ(scene().panel.frame.h, 39);
}

TEST_F(PillTest, HiddenAppearanceSuppressesShowButNotNotices) {
  overlay::set_pill_appearance(3, 100);
  pill().show();
  EXPECT_FALSE(scene().panel.on_screen);
  // Even from a worker thread, a show suppressed by appearance 3 queues nothing for the main
  // thread.
  std::thread([this] { pill().show(); }).join();
  EXPECT_EQ(sim->main_thread->pending(), 0u) << "show must return on the calling thread";
  // A notice is shown despite appearance 3, with the notice text as the label.
  pill().show_notice("Hold the key longer");
  EXPECT_TRUE(scene().panel.on_screen);
  EXPECT_EQ(scene().label.text, "Hold the key longer");
  pill().hide();
  EXPECT_FALSE(scene().panel.on_screen);
}

TEST_F(PillTest, BarsFollowTheLevelClampedToZeroAndOne) {
  pill().show();  // scale 100: H 26, pad 13, bars 29, so one bar is 29/7 wide
  const double g = 29.0 / 7;
  const double weights[] = {0.45, 1.0, 0.7, 0.55};
  auto check = [&](double level) {
    const auto s = scene();
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      // Bar i is H * (0.2 + 0.55 * weight * (0.25 + 0.75 * level)). At level 0 the tallest bar is
      // 0.2 + 0.55 * 0.25 = 0.3375 of the height, and at level 1 it is 0.75. Each bar is centred
      // vertically and spaced two bar widths from the next.
      const double h = 26 * (0.2 + 0.55 * weights[i] * (0.25 + 0.75 * level));
      EXPECT_NEAR(s.bars[i].frame.h, h, 1e-9);
      EXPECT_NEAR(s.bars[i].frame.x, 13 + 2 * g * i, 1e-9);
      EXPECT_NEAR(s.bars[i].frame.y, (26 - h) / 2, 1e-9);
      EXPECT_NEAR(s.bars[i].frame.w, g, 1e-9);
      EXPECT_NEAR(s.bars[i].corner_radius, g / 2, 1e-9);
    }
  };
  check(0);
  EXPECT_NEAR(scene().bars[1].frame.h, 26 * 0.3375, 1e-9) << "silence keeps a visible bar";
  pill().set_level(0.5f);
  check(0.5);
  // Levels above 1 count as 1.
  pill().set_level(2.5f);
  check(1);
  // Levels below 0 count as 0.
  pill().set_level(-1.0f);
  check(0);
  // NaN counts as 0, not as a comparison result.
  pill().set_level(std::numeric_limits<float>::quiet_NaN());
  check(0);
}

TEST_F(PillTest, LevelDoesNotMoveBarsOfANotice) {
  pill().show();
  const auto before = scene().bars[0].frame;
  pill().show_notice("Microphone problem");
  // While a notice is up the bars stay hidden, and a level change leaves their frames as they
  // were.
  pill().set_level(1.0f);
  EXPECT_EQ(scene().bars[0].frame, before);
  EXPECT_TRUE(scene().bars[0].hidden);
}

TEST_F(PillTest, ColoursFollowThemeSystemAppearanceAndRouting) {
  // The expected colours are given as 8-bit channels over 255.
  const Colour paper{245 / 255.0, 245 / 255.0, 248 / 255.0, 1};
  const Colour ink{23 / 255.0, 24 / 255.0, 31 / 255.0, 1};
  const Colour orange{242 / 255.0, 161 / 255.0, 59 / 255.0, 1};
  auto light_bg = paper;
  light_bg.a = 0.97;
  auto dark_bg = ink;
  dark_bg.a = 0.94;

  struct Row {
    std::uint8_t theme;
    std::optional<std::string> style;  // AppleInterfaceStyle
    bool light;
  };
  // Theme 0 is always dark and 1 always light. Theme 2 follows AppleInterfaceStyle: only "Dark" or
  // "DARK" means dark, while "darker", "Light" and no value are light.
  const Row rows[] = {
      {0, std::nullopt, false}, {1, "Dark", true},   {2, std::nullopt, true}, {2, "Dark", false},
      {2, "DARK", false},       {2, "darker", true}, {2, "Light", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << int(row.theme) << " " << row.style.value_or("(none)"));
    sim->user_defaults->set_string("AppleInterfaceStyle", row.style);
    overlay::set_pill_theme(row.theme);
    pill().show();
    const auto s = scene();
    EXPECT_EQ(s.content.fill, row.light ? light_bg : dark_bg);
    EXPECT_EQ(s.label.text_colour, row.light ? ink : paper);
    EXPECT_EQ(s.bars[0].fill, row.light ? ink : paper);
    // The system preference and the taskbar preference give the same answer for every row.
    EXPECT_EQ(theme::os_prefers_light(platform()),
              !(row.style && (*row.style == "Dark" || *row.style == "DARK")));
    EXPECT_EQ(theme::os_taskbar_prefers_light(platform()), theme::os_prefers_light(platform()));
  }
  // Routing off device turns all bars orange, whatever the theme; text and background are not
  // checked here.
  overlay::set_routed_off_device(true);
  pill().show();
  for (const auto& bar : scene().bars) EXPECT_EQ(bar.fill, orange);
}

TEST_F(PillTest, CallsFromAWorkerRunOnTheMainThreadInOrder) {
  Overlay::set_language("EN");
  std::thread worker([this] {
    // The string is reassigned after show_notice returns, yet the queued notice still shows the
    // first text, so the call must keep its own copy.
    std::string text = "Nothing inserted";
    pill().show_notice(text);
    text.assign("overwritten after the call");
    pill().hide();
  });
  worker.join();
  // Both calls from the worker are queued rather than run there.
  EXPECT_EQ(sim->main_thread->pending(), 2u);
  EXPECT_FALSE(scene().panel.on_screen) << "nothing may touch the views before the main thread runs";
  EXPECT_EQ(scene().label.text, "");
  sim->main_thread->pump();
  const auto s = scene();
  EXPECT_EQ(s.label.text, "Nothing inserted");
  EXPECT_FALSE(s.panel.on_screen) << "the hide queued after the notice must apply last";
  // The simulated UI counts view calls made off the main thread; none may happen.
  EXPECT_EQ(sim->pill_ui->off_main_calls(), 0u);
}

TEST_F(PillTest, SetLevelStoresAtOnceOnTheCallingThread) {
  // The level is stored on the worker thread at once; only the relayout is queued.
  std::thread([this] { pill().set_level(1.0f); }).join();
  // The queued relayout has not run, yet a presentation on main already sees the new level.
  pill().show();
  // At level 1 the tallest bar is 26 * (0.2 + 0.55) = 26 * 0.75.
  EXPECT_NEAR(scene().bars[1].frame.h, 26 * 0.75, 1e-9);
  sim->main_thread->pump();
  // Running the queued relayout afterwards leaves the same height.
  EXPECT_NEAR(scene().bars[1].frame.h, 26 * 0.75, 1e-9);
  EXPECT_EQ(sim->pill_ui->off_main_calls(), 0u);
}

TEST_F(PillTest, ANewPlatformGetsItsOwnPill) {
  pill().show();
  // The old platform is kept alive so that its scene can still be read after the fixture switches
  // to a new one.
  auto previous = sim;
  sim = sim::make();
  pill().show();
  EXPECT_TRUE(scene().panel.on_screen);
  // The old platform keeps its seven views; the show on the new platform built a separate pill
  // there.
  EXPECT_EQ(previous->pill_ui->scene().size(), 7u);
}

}  // namespace
