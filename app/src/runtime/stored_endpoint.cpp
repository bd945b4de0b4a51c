/*
 * Builds the endpoint actually used from a stored endpoint record, and installs it on the core as
 * the speech endpoint. A stored key is dropped, with a reason for the user, when the address may
 * not carry a key. routed_off_device reports whether speech or enabled cleanup goes to an endpoint
 * other than loopback. install_speech_endpoint rebuilds the choice from settings and the store on
 * each call, and reports whether the routing kind changed.
 */
#include <orvane/app/runtime.hpp>
#include <orvane/app/runtime_mac.hpp>
#include <orvane/app/stored_endpoint.hpp>
#include <orvane/core/url.hpp>

#include <fmt/format.h>

namespace orvane_app_lib {

EndpointInUse endpoint_in_use(const orvane_macshell::credentials::StoredEndpoint& stored,
                              std::uint64_t timeout_ms) {
  EndpointInUse use;
  orvane_core::byo::Endpoint& e = use.endpoint;
  // The base URL is normalised, but the loopback test below runs on the raw stored URL.
  e.base_url = orvane_core::byo::Endpoint::normalise_base_url(stored.base_url);
  e.model = stored.model;
  e.timeout_ms = timeout_ms;
  e.kind = is_loopback_url(stored.base_url) ? orvane_core::byo::EndpointKind::LocalLoopback
                                            : orvane_core::byo::EndpointKind::External;
  e.thinking_off = false;
  // When the key is withheld, api_key keeps its default, and key_withheld holds the text that
  // install_speech_endpoint writes to the diagnostics.
  if (stored.api_key && !orvane_core::url::may_carry_key(e.base_url))
    use.key_withheld =
        "the stored key is not sent: a key is sent only over https, or over http to this machine; save the "
        "endpoint with an https:// address";
  else
    e.api_key = stored.api_key;
  return use;
}

}  // namespace orvane_app_lib

namespace orvane_app_lib::runtime_mac {

// True when speech goes to an external endpoint, or when cleanup is both set up on the core and
// switched on in settings with an endpoint that is not loopback. A loopback cleanup endpoint
// counts as on the device.
bool routed_off_device(const orvane_core::Core& core) {
  if (core.stt_routing() == orvane_core::Routing::ExternalEndpoint) return true;
  return core.byo_cleanup && core.settings.byo.cleanup &&
         core.byo_cleanup->endpoint().kind != orvane_core::byo::EndpointKind::LocalLoopback;
}

bool install_speech_endpoint(orvane_core::Core& core, const EndpointStore& store) {
  // What was installed, whatever the switch now says: switching off is a change too.
  const auto installed = [&core] {
    if (!core.byo_stt()) return orvane_core::Routing::LocalModel;
    return core.byo_stt()->endpoint().kind == orvane_core::byo::EndpointKind::LocalLoopback
               ? orvane_core::Routing::LocalEndpoint
               : orvane_core::Routing::ExternalEndpoint;
  };
  const orvane_core::Routing before = installed();
  std::optional<orvane_core::byo::Endpoint> endpoint;
  // No endpoint is installed when the speech switch is off, when the store is empty, or when it
  // returns nothing; set_byo_stt then gets nullopt.
  if (core.settings.byo.stt && store)
    if (auto stored = store()) {
      auto use = endpoint_in_use(*stored, core.settings.byo.timeout_ms);
      // Said when this endpoint is put in place, not on every settings change after it.
      const bool same = core.byo_stt() && core.byo_stt()->endpoint() == use.endpoint;
      if (use.key_withheld && !same)
        core.diag_line(fmt::format("byo: speech endpoint: {}", *use.key_withheld));
      endpoint = std::move(use.endpoint);
    }
  core.set_byo_stt(std::move(endpoint));
  // Only routing kinds are compared: replacing one external endpoint with another returns false.
  return installed() != before;
}

}  // namespace orvane_app_lib::runtime_mac
