// The dispatcher: the table the pages rely on, name matching, argument
// reading and its errors, and the three ways a body runs.

#include "support/commands_support.hpp"

#include <orvane/app/config.hpp>
#include <orvane/app/dispatch.hpp>
#include <orvane/app/runtime_state.hpp>
#include <orvane/app/windows.hpp>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <regex>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

using namespace commands_test;
using orvane_app_lib::dispatch::Answer;
using orvane_app_lib::dispatch::Arg;
using orvane_app_lib::dispatch::ArgSpec;
using orvane_app_lib::dispatch::Command;
using orvane_app_lib::dispatch::Dispatcher;
using orvane_app_lib::dispatch::Input;
using orvane_app_lib::dispatch::Mode;
namespace rs = orvane_app_lib::runtime_state;

// Tests the command dispatcher. The whole table is checked row by row against a written contract
// of names, modes and argument shapes. Each window's grants are compared with the command names
// quoted in the scripts its pages load. Other tests cover exact name matching (an unknown name is
// declined and left to the shell), argument errors that name key and command before any body runs,
// and refusal of commands to windows without the grant. A small table of the tests' own shows
// which thread each mode uses and how a throwing body is answered.
std::string mode_word(Mode m) {
  switch (m) {
    case Mode::Main: return "main";
    case Mode::MainMayAsk: return "ask";
    case Mode::Task: return "task";
    case Mode::Blocking: return "blocking";
    case Mode::Network: return "network";
  }
  return "?";
}

// Optional types get a trailing "?", matching the contract's spelling.
std::string arg_word(Arg a) {
  switch (a) {
    case Arg::Text: return "text";
    case Arg::Flag: return "flag";
    case Arg::U8: return "u8";
    case Arg::U32: return "u32";
    case Arg::OptText: return "text?";
    case Arg::OptFlag: return "flag?";
    case Arg::Settings: return "Settings";
    case Arg::Dictionary: return "Dictionary";
  }
  return "?";
}

// The pages' contract: every command, its mode and its arguments in order.
TEST(CommandTable, MatchesThePagesContract) {
  // Rows are compared by position, so a command must sit at the same index here as in the table.
  const std::vector<std::pair<std::string, std::string>> contract = {
      {"get_settings", "main"},
      {"save_settings", "ask settings:Settings"},
      {"get_status", "main"},
      {"get_app_info", "main"},
      {"restart_app", "main"},
      {"open_manual", "task"},
      {"open_log", "task"},  // the opener is waited for: never on the main thread
      {"clear_log", "main"},
      {"get_third_party_notices", "main"},
      {"open_rating_page", "task"},
      {"maybe_ask_rating", "task"},
      {"get_history", "main"},
      {"wipe_history", "main"},
      {"get_dictionary", "main"},
      {"save_dictionary", "main dict:Dictionary"},
      {"get_byo", "task"},
      {"save_byo", "task baseUrl:text model:text key:text clearKey:flag"},
      {"clear_byo", "task"},
      {"test_byo", "network"},
      {"get_byo_stt", "task"},
      {"save_byo_stt", "task baseUrl:text model:text key:text clearKey:flag"},
      {"clear_byo_stt", "task"},
      {"test_byo_stt", "network"},
      {"get_mac_permissions", "main"},
      {"request_mac_permission", "main kind:text pane:flag"},
      {"get_autostart", "main"},
      {"set_autostart", "task on:flag"},
      {"finish_autostart_ask", "main open:flag"},
      {"is_hotkey_live", "main"},
      {"arm_try_it", "main on:flag"},
      {"arm_hotkey_test", "main on:flag"},
      {"arm_self_test", "main on:flag"},
      {"page_key_edge", "main vk:u32 down:flag"},
      {"self_test_sentences", "main"},
      {"self_test_score", "task expected:text heard:text"},
      {"sample_texts", "main"},
      {"sample_clip", "main code:text"},
      {"sample_decode", "blocking code:text"},
      {"voice_note_write", "blocking path:text slot:u8"},
      {"list_models", "main primary:text? secondary:text?"},
      {"get_pair_advice", "main primary:text? secondary:text?"},
      {"get_model_status", "main"},
      {"download_model", "main id:text select:flag?"},
      {"select_model", "ask id:text"},
      {"use_auto_model", "ask"},
      {"remove_model", "main id:text"},
      {"verify_model", "task id:text"},
  };
  const auto table = orvane_app_lib::dispatch::table();
  // The absolute count is checked before the rows are compared.
  ASSERT_EQ(table.size(), 47u);
  ASSERT_EQ(contract.size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    std::string shape = mode_word(table[i].mode);
    for (const ArgSpec& a : table[i].args) shape += " " + std::string(a.key) + ":" + arg_word(a.type);
    EXPECT_EQ(std::string(table[i].name), contract[i].first) << "row " << i;
    EXPECT_EQ(shape, contract[i].second) << table[i].name;
  }
}

// The command names a page's scripts hold as string literals: the calls it can make.
std::set<std::string> commands_in(const std::string& script) {
  std::set<std::string> names;
  for (const Command& c : orvane_app_lib::dispatch::table()) names.insert(std::string(c.name));
  std::set<std::string> out;
  const std::regex literal(R"(['"`]([a-z][a-z0-9_]*)['"`])");
  for (auto it = std::sregex_iterator(script.begin(), script.end(), literal); it != std::sregex_iterator();
       ++it)
    if (names.contains((*it)[1].str())) out.insert((*it)[1].str());
  return out;
}

// The text of the page file at `path` ("/..."), as the shell serves it.
std::string page_file(std::string_view path) {
  const auto* f = orvane_app_lib::config::find_page(orvane_app_lib::config::ui_page_files(), path);
  if (!f) return {};
  return orvane_app_lib::config::decompress(*f).value_or("");
}

// Every script a page runs: the ones its HTML loads, plus `more`.
std::string scripts_of(std::string_view html_path, std::string more = {}) {
  const std::string html = page_file(html_path);
  EXPECT_FALSE(html.empty()) << html_path;
  std::string all = std::move(more);
  // Only src attributes of script tags match, so scripts written inline in the HTML are not
  // collected.
  const std::regex src(R"re(<script\b[^>]*\bsrc="([^"]+)")re");
  int loaded = 0;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), src); it != std::sregex_iterator(); ++it) {
    const std::string script = page_file("/" + (*it)[1].str());
    EXPECT_FALSE(script.empty()) << (*it)[1].str();
    all += script + "\n";
    ++loaded;
  }
  EXPECT_GT(loaded, 0) << html_path;
  return all;
}

// Each window is answered exactly the commands its page can call: a call added
// to a page without its grant, or a grant its page never uses, fails here.
TEST(CommandTable, EachWindowIsAnsweredExactlyTheCommandsItsPageCalls) {
  namespace dispatch = orvane_app_lib::dispatch;
  // commands_for gives the names the table grants to one window.
  const auto granted = [](std::string_view window) {
    const auto names = dispatch::commands_for(dispatch::table(), window);
    return std::set<std::string>(names.begin(), names.end());
  };
  const std::string settings_page = "/" + std::string(orvane_app_lib::config::main_window().page);
  const std::set<std::string> settings_calls = commands_in(scripts_of(settings_page));
  EXPECT_EQ(granted("main"), settings_calls);
  // A minimum size guards against a regex that finds nothing on both sides, which would make the
  // sets equal by being empty.
  EXPECT_GT(settings_calls.size(), 40u) << "the settings page's calls were not found";

  int manuals = 0;
  for (const auto& f : orvane_app_lib::config::ui_page_files()) {
    if (!f.path.starts_with("/manual") || !f.path.ends_with(".html")) continue;
    ++manuals;
    // The manual pages are checked with the script show_manual would add, built with the null
    // theme and English left-to-right.
    EXPECT_EQ(granted("manual"),
              commands_in(scripts_of(f.path, orvane_app_lib::manual_script("null", "en", "ltr"))))
        << f.path;
  }
  EXPECT_GT(manuals, 0);

  // No row names a window the application does not make.
  for (const Command& c : dispatch::table())
    for (std::string_view w : c.windows) EXPECT_TRUE(w == "main" || w == "manual") << c.name << " " << w;
}

class DispatchTest : public CommandsTest {
 protected:
  Dispatcher dispatcher{sim->platform, orvane_app_lib::dispatch::table(), links};
};

TEST_F(DispatchTest, NamesMatchByteForByteAndOthersAreLeftToTheShell) {
  // A different case, extra spaces, an empty name or a prefix are all declined; dispatch returns
  // false and nothing is settled.
  for (const char* name : {"Get_status", "get_status ", " get_status", "", "GET_STATUS", "get_statu"}) {
    Probe p(name, "{}");
    EXPECT_FALSE(dispatcher.dispatch(host, p.call)) << '"' << name << '"';
    EXPECT_FALSE(p.settled()) << '"' << name << '"';
  }
  const Settled s = call(dispatcher, "get_status");
  ASSERT_TRUE(s.ok);
  EXPECT_TRUE(s.ok->contains("sentence"));
}

TEST_F(DispatchTest, ArgumentErrorsNameTheKeyAndTheCommandAndRunNothing) {
  struct Row {
    std::string command, args, expected_prefix;
  };
  // The rows cover wrong JSON types, u8 values out of range or fractional, and missing required
  // keys. A missing key has a fixed message, while other reasons need only be present.
  const std::vector<Row> rows = {
      {"save_dictionary", "{}",
       "invalid args `dict` for command `save_dictionary`: command save_dictionary missing required key dict"},
      {"arm_try_it", R"({"on":"true"})", "invalid args `on` for command `arm_try_it`: "},
      {"arm_try_it", R"({"on":1})", "invalid args `on` for command `arm_try_it`: "},
      {"arm_try_it", R"({"on":null})", "invalid args `on` for command `arm_try_it`: "},
      {"voice_note_write", R"({"path":"/x.wav","slot":256})",
       "invalid args `slot` for command `voice_note_write`: "},
      {"voice_note_write", R"({"path":"/x.wav","slot":-1})",
       "invalid args `slot` for command `voice_note_write`: "},
      {"voice_note_write", R"({"path":"/x.wav","slot":1.5})",
       "invalid args `slot` for command `voice_note_write`: "},
      {"voice_note_write", R"({"slot":1})",
       "invalid args `path` for command `voice_note_write`: command voice_note_write missing required key path"},
      {"save_byo", R"({"baseUrl":"http://x","model":"m","key":""})",
       "invalid args `clearKey` for command `save_byo`: command save_byo missing required key clearKey"},
      {"list_models", R"({"primary":3})", "invalid args `primary` for command `list_models`: "},
      {"download_model", R"({"id":"whisper-tiny","select":"yes"})",
       "invalid args `select` for command `download_model`: "},
      {"save_settings", R"({"settings":{"theme":"purple"}})",
       "invalid args `settings` for command `save_settings`: "},
  };
  for (const Row& r : rows) {
    const Settled s = call(dispatcher, r.command, r.args);
    ASSERT_TRUE(s.error) << r.command << " " << r.args;
    EXPECT_THAT(*s.error, testing::StartsWith(r.expected_prefix)) << r.args;
    // A prefix ending in a space marks a row whose reason is not fixed, so some text must follow
    // it.
    if (r.expected_prefix.back() == ' ') {
      EXPECT_GT(s.error->size(), r.expected_prefix.size()) << "no reason given";
    }
  }
  // No body ran: TRY_IT is still off and no settings or dictionary file was written.
  EXPECT_FALSE(rs::TRY_IT.load());
  EXPECT_FALSE(std::filesystem::exists(data / "dictionary.json"));
  EXPECT_FALSE(std::filesystem::exists(data / "settings.json"));
}

// `page_key_edge` answers no window (no page calls it); its arguments are still read as the contract says.
TEST(CommandTable, UnsignedArgumentsAreReadWithinTheirRange) {
  const Command* edge = orvane_app_lib::dispatch::find("page_key_edge");
  ASSERT_NE(edge, nullptr);
  const auto read = [&](std::string_view args) {
    return orvane_app_lib::dispatch::read_args(*edge, orvane_core::json::parse(args).value());
  };
  // 4294967295 is the largest u32 and is accepted; 4294967296 is rejected.
  const auto top = read(R"({"vk":4294967295,"down":true})");
  ASSERT_TRUE(top) << top.error();
  EXPECT_EQ(std::get<std::uint32_t>(top->at(0)), 4294967295u);
  EXPECT_THAT(read(R"({"vk":4294967296,"down":true})").error(),
              testing::StartsWith("invalid args `vk` for command `page_key_edge`: "));
  EXPECT_EQ(
      read(R"({"vk":65})").error(),
      "invalid args `down` for command `page_key_edge`: command page_key_edge missing required key down");
}

TEST_F(DispatchTest, GoodArgumentsReachTheBodyWhateverElseTheObjectHolds) {
  // Unknown keys before and after "on" are ignored.
  EXPECT_EQ(call(dispatcher, "arm_try_it", R"({"zzz":[1,2],"on":true,"aaa":null})").ok, Dom(nullptr));
  EXPECT_TRUE(rs::TRY_IT.load());

  const Settled score = call(dispatcher, "self_test_score", R"({"heard":"","expected":"one two three"})");
  ASSERT_TRUE(score.ok);
  EXPECT_EQ(orvane_core::json::compact(*score.ok), R"({"matched":0,"total":3})");
  std::string long_text;
  // 2001 words, one over the limit the body reports.
  for (int i = 0; i < 2001; ++i) long_text += "word ";
  const Settled too_long =
      call(dispatcher, "self_test_score", fmt::format(R"({{"heard":"a","expected":"{}"}})", long_text));
  EXPECT_EQ(too_long.error, "too long to score: 2001 words (at most 2000)");

  // Optional arguments: missing and null both reach the body as absent.
  for (const char* args : {"{}", R"({"primary":null,"secondary":null})"}) {
    const Settled list = call(dispatcher, "list_models", args);
    ASSERT_TRUE(list.ok) << args << " " << list.error.value_or("");
    EXPECT_TRUE(list.ok->is_array());
    EXPECT_EQ(list.ok->size(), 9u);
  }
  // The body ran with `select` absent: it got as far as looking up the id.
  EXPECT_EQ(call(dispatcher, "download_model", R"({"id":"no-such-model"})").error,
            "unknown model id: no-such-model");
}

TEST_F(DispatchTest, AnswersAreCompactRecordsNullFlagsTextsAndLists) {
  EXPECT_EQ(call(dispatcher, "is_hotkey_live").ok, Dom(false));
  const Settled info = call(dispatcher, "get_byo");
  ASSERT_TRUE(info.ok);
  EXPECT_EQ(orvane_core::json::compact(*info.ok),
            R"({"base_url":"","model":"","has_key":false,"external":false,"configured":false})");
  const Settled history = call(dispatcher, "get_history");
  ASSERT_TRUE(history.ok);
  EXPECT_EQ(*history.ok, Dom::array());
  const Settled notices = call(dispatcher, "get_third_party_notices");
  ASSERT_TRUE(notices.ok);
  EXPECT_TRUE(notices.ok->is_string());
}

TEST_F(DispatchTest, ACommandAnswersOnlyTheWindowsWhosePageCallsIt) {
  struct Row {
    const char* window;
    const char* command;
    const char* args;
  };
  // page_key_edge and maybe_ask_rating are granted to no window, so even main is refused. Window
  // names must match exactly. The invalid theme row shows that refusal comes before argument
  // reading.
  const Row refused[] = {
      {"manual", "save_settings", R"({"settings":{"first_run_done":true,"theme":"dark"}})"},
      {"manual", "save_settings", R"({"settings":{"theme":"purple"}})"},  // refused before it is read
      {"manual", "get_settings", "{}"},
      {"manual", "arm_try_it", R"({"on":true})"},
      {"manual", "save_dictionary", R"({"dict":{"entries":[]}})"},
      {"manual", "save_byo", R"({"baseUrl":"http://127.0.0.1:9","model":"m","key":"k","clearKey":false})"},
      {"main", "page_key_edge", R"({"vk":65,"down":true})"},
      {"main", "maybe_ask_rating", "{}"},
      {"Main", "get_status", "{}"},
      {"main ", "get_status", "{}"},
      {"", "get_status", "{}"},
  };
  for (const Row& r : refused) {
    SCOPED_TRACE(std::string(r.window) + " " + r.command);
    Probe p(r.command, r.args, r.window);
    ASSERT_TRUE(dispatcher.dispatch(host, p.call)) << "a known name is the dispatcher's to refuse";
    // Refusal settles the call before dispatch returns, even for task and network commands.
    ASSERT_TRUE(p.settled()) << "refused at once, whatever the command's mode";
    EXPECT_EQ(p.wait().error, fmt::format("{} not allowed on window \"{}\"", r.command, r.window));
  }
  EXPECT_FALSE(rs::TRY_IT.load());
  EXPECT_EQ(signals.load(), 0);
  for (const char* file : {"settings.json", "dictionary.json"})
    EXPECT_FALSE(std::filesystem::exists(data / file)) << file;

  // The manual window is answered nothing at all; the settings window still is.
  for (const Command& c : orvane_app_lib::dispatch::table()) {
    Probe p(std::string(c.name), "{}", "manual");
    ASSERT_TRUE(dispatcher.dispatch(host, p.call)) << c.name;
    EXPECT_TRUE(p.settled()) << c.name;
    EXPECT_THAT(p.wait().error.value_or(""), testing::EndsWith("not allowed on window \"manual\"")) << c.name;
  }
  // The same dispatcher still answers the main window.
  EXPECT_EQ(call(dispatcher, "arm_try_it", R"({"on":true})").ok, Dom(nullptr));
  EXPECT_TRUE(rs::TRY_IT.load());
}

TEST_F(DispatchTest, TaskCommandsAnswerFromAnotherThread) {
  // Nothing stored: the test answers without a network request.
  Probe p("test_byo", "{}");
  ASSERT_TRUE(dispatcher.dispatch(host, p.call));
  const Settled s = p.wait();
  ASSERT_TRUE(s.ok);
  EXPECT_EQ((*s.ok)["code"], "not_stored");

  const Settled note = call(dispatcher, "voice_note_write", R"({"path":"/nowhere.wav","slot":2})");
  // voice_note_write is a blocking command whose body gives this fixed answer.
  EXPECT_EQ(note.error, "voice notes are not in this version of Orvane on this computer yet");
}

// A table of our own shows where each mode runs its body and what a body
// that throws leaves behind.
std::thread::id body_thread;
std::thread::id task_thread;

Answer record_thread(const Input&) {
  body_thread = std::this_thread::get_id();
  return Dom("ran");
}
Answer throw_inside(const Input&) { throw std::runtime_error("decoder exploded"); }

constexpr ArgSpec kFlagArg[] = {{"on", Arg::Flag}};
constexpr std::string_view kMain[] = {"main"};
// One row per mode, plus two throwing bodies. blocking_throws requires the "on" flag, so argument
// reading can be seen to come before the throw.
constexpr Command kOwn[] = {
    {"inline", Mode::Main, {}, record_thread, kMain},
    {"asks", Mode::MainMayAsk, {}, record_thread, kMain},
    {"task", Mode::Task, {}, record_thread, kMain},
    {"blocking", Mode::Blocking, {}, record_thread, kMain},
    {"blocking_throws", Mode::Blocking, kFlagArg, throw_inside, kMain},
    {"main_throws", Mode::Main, {}, throw_inside, kMain},
};

// Main and MainMayAsk run the body on the calling thread and settle before dispatch returns. Task
// and Blocking run elsewhere, and on two different threads, as the set of size 2 shows.
TEST_F(CommandsTest, ModesRunInlineOnTheTaskPoolOrOnTheBlockingPool) {
  Dispatcher own(sim->platform, kOwn);
  for (const char* name : {"inline", "asks"}) {
    Probe p(name, "{}");
    body_thread = {};
    ASSERT_TRUE(own.dispatch(host, p.call));
    EXPECT_TRUE(p.settled()) << name << " answers before dispatch returns";
    EXPECT_EQ(body_thread, std::this_thread::get_id()) << name;
  }
  std::set<std::thread::id> seen;
  for (const char* name : {"task", "blocking"}) {
    body_thread = {};
    const Settled s = call(own, name);
    EXPECT_EQ(s.ok, Dom("ran"));
    EXPECT_NE(body_thread, std::this_thread::get_id()) << name;
    seen.insert(body_thread);
  }
  EXPECT_EQ(seen.size(), 2u) << "the blocking work runs on a pool of its own";
}

// A throw inside a body becomes an error carrying both the command name and the exception text, on
// the blocking path and inline alike. The last call shows the dispatcher keeps working afterwards.
TEST_F(CommandsTest, ABodyThatThrowsIsRejectedAndTheDispatcherGoesOn) {
  Dispatcher own(sim->platform, kOwn);
  // Arguments are still read first.
  EXPECT_THAT(call(own, "blocking_throws").error.value_or(""), testing::HasSubstr("missing required key on"));
  for (const char* name : {"blocking_throws", "main_throws"}) {
    const Settled s = call(own, name, R"({"on":true})");
    ASSERT_TRUE(s.error) << name;
    EXPECT_THAT(*s.error, testing::HasSubstr("decoder exploded"));
    EXPECT_THAT(*s.error, testing::HasSubstr(name));
  }
  EXPECT_EQ(call(own, "blocking").ok, Dom("ran"));
}

}  // namespace
