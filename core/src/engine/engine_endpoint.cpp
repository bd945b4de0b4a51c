// Recognition through the user's own speech endpoint, with the device as the
// fallback so that a failing endpoint never loses the words.
#include <orvane/core/engine.hpp>

#include <orvane/core/notices.hpp>
#include <orvane/core/unicode.hpp>

#include <fmt/format.h>

namespace orvane_core {

// The local model is used unless an endpoint is both set and enabled in settings.byo.stt; a
// loopback endpoint counts as local, and any other kind as external.
Routing Core::stt_routing() const {
  if (!byo_stt_ || !settings.byo.stt) return Routing::LocalModel;
  return byo_stt_->endpoint().kind == byo::EndpointKind::LocalLoopback ? Routing::LocalEndpoint
                                                                       : Routing::ExternalEndpoint;
}

// Setting the same endpoint again keeps the existing client and logs nothing; clearing logs only
// when an endpoint was set.
void Core::set_byo_stt(std::optional<byo::Endpoint> endpoint) {
  if (!endpoint) {
    if (byo_stt_) diag_.line("byo: speech endpoint cleared");
    byo_stt_.reset();
    return;
  }
  if (byo_stt_ && byo_stt_->endpoint() == *endpoint) return;
  diag_.line(fmt::format("byo: speech endpoint set kind={} external={}", byo::debug_name(endpoint->kind),
                         endpoint->kind == byo::EndpointKind::External ? "true" : "false"));
  byo_stt_.emplace(std::move(*endpoint), backends_.sleep);
}

std::expected<stt::Measured, CoreError> Core::recognise(std::span<const float> pcm, const std::string& code,
                                                        std::optional<std::string_view> prompt) {
  const Routing routing = stt_routing();
  if (routing == Routing::LocalModel) return stt_->transcribe_measured(pcm, stt_threads_, code, prompt);
  const auto started = backends_.monotonic();
  auto heard = byo_stt_->transcribe(pcm, code, prompt);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(backends_.monotonic() - started).count();
  if (heard) {
    diag_.line(fmt::format("stt: endpoint routing={} samples={} chars={} took={}ms", to_string(routing),
                           pcm.size(), unicode::scalar_count(*heard), ms));
    // An endpoint reports only text, so both no-speech figures are given as zero.
    return stt::Measured{std::move(*heard), 0.0f, 0.0f};
  }
  diag_.line(fmt::format("stt: endpoint failed routing={} ({}) after {}ms", to_string(routing),
                         heard.error().debug(), ms));
  // The device fallback is refused only for a known non-English language on an English-only model.
  // Otherwise the device decodes instead, and the fallback notice is set only when that succeeds.
  const std::optional<Language> lang = language::from_code(code);
  if (!stt_->is_multilingual() && lang && *lang != Language::English) {
    diag_.line(fmt::format("stt: no on-device fallback for language={} (English-only model)", code));
    return std::unexpected(CoreError::stt("the speech endpoint did not answer and no on-device model fits"));
  }
  diag_.line("stt: recognising on this device instead");
  auto local = stt_->transcribe_measured(pcm, stt_threads_, code, prompt);
  if (local) stt_notice_ = notices::stt_endpoint_fallback();
  return local;
}

}  // namespace orvane_core
