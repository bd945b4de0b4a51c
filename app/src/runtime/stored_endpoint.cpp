#include <orvane/app/runtime.hpp>
#include <orvane/app/stored_endpoint.hpp>
#include <orvane/core/url.hpp>

namespace orvane_app_lib {

EndpointInUse endpoint_in_use(const orvane_macshell::credentials::StoredEndpoint& stored,
                              std::uint64_t timeout_ms) {
  EndpointInUse use;
  orvane_core::byo::Endpoint& e = use.endpoint;
  e.base_url = orvane_core::byo::Endpoint::normalise_base_url(stored.base_url);
  e.model = stored.model;
  e.timeout_ms = timeout_ms;
  e.kind = is_loopback_url(stored.base_url) ? orvane_core::byo::EndpointKind::LocalLoopback
                                            : orvane_core::byo::EndpointKind::External;
  e.thinking_off = false;
  if (stored.api_key && !orvane_core::url::may_carry_key(e.base_url))
    use.key_withheld =
        "the stored key is not sent: a key is sent only over https, or over http to this machine; save the "
        "endpoint with an https:// address";
  else
    e.api_key = stored.api_key;
  return use;
}

}  // namespace orvane_app_lib
