#pragma once
// The sample voices: two recordings built into the executable, served to the
// pages and written by a speech model of the command's own. Nothing here
// touches the runtime's engine or keeps state between calls.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <orvane/app/models_cmd.hpp>
#include <orvane/core/json.hpp>
#include <orvane/macshell/platform/platform.hpp>

namespace orvane_app_lib::samples_cmd {

namespace fs = std::filesystem;
using models_cmd::Context;

// One row of `sample_texts`.
struct SampleText {
  std::string code;
  std::string said;  // the reading text of the clip
  orvane_core::json::Dom to_json() const;
};

// The answer of `sample_decode`.
struct SampleResult {
  std::string text;  // what the model wrote, cleaned and trimmed
  std::uint64_t matched = 0;
  std::uint64_t total = 0;
  orvane_core::json::Dom to_json() const;
};

// The starter-model folder "models" beside the running executable, when it
// exists (defined with the model resolution in runtime.cpp).
std::optional<fs::path> bundled_dir(orvane_macshell::platform::Platform& platform);

// True when the file name is one of the catalog's multilingual speech-model files.
bool is_multilingual(const fs::path& model);

// The embedded WAV bytes of "ur" or "ar"; empty for any other code.
std::span<const unsigned char> clip_bytes(std::string_view code);

// Standard Base64 with padding, no line breaks; the output is sized up front.
std::string base64(std::span<const unsigned char> bytes);

// The two samples, "ur" then "ar".
std::vector<SampleText> sample_texts();

// "data:audio/wav;base64,..." of the clip, or "no sample for {}".
std::expected<std::string, std::string> sample_clip(std::string_view code);

// The models that may write a sample, in the order they are tried; each file once.
std::vector<fs::path> sample_models(const Context& ctx);

// Recognition threads for a decode: half the logical processors, 4..12; 4 when unknown.
int decode_threads(unsigned logical_processors);

// The answer of a decode asked for while another one runs.
inline constexpr std::string_view kDecodeBusy = "Another sample is being written; try again when it is done.";

// Loads a model of its own, writes the clip, cleans and scores the text. Blocks
// for a model load and a transcription: run it on a blocking worker. One decode
// at a time in the process; another one meanwhile answers kDecodeBusy. Errors
// also: "no sample for {}", "No speech model on this computer can write this
// sample yet.", the WAV parser's text, or the speech library's sentence.
std::expected<SampleResult, std::string> decode(const Context& ctx, std::string_view code);

}  // namespace orvane_app_lib::samples_cmd
