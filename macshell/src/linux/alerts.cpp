#include "linux/alerts.hpp"

#include <gtk/gtk.h>

#include <cstdio>

namespace orvane_macshell::linux_desktop {

namespace {

// The dialog and every widget inside it: a widget with no direction of its own takes
// the process default, not its parent's.
void set_direction(GtkWidget* widget, GtkTextDirection direction) {
  gtk_widget_set_direction(widget, direction);
  if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) {
          set_direction(child, static_cast<GtkTextDirection>(GPOINTER_TO_INT(data)));
        },
        GINT_TO_POINTER(direction));
}

// The question as a message dialog, not yet shown: buttons answer with their index, the
// default one has the focus, so Return and Escape never reach a destructive answer.
GtkWidget* build_dialog(const platform::AlertRequest& request) {
  const long count = static_cast<long>(request.buttons.size());
  const long fallback = request.default_button ? static_cast<long>(*request.default_button) : 0;
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL,
                                             request.style == 1 ? GTK_MESSAGE_INFO : GTK_MESSAGE_WARNING,
                                             GTK_BUTTONS_NONE, "%s", request.title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", request.body.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  for (long i = 0; i < count; ++i)
    gtk_dialog_add_button(GTK_DIALOG(dialog), request.buttons[static_cast<std::size_t>(i)].c_str(),
                          static_cast<int>(i));
  if (request.right_to_left) set_direction(dialog, GTK_TEXT_DIR_RTL);
  if (fallback < count) {
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), static_cast<int>(fallback));
    if (GtkWidget* b = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), static_cast<int>(fallback)))
      gtk_widget_grab_focus(b);
  }
  return dialog;
}

}  // namespace

long GtkAlerts::run_modal(const platform::AlertRequest& request) {
  const long count = static_cast<long>(request.buttons.size());
  const long fallback = request.default_button ? static_cast<long>(*request.default_button) : 0;
  // A second launch asks before the windows exist, so GTK may not be up yet.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "orvane: no display to show the alert \"%s\": %s\n", request.title.c_str(),
                 request.body.c_str());
    return platform::kAlertFirstButton + fallback;
  }
  GtkWidget* dialog = build_dialog(request);
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  if (response >= 0 && response < count) return platform::kAlertFirstButton + response;
  return platform::kAlertFirstButton + (count > 0 ? count - 1 : 0);
}

}  // namespace orvane_macshell::linux_desktop
