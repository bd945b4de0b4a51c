/*
 * Provides audio input through PortAudio, plus a scriptable fake behind the same interfaces. The
 * PortAudio host initializes the library once per process and hands out the default input device.
 * That device opens a float32 stream whose callback passes each block to the caller and reports
 * newly raised status flags. A stream handle owns its callbacks, and it starts, stops and closes
 * its stream. The fake keeps one State shared by host, devices and streams under a mutex. Through
 * it, a test can push blocks, raise stream errors and inject failures via Controls, and can watch
 * whether a stream plays and how many were built.
 */
#include <orvane/core/audio_input.hpp>

#include <portaudio.h>
#if defined(ORVANE_HAVE_ALSA)
#include <alsa/asoundlib.h>
#endif

#include <string_view>
#include <utility>

namespace orvane_core::audio {
namespace {

// PortAudio ---------------------------------------------------------------

struct PaCallbacks {
  // Passed to PortAudio as the stream's user data. It lives on the heap so its address stays fixed
  // while the audio thread uses it.
  DataCallback data;
  ErrorCallback error;
  std::uint16_t channels;
  PaStreamCallbackFlags last_flags = 0;  // audio thread only
};

// A fixed text per status flag, so reporting one allocates nothing.
constexpr std::pair<PaStreamCallbackFlags, std::string_view> kFlagTexts[] = {
    {paInputUnderflow, "input underflow"},   {paInputOverflow, "input overflow"},
    {paOutputUnderflow, "output underflow"}, {paOutputOverflow, "output overflow"},
    {paPrimingOutput, "priming output"},
};

// Writes the error of a stream call whose failure no caller can act on.
void report_failure(const PaCallbacks& cbs, PaError e) {
  // Only failures are reported, and only when an error callback was given.
  if (e != paNoError && cbs.error) cbs.error(Pa_GetErrorText(e));
}

class PaStreamHandle : public InputStream {
 public:
  PaStreamHandle(PaStream* s, std::unique_ptr<PaCallbacks> cbs) : stream_(s), callbacks_(std::move(cbs)) {}
  // Any result other than 1 from Pa_IsStreamStopped leads to an abort, including an error code.
  // Close errors go to the error callback because a destructor cannot return them.
  ~PaStreamHandle() override {
    // Aborting a stream that is already stopped is no failure.
    if (Pa_IsStreamStopped(stream_) != 1) report_failure(*callbacks_, Pa_AbortStream(stream_));
    report_failure(*callbacks_, Pa_CloseStream(stream_));
  }
  std::expected<void, std::string> play() override {
    // Starting an already active stream succeeds without doing anything. A negative result is a
    // PortAudio error code.
    const PaError active = Pa_IsStreamActive(stream_);
    if (active == 1) return {};
    if (active < 0) return std::unexpected(Pa_GetErrorText(active));
    const PaError e = Pa_StartStream(stream_);
    if (e != paNoError) return std::unexpected(Pa_GetErrorText(e));
    return {};
  }
  std::expected<void, std::string> pause() override {
    // This mirrors play(): pausing a stopped stream succeeds without doing anything.
    const PaError stopped = Pa_IsStreamStopped(stream_);
    if (stopped == 1) return {};
    if (stopped < 0) return std::unexpected(Pa_GetErrorText(stopped));
    const PaError e = Pa_StopStream(stream_);
    if (e != paNoError) return std::unexpected(Pa_GetErrorText(e));
    return {};
  }

 private:
  PaStream* stream_;
  std::unique_ptr<PaCallbacks> callbacks_;  // outlives the stream: closed first in the destructor
};

// Runs on the audio thread. A block holds frames times channels interleaved samples. Status flags
// are reported even when no input buffer arrives. Returning paContinue means the stream never ends
// itself.
int pa_callback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                PaStreamCallbackFlags flags, void* user) {
  auto* cbs = static_cast<PaCallbacks*>(user);
  report_status_flags(flags, cbs->last_flags, cbs->error);
  if (input) cbs->data(std::span<const float>(static_cast<const float*>(input), frames * cbs->channels));
  return paContinue;
}

class PaDevice : public InputDevice {
 public:
  explicit PaDevice(PaDeviceIndex index) : index_(index) {}

  std::expected<InputConfig, std::string> default_input_config() override {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index_);
    // Fails both when the device index no longer resolves and when the device has no input
    // channel.
    if (!info || info->maxInputChannels < 1) return std::unexpected("the device has no input channels");
    InputConfig c;
    // Mono or stereo: recognition downmixes anyway, and more channels cost bandwidth.
    c.config.channels = static_cast<std::uint16_t>(info->maxInputChannels >= 2 ? 2 : 1);
    // PortAudio gives the rate as a double; any fractional part is cut off.
    c.config.sample_rate = static_cast<std::uint32_t>(info->defaultSampleRate);
    c.sample_format = "f32";  // PortAudio converts every device format to float for us
    return c;
  }

  std::expected<std::unique_ptr<InputStream>, std::string> build_input_stream(const StreamConfig& config,
                                                                              DataCallback data,
                                                                              ErrorCallback error) override {
    // The callbacks are built before the device check; if opening fails, they are destroyed with
    // this pointer.
    auto cbs =
        std::make_unique<PaCallbacks>(PaCallbacks{std::move(data), std::move(error), config.channels, 0});
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index_);
    if (!info) return std::unexpected("the device is gone");
    PaStreamParameters in{};
    in.device = index_;
    in.channelCount = config.channels;
    in.sampleFormat = paFloat32;
    in.suggestedLatency = info->defaultLowInputLatency;
    PaStream* stream = nullptr;
    // PortAudio chooses the block size, so callback blocks can differ in length.
    const PaError e = Pa_OpenStream(&stream, &in, nullptr, config.sample_rate, paFramesPerBufferUnspecified,
                                    paNoFlag, pa_callback, cbs.get());
    if (e != paNoError) return std::unexpected(Pa_GetErrorText(e));
    // The handle takes over the callbacks only after the stream opened, and its destructor closes
    // the stream before freeing them.
    return std::make_unique<PaStreamHandle>(stream, std::move(cbs));
  }

 private:
  PaDeviceIndex index_;
};

class PaHost : public AudioHost {
 public:
  // A failed init is remembered, so Pa_Terminate is not called for it and no device is handed out.
  PaHost() : ok_(Pa_Initialize() == paNoError) {
    // Listing the devices made ALSA load every plugin its configuration names (the AC-3
    // encoder alone maps about 8 MB of codec libraries) and keep them while its configuration
    // lives. Freed now, a stream opened later reads it again and loads only what it needs.
#if defined(ORVANE_HAVE_ALSA)
    if (ok_) snd_config_update_free_global();
#endif
  }
  ~PaHost() override {
    if (ok_) Pa_Terminate();
  }
  std::shared_ptr<InputDevice> default_input_device() override {
    if (!ok_) return nullptr;
    const PaDeviceIndex i = Pa_GetDefaultInputDevice();
    if (i == paNoDevice) return nullptr;
    return std::make_shared<PaDevice>(i);
  }

 private:
  bool ok_;
};

}  // namespace

// For example, with overflow set on blocks 1 to 3, clear on block 4 and set again on block 5,
// reports happen on blocks 1 and 5 only. last is updated even with no reporter, so flags seen then
// are not reported later.
void report_status_flags(unsigned long flags, unsigned long& last, const ErrorCallback& report) {
  // Only flags the previous block did not have: a lasting overload writes one line, not one per block.
  const unsigned long fresh = flags & ~last;
  last = flags;
  if (fresh == 0 || !report) return;
  for (const auto& [flag, text] : kFlagTexts)
    if (fresh & flag) report(text);
}

std::shared_ptr<AudioHost> default_host() {
  // A function-local static: one host for the process, created on the first call, with thread-safe
  // initialization.
  static std::shared_ptr<AudioHost> host = std::make_shared<PaHost>();
  return host;
}

// Fake --------------------------------------------------------------------

struct FakeHost::State {
  Controls controls;
  std::mutex lock;  // guards the callbacks and `playing`
  DataCallback data;
  ErrorCallback error;
  bool playing = false;
  // Counts successful build_input_stream calls.
  int built = 0;
};

namespace {

class FakeStream : public InputStream {
 public:
  // c_ points at the controls inside the shared State, which s_ keeps alive.
  explicit FakeStream(std::shared_ptr<FakeHost::State> s, FakeHost::Controls* c) : s_(std::move(s)), c_(c) {}
  ~FakeStream() override;
  std::expected<void, std::string> play() override;
  std::expected<void, std::string> pause() override;

 private:
  std::shared_ptr<FakeHost::State> s_;
  FakeHost::Controls* c_;
};

class FakeDevice : public InputDevice {
 public:
  explicit FakeDevice(std::shared_ptr<FakeHost::State> s, FakeHost::Controls* c) : s_(std::move(s)), c_(c) {}
  std::expected<InputConfig, std::string> default_input_config() override {
    // A non-empty config_error makes the call fail with that text.
    if (!c_->config_error.empty()) return std::unexpected(c_->config_error);
    return c_->config;
  }
  std::expected<std::unique_ptr<InputStream>, std::string> build_input_stream(const StreamConfig&,
                                                                              DataCallback data,
                                                                              ErrorCallback error) override;

 private:
  std::shared_ptr<FakeHost::State> s_;
  FakeHost::Controls* c_;
};

}  // namespace

FakeHost::FakeHost() : FakeHost(Controls{}) {}

FakeHost::FakeHost(Controls controls) : state_(std::make_shared<State>()) {
  state_->controls = std::move(controls);
}

std::shared_ptr<InputDevice> FakeHost::default_input_device() {
  // Setting has_device to false behaves like a machine with no default microphone.
  if (!state_->controls.has_device) return nullptr;
  return std::make_shared<FakeDevice>(state_, &state_->controls);
}

// The data callback runs under the lock, so it must not call FakeHost methods that take the same
// mutex. It returns false while paused or when no stream holds callbacks.
bool FakeHost::deliver(std::span<const float> block) {
  std::lock_guard g(state_->lock);
  if (!state_->playing || !state_->data) return false;
  state_->data(block);
  return true;
}

// Does nothing unless a built stream installed an error callback.
void FakeHost::fail_stream(const std::string& text) {
  std::lock_guard g(state_->lock);
  if (state_->error) state_->error(text);
}

bool FakeHost::playing() const {
  std::lock_guard g(state_->lock);
  return state_->playing;
}

int FakeHost::streams_built() const {
  std::lock_guard g(state_->lock);
  return state_->built;
}

// Returns a reference into the shared State, so changes also affect devices and streams already
// handed out.
FakeHost::Controls& FakeHost::controls() { return state_->controls; }

std::expected<std::unique_ptr<InputStream>, std::string> FakeDevice::build_input_stream(const StreamConfig&,
                                                                                        DataCallback data,
                                                                                        ErrorCallback error) {
  // An injected build failure leaves the callbacks and the count unchanged. A successful build
  // replaces the callbacks of any earlier stream, since all streams share one set.
  if (!c_->build_error.empty()) return std::unexpected(c_->build_error);
  std::lock_guard g(s_->lock);
  s_->data = std::move(data);
  s_->error = std::move(error);
  ++s_->built;
  return std::make_unique<FakeStream>(s_, c_);
}

// Clearing the callbacks makes deliver() return false after the stream is gone.
FakeStream::~FakeStream() {
  std::lock_guard g(s_->lock);
  s_->playing = false;
  s_->data = nullptr;
  s_->error = nullptr;
}

std::expected<void, std::string> FakeStream::play() {
  // An injected play failure leaves playing unchanged; pause() follows the same rule.
  if (!c_->play_error.empty()) return std::unexpected(c_->play_error);
  std::lock_guard g(s_->lock);
  s_->playing = true;
  return {};
}

std::expected<void, std::string> FakeStream::pause() {
  if (!c_->pause_error.empty()) return std::unexpected(c_->pause_error);
  std::lock_guard g(s_->lock);
  s_->playing = false;
  return {};
}

}  // namespace orvane_core::audio
