// Text that comes from outside the page (the user's files, the core's and the
// network's answers, a dropped file's name) reaches each place that shows it
// through its real command or event, and is shown as text: no element is
// made from it and nothing of it runs. The scripts hold no way to turn a
// string into markup, so a place added later cannot either.

#include <orvane/app/models_cmd.hpp>
#include <orvane/app/shell/builtins.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "support/wired_page.hpp"

namespace {

namespace app = orvane_app_lib;
namespace shell = orvane_app_lib::shell;
using nlohmann::json;
using orvane_app_tests::WiredPage;
using orvane_core::json::Dom;

// Without a slash, so that it can also be a file's name.
constexpr const char* kHostile = "<img src=x onerror=\"window.hostile=1\"><b>bold";
constexpr const char* kModelId = "hostile-model";

app::dispatch::Answer hostile_error(const app::dispatch::Input&) { return std::unexpected(kHostile); }

app::dispatch::Answer hostile_test(const app::dispatch::Input&) {
  return Dom{{"ok", false}, {"code", "answered"}, {"message", kHostile}};
}

app::dispatch::Answer hostile_status(const app::dispatch::Input&) {
  return Dom{{"ready", false}, {"sentence", kHostile}, {"fix", nullptr}};
}

// One model whose every line is outside text, not yet downloaded.
app::dispatch::Answer hostile_models(const app::dispatch::Input&) {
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

app::dispatch::Answer hostile_download(const app::dispatch::Input& in) {
  in.host->emit(app::events::MODEL_DOWNLOAD_DONE,
                app::models_cmd::DownloadDone{in.text(0), false, kHostile, false}.to_json());
  return Dom(nullptr);
}

// The real commands, with these answering outside text.
std::vector<app::dispatch::Command> hostile_commands() {
  std::vector<app::dispatch::Command> commands(app::dispatch::table().begin(), app::dispatch::table().end());
  const std::pair<const char*, app::dispatch::Body> replaced[] = {
      {"test_byo", hostile_test},           {"save_byo_stt", hostile_error},
      {"get_status", hostile_status},       {"list_models", hostile_models},
      {"download_model", hostile_download}, {"save_dictionary", hostile_error},
      {"open_log", hostile_error},          {"open_rating_page", hostile_error},
      {"use_auto_model", hostile_error},
  };
  for (auto& c : commands)
    for (const auto& [name, body] : replaced)
      if (c.name == name) c = {c.name, c.mode, c.args, body};
  return commands;
}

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

class OutsideText : public WiredPage {
 protected:
  void arrange() {
    const std::string quoted = json(kHostile).dump();
    write_settings(R"({"first_run_done": true, "history_enabled": true, "model": )" + quoted +
                   R"(, "cleanup": {"level": "byo"}, "byo": {"cleanup": true, "stt": true}})");
    ASSERT_TRUE(orvane_core::files::write_whole(data_dir() / "history.json",
                                                R"([{"at_unix_secs": 1700000000, "text": )" + quoted + "}]"));
    ASSERT_TRUE(orvane_core::files::write_whole(
        data_dir() / "dictionary.json",
        R"({"entries": [{"canonical": )" + quoted + R"(, "heard": [)" + quoted + "]}]}"));
  }
};

TEST_F(OutsideText, EachPlaceShowsHostileMarkupAsText) {
  struct Place {
    const char* name;
    const char* section;
    std::function<void()> deliver;  // brings the text there, as the user or the core does
    std::string where;              // an expression for the element that shows it
    std::string how = "textContent";
  };
  const auto commands = hostile_commands();
  arrange();
  open(read_file(settings_file()), commands);
  auto emit = [&](std::string_view event, Dom payload) {
    ASSERT_TRUE(app_->emit_to("main", event, std::move(payload)));
  };
  auto q = [](const std::string& selector) {
    return "document.querySelector(" + json(selector).dump() + ")";
  };
  const std::string row = q(std::string(".mrow[data-id=\"") + kModelId + "\"]");
  const std::vector<Place> places = {
      {"a kept dictation", "history", [&] { click("#hist-toggle"); }, q("#hist-list .htext")},
      {"a custom word", "cleanup", [] {}, q("#dict-list .dict-canon"), "value"},
      {"what it hears for a custom word", "cleanup", [] {}, q("#dict-list .dict-heard"), "value"},
      {"the pinned model's name", "model", [] {}, q("#model-selected")},
      {"the status line", "languages", [] {}, q("#status-line")},
      {"a refused choice of model", "model", [&] { click("#use-auto"); }, q("#manager-msg")},
      {"a model's file name", "model", [&] { click("#manage"); }, row + ".querySelector('.mfile')"},
      {"a model's accuracy line", "model", [] {}, row + ".querySelector('li')"},
      {"a model's fit reason", "model", [] {}, row + ".querySelector('.warntext')"},
      {"a download's error", "model", [&] { page(row + ".querySelector('button.primary').click();"); },
       row + ".querySelector('.row-msg')"},
      {"the cleanup endpoint's test answer", "cleanup", [&] { click("#byo-test"); }, q("#byo-msg")},
      {"the speech endpoint's refusal", "model",
       [&] {
         page(
             "document.getElementById('stt-url').value = 'https://stt.example.test/v1';"
             "document.getElementById('stt-model').value = 'w';");
         click("#stt-save");
       },
       q("#stt-msg")},
      {"a refused save", "cleanup",
       [&] {
         page("document.getElementById('cl-punct').click();");
         click("#save");
       },
       q("#footer-status")},
      {"the log's refusal", "about", [&] { click("#log-open"); }, q("#log-msg")},
      {"the rating page's refusal", "about", [&] { click("#about-rate"); }, q("#rate-msg")},
      {"a dropped file's name", "history",
       [&] {
         emit(shell::file_drop_event, Dom{{"paths", Dom::array({std::string("/tmp/") + kHostile})}});
       },
       q("#vn-msg")},
      {"the try-it result", "",
       [&] {
         emit("try-it-result", Dom{{"text", kHostile}, {"language", "en"}});
       },
       q("#fr-try-box")},
      {"a self-check reading", "model",
       [&] {
         click("#st-start");
         ASSERT_TRUE(until("document.getElementById('st-msg').textContent.startsWith('Now sentence 1')"));
         // Read in the primary language, English here.
         emit("self-test-result", Dom{{"code", "en"}, {"text", kHostile}});
       },
       q("#st-list li .answer")},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.name);
    if (*p.section) section(p.section);
    p.deliver();
    const std::string shown = "(" + p.where + " && " + p.where + "." + p.how + ")";
    EXPECT_TRUE(until(shown + " && " + shown + ".includes(" + json(kHostile).dump() + ")"))
        << page("const el = " + p.where + "; return el ? el.outerHTML : 'no element';").dump();
    EXPECT_EQ(page("return " + p.where + ".querySelectorAll('img, b').length;"), 0);
  }
  // Nothing of it became markup anywhere, and nothing of it ran.
  EXPECT_EQ(
      page("return document.querySelectorAll('img[src=\"x\"]').length + "
           "Array.from(document.querySelectorAll('b')).filter((b) => b.textContent === 'bold').length;"),
      0);
  // An image of our own at the same address: once its load has failed, one the text had made would have too.
  EXPECT_EQ(page("return await new Promise((done) => { const i = new Image();"
                 " i.onerror = () => done('failed'); i.onload = () => done('loaded'); i.src = 'x'; });"),
            "failed");
  EXPECT_EQ(page("return typeof window.hostile;"), "undefined");
}

// Text reaches the page only as text: no script parses a string as markup or code.
TEST(PageScripts, HoldNoWayToTurnAStringIntoMarkupOrCode) {
  const std::string all = scripts();
  ASSERT_GT(all.size(), 10000u);
  const std::regex sink(
      R"(\.innerHTML\b|\.outerHTML\s*=|insertAdjacentHTML|document\.write|DOMParser|createContextualFragment|)"
      R"(\.setHTML\b|\bsrcdoc\b|\beval\s*\(|new\s+Function\b|set(Timeout|Interval)\s*\(\s*['"`])");
  std::smatch m;
  EXPECT_FALSE(std::regex_search(all, m, sink)) << m.str();
}

}  // namespace
