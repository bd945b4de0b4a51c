// The user endpoint commands over the simulated Keychain, and the connection
// test against servers started on 127.0.0.1.

#include "support/commands_support.hpp"
#include "local_server.hpp"

#include <orvane/app/byo_cmd.hpp>
#include <orvane/macshell/credentials.hpp>

#include <gmock/gmock.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

using namespace commands_test;
using orvane_app_lib::byo_info_for;
using orvane_app_lib::clear_byo_for;
using orvane_app_lib::save_byo_for;
using orvane_app_lib::test_byo_for;
using orvane_app_lib::dispatch::Dispatcher;
namespace creds = orvane_macshell::credentials;

constexpr std::string_view kCleanup = creds::kCleanupAccount;
constexpr std::string_view kStt = creds::kSttAccount;
// The status returned for a refused add, both by RefuseOneAdd and by the sim's force_add.
constexpr std::int32_t kDuplicateItem = -25299;

class ByoTest : public CommandsTest {};

TEST_F(ByoTest, SaveNormalisesTheUrlTrimsTheModelAndKeepsTheKeyAsTyped) {
  // The URL is trimmed and loses its trailing "/v1/", and the model loses spaces and tabs. The key
  // is deliberately padded to show it is stored untouched.
  const auto info = save_byo_for(platform(), kCleanup, "  http://localhost:8080/v1/ ", "  qwen3 \t",
                                 " sk-secret ", false, links);
  ASSERT_TRUE(info.has_value()) << info.error();
  EXPECT_EQ(
      orvane_core::json::compact(info->to_json()),
      R"({"base_url":"http://localhost:8080","model":"qwen3","has_key":true,"external":false,"configured":true})");
  const auto stored = creds::load(platform(), kCleanup);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->base_url, "http://localhost:8080");
  EXPECT_EQ(stored->api_key, " sk-secret ");
  // One successful save gives exactly one signal.
  EXPECT_EQ(signals, 1);
  EXPECT_FALSE(creds::load(platform(), kStt)) << "the other slot is untouched";

  // An uppercase /V1 stays in the stored URL, and a host that is not this machine marks the
  // endpoint external. With an empty key field and nothing held, has_key is false.
  const auto upper = save_byo_for(platform(), kStt, "https://api.example.com/V1", "m", "", false, links);
  ASSERT_TRUE(upper.has_value());
  EXPECT_EQ(upper->base_url, "https://api.example.com/V1");
  EXPECT_TRUE(upper->external);
  EXPECT_FALSE(upper->has_key);
}

TEST_F(ByoTest, TheRuntimesLoopbackTestDecidesExternal) {
  links = {};
  // Forms counted as this machine: IPv6 ::1, any case of scheme and localhost, other 127.x
  // addresses and the short form 127.1. A host that merely begins with "localhost" is external.
  for (const auto& [url, external] :
       std::vector<std::pair<std::string, bool>>{{"http://[::1]:8080/v1", false},
                                                 {"HTTP://LocalHost:1234", false},
                                                 {"http://127.0.0.2", false},
                                                 {"http://127.1:8080", false},
                                                 {"https://api.example.com/v1", true},
                                                 {"http://localhost.example.com", true}}) {
    ASSERT_TRUE(save_byo_for(platform(), kCleanup, url, "m", "", false, links)) << url;
    EXPECT_EQ(byo_info_for(platform(), kCleanup).external, external) << url;
  }
}

// The rows run in order on one slot, so each row starts from what the previous row stored. After
// row three clears the key, row four's empty field has nothing left to keep.
TEST_F(ByoTest, AnEmptyKeyFieldKeepsTheHeldKeyUnlessClearKeyIsSet) {
  ASSERT_TRUE(save_byo_for(platform(), kCleanup, "https://a.example", "m", "held-key", false, links));
  struct Row {
    std::string key;
    bool clear;
    std::optional<std::string> stored;
  };
  for (const Row& r :
       {Row{"", false, "held-key"}, Row{"   ", false, "held-key"}, Row{"new", true, std::nullopt},
        Row{"", false, std::nullopt}, Row{"fresh", false, "fresh"}}) {
    const auto info = save_byo_for(platform(), kCleanup, "https://a.example", "m", r.key, r.clear, links);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(creds::load(platform(), kCleanup)->api_key, r.stored)
        << "key '" << r.key << "' clear " << r.clear;
    EXPECT_EQ(info->has_key, r.stored.has_value());
  }
}

TEST_F(ByoTest, TheHeldKeyStaysOnlyWhileTheUrlReachesTheSameServer) {
  struct Row {
    std::string url;
    bool kept;
  };
  // Only another path, or the default port written out, reaches the same server; another port,
  // another host, a lookalike suffix host or plain http drops the held key.
  const Row rows[] = {
      {"https://a.example/v1", true},   // another path, same server
      {"HTTPS://A.example:443", true},  // the default port written out
      {"https://a.example:8443", false},
      {"https://evil.example", false},
      {"https://a.example.evil.example", false},
      {"http://localhost:1", false},
  };
  for (const Row& r : rows) {
    ASSERT_TRUE(save_byo_for(platform(), kCleanup, "https://a.example", "m", "held-key", false));
    const auto info = save_byo_for(platform(), kCleanup, r.url, "m", "", false);
    ASSERT_TRUE(info.has_value()) << r.url << ": " << info.error();
    EXPECT_EQ(info->has_key, r.kept) << r.url;
    EXPECT_EQ(creds::load(platform(), kCleanup)->api_key,
              r.kept ? std::optional<std::string>("held-key") : std::nullopt)
        << r.url;
  }
}

TEST_F(ByoTest, OnlyHttpAddressesAndKeysFitForThemAreStored) {
  struct Row {
    std::string url, key, error;  // error empty: stored
  };
  const std::string scheme = "an endpoint URL must start with http:// or https:// and name a host";
  const std::string clear_text =
      "a key is sent only over https, or over http to this machine; use an https:// address or leave the key "
      "empty";
  const std::string control =
      "the key holds a control character (a line break, a tab or the like); type it again without one";
  const std::string not_utf8 =
      "the key is not valid UTF-8 text, so it would be stored changed; type it again";
  // Scheme errors cover other schemes, a missing scheme and an empty host. clear_text covers plain
  // http to another host, including one whose userinfo is "localhost:1" while the host is
  // evil.example. The last rows cover control characters, including C1 and Unicode line breaks,
  // and bytes that are not UTF-8.
  const Row rows[] = {
      {"file:///etc/passwd", "", scheme},
      {"ftp://files.example", "", scheme},
      {"api.example.com", "", scheme},
      {"https://", "", scheme},
      {"http://api.example.com", "sk", clear_text},
      {"http://localhost:1@evil.example", "sk", clear_text},
      {"http://api.example.com", "", ""},  // no key: nothing to leak
      {"http://127.0.0.1:8080", "sk", ""},
      {"http://[::1]:8080", "sk", ""},
      {"https://api.example.com", "sk", ""},
      {"https://api.example.com", "sk\r\nX-Injected: 1", control},
      {"https://api.example.com", "sk\n", control},
      {"https://api.example.com", std::string("sk\0x", 4), control},
      {"https://api.example.com", "s\tk", control},
      {"https://api.example.com", "sk\x7f", control},
      {"https://api.example.com", "sk\xc2\x85", control},       // next line (C1)
      {"https://api.example.com", "sk\xc2\x9b[2J", control},    // a C1 control sequence opener
      {"https://api.example.com", "sk\xe2\x80\xa8x", control},  // line separator
      {"https://api.example.com", "sk\xe2\x80\xa9", control},   // paragraph separator
      {"https://api.example.com", "sk-\xff\xfe", not_utf8},
      {"https://api.example.com", "sk-\xc3", not_utf8},          // cut inside a character
      {"https://api.example.com", "sk-\xed\xa0\x80", not_utf8},  // a surrogate's encoding
      {"https://api.example.com", "\xc3\xa9-key", ""},           // not ASCII, but no control character
  };
  for (const Row& r : rows) {
    (void)clear_byo_for(platform(), kCleanup);
    const auto info = save_byo_for(platform(), kCleanup, r.url, "m", r.key, false);
    if (r.error.empty()) {
      EXPECT_TRUE(info.has_value()) << r.url << ": " << info.error();
    } else {
      ASSERT_FALSE(info.has_value()) << r.url;
      EXPECT_EQ(info.error(), r.error) << r.url;
      EXPECT_FALSE(creds::load(platform(), kCleanup)) << r.url;
    }
  }
  // A key held for an https server does not go along to plain http on another host.
  ASSERT_TRUE(save_byo_for(platform(), kCleanup, "https://api.example.com", "m", "sk", false));
  // An empty key field would keep the held key on the same server, but here both host and scheme
  // change, so has_key comes back false.
  const auto moved = save_byo_for(platform(), kCleanup, "http://other.example", "m", "", false);
  ASSERT_TRUE(moved.has_value());
  EXPECT_FALSE(moved->has_key);
}

// get_byo, save_byo and clear_byo answers are each searched for the key's text. save_byo's empty
// key field keeps the held key, so the key is still stored while the first two answers are
// checked.
TEST_F(ByoTest, AnswersNeverCarryTheKey) {
  ASSERT_TRUE(save_byo_for(platform(), kCleanup, "https://a.example", "m", "sk-do-not-show", false, links));
  Dispatcher d(sim->platform, orvane_app_lib::dispatch::table(), links);
  for (const char* command : {"get_byo", "save_byo", "clear_byo"}) {
    const Settled s =
        call(d, command, R"({"baseUrl":"https://a.example","model":"m","key":"","clearKey":false})");
    ASSERT_TRUE(s.ok) << command;
    EXPECT_EQ(orvane_core::json::compact(*s.ok).find("sk-do-not"), std::string::npos) << command;
  }
}

TEST_F(ByoTest, ValidationErrorsStoreNothing) {
  // A URL that is nothing but "/v1/" once trimmed counts as missing, as does a model of only
  // whitespace.
  EXPECT_EQ(save_byo_for(platform(), kCleanup, " /v1/ ", "m", "k", false, links).error(),
            "an endpoint needs a URL");
  EXPECT_EQ(save_byo_for(platform(), kCleanup, "http://x", " \n ", "k", false, links).error(),
            "an endpoint needs a model name");
  EXPECT_EQ(save_byo_for(platform(), kCleanup, "http://x", "qwen\xff", "", false, links).error(),
            "the model name is not valid UTF-8 text, so it would be stored changed; type it again");
  // An empty keychain and a zero signal count show that none of the three failures reached
  // storage.
  EXPECT_EQ(sim->keychain->item_count(), 0u);
  EXPECT_EQ(signals, 0);
}

TEST_F(ByoTest, UnreadableItemsCountAsNothingStoredAndASaveReplacesThem) {
  // Text that is not JSON, JSON without the needed fields, and bytes that are not UTF-8 all read
  // as nothing stored. Each item is removed again so the next one is added to an empty slot.
  for (std::string_view junk : {"not json", R"({"base_url":"http://x"})", "\xff\xfe"}) {
    sim->keychain->add(creds::kService, kCleanup, std::vector<std::uint8_t>(junk.begin(), junk.end()));
    EXPECT_FALSE(byo_info_for(platform(), kCleanup).configured) << junk;
    EXPECT_EQ(test_byo_for(platform(), kCleanup).code, "not_stored");
    (void)sim->keychain->remove(creds::kService, kCleanup);
  }
  // A junk item already in place does not block a save: the save replaces it.
  sim->keychain->add(creds::kService, kCleanup, {'x'});
  ASSERT_TRUE(save_byo_for(platform(), kCleanup, "http://127.0.0.1:1", "m", "", false, links));
  EXPECT_TRUE(byo_info_for(platform(), kCleanup).configured);
}

TEST_F(ByoTest, ClearEmptiesTheSlotAndSignals) {
  ASSERT_TRUE(save_byo_for(platform(), kCleanup, "https://a.example", "m", "k", false, links));
  const auto cleared = clear_byo_for(platform(), kCleanup, links);
  ASSERT_TRUE(cleared.has_value());
  EXPECT_FALSE(cleared->configured);
  EXPECT_EQ(signals, 2);
  EXPECT_TRUE(clear_byo_for(platform(), kCleanup, links).has_value()) << "a missing item counts as cleared";
}

// The keychain status appears in the message as an unsigned 32-bit number. For example, -25299
// becomes 2^32 − 25299 = 4294941997. force_remove(nullopt) stops the forced remove status before
// the save is tried.
TEST_F(ByoTest, KeychainRefusalsAnswerTheStatusWithoutSign) {
  sim->keychain->force_remove(-25293);
  const auto cleared = clear_byo_for(platform(), kCleanup, links);
  ASSERT_FALSE(cleared.has_value());
  EXPECT_EQ(cleared.error(), "the keyring refused this (error 4294942003)");
  sim->keychain->force_remove(std::nullopt);

  sim->keychain->force_add(kDuplicateItem);
  const auto saved = save_byo_for(platform(), kCleanup, "https://a.example", "m", "k", false, links);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), "the keyring refused this (error 4294941997)");
  // Neither the refused clear nor the refused save signals.
  EXPECT_EQ(signals, 0);
}

// A Keychain whose next add is refused once; everything else goes to the sim.
class RefuseOneAdd final : public orvane_macshell::platform::Keychain {
 public:
  explicit RefuseOneAdd(std::shared_ptr<orvane_macshell::sim::SimKeychain> inner)
      : inner_(std::move(inner)) {}
  std::int32_t add(std::string_view s, std::string_view a, const std::vector<std::uint8_t>& d) override {
    // exchange reads and resets the flag in one step, so only the first add after the flag is set
    // gets the refusal.
    if (refuse.exchange(false)) return kDuplicateItem;
    return inner_->add(s, a, d);
  }
  orvane_macshell::platform::KeychainRead copy_matching(std::string_view s, std::string_view a) override {
    return inner_->copy_matching(s, a);
  }
  std::int32_t remove(std::string_view s, std::string_view a) override { return inner_->remove(s, a); }
  // Set by a test to refuse the next add; reset by add itself.
  std::atomic<bool> refuse{false};

 private:
  std::shared_ptr<orvane_macshell::sim::SimKeychain> inner_;
};

TEST_F(ByoTest, ARefusedSavePutsTheWorkingEndpointBack) {
  auto keychain = std::make_shared<RefuseOneAdd>(sim->keychain);
  // The sim's own services, except that the keychain is the refusing wrapper.
  const auto refusing =
      std::make_shared<orvane_macshell::platform::Platform>(orvane_macshell::platform::Platform::Services{
          sim->main_thread, sim->keyboard, sim->keyboard, sim->accessibility, sim->secure_input,
          sim->workspace, sim->synthetic_keys, sim->pasteboard, sim->pill_ui, sim->alerts, sim->media_auth,
          sim->login_items, sim->launch_event, keychain, sim->user_defaults, sim->process_launcher,
          sim->system_info, sim->clock});
  ASSERT_TRUE(save_byo_for(*refusing, kCleanup, "https://good.example", "m", "good-key", false, links));
  keychain->refuse = true;
  // The refused save targets another host with an empty key field. Afterwards, load must still
  // return the earlier URL and its key.
  EXPECT_FALSE(save_byo_for(*refusing, kCleanup, "https://typo.example", "m", "", false, links).has_value());
  const auto kept = creds::load(*refusing, kCleanup);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->base_url, "https://good.example");
  EXPECT_EQ(kept->api_key, "good-key");
}

class EndpointTestCommand : public ByoTest {};

// Each row starts a new server and saves its URL, so each row adds one signal. The base ends in
// "/v1/", yet the request path is "/v1/models", so the trailing segment is not doubled. The key
// goes as a Bearer header because the server is on 127.0.0.1.
TEST_F(EndpointTestCommand, EachAnswerOfTheServerHasItsCode) {
  struct Row {
    int status;
    std::string retry_after;
    std::string code;
    std::string message;
  };
  // 401 and 403 both map to rejected_key. A 429 reply carries its retry-after seconds into the
  // message, and any other status is "answered" with the status number in the message.
  const std::vector<Row> rows = {
      {200, "", "ok", "answered, and accepted the key"},
      {401, "", "rejected_key",
       "answered, but refused the key; the endpoint is fine and the key is wrong or missing"},
      {403, "", "rejected_key",
       "answered, but refused the key; the endpoint is fine and the key is wrong or missing"},
      {429, "12", "rate_limited",
       "answered and the key is good, but this account is rate limited right now; it asks for 12 seconds"},
      {404, "", "answered",
       "answered with HTTP 404; if that is 404, check whether the base URL needs or already has /v1"},
  };
  for (const Row& r : rows) {
    std::string seen_path, seen_auth;
    orvane_test::LocalServer server([&](httplib::Server& s) {
      s.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
        seen_path = req.path;
        seen_auth = req.get_header_value("Authorization");
        res.status = r.status;
        if (!r.retry_after.empty()) res.set_header("retry-after", r.retry_after);
        res.set_content("{}", "application/json");
      });
    });
    ASSERT_TRUE(save_byo_for(platform(), kCleanup, server.url("/v1/"), "m", "sk-1", false, links));
    const auto t = test_byo_for(platform(), kCleanup);
    EXPECT_EQ(t.code, r.code) << r.status;
    EXPECT_EQ(t.ok, r.code == "ok");
    EXPECT_EQ(t.message, r.message);
    EXPECT_EQ(seen_path, "/v1/models");
    EXPECT_EQ(seen_auth, "Bearer sk-1");
  }
  EXPECT_EQ(signals, static_cast<int>(rows.size())) << "only the saves signal, never the test";
}

TEST_F(EndpointTestCommand, AKeyStoredForPlainHttpElsewhereIsNotSentAndTheAnswerSaysWhy) {
  std::string seen_auth = "none yet";
  orvane_test::LocalServer server([&](httplib::Server& s) {
    s.Get("/v1/models", [&](const httplib::Request& req, httplib::Response& res) {
      seen_auth = req.get_header_value("Authorization");
      res.status = 200;
    });
  });
  // Written by hand or by an older version: save_byo would refuse it. 0.0.0.0 reaches this
  // machine but is not taken for it, so it stands for any other host.
  ASSERT_TRUE(creds::save(platform(), kCleanup,
                          {"http://0.0.0.0:" + std::to_string(server.port()), "m", std::string("sk-1")}));
  // The request is still sent and its 200 gives ok, but without an Authorization header. The
  // message says why the key was held back.
  const auto t = test_byo_for(platform(), kCleanup);
  EXPECT_EQ(t.code, "ok");
  EXPECT_EQ(seen_auth, "");
  EXPECT_EQ(t.message,
            "answered, and accepted the key (the stored key is not sent: a key is sent only over https, or "
            "over http to this machine; save the endpoint with an https:// address)");

  // To this machine the key goes as stored.
  ASSERT_TRUE(creds::save(platform(), kCleanup, {server.url(""), "m", std::string("sk-1")}));
  EXPECT_EQ(test_byo_for(platform(), kCleanup).message, "answered, and accepted the key");
  EXPECT_EQ(seen_auth, "Bearer sk-1");
}

TEST_F(EndpointTestCommand, NothingListeningIsNoAnswerAndAnEmptySlotSendsNothing) {
  // closed_port gives a port with nothing listening, so the request fails and is mapped to
  // no_answer.
  ASSERT_TRUE(save_byo_for(platform(), kStt, "http://127.0.0.1:" + std::to_string(orvane_test::closed_port()),
                           "m", "", false, links));
  const auto t = test_byo_for(platform(), kStt);
  EXPECT_EQ(t.code, "no_answer");
  EXPECT_FALSE(t.ok);

  int requests = 0;
  orvane_test::LocalServer server([&](httplib::Server& s) {
    s.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
      ++requests;
      res.status = 200;
    });
  });
  // The cleanup slot was never saved here, so its test answers not_stored without any request, as
  // the counter shows.
  const auto empty = test_byo_for(platform(), kCleanup);
  EXPECT_EQ(orvane_core::json::compact(empty.to_json()),
            R"({"ok":false,"code":"not_stored","message":"nothing is stored yet"})");
  EXPECT_EQ(requests, 0);
}

TEST_F(EndpointTestCommand, SlowServersNeverHoldUpOtherCommands) {
  // The handler holds each endpoint test until release is set, with a 20-second limit.
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  int arrived = 0;
  orvane_test::LocalServer server([&](httplib::Server& s) {
    s.Get("/v1/models", [&](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(m);
      ++arrived;
      cv.notify_all();
      cv.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
      res.status = 200;
    });
  });
  ASSERT_TRUE(save_byo_for(platform(), kCleanup, server.url(""), "m", "", false));
  Dispatcher d(sim->platform);
  std::vector<std::unique_ptr<Probe>> tests;
  for (int i = 0; i < 4; ++i) {
    // Four network-mode test_byo calls are dispatched, and each is held inside the handler.
    tests.push_back(std::make_unique<Probe>("test_byo", "{}"));
    ASSERT_TRUE(d.dispatch(host, tests.back()->call));
  }
  {
    std::unique_lock lock(m);
    // Waits until at least one test is inside the handler, so the rating call is made while tests
    // are held.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return arrived > 0; }));
  }
  // maybe_ask_rating is a task-mode command; it answers within 5 seconds only if the held network
  // calls leave the task work free.
  Probe rating("maybe_ask_rating", "{}");
  ASSERT_TRUE(d.dispatch(host, rating.call));
  const bool answered = rating.answer.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  {
    // The handlers are released before any assertion, so a failing check cannot leave them waiting
    // out their limit.
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  EXPECT_TRUE(answered) << "maybe_ask_rating waited behind the endpoint tests";
  for (const auto& t : tests) {
    const Settled s = t->wait();
    ASSERT_TRUE(s.ok);
    EXPECT_EQ((*s.ok)["code"], "ok");
  }
}

// The speech slot is tested by what recognition sends: a short recording, which
// must come back as a transcription. Listing models alone is not enough.
TEST_F(EndpointTestCommand, TheSpeechSlotIsTestedThroughItsOwnCommandWithARecording) {
  // /v1/models fails with 500 whenever an Authorization header comes in. The transcription route
  // answers 200 only once transcribes is set, and only for a WAV upload starting "RIFF" sent
  // without Authorization.
  std::atomic<bool> transcribes{false};
  std::atomic<int> recordings{0};
  orvane_test::LocalServer server([&](httplib::Server& s) {
    s.Get("/v1/models", [](const httplib::Request& req, httplib::Response& res) {
      res.status = req.has_header("Authorization") ? 500 : 200;
    });
    s.Post("/v1/audio/transcriptions", [&](const httplib::Request& req, httplib::Response& res) {
      ++recordings;
      const bool wav = req.has_file("file") && req.get_file_value("file").content.starts_with("RIFF");
      res.status = transcribes && wav && !req.has_header("Authorization") ? 200 : 404;
      res.set_content(R"({"text":""})", "application/json");
    });
  });
  ASSERT_TRUE(save_byo_for(platform(), kStt, server.url(""), "whisper-1", "", false, links));
  Dispatcher d(sim->platform, orvane_app_lib::dispatch::table(), links);
  // Listing alone succeeds but the recording is refused with 404, so the code is answered rather
  // than ok.
  const Settled lists_only = call(d, "test_byo_stt");
  ASSERT_TRUE(lists_only.ok);
  EXPECT_EQ((*lists_only.ok)["code"], "answered");
  transcribes = true;
  const Settled stt = call(d, "test_byo_stt");
  ASSERT_TRUE(stt.ok);
  EXPECT_EQ((*stt.ok)["code"], "ok") << "no key stored: no Authorization header";
  // Each test_byo_stt call sends one recording.
  EXPECT_EQ(recordings, 2);
  // Only the speech slot was saved, so the cleanup slot still answers not_stored.
  EXPECT_EQ((*call(d, "test_byo").ok)["code"], "not_stored");
}

}  // namespace
