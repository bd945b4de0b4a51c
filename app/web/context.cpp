// The web context: ephemeral data, the document viewer's cache, the shell's scheme.

#include "module.hpp"

namespace orvane_app_lib::shell::web {

namespace {

class WebContext final : public Context {
 public:
  // Site data is kept in an ephemeral manager. The context takes its own reference, so the local
  // one is dropped at once.
  WebContext(const ContextOptions& options, Host& host) : options_(options), host_(host) {
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    web_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_set_cache_model(web_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_set_automation_allowed(web_, options_.automation ? TRUE : FALSE);
    // Sessions are only set up when automation is allowed on the context.
    if (options_.automation) allow_automation(web_, options_, host_);
    // Every request on the shell's scheme is answered by the host, so host_ must outlive this
    // context.
    register_scheme(web_, options_.scheme, host_);
  }
  ~WebContext() override { g_object_unref(web_); }
  WebContext(const WebContext&) = delete;
  WebContext& operator=(const WebContext&) = delete;

  std::unique_ptr<View> make_view(ViewEvents& events, const ViewOptions& options) override {
    // Each view shares this context and its automation flag.
    return std::make_unique<WebView>(web_, options_.automation, host_, events, options);
  }
  void* native() override { return web_; }

 private:
  // The options are kept as a copy, so the caller's object may go away after construction.
  const ContextOptions options_;
  Host& host_;
  WebKitWebContext* web_ = nullptr;
};

}  // namespace

std::unique_ptr<Context> make_web_context(const ContextOptions& options, Host& host) {
  return std::make_unique<WebContext>(options, host);
}

}  // namespace orvane_app_lib::shell::web
