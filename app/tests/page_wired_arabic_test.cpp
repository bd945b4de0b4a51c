// The settings page in Arabic in the real web view: a run of the other
// direction inside a line (a size, a key chord, the core's English reason) is
// isolated and drawn in its own order, and lists take the Arabic comma.

#include <cctype>
#include <string>

#include "support/wired_page.hpp"

namespace {

using nlohmann::json;
using orvane_app_tests::Dictating;
using orvane_app_tests::WiredPage;

constexpr std::string_view kLri = "\u2066";
constexpr std::string_view kFsi = "\u2068";
constexpr std::string_view kPdi = "\u2069";

// Where, in the text of element `id`, the first `a` and the first `b` after it
// are drawn, and the element's computed direction.
std::string drawn_script(std::string_view id, std::string_view a, std::string_view b) {
  return "const el = document.getElementById(" + json(id).dump() +
         ");"
         "const n = el.firstChild; const ia = n.data.indexOf(" +
         json(a).dump() + "); const ib = n.data.indexOf(" + json(b).dump() +
         ", ia + 1);"
         "const x = (i, len) => { const r = document.createRange(); r.setStart(n, i); r.setEnd(n, i + len);"
         "  return r.getBoundingClientRect().left; };"
         "return {dir: getComputedStyle(el).direction, found: ia >= 0 && ib >= 0,"
         "  a: ia < 0 ? 0 : x(ia, " +
         std::to_string(a.size()) + "), b: ib < 0 ? 0 : x(ib, 1)};";
}

class ArabicPage : public WiredPage {
 protected:
  // In the right-to-left element `id`, `a` is drawn left of the `b` after it,
  // as a left-to-right run reads.
  void expect_drawn_left_to_right(std::string_view id, std::string_view a, std::string_view b) {
    const json r = page(drawn_script(id, a, b));
    ASSERT_EQ(r["found"], true) << id << ": " << text_of(id);
    EXPECT_EQ(r["dir"], "rtl") << id;
    EXPECT_LT(r["a"].get<double>(), r["b"].get<double>()) << id << ": " << text_of(id);
  }
};

TEST_F(ArabicPage, TheGuidesMachineLineKeepsItsSizeInOrderAndNamesTheProcessorInArabic) {
  open(R"({"first_run_done": false, "ui_language": "ar", "cpu_benchmark_ms": 500})");
  ASSERT_TRUE(until("!document.getElementById('fr').classList.contains('hidden')")) << "no guide";
  click("#fr-next");
  ASSERT_TRUE(
      until("!document.getElementById('fr-step2').classList.contains('hidden') && "
            "document.getElementById('fr-hw').textContent !== '…'"));
  const int ram =
      page("return (await appShell.invoke('get_model_status')).hardware.total_ram_mb;").get<int>();
  const std::string hw = text_of("fr-hw");
  const std::string size = std::string(kLri) + std::to_string(ram) + " MB" + std::string(kPdi);
  EXPECT_EQ(hw.rfind(size, 0), 0u) << hw;
  EXPECT_TRUE(hw.ends_with("المعالج سريع")) << "the class word is the interface language's: " << hw;
  expect_drawn_left_to_right("fr-hw", std::to_string(ram), "MB");

  // The core's reason sits in the Arabic sentence as a run of its own, its full stop after it.
  const std::string why = text_of("fr-reason");
  EXPECT_NE(why.find(std::string(kFsi)), std::string::npos) << why;
  EXPECT_NE(why.find(std::string(kPdi) + "."), std::string::npos) << why;
  EXPECT_EQ(page("return getComputedStyle(document.getElementById('fr-reason')).direction;"), "rtl");
}

TEST_F(ArabicPage, TheModelListIsolatesTheCoresEnglishReasonsAndJoinsLanguagesWithTheArabicComma) {
  open(R"({"first_run_done": true, "ui_language": "ar", "primary_language": "English",
           "secondary_language": "Arabic"})");
  section("model");
  click("#manage");
  ASSERT_TRUE(until("document.querySelectorAll('#model-list .mrow .warntext').length > 0"));
  const json lines = page(
      "return Array.from(document.querySelectorAll('#model-list .mrow')).map((row) => ({"
      " fit: Array.from(row.querySelectorAll('.warntext')).map((p) => [p.textContent, getComputedStyle(p).direction]),"
      " langs: Array.from(row.querySelectorAll('.hint')).map((p) => p.textContent)}));");
  int fits = 0, hints = 0;
  for (const json& row : lines) {
    for (const json& fit : row["fit"]) {
      ++fits;
      const std::string text = fit[0];
      // "على هذا الحاسوب: ⁨needs more memory …⁩."
      const auto open_at = text.find(std::string(kFsi));
      ASSERT_NE(open_at, std::string::npos) << text;
      EXPECT_TRUE(text.ends_with(std::string(kPdi) + ".")) << text;
      EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(text[open_at + kFsi.size()])))
          << "an English reason: " << text;
      EXPECT_EQ(fit[1], "rtl") << text;
    }
    for (const json& hint : row["langs"]) {
      if (hint.get<std::string>().rfind("للغات التي اخترتها", 0) != 0) continue;
      ++hints;
      EXPECT_EQ(hint, "للغات التي اخترتها: الإنجليزية، العربية");
    }
  }
  EXPECT_GT(fits, 0);
  EXPECT_GT(hints, 0);
}

TEST_F(ArabicPage, TheLocalCleanupHintKeepsItsDownloadSizeInOrder) {
  open(R"({"first_run_done": true, "ui_language": "ar", "cleanup": {"level": "local_llm"}})");
  section("cleanup");
  ASSERT_TRUE(until("document.getElementById('cleanup-hint').textContent.includes('GB')"));
  EXPECT_NE(text_of("cleanup-hint").find(std::string(kLri) + "1.2 GB" + std::string(kPdi)), std::string::npos)
      << text_of("cleanup-hint");
  expect_drawn_left_to_right("cleanup-hint", "1.2", "GB");
}

class ArabicStatus : public Dictating {};

TEST_F(ArabicStatus, TheStatusLinesShiftChordIsOneLeftToRightRun) {
  sparse_model("ggml-base.bin");
  open_dictating(R"({"first_run_done": true, "primary_language": "Arabic", "secondary_language": "English",
                     "hotkey": {"vk": 116, "vk2": null, "toggle": false}})");
  // The core words the status line: switched as the user does, from the page.
  choose_ui_language("ar");
  ASSERT_TRUE(
      until("document.getElementById('status-line').classList.contains('ready') && "
            "/[\\u0600-\\u06FF]/.test(document.getElementById('status-line').textContent)"))
      << text_of("status-line");
  const std::string line = text_of("status-line");
  EXPECT_NE(line.find(std::string(kLri) + "Shift + F5" + std::string(kPdi)), std::string::npos) << line;
  const json r = page(drawn_script("status-line", "Shift", "F5"));
  ASSERT_EQ(r["found"], true) << line;
  EXPECT_EQ(r["dir"], "rtl");
  EXPECT_LT(r["a"].get<double>(), r["b"].get<double>()) << "Shift is read first, on the left: " << line;
}

}  // namespace
