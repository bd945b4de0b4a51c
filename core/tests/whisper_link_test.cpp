// The speech library is really linked and reads our test models.
#include <gtest/gtest.h>
#include <whisper.h>

#include <string>
#include <vector>

// Runs the tiny English test model on the CPU over one second of silence at the library's 16 kHz
// rate; the check expects success with no text segments.
TEST(WhisperLink, TestModelTranscribesSilenceToNoSegments) {
  const std::string model = std::string(ORVANE_TEST_DATA) + "/models/for-tests-ggml-tiny.en.bin";
  // A callback that does nothing keeps the library's logging out of the test output.
  whisper_log_set([](ggml_log_level, const char*, void*) {}, nullptr);
  whisper_context_params cp = whisper_context_default_params();
  cp.use_gpu = false;
  whisper_context* ctx = whisper_init_from_file_with_params(model.c_str(), cp);
  ASSERT_NE(ctx, nullptr);
  whisper_full_params p = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
  p.n_threads = 2;
  p.print_progress = false;
  p.print_realtime = false;
  const std::vector<float> silence(16000, 0.0f);
  EXPECT_EQ(whisper_full(ctx, p, silence.data(), static_cast<int>(silence.size())), 0);
  EXPECT_EQ(whisper_full_n_segments(ctx), 0);
  // Reached only after a non-null context, so this frees every context the test creates.
  whisper_free(ctx);
}
