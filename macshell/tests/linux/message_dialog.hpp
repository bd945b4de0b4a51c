#pragma once
// The product's GTK questions as a test finds them on its display.

#include <gtk/gtk.h>

namespace orvane_test {

// The message dialog mapped last, or null when none shows.
inline GtkMessageDialog* showing_dialog() {
  GList* all = gtk_window_list_toplevels();
  GtkMessageDialog* found = nullptr;
  for (GList* l = all; l; l = l->next)
    if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data)))
      found = GTK_MESSAGE_DIALOG(l->data);
  g_list_free(all);
  return found;
}

}  // namespace orvane_test
