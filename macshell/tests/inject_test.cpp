/*
 * Drives inject_text on the simulated platform, with the focused app captured fresh on each call.
 * The route is nothing for empty text, a refusal for secure input or missing trust, a paste
 * through the pasteboard and a synthetic chord, or Unicode key events. Each case checks the
 * report's detail, ok, mechanism and secure fields. For a paste the clipboard is snapshotted,
 * replaced with the text and restored afterwards, unless another writer changed it meanwhile. The
 * simulated clock records each pause, and its on_sleep hook lets a test act during one.
 */
#include "orvane/macshell/inject.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "orvane/macshell/focus.hpp"
#include "orvane/macshell/hotkey.hpp"
#include "support/sim_fixture.hpp"

namespace {

using namespace std::chrono_literals;
using orvane_macshell::inject::inject_text;
using orvane_macshell::inject::InjectOptions;
using orvane_macshell::inject::InjectReport;
using orvane_macshell::inject::Mechanism;
namespace focus = orvane_macshell::focus;
namespace platform = orvane_macshell::platform;
namespace sim = orvane_macshell::sim;

// Items match when their entries agree in order, type and bytes; same compares whole lists in
// order.
bool operator_eq(const platform::PasteboardItem& a, const platform::PasteboardItem& b) {
  if (a.entries.size() != b.entries.size()) return false;
  for (std::size_t i = 0; i < a.entries.size(); ++i)
    if (a.entries[i].type != b.entries[i].type || a.entries[i].data != b.entries[i].data) return false;
  return true;
}

bool same(const std::vector<platform::PasteboardItem>& a, const std::vector<platform::PasteboardItem>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!operator_eq(a[i], b[i])) return false;
  return true;
}

// secure defaults to false because only the secure-input refusal sets it.
void expect_report(const InjectReport& r, const std::string& detail, bool ok, Mechanism m,
                   bool secure = false) {
  EXPECT_EQ(r.detail, detail);
  EXPECT_EQ(r.ok, ok);
  EXPECT_EQ(r.mechanism, m);
  EXPECT_EQ(r.secure, secure);
}

// An image item and a text item with two types.
std::vector<platform::PasteboardItem> rich_clipboard() {
  platform::PasteboardItem text = sim::text_item("kept words");
  text.entries.push_back({"public.html", std::vector<std::uint8_t>{'<', 'b', '>'}});
  // The image item comes first, so a restore must keep item order as well as every type.
  return {sim::data_item("public.png", {0x89, 'P', 'N', 'G', 0, 1, 2}), text};
}

class InjectTest : public SimTest {
 protected:
  // Capturing focus on each call picks up paste keys and frontmost state set just before.
  InjectReport run(std::string_view text, InjectOptions o = {}) {
    return inject_text(platform(), text, focus::capture(platform()), o);
  }
};

TEST_F(InjectTest, EmptyTextTouchesNothing) {
  sim->pasteboard->external_write(rich_clipboard());
  const auto change = sim->pasteboard->change_count();
  // Empty text succeeds without writing, so the change count stays the same and no key is posted.
  expect_report(run(""), "nothing to insert", true, Mechanism::Paste);
  EXPECT_EQ(sim->pasteboard->change_count(), change);
  EXPECT_TRUE(sim->synthetic_keys->posted().empty());
}

TEST_F(InjectTest, SecureInputRefusesBeforeThePasteboard) {
  sim->secure_input->set_enabled(true);
  // Secure input is checked before any pasteboard write; the report's secure flag is set.
  expect_report(run("secret"), "secure event input is on", false, Mechanism::Paste, true);
  EXPECT_EQ(sim->pasteboard->write_count(), 0u);
  EXPECT_TRUE(sim->synthetic_keys->posted().empty());
}

TEST_F(InjectTest, UntrustedProcessPromptsAndInsertsNothing) {
  sim->accessibility->set_trusted(false);
  // An untrusted process prompts once and writes nothing.
  expect_report(run("hello"), "the keyboard is not open to Orvane yet, so nothing can be typed", false,
                Mechanism::Paste);
  EXPECT_EQ(sim->accessibility->prompt_count(), 1u);
  EXPECT_EQ(sim->pasteboard->write_count(), 0u);
}

TEST_F(InjectTest, PastePostsCommandVAndRestoresEveryItemAndType) {
  sim->pasteboard->external_write(rich_clipboard());
  std::vector<platform::PasteboardItem> during;
  // The hook copies the pasteboard during the 700 ms pause, the first option, while the pasted
  // text is still in place.
  sim->clock->on_sleep([&](std::chrono::nanoseconds d) {
    if (d == 700ms) during = sim->pasteboard->contents();
  });
  expect_report(run("héllo 👋", {700, 20, 1}), "cmd+v posted; clipboard restored", true, Mechanism::Paste);
  EXPECT_EQ(sim->synthetic_keys->received_text(), "héllo 👋");
  EXPECT_TRUE(same(sim->pasteboard->contents(), rich_clipboard()));

  // While the paste was under way the pasteboard held the text, marked transient and concealed.
  ASSERT_EQ(during.size(), 1u);
  ASSERT_EQ(during[0].entries.size(), 3u);
  EXPECT_EQ(during[0].entries[0].type, platform::kPasteboardTypeString);
  EXPECT_EQ(during[0].entries[1].type, "org.nspasteboard.TransientType");
  EXPECT_EQ(during[0].entries[2].type, "org.nspasteboard.ConcealedType");

  // The chord posted is code 9 with the command flag at the HID tap, down then up.
  const auto posted = sim->synthetic_keys->posted();
  ASSERT_EQ(posted.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(posted[i].code, 9);
    EXPECT_EQ(posted[i].flags, platform::kFlagCommand);
    EXPECT_EQ(posted[i].tap_location, platform::kHidEventTap);
  }
  EXPECT_TRUE(posted[0].key_down);
  EXPECT_FALSE(posted[1].key_down);
  // An 8 ms pause comes first, then the 700 ms pause set in the options.
  EXPECT_EQ(sim->clock->sleeps(), (std::vector<std::chrono::nanoseconds>{8ms, 700ms}));
}

TEST_F(InjectTest, EmptyOrNilClipboardIsLeftEmpty) {
  for (bool nil : {false, true}) {
    SCOPED_TRACE(nil ? "nil" : "empty");
    sim->pasteboard->external_write({});
    // Both an empty list and a nil answer leave the pasteboard empty and report success.
    sim->pasteboard->answer_nil(nil);
    expect_report(run("x"), "cmd+v posted; clipboard restored", true, Mechanism::Paste);
    EXPECT_TRUE(sim->pasteboard->contents().empty());
  }
}

TEST_F(InjectTest, AnotherWriterDuringThePauseKeepsItsContent) {
  sim->pasteboard->external_write(rich_clipboard());
  sim->clock->on_sleep([&](std::chrono::nanoseconds d) {
    // The default pause is 500 ms. A write during it changes the pasteboard, so the injector
    // leaves that content in place.
    if (d == 500ms) sim->pasteboard->external_write({sim::text_item("copied elsewhere")});
  });
  expect_report(run("dictated"),
                "cmd+v posted; clipboard changed by something else during the paste, so left alone", true,
                Mechanism::Paste);
  EXPECT_EQ(sim->pasteboard->string(), "copied elsewhere");
  EXPECT_EQ(sim->synthetic_keys->received_text(), "dictated");
}

TEST_F(InjectTest, PasteEventFailureRestoresTheClipboard) {
  sim->pasteboard->external_write(rich_clipboard());
  // -2 makes the event source fail, and fail_events_after then gets -1. 0 and 1 let that many
  // events be made before failing. In every case nothing is posted and the clipboard is restored.
  for (long ok_events : {-2L, 0L, 1L}) {  // -2: the source fails
    SCOPED_TRACE(ok_events);
    sim->synthetic_keys->fail_source(ok_events == -2);
    sim->synthetic_keys->fail_events_after(ok_events == -2 ? -1 : ok_events);
    expect_report(run("lost"), "could not create the keyboard events", false, Mechanism::Paste);
    EXPECT_TRUE(same(sim->pasteboard->contents(), rich_clipboard()));
    EXPECT_TRUE(sim->synthetic_keys->posted().empty());
  }
}

TEST_F(InjectTest, RefusedPasteboardFallsBackToTypingAndRestores) {
  for (bool refuse_string : {true, false}) {
    SCOPED_TRACE(refuse_string ? "string refused" : "write refused");
    // A fresh simulator per case keeps counts and refusals from leaking between iterations.
    sim = sim::make();
    sim->pasteboard->external_write(rich_clipboard());
    sim->pasteboard->refuse_string(refuse_string);
    sim->pasteboard->refuse_write(!refuse_string);
    expect_report(run("typed ✓"), "typed as unicode key events", true, Mechanism::Type);
    EXPECT_EQ(sim->synthetic_keys->received_text(), "typed ✓");
    EXPECT_EQ(sim->synthetic_keys->paste_count(), 0u);
    // A pasteboard that refuses every write cannot take the snapshot back either.
    if (refuse_string) {
      EXPECT_TRUE(same(sim->pasteboard->contents(), rich_clipboard()));
    }
  }
}

// The route is the focused window's: the chord it binds is posted and named in the report;
// a window with no clipboard paste key is typed into and the clipboard is never touched.
TEST_F(InjectTest, TheFocusedWindowsPasteKeysChooseTheRoute) {
  sim->pasteboard->external_write(rich_clipboard());
  // The paste keys are has-a-key, the chord and the window name. The chord named here is the one
  // posted and reported.
  sim->synthetic_keys->set_paste_keys({true, "ctrl+shift+v", "kitty"});
  expect_report(run("into kitty"), "ctrl+shift+v posted; clipboard restored", true, Mechanism::Paste);
  EXPECT_EQ(sim->synthetic_keys->received_text(), "into kitty");

  sim = sim::make();
  sim->pasteboard->external_write(rich_clipboard());
  const auto writes = sim->pasteboard->write_count();
  // With no paste key the text is typed, and the report names the window. The pasteboard gets no
  // write at all.
  sim->synthetic_keys->set_paste_keys({false, "", "XTerm"});
  expect_report(run("ls ✓"), "typed as unicode key events; XTerm has no clipboard paste key", true,
                Mechanism::Type);
  EXPECT_EQ(sim->synthetic_keys->received_text(), "ls ✓");
  EXPECT_EQ(sim->synthetic_keys->paste_count(), 0u);
  EXPECT_EQ(sim->pasteboard->write_count(), writes);
  EXPECT_TRUE(same(sim->pasteboard->contents(), rich_clipboard()));
}

TEST_F(InjectTest, TypingSplitsIntoChunksWithoutBreakingSurrogatePairs) {
  struct Case {
    const char* name;
    std::string text;
    unsigned chunk;
    std::vector<std::size_t> sizes;
  };
  const std::string a45(45, 'a');
  const std::string face = "😀";  // two UTF-16 units
  // Sizes count UTF-16 units, and the chunk is held to 2..20. A pair that would straddle a
  // boundary moves whole into the next chunk. 19 'a' + pair + "bc" by 20 gives 19 and then 4. 18
  // 'a' + pair ends exactly at 20 and stays. With chunk 2, "a" + pair + "b" sends a, then the
  // pair, then b.
  const std::vector<Case> cases{
      {"45 units by 20", a45, 20, {20, 20, 5}},
      {"pair at the boundary moves back", std::string(19, 'a') + face + "bc", 20, {19, 4}},
      {"pair exactly at the end stays", std::string(18, 'a') + face, 20, {20}},
      {"chunk 0 behaves as 2", "abcde", 0, {2, 2, 1}},
      {"chunk 1 behaves as 2", "abcde", 1, {2, 2, 1}},
      {"chunk 50 behaves as 20", a45, 50, {20, 20, 5}},
      {"pair with chunk 2 still travels whole", "a" + face + "b", 2, {1, 2, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim = sim::make();
    sim->pasteboard->refuse_string(true);
    expect_report(run(c.text, {500, c.chunk, 3}), "typed as unicode key events", true, Mechanism::Type);
    const auto posted = sim->synthetic_keys->posted();
    // Each chunk is one key-down and key-up carrying the same text with code 0 and no flags. Each
    // chunk also has one 3 ms pause.
    ASSERT_EQ(posted.size(), c.sizes.size() * 2);
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      const auto& down = posted[2 * i];
      const auto& up = posted[2 * i + 1];
      EXPECT_TRUE(down.key_down);
      EXPECT_FALSE(up.key_down);
      EXPECT_EQ(down.text.size(), c.sizes[i]);
      EXPECT_EQ(down.text, up.text);
      EXPECT_EQ(down.code, 0);
      EXPECT_EQ(down.flags, 0u);
    }
    EXPECT_EQ(sim->synthetic_keys->received_text(), c.text);
    EXPECT_EQ(sim->clock->sleeps(), std::vector<std::chrono::nanoseconds>(c.sizes.size(), 3ms));
  }
}

TEST_F(InjectTest, TypingFailuresAreReported) {
  sim->pasteboard->refuse_string(true);
  sim->synthetic_keys->fail_source(true);
  expect_report(run("abc"), "no event source", false, Mechanism::Type);
  sim->synthetic_keys->fail_source(false);
  // Three events are made: first chunk down and up, then second chunk down. The failed key-up
  // leaves only "ab" received.
  sim->synthetic_keys->fail_events_after(3);  // the second chunk's key-up fails
  expect_report(run("abcd", {500, 2, 1}), "could not create the keyboard events", false, Mechanism::Type);
  EXPECT_EQ(sim->synthetic_keys->received_text(), "ab");
}

TEST_F(InjectTest, PastedKeysReachTheHotkeyTapAsOneOtherKey) {
  namespace hotkey = orvane_macshell::hotkey;
  std::promise<void> live;
  // The engine runs on the simulated tap, so the cmd+v the paste posts passes through it.
  auto engine =
      hotkey::HotkeyEngine::start(sim->platform, {162, 91, false}, [&live](const hotkey::HotkeyEvent& e) {
        if (e.text == "hotkey: event tap live (grant held = true)") live.set_value();
      });
  ASSERT_EQ(live.get_future().wait_for(5s), std::future_status::ready);
  const auto before = hotkey::other_key_count();
  expect_report(run("x"), "cmd+v posted; clipboard restored", true, Mechanism::Paste);
  // The tap takes events in order, so once this one is handled the paste's are too.
  ASSERT_TRUE(sim->keyboard->inject_and_wait({platform::kEventKeyUp, 1, 0, false}));
  // The paste's chord adds exactly one to the other-key count.
  EXPECT_EQ(hotkey::other_key_count(), before + 1);
  std::move(engine).stop();
  EXPECT_TRUE(sim->keyboard->wait_until_idle(5s));
  EXPECT_EQ(orvane_macshell::inject::display(Mechanism::Paste), "Paste");
  EXPECT_EQ(orvane_macshell::inject::display(Mechanism::Type), "Type");
}

}  // namespace
