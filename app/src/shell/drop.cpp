// Files dropped on a window reach its page as the shell's drop event.
//
// The web view's own drop handling swallows "drag-drop", so the drop is caught
// with an emission hook; the URIs come from "drag-data-received", which the view
// asks for while the drag moves over it and again on the drop. GTK signals only,
// on the view's widget.

#include "shell/impl.hpp"

#include <orvane/app/shell/builtins.hpp>

namespace orvane_app_lib::shell {

namespace json = orvane_core::json;

namespace {

Window* window_of_view(App::Impl& m, gpointer instance) {
  for (auto& [label, w] : m.windows)
    if (w->view && static_cast<gpointer>(w->view->widget()) == instance) return w.get();
  return nullptr;
}

void send_drop(App::Impl& m, Window& w) {
  json::Dom paths = json::Dom::array();
  for (const std::string& p : w.drag_paths) paths.push_back(p);
  w.drop_pending = false;
  w.drag = nullptr;
  w.drag_paths.clear();
  if (paths.empty()) return;
  json::Dom payload = {{"paths", paths}};
  (void)m.app->emit_to(w.label, file_drop_event, payload);
}

void on_data_received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint,
                      gpointer user) {
  auto* w = static_cast<Window*>(user);
  if (!w->file_drop) return;
  std::vector<std::string> paths;
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** u = uris; *u; ++u) {
      // Only local files have a path; other URIs are not ours to pass on.
      if (gchar* file = g_filename_from_uri(*u, nullptr, nullptr)) {
        paths.emplace_back(file);
        g_free(file);
      }
    }
    g_strfreev(uris);
  }
  if (paths.empty()) return;
  w->drag = context;
  w->drag_paths = std::move(paths);
  if (w->drop_pending) send_drop(*w->owner, *w);
}

gboolean on_drag_drop(GSignalInvocationHint*, guint n, const GValue* params, gpointer data) {
  auto* m = static_cast<App::Impl*>(data);
  if (n < 2) return TRUE;
  Window* w = window_of_view(*m, g_value_get_object(&params[0]));
  if (!w || !w->file_drop) return TRUE;
  auto* context = static_cast<GdkDragContext*>(g_value_get_object(&params[1]));
  if (w->drag == context && !w->drag_paths.empty())
    send_drop(*m, *w);
  else
    w->drop_pending = true;  // the data arrives after the drop
  return TRUE;               // keep the hook
}

}  // namespace

void App::Impl::install_drop_hook() {
  const guint id = g_signal_lookup("drag-drop", GTK_TYPE_WIDGET);
  drop_hook = g_signal_add_emission_hook(id, 0, on_drag_drop, this, nullptr);
}

void App::Impl::remove_drop_hook() {
  if (drop_hook) g_signal_remove_emission_hook(g_signal_lookup("drag-drop", GTK_TYPE_WIDGET), drop_hook);
  drop_hook = 0;
}

void App::Impl::attach_drop(Window* w) {
  g_signal_connect(w->view->widget(), "drag-data-received", G_CALLBACK(on_data_received), w);
}

}  // namespace orvane_app_lib::shell
