// Text that comes from outside the page (the user's files, the core's and the
// network's answers, a dropped file's name) reaches each place that shows it
// through its real command or event, and is shown as text: no element is
// made from it and nothing of it runs. Every such place carries the
// data-outside mark, and the page's marks and this table must agree, so a
// place added later cannot go untried. The scripts hold no way to turn a
// string into markup, so a place added later cannot either.

#include <orvane/app/models_cmd.hpp>
#include <orvane/app/shell/builtins.hpp>
#include <orvane/macshell/credentials.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "local_server.hpp"
#include "support/wired_page.hpp"

namespace {

namespace app = orvane_app_lib;
namespace creds = orvane_macshell::credentials;
namespace shell = orvane_app_lib::shell;
using nlohmann::json;
using orvane_app_tests::WiredPage;
using orvane_core::json::Dom;

// Without a slash, so that it can also be a file's name.
constexpr const char* kHostile = "<img src=x onerror=\"window.hostile=1\"><b>bold";
// Shared by the recommended model and the listed model, so the row selector built from it in the
// test finds the row that hostile_models lists.
constexpr const char* kModelId = "hostile-model";
// Once set, the pair advice cannot be had, which is when a save's own warning shows.
std::atomic<bool> g_advice_fails{false};

// Runs the original body from app::dispatch::table(), not from the replaced list, so a wrapper can
// start from the real answer; an unknown name gives an unexpected error that names it.
app::dispatch::Answer real(std::string_view name, const app::dispatch::Input& in) {
  for (const auto& c : app::dispatch::table())
    if (c.name == name) return c.body(in);
  return std::unexpected("no command " + std::string(name));
}

// Every command given this body fails with the markup as its message, so each place that shows
// that command's refusal is handed the markup.
app::dispatch::Answer hostile_error(const app::dispatch::Input&) { return std::unexpected(kHostile); }

app::dispatch::Answer hostile_status(const app::dispatch::Input&) {
  // A not-ready status with no fix, whose sentence is the markup; this is what the "#status-line"
  // row reads.
  return Dom{{"ready", false}, {"sentence", kHostile}, {"fix", nullptr}};
}

// A model that is not present, with its file, reason and quality set to the markup. It is shared
// by hostile_model_status and hostile_advice, so the first-run guide's "#fr-rec-file" and
// "#fr-reason" get the markup.
Dom hostile_recommended() {
  return Dom{{"id", kModelId},     {"file", kHostile},    {"bytes", 1000},
             {"reason", kHostile}, {"quality", kHostile}, {"present", false}};
}

// Keeps the real status and swaps only its "recommended" entry. If the real command fails, its
// error passes through unchanged.
app::dispatch::Answer hostile_model_status(const app::dispatch::Input& in) {
  auto status = real("get_model_status", in);
  if (status) (*status)["recommended"] = hostile_recommended();
  return status;
}

// Advice to download, whose every line is outside text.
app::dispatch::Answer hostile_advice(const app::dispatch::Input&) {
  // The flag is read on each call, so setting it partway through the test changes only later
  // answers.
  if (g_advice_fails) return std::unexpected("no advice");
  return Dom{{"fix", "download"},
             {"message", kHostile},
             {"action", kHostile},
             {"select_first", nullptr},
             {"serving", nullptr},
             {"languages", Dom::array({"English"})},
             {"recommended", hostile_recommended()}};
}

// A save that applies nothing and needs no restart, so its warning is the only outside text it
// brings.
app::dispatch::Answer hostile_save(const app::dispatch::Input&) {
  return Dom{
      {"restart_requested", false}, {"needs_restart", false}, {"applied_live", false}, {"warning", kHostile}};
}

// One model whose every line is outside text, not yet downloaded.
app::dispatch::Answer hostile_models(const app::dispatch::Input&) {
  // Its file name, fit reason and single accuracy line are the markup, and the rows ".mfile",
  // ".warntext" and "li" read them.
  return Dom::array({Dom{{"id", kModelId},
                         {"file", kHostile},
                         {"bytes", 1000},
                         {"multilingual", true},
                         {"selected", false},
                         {"bundled", false},
                         {"integrity", "Missing"},
                         {"own_pick", false},
                         {"fit", "too_big"},
                         {"fit_reason", kHostile},
                         {"accuracy", Dom::array({kHostile})}}});
}

// Sends the download-done event for the asked id (in.text(0)) with the markup in it, before
// answering null. The page therefore learns the download's result only through the event.
app::dispatch::Answer hostile_download(const app::dispatch::Input& in) {
  in.host->emit(app::events::MODEL_DOWNLOAD_DONE,
                app::models_cmd::DownloadDone{in.text(0), false, kHostile, false}.to_json());
  return Dom(nullptr);
}

// A file named with the markup cannot be read; any other is written out as the markup.
app::dispatch::Answer hostile_note(const app::dispatch::Input& in) {
  // The markup has no slash, so a dropped "/tmp/" path ending in it keeps "onerror" in its file
  // name. That is how the dropped-name row, which is refused, differs from the written-note row.
  if (in.text(0).find("onerror") != std::string::npos) return std::unexpected("no such file");
  return Dom{{"text", kHostile}, {"truncated", false}};
}

// One English sentence for the self-check, which is the markup.
app::dispatch::Answer hostile_sentences(const app::dispatch::Input&) {
  return Dom{{"code", "en"}, {"sentences", Dom::array({kHostile})}};
}

app::dispatch::Answer hostile_samples(const app::dispatch::Input&) {
  // One English sample whose spoken words are the markup.
  return Dom::array({Dom{{"code", "en"}, {"said", kHostile}}});
}

// What Orvane decodes from a sample is the markup.
app::dispatch::Answer hostile_text(const app::dispatch::Input&) { return Dom{{"text", kHostile}}; }

// The real commands, with these answering outside text.
std::vector<app::dispatch::Command> hostile_commands() {
  // Copies the whole real table and replaces bodies by name. A command missing from the list keeps
  // its real body, and a listed name that is not in the table changes nothing.
  std::vector<app::dispatch::Command> commands(app::dispatch::table().begin(), app::dispatch::table().end());
  const std::pair<const char*, app::dispatch::Body> replaced[] = {
      {"save_byo_stt", hostile_error},
      {"get_status", hostile_status},
      {"get_model_status", hostile_model_status},
      {"get_pair_advice", hostile_advice},
      {"save_settings", hostile_save},
      {"list_models", hostile_models},
      {"download_model", hostile_download},
      {"save_dictionary", hostile_error},
      {"open_log", hostile_error},
      {"open_rating_page", hostile_error},
      {"use_auto_model", hostile_error},
      {"voice_note_write", hostile_note},
      {"self_test_sentences", hostile_sentences},
      {"sample_texts", hostile_samples},
      {"sample_clip", hostile_error},
      {"sample_decode", hostile_text},
  };
  for (auto& c : commands)
    for (const auto& [name, body] : replaced)
      if (c.name == name) c.body = body;
  return commands;
}

// Concatenates every ".js" file directly in ORVANE_APP_UI/script. directory_iterator does not
// recurse, and the order does not matter because the result is only searched.
std::string scripts() {
  std::string all;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(ORVANE_APP_UI) / "script"))
    if (entry.path().extension() == ".js") {
      std::ifstream in(entry.path());
      all += std::string(std::istreambuf_iterator<char>(in), {});
    }
  return all;
}

// One row of the table: a place that shows outside text, how to bring the text there, and how to
// read it back.
struct Place {
  const char* name;
  // The section to open first. An empty string opens none, as for the first-run guide and the
  // try-it rows.
  const char* section;
  std::function<void()> deliver;  // brings the text there, as the user or the core does
  std::string where;              // a selector for the element that shows it
  // The property read back: "textContent" for shown text and "value" for inputs.
  std::string how = "textContent";
  // The substring expected in that property. It defaults to the whole markup and is overridden
  // where the place shows something derived, such as the server address or "answered with HTTP
  // 418".
  std::string shows = kHostile;  // what it shows of the text
};

class OutsideText : public WiredPage {
 protected:
  void SetUp() override {
    WiredPage::SetUp();
    // g_advice_fails is a global set by one row, so it is cleared on both sides to keep it out of
    // other tests.
    g_advice_fails = false;
  }
  void TearDown() override {
    g_advice_fails = false;
    WiredPage::TearDown();
  }

  void arrange(std::string_view endpoint) {
    // JSON-quoting keeps the markup's own double quotes valid inside the files written below.
    const std::string quoted = json(kHostile).dump();
    write_settings(R"({"first_run_done": true, "history_enabled": true, "model": )" + quoted +
                   R"(, "cleanup": {"level": "byo"}, "byo": {"cleanup": true, "stt": true}})");
    ASSERT_TRUE(orvane_core::files::write_whole(data_dir() / "history.json",
                                                R"([{"at_unix_secs": 1700000000, "text": )" + quoted + "}]"));
    ASSERT_TRUE(orvane_core::files::write_whole(
        data_dir() / "dictionary.json",
        R"({"entries": [{"canonical": )" + quoted + R"(, "heard": [)" + quoted + "]}]}"));
    // The cleanup endpoint points at the local server so its test reaches a real answer. The
    // speech endpoint's address gets the markup appended to a URL path.
    ASSERT_TRUE(
        creds::save(*sim->platform, creds::kCleanupAccount, {std::string(endpoint), kHostile, std::nullopt}));
    ASSERT_TRUE(creds::save(*sim->platform, creds::kSttAccount,
                            {std::string("https://stt.example.test/") + kHostile, kHostile, std::nullopt}));
  }

  std::string q(const std::string& selector) {
    // The selector is JSON-quoted, so quotes inside it, such as in data-id="hostile-model", stay
    // inside the script string.
    return "document.querySelector(" + json(selector).dump() + ")";
  }

  // Rows run in order on one page, so what an earlier row delivered is still there; the
  // written-note row relies on the dropped-name row before it.
  void try_each(const std::vector<Place>& places) {
    for (const Place& p : places) {
      SCOPED_TRACE(p.name);
      if (*p.section) section(p.section);
      p.deliver();
      const std::string el = q(p.where);
      // The element check comes first, so a missing element makes the expression false instead of
      // throwing while until polls.
      const std::string shown = "(" + el + " && " + el + "." + p.how + ")";
      EXPECT_TRUE(until(shown + " && " + shown + ".includes(" + json(p.shows).dump() + ")"))
          << page("const el = " + el + "; return el ? el.outerHTML + ' shows ' + el." + p.how +
                  " : 'no element';")
                 .dump();
      // Finding an img or b element inside the place would mean the markup was parsed into
      // elements rather than shown as text.
      EXPECT_EQ(page("return " + el + ".querySelectorAll('img, b').length;"), 0);
    }
  }

  // The page's marked places and the table's agree both ways: each marked element is a row's, and
  // the text shows nowhere unmarked.
  void marks_agree(const std::vector<Place>& all) {
    // The first check: each element carrying data-outside must match some row's selector,
    // otherwise it is listed by id, class or tag name.
    json selectors = json::array();
    for (const Place& p : all) selectors.push_back(p.where);
    EXPECT_EQ(page("const rows = " + selectors.dump() +
                   "; return Array.from(document.querySelectorAll('[data-outside]'))"
                   ".filter((el) => !rows.some((s) => el.matches(s)))"
                   ".map((el) => el.id || el.className || el.tagName);"),
              json::array())
        << "marked places without a row";
    // The second check uses only an element's own text nodes (nodeType 3) plus an input's value.
    // Ancestors that merely contain the text through children are therefore not counted, and any
    // holder of "onerror" must sit inside a marked element.
    EXPECT_EQ(
        page(
            "return Array.from(document.body.querySelectorAll('*'))"
            ".filter((el) => !['SCRIPT', 'STYLE'].includes(el.tagName))"
            ".filter((el) => {"
            "  let own = Array.from(el.childNodes).filter((n) => n.nodeType === 3).map((n) => n.data).join('');"
            "  if (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA') own += el.value;"
            "  return own.includes('onerror') && !el.closest('[data-outside]'); })"
            ".map((el) => el.id || el.className || el.tagName);"),
        json::array())
        << "outside text shown in an unmarked place";
  }
};

TEST_F(OutsideText, EachPlaceShowsHostileMarkupAsText) {
  // The endpoint's test goes to a real server on this machine, answering with the markup.
  orvane_test::LocalServer server([](httplib::Server& s) {
    // Every GET answers 418 with the markup as HTML; the endpoint-test row expects only the status
    // to show.
    s.Get(".*", [](const httplib::Request&, httplib::Response& res) {
      res.status = 418;
      res.set_content(kHostile, "text/html");
    });
  });
  const auto commands = hostile_commands();
  // The files are arranged before open so the page reads them when it loads.
  arrange(server.url("/v1"));
  open(read_file(settings_file()), commands);
  auto emit = [&](std::string_view event, Dom payload) {
    // ASSERT_TRUE inside the lambda returns only from the lambda, but it still records the
    // failure.
    ASSERT_TRUE(app_->emit_to("main", event, std::move(payload)));
  };
  const std::string row = std::string(".mrow[data-id=\"") + kModelId + "\"]";
  const std::string sample = "#sm-list .sample";
  // These rows are tried on a page whose first run is done, in this order.
  const std::vector<Place> settled = {
      {"a kept dictation", "history", [&] { click("#hist-toggle"); }, "#hist-list .htext"},
      {"a custom word", "cleanup", [] {}, "#dict-list .dict-canon", "value"},
      {"what it hears for a custom word", "cleanup", [] {}, "#dict-list .dict-heard", "value"},
      {"the cleanup endpoint's stored model", "cleanup", [] {}, "#byo-model", "value"},
      {"the cleanup endpoint's stored address", "cleanup", [] {}, "#byo-url", "value", server.url("")},
      {"the cleanup endpoint's test answer", "cleanup", [&] { click("#byo-test"); }, "#byo-msg",
       "textContent", "answered with HTTP 418"},
      {"the pinned model's name", "model", [] {}, "#model-selected"},
      {"the status line", "languages", [] {}, "#status-line"},
      {"the languages guide's advice", "languages", [] {}, "#guide-languages-text"},
      {"the languages guide's button", "languages", [] {}, "#guide-languages-action"},
      {"the languages guide's download error", "languages", [&] { click("#guide-languages-action"); },
       "#guide-languages-msg"},
      {"the model guide's advice", "model", [] {}, "#guide-model-text"},
      {"the model guide's button", "model", [] {}, "#guide-model-action"},
      {"the model guide's download error", "model", [&] { click("#guide-model-action"); },
       "#guide-model-msg"},
      {"a refused choice of model", "model", [&] { click("#use-auto"); }, "#manager-msg"},
      {"a model's file name", "model", [&] { click("#manage"); }, row + " .mfile"},
      {"a model's accuracy line", "model", [] {}, row + " li"},
      {"a model's fit reason", "model", [] {}, row + " .warntext"},
      {"a download's error", "model", [&] { page(q(row) + ".querySelector('button.primary').click();"); },
       row + " .row-msg"},
      {"the speech endpoint's stored address", "model", [] {}, "#stt-url", "value"},
      {"the speech endpoint's stored model", "model", [] {}, "#stt-model", "value"},
      {"the speech endpoint's refusal", "model",
       [&] {
         // Plain values replace the stored ones before Save; save_byo_stt is replaced to fail with
         // the markup.
         page(
             "document.getElementById('stt-url').value = 'https://stt.example.test/v1';"
             "document.getElementById('stt-model').value = 'w';");
         click("#stt-save");
       },
       "#stt-msg"},
      {"a sample's words", "model", [] {}, sample + " > p:nth-of-type(2)"},
      {"a sample that cannot play", "model", [&] { click(sample + " .flex button:nth-of-type(1)"); },
       sample + " .msg"},
      {"what Orvane wrote of a sample", "model", [&] { click(sample + " .flex button:nth-of-type(2)"); },
       sample + " > p:nth-of-type(4)"},
      {"a self-check sentence", "model",
       [&] {
         click("#st-start");
         // Waits for the first sentence prompt, so the list holds the sentence before it is read.
         ASSERT_TRUE(until("document.getElementById('st-msg').textContent.startsWith('Now sentence 1')"));
       },
       "#st-list li .sentence"},
      // Read in the primary language, English here.
      {"a self-check reading", "model",
       [&] {
         // A self-check result in the primary language whose text is the markup.
         emit("self-test-result", Dom{{"code", "en"}, {"text", kHostile}});
       },
       "#st-list li .answer"},
      // Counts only, whatever the scoring answered.
      {"the self-check's total", "model", [] {}, "#st-total", "textContent", "words matched, for your voice"},
      {"a refused save", "cleanup",
       [&] {
         // The click gives Save a change to save.
         page("document.getElementById('cl-punct').click();");
         click("#save");
       },
       "#footer-status"},
      {"a save's warning", "languages",
       [&] {
         // Set before the history change, so the advice fails from then on. The page then returns
         // to languages, where "#lang-warning" is read.
         g_advice_fails = true;
         section("history");
         page(
             "const b = document.getElementById('hist-box'); b.checked = true; b.dispatchEvent(new Event('change'));");
         section("languages");
       },
       "#lang-warning"},
      {"the log's refusal", "about", [&] { click("#log-open"); }, "#log-msg"},
      {"the rating page's refusal", "about", [&] { click("#about-rate"); }, "#rate-msg"},
      {"a dropped file's name", "history",
       [&] {
         // hostile_note refuses this path because its name holds "onerror".
         emit(shell::file_drop_event, Dom{{"paths", Dom::array({std::string("/tmp/") + kHostile})}});
       },
       "#vn-msg"},
      {"a written voice note", "history",
       [&] {
         // Waits for the previous row's refusal before dropping a plain file, so the two drops do
         // not overlap. hostile_note writes the markup for this one.
         ASSERT_TRUE(until("document.getElementById('vn-msg').textContent.includes('could not write')"));
         emit(shell::file_drop_event, Dom{{"paths", Dom::array({"/tmp/note.wav"})}});
       },
       "#vn-result"},
      {"the try-it notice", "",
       [&] {
         // A try-it result with empty text, whose notice is the markup.
         emit("try-it-result", Dom{{"text", ""}, {"notice", kHostile}, {"no_speech", false}});
       },
       "#fr-try-result"},
      {"the try-it result", "",
       [&] {
         emit("try-it-result", Dom{{"text", kHostile}, {"language", "en"}});
       },
       "#fr-try-box"},
  };
  // The guide's model step, on a page that has not finished its first run.
  const std::vector<Place> first_run = {
      {"the recommended model's file", "", [] {}, "#fr-rec-file"},
      {"why that model", "", [] {}, "#fr-reason"},
  };
  // Both sets together, so marks_agree knows every row's selector whichever page is showing.
  std::vector<Place> all = settled;
  all.insert(all.end(), first_run.begin(), first_run.end());

  try_each(settled);
  marks_agree(all);
  // Only the settings file is rewritten; the prepared history, dictionary and credentials remain
  // for the reloaded page, which now shows the first-run guide.
  write_settings(R"({"first_run_done": false})");
  reload();
  try_each(first_run);
  marks_agree(all);
  expect_hostile_markup_inert();
}

// Text reaches the page only as text: no script parses a string as markup or code.
TEST(PageScripts, HoldNoWayToTurnAStringIntoMarkupOrCode) {
  const std::string all = scripts();
  // A floor on the size keeps an empty or wrong folder from passing the search with nothing to
  // search.
  ASSERT_GT(all.size(), 10000u);
  // Matches any use of innerHTML, assignment to outerHTML, the HTML-inserting and parsing APIs,
  // srcdoc, eval and new Function calls, and setTimeout or setInterval whose first argument starts
  // as a string literal.
  const std::regex sink(
      R"(\.innerHTML\b|\.outerHTML\s*=|insertAdjacentHTML|document\.write|DOMParser|createContextualFragment|)"
      R"(\.setHTML\b|\bsrcdoc\b|\beval\s*\(|new\s+Function\b|set(Timeout|Interval)\s*\(\s*['"`])");
  std::smatch m;
  // On failure, prints the first matching text.
  EXPECT_FALSE(std::regex_search(all, m, sink)) << m.str();
}

}  // namespace
