// The model commands' context wired to the platform and the runtime.
#include <orvane/app/machine.hpp>
#include <orvane/app/models_cmd.hpp>
#include <orvane/app/runtime.hpp>
#include <orvane/app/runtime_state.hpp>
#include <orvane/macshell/appdata.hpp>

namespace orvane_app_lib::models_cmd {

// Builds the models commands' context from process-wide sources: the app data folder, the bundled
// starter folder, the machine profile and the runtime's own model resolvers. The commands
// therefore rank and find models the same way the runtime does at start-up.
Context live_context(std::shared_ptr<AppHandle> app,
                     std::function<std::expected<Dom, std::string>(Settings)> persist) {
  Context c;
  c.data_dir = orvane_macshell::appdata::data_dir();
  c.starter_dir = samples_cmd::bundled_dir();
  c.profile = machine::profile;
  c.resolve_model = runtime::resolve_model;
  c.resolve_model_for = runtime::resolve_model_for;
  c.resolution_order = runtime::resolution_order;
  // Reads the runtime state afresh on each call, so a model loaded after this context was built
  // still shows up. engine_up turns true once LOADED holds settings.
  c.loaded = [] {
    Loaded l;
    l.engine_up = runtime_state::LOADED.read().has_value();
    if (const std::string* name = runtime_state::MODEL_NAME.get()) l.model_name = *name;
    l.multilingual = runtime_state::STT_MULTILINGUAL.load();
    return l;
  };
  c.notify_model_installed = runtime_state::notify_model_installed;
  c.persist_and_signal = std::move(persist);
  // A null app leaves events empty. Otherwise the lambda holds a shared copy of the handle, which
  // keeps it alive as long as the context lives.
  if (app)
    c.events = [app](std::string_view event, Dom payload) { (void)app->emit(event, payload); };
  return c;
}

}  // namespace orvane_app_lib::models_cmd
