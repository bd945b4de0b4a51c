/*
 * Checks the sample command: the texts and embedded clips for "ur" and "ar", the clips' WAV format
 * and their data-URL encoding, the base64 encoder, which model file names count as multilingual,
 * decode thread counts, and how decode picks and tries models. unbase64 reverses the data URL so
 * the bytes can be compared with the clip. SampleDecode builds on ModelFixture, whose install,
 * save, starter and context set up model files, settings and the decode context; the tests show
 * decode trying candidates in order, falling through broken ones, reporting the last load failure,
 * and refusing a second decode while one runs.
 */
#include <orvane/app/samples_cmd.hpp>

#include <gtest/gtest.h>

#include <future>

#include <orvane/core/embedded.hpp>
#include <orvane/core/samples.hpp>
#include <orvane/core/selftest.hpp>
#include <orvane/core/wav.hpp>

#include "support/model_context.hpp"

namespace orvane_app_lib::sample_data {
// Declared here so the test can look up the text files embedded beside the clips.
std::span<const orvane_core::embedded::File> files();
}

namespace {

namespace fs = std::filesystem;
namespace sc = orvane_app_lib::samples_cmd;
using orvane_core::settings::Settings;
using orvane_test::ModelFixture;

// A real vocabulary file with no weights; it loads as a model but transcribes nothing.
const fs::path kTiny = fs::path(ORVANE_TEST_DATA) / "models" / "for-tests-ggml-tiny.bin";

// Accumulates 6 bits per character and emits a byte whenever 8 or more are pending, stopping at
// the first '='; for example "Zg==" gives Z=25 then g=32, 12 bits, so (acc >> 4) = 102, the byte
// 'f', and the '=' ends it. acc keeps shifting left, and the cast to unsigned char keeps only the
// 8 wanted bits.
std::vector<unsigned char> unbase64(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
  };
  std::vector<unsigned char> out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    acc = (acc << 6) | static_cast<std::uint32_t>(value(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<unsigned char>(acc >> bits));
    }
  }
  return out;
}

TEST(SampleClips, TextsComeFromTheCoreAndTheClipsWereSpokenFromThem) {
  const auto rows = sc::sample_texts();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].code, "ur");
  EXPECT_EQ(rows[1].code, "ar");
  for (const auto& r : rows) {
    EXPECT_EQ(r.said, orvane_core::samples::get(r.code)->sentence);
    // The clip was made from this very text at build time.
    const auto* spoken = orvane_core::embedded::find(orvane_app_lib::sample_data::files(), r.code + ".txt");
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->text(), r.said);
  }
  // Pins the field order and names in compact JSON: the first 21 characters are the code object up
  // to the opening quote of said.
  EXPECT_EQ(orvane_core::json::compact(rows[1].to_json()).substr(0, 21), R"({"code":"ar","said":")");
}

TEST(SampleClips, ClipsAreMono16kPcmOfTenToSixteenSeconds) {
  for (std::string_view code : {"ur", "ar"}) {
    const auto bytes = sc::clip_bytes(code);
    ASSERT_FALSE(bytes.empty()) << code;
    auto wav = orvane_core::wav::parse(bytes);
    ASSERT_TRUE(wav) << wav.error();
    EXPECT_EQ(wav->channels, 1);
    EXPECT_EQ(wav->rate, 16000u);
    // Sample count over 16000 gives seconds; for example 192000 samples is 12 s, inside the
    // allowed 10 to 16.
    const double seconds = static_cast<double>(wav->samples.size()) / 16000.0;
    EXPECT_GE(seconds, 10.0) << code;
    EXPECT_LE(seconds, 16.0) << code;
  }
}

TEST(SampleClips, DataUrlIsExactBase64OfTheClip) {
  for (std::string_view code : {"ur", "ar"}) {
    auto url = sc::sample_clip(code);
    ASSERT_TRUE(url) << url.error();
    const std::string_view prefix = "data:audio/wav;base64,";
    ASSERT_TRUE(url->starts_with(prefix));
    const auto bytes = sc::clip_bytes(code);
    const std::string_view encoded = std::string_view(*url).substr(prefix.size());
    // Padded base64 turns every 3 bytes, rounded up, into 4 characters; for example 10 bytes give
    // (12 / 3) * 4 = 16.
    EXPECT_EQ(encoded.size(), (bytes.size() + 2) / 3 * 4);
    EXPECT_EQ(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string_view::npos);
    const auto back = unbase64(encoded);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), bytes.begin(), bytes.end())) << code;
  }
  // Codes must match exactly: a different case, a longer code, an empty string and an unsupported
  // language all give the same error naming the code.
  for (std::string_view code : {"UR", "urd", "", "en"}) {
    EXPECT_EQ(sc::sample_clip(code).error(), "no sample for " + std::string(code));
  }
}

TEST(SampleClips, Base64TestVectors) {
  // Covers every padding length and the last two alphabet characters: the bytes ff fe fd split
  // into 6-bit groups 63, 63, 59, 61, which encode as "//79".
  const std::pair<std::string_view, std::string_view> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xff\xfe\xfd", "//79"},
  };
  for (const auto& [in, out] : vectors) {
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    EXPECT_EQ(sc::base64({p, in.size()}), out) << in;
  }
}

TEST(SampleModels, MultilingualFileNamesAndThreadCounts) {
  // Only the final path component counts, matched case-sensitively: ".en" names, a ".part" suffix,
  // an upper-case name, a directory named like a model and a gguf file are all not multilingual.
  const std::pair<std::string, bool> names[] = {
      {"/m/ggml-tiny.bin", true},           {"ggml-large-v3-turbo-q5_0.bin", true},
      {"/m/ggml-base.en.bin", false},       {"/m/ggml-tiny.bin.part", false},
      {"/m/GGML-TINY.BIN", false},          {"/ggml-tiny.bin/x", false},
      {"/m/Qwen3-1.7B-Q4_K_M.gguf", false},
  };
  for (const auto& [path, multi] : names) EXPECT_EQ(sc::is_multilingual(path), multi) << path;

  // Half the cores, kept between 4 and 12: 10 gives 5, 16 gives 8, 24 and 32 give 12, while 0, 2
  // and 8 give 4.
  const std::pair<unsigned, int> threads[] = {{0, 4}, {2, 4}, {8, 4}, {10, 5}, {16, 8}, {24, 12}, {32, 12}};
  for (const auto& [cores, n] : threads) EXPECT_EQ(sc::decode_threads(cores), n) << cores;
}

class SampleDecode : public ModelFixture {
 protected:
  // The test model (vocabulary, no weights) under a catalog file name.
  void tiny_as(const fs::path& path) {
    // overwrite_existing lets a test place the tiny model over an earlier file of the same name.
    fs::create_directories(path.parent_path());
    fs::copy_file(kTiny, path, fs::copy_options::overwrite_existing);
  }
};

TEST_F(SampleDecode, CandidatesSkipEnglishOnlyAndUnknownFilesAndStandOnce) {
  install("ggml-base.en.bin");
  auto ctx = context();
  // Only an English-only model is installed, so no candidate exists and decode returns the message
  // meant for the user.
  EXPECT_TRUE(sc::sample_models(ctx).empty());
  EXPECT_EQ(sc::decode(ctx, "ur").error(), "No speech model on this computer can write this sample yet.");

  // English-only pin, a multilingual file installed: the multilingual one writes.
  Settings s;
  s.model = "ggml-base.en.bin";
  save(s);
  install("ggml-base-q5_1.bin");
  install("ggml-small.bin");
  // A models directory beside the executable; its tiny file is listed after the data directory's
  // models.
  starter = root / "exe" / "models";
  orvane_test::sparse_file(*starter / "ggml-tiny.bin", orvane_core::models::find("whisper-tiny")->bytes);
  ctx = context();
  // The English-only pin is skipped and the installed multilingual files come first, the starter's
  // file last.
  EXPECT_EQ(sc::sample_models(ctx),
            (std::vector<fs::path>{models() / "ggml-base-q5_1.bin", models() / "ggml-small.bin",
                                   *starter / "ggml-tiny.bin"}));

  // A pinned multilingual file outside the catalog's names never writes a sample.
  orvane_test::sparse_file(models() / "my-multilingual.bin", 10);
  s.model = "my-multilingual.bin";
  save(s);
  // The unknown pinned name is not a candidate, so the first installed catalog file still leads.
  EXPECT_EQ(sc::sample_models(context()).front(), models() / "ggml-base-q5_1.bin");

  // A pinned catalog file leads, once.
  s.model = "ggml-small.bin";
  save(s);
  // The pinned catalog file moves to the front and does not appear again in its installed
  // position.
  EXPECT_EQ(sc::sample_models(context()),
            (std::vector<fs::path>{models() / "ggml-small.bin", models() / "ggml-base-q5_1.bin",
                                   *starter / "ggml-tiny.bin"}));
}

TEST_F(SampleDecode, DamagedFirstCandidateFallsThroughToTheNext) {
  Settings s;
  s.model = "ggml-base.bin";
  save(s);
  // The pinned file fails to load, so decode moves on to the tiny copy, which loads.
  orvane_test::write_text(models() / "ggml-base.bin", "not a model");
  tiny_as(models() / "ggml-tiny-q5_1.bin");
  auto got = sc::decode(context(), "ur");
  ASSERT_TRUE(got) << got.error();
  // The test model has no weights: it writes nothing, and nothing scores.
  EXPECT_EQ(got->text, "");
  EXPECT_EQ(got->matched, 0u);
  // total comes from scoring the reference sentence against an empty transcript, so it does not
  // depend on what the model wrote.
  EXPECT_EQ(got->total, orvane_core::selftest::score(orvane_core::samples::get("ur")->sentence, "")->total);
  EXPECT_GT(got->total, 10u);
  EXPECT_EQ(orvane_core::json::compact(got->to_json()),
            R"({"text":"","matched":0,"total":)" + std::to_string(got->total) + "}");
}

TEST_F(SampleDecode, EveryCandidateBrokenGivesTheLastLoadFailure) {
  // With nothing pinned, both broken files are tried and the error is the load failure of the
  // later one.
  orvane_test::write_text(models() / "ggml-base.bin", "not a model");
  orvane_test::write_text(models() / "ggml-tiny-q5_1.bin", "nor this");
  auto got = sc::decode(context(), "ar");
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().starts_with("stt: ")) << got.error();
  EXPECT_NE(got.error().find("ggml-tiny-q5_1.bin"), std::string::npos) << got.error();
  // An unknown code is reported by name even with models present.
  EXPECT_EQ(sc::decode(context(), "AR").error(), "no sample for AR");
}

// The first decode holds the one-at-a-time guard while its profile call waits for go; a second
// decode then returns kDecodeBusy at once instead of queueing, and once the first ends the guard
// is free again.
TEST_F(SampleDecode, OneDecodeAtATimeAndTheNextOneAfterIt) {
  install("ggml-base.en.bin");
  auto ctx = context();
  std::promise<void> entered, go;
  auto wait = go.get_future().share();
  const auto profile = ctx.profile;
  auto blocked = ctx;
  // The shared_future and the original profile are captured by value, so the wrapper stays valid
  // however the context copies it.
  blocked.profile = [&, wait, profile](const Settings& s) {
    entered.set_value();
    wait.wait();
    return profile(s);
  };
  auto first = std::async(std::launch::async, [&] { return sc::decode(blocked, "ur"); });
  // A bounded wait turns a hang in the first decode into a test failure.
  ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(sc::decode(ctx, "ar").error(), sc::kDecodeBusy);
  go.set_value();
  EXPECT_EQ(first.get().error(), "No speech model on this computer can write this sample yet.");
  EXPECT_EQ(sc::decode(ctx, "ar").error(), "No speech model on this computer can write this sample yet.");
}

TEST_F(SampleDecode, UnreadableSettingsUseTheDefaults) {
  // Truncated JSON makes the settings unreadable, so the defaults apply and no model is pinned.
  orvane_test::write_text(Settings::path(data), "{\"model\": 5");
  install("ggml-base.bin");
  EXPECT_EQ(sc::sample_models(context()), std::vector<fs::path>{models() / "ggml-base.bin"});
}

}  // namespace
