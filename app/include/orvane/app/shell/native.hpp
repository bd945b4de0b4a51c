#pragma once
// The toolkit objects behind a window, for the test harness. Main thread only.

#include <orvane/app/shell/app.hpp>

#include <gtk/gtk.h>

// The web view's types as WebKitGTK declares them; a caller that uses them includes
// <webkit2/webkit2.h> and links WebKitGTK itself (the shell does not: its web side is
// a module loaded when the first view is made).
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace orvane_app_lib::shell::native {

// nullptr when there is no such window.
GtkWindow* window(App& app, std::string_view label);
// The window's view, made (and its page loading) now if it was still waiting to be shown;
// nullptr when there is no such window or the web side cannot be loaded.
WebKitWebView* view(App& app, std::string_view label);
// nullptr while no window's view exists (and no WebDriver session may start).
WebKitWebContext* web_context(App& app);
// Loads of the window's view that reached WEBKIT_LOAD_FINISHED so far.
int finished_loads(App& app, std::string_view label);

}  // namespace orvane_app_lib::shell::native
