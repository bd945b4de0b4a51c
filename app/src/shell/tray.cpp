// The menu-bar icon: a status notifier item when a watcher is on the session bus
// (what current panels show), else GTK 3's status icon, which also has the
// tooltip and the click the item lacks. Its state lives here, so a missing tray
// host changes nothing but what is drawn.

#include "shell/impl.hpp"

#include <fmt/format.h>
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <filesystem>

namespace orvane_app_lib::shell {

// Deprecation warnings are silenced up to the end of the file, since GtkStatusIcon and
// gtk_menu_popup are deprecated in GTK 3.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace {

// What each menu item's activate handler receives: a position in state.menu rather than a pointer
// to the item, so replacing the menu leaves no pointer into the old vector; the signal connection
// owns it and free_ref deletes it.
struct ItemRef {
  Tray* tray;
  std::size_t index;
};

// The byte count must equal width × height × 4, so a 16×16 icon needs exactly 1024 bytes. The
// pixels are copied into GBytes, which the pixbuf keeps referenced, so dropping ours leaves them
// alive; the caller owns the returned pixbuf.
std::expected<GdkPixbuf*, std::string> pixbuf_of(const Image& image) {
  if (image.width == 0 || image.height == 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4)
    return std::unexpected(fmt::format("an icon of {}x{} pixels needs {} RGBA bytes", image.width,
                                       image.height,
                                       static_cast<std::size_t>(image.width) * image.height * 4));
  GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  GdkPixbuf* p = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                           static_cast<int>(image.height), static_cast<int>(image.width * 4));
  g_bytes_unref(bytes);
  return p;
}

// A check item's recorded state is flipped before the handler runs, so the handler reads the new
// value through tray_state.
void choose(Tray& t, std::size_t index) {
  MenuItem& item = t.state.menu[index];
  if (item.kind == MenuItem::Kind::Check) item.checked = !item.checked;
  const std::string id = item.id;  // the handler may replace the menu
  if (t.on_menu) t.on_menu(*t.owner->app, id);
}

// For a click on an unchecked check item, the widget is already active while ours is still false;
// they differ, so choose records true. A plain item always goes through.
void on_item_activate(GtkMenuItem* widget, gpointer data) {
  auto* ref = static_cast<ItemRef*>(data);
  Tray& t = *ref->tray;
  if (ref->index >= t.state.menu.size()) return;
  const MenuItem& item = t.state.menu[ref->index];
  // GTK flips a check item by itself; keep ours in step only when it differs.
  if (item.kind == MenuItem::Kind::Check &&
      gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget)) == (item.checked ? TRUE : FALSE))
    return;
  choose(t, ref->index);
}

// Destroy notify of the activate connection: frees the ItemRef when that connection goes away with
// its widget.
void free_ref(gpointer data, GClosure*) { delete static_cast<ItemRef*>(data); }

// Every identifier is checked before anything is built, so a refused menu leaves the current one
// in place; duplicate identifiers are not refused, and choose_tray_item acts on the first one.
std::expected<void, std::string> build_menu(Tray& t, std::vector<MenuItem> menu) {
  for (const MenuItem& m : menu)
    if (m.kind != MenuItem::Kind::Separator && m.id.empty())
      return std::unexpected(fmt::format("menu item \"{}\" has no identifier", m.label));
  GtkWidget* widget = gtk_menu_new();
  std::vector<GtkWidget*> items;
  for (std::size_t i = 0; i < menu.size(); ++i) {
    const MenuItem& m = menu[i];
    GtkWidget* w = nullptr;
    switch (m.kind) {
      case MenuItem::Kind::Separator: w = gtk_separator_menu_item_new(); break;
      case MenuItem::Kind::Check:
        w = gtk_check_menu_item_new_with_label(m.label.c_str());
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), m.checked ? TRUE : FALSE);
        break;
      case MenuItem::Kind::Item: w = gtk_menu_item_new_with_label(m.label.c_str()); break;
    }
    gtk_widget_set_sensitive(w, m.enabled ? TRUE : FALSE);
    // Each handler's ref holds the tray and its own index, and t.items is filled in the same
    // order, so the two stay aligned with state.menu.
    if (m.kind != MenuItem::Kind::Separator)
      g_signal_connect_data(w, "activate", G_CALLBACK(on_item_activate), new ItemRef{&t, i}, free_ref,
                            GConnectFlags(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(widget), w);
    items.push_back(w);
  }
  gtk_widget_show_all(widget);
  // Takes the floating reference, so the menu stays ours until gtk_widget_destroy and
  // g_object_unref release it here or in release.
  g_object_ref_sink(widget);
  // The old menu is destroyed only after the new one is complete.
  if (t.menu) {
    gtk_widget_destroy(t.menu);
    g_object_unref(t.menu);
  }
  t.menu = widget;
  t.items = std::move(items);
  t.state.menu = std::move(menu);
  if (t.indicator) app_indicator_set_menu(APP_INDICATOR(t.indicator), GTK_MENU(t.menu));
  return {};
}

// The session bus when a status notifier watcher owns its name there, else null. The caller
// keeps the reference while its item lives: the indicator library asks for the shared bus
// itself, and dropping the last reference here would hand it one that is being closed.
GDBusConnection* watcher_bus() {
  // Without a session bus there is no watcher; asking GIO anyway would autolaunch a bus.
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  // With no address set and no bus socket in the runtime directory, there is no session bus to
  // ask.
  if ((!address || !*address) &&
      !g_file_test((std::string(g_get_user_runtime_dir()) + "/bus").c_str(), G_FILE_TEST_EXISTS))
    return nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return nullptr;
  // Asks the bus daemon whether the watcher name has an owner, waiting at most 1000 ms; a failed
  // or timed-out call leaves owned false.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
      1000, nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  // The reference from g_bus_get_sync passes to the caller, who keeps it in Tray::bus until
  // release.
  if (owned) return bus;
  g_object_unref(bus);
  return nullptr;
}

// The item takes its image from a file: the mark is written to a private folder of ours.
std::expected<void, std::string> make_indicator(Tray& t, GdkPixbuf* pixbuf) {
  // One folder per process in the user's runtime directory, e.g. ".../orvane-tray-4321", limited
  // to its owner. Errors are ignored here because a folder that could not be made makes the save
  // below fail and report why.
  const std::string dir = fmt::format("{}/orvane-tray-{}", g_get_user_runtime_dir(), ::getpid());
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
  GError* error = nullptr;
  // The file is named after the tray id, which is also the icon name given to the item, so an item
  // with id "main" finds main.png in that folder.
  if (!gdk_pixbuf_save(pixbuf, (dir + "/" + t.state.id + ".png").c_str(), "png", &error, nullptr)) {
    std::string why = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return std::unexpected(fmt::format("the tray image could not be written: {}", why));
  }
  AppIndicator* ind = app_indicator_new_with_path(t.state.id.c_str(), t.state.id.c_str(),
                                                  APP_INDICATOR_CATEGORY_APPLICATION_STATUS, dir.c_str());
  app_indicator_set_title(ind, t.state.tooltip.c_str());
  app_indicator_set_menu(ind, GTK_MENU(t.menu));
  app_indicator_set_status(ind, APP_INDICATOR_STATUS_ACTIVE);
  t.indicator = G_OBJECT(ind);
  t.indicator_dir = dir;
  t.state.status_notifier = true;
  return {};
}

// X button numbers: 2 maps to middle and 3 to right; any other number, 1 included, maps to Left.
TrayEvent::Button button_of(guint b) {
  return b == 3 ? TrayEvent::Button::Right : b == 2 ? TrayEvent::Button::Middle : TrayEvent::Button::Left;
}

// A double click reaches the handler as press, release, press, double-press, release, i.e. Click
// Down, Click Up, Click Down, DoubleClick Down, Click Up; a triple press is also reported as
// DoubleClick.
gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  auto* t = static_cast<Tray*>(data);
  TrayEvent e;
  e.button = button_of(event->button);
  if (event->type == GDK_2BUTTON_PRESS || event->type == GDK_3BUTTON_PRESS) {
    e.kind = TrayEvent::Kind::DoubleClick;
    e.state = TrayEvent::State::Down;
  } else {
    e.kind = TrayEvent::Kind::Click;
    e.state = event->type == GDK_BUTTON_RELEASE ? TrayEvent::State::Up : TrayEvent::State::Down;
  }
  if (t->on_event) t->on_event(*t->owner->app, e);
  return FALSE;  // let the status icon go on (right button: its menu)
}

// Opens the tray menu placed at the icon, using the button and time of the request.
void on_popup(GtkStatusIcon* icon, guint button, guint time, gpointer data) {
  auto* t = static_cast<Tray*>(data);
  if (t->menu)
    gtk_menu_popup(GTK_MENU(t->menu), nullptr, nullptr, gtk_status_icon_position_menu, icon, button, time);
}

// Each part is checked before it is freed, so a tray that failed partway through creation can
// still be released. The image folder is removed with the item, and the icon's handlers are
// disconnected before the icon is hidden, so none of them runs with this Tray afterwards.
void release(Tray& t) {
  if (t.indicator) {
    g_object_unref(t.indicator);
    t.indicator = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(t.indicator_dir, ec);
  }
  if (t.bus) {
    g_object_unref(t.bus);
    t.bus = nullptr;
  }
  if (t.icon) {
    g_signal_handlers_disconnect_by_data(t.icon, &t);
    gtk_status_icon_set_visible(t.icon, FALSE);
    g_object_unref(t.icon);
    t.icon = nullptr;
  }
  if (t.menu) {
    gtk_widget_destroy(t.menu);
    g_object_unref(t.menu);
    t.menu = nullptr;
  }
}

}  // namespace

void App::Impl::destroy_trays() {
  // Frees every tray's GTK and bus resources before the map drops the Tray objects themselves.
  for (auto& [id, t] : trays) release(*t);
  trays.clear();
}

// Runs on the main thread, waiting there when called from another one; d is captured by reference,
// which holds because on_main returns only after the lambda has run. Checks come in this order:
// empty id, duplicate id, icon size, menu identifiers. The pixbuf reference is dropped on every
// path after it is made.
std::expected<void, std::string> App::create_tray(TrayDescription d) {
  return impl_->on_main([&]() -> std::expected<void, std::string> {
    if (d.id.empty()) return std::unexpected(std::string("a tray icon needs an identifier"));
    if (impl_->trays.count(d.id))
      return std::unexpected(fmt::format("tray icon \"{}\" already exists", d.id));
    auto pixbuf = pixbuf_of(d.icon);
    if (!pixbuf) return std::unexpected(pixbuf.error());
    auto t = std::make_unique<Tray>();
    t->owner = impl_.get();
    t->state.id = d.id;
    t->state.icon = std::move(d.icon);
    t->state.icon_is_template = d.icon_is_template;
    t->state.tooltip = d.tooltip;
    t->on_menu = std::move(d.on_menu);
    t->on_event = std::move(d.on_event);
    if (auto built = build_menu(*t, std::move(d.menu)); !built) {
      g_object_unref(*pixbuf);
      return std::unexpected(built.error());
    }
    // With a watcher, the tray becomes a status notifier item and gets no status icon, so
    // click_tray refuses it.
    if (GDBusConnection* bus = watcher_bus()) {
      t->bus = bus;
      auto made = make_indicator(*t, *pixbuf);
      g_object_unref(*pixbuf);
      if (!made) {
        release(*t);
        return std::unexpected(made.error());
      }
      impl_->trays.emplace(t->state.id, std::move(t));
      return {};
    }
    // Without a watcher, the tray becomes a GTK status icon titled with the product name, with
    // press, release and popup handlers.
    t->icon = gtk_status_icon_new_from_pixbuf(*pixbuf);
    g_object_unref(*pixbuf);
    const std::string title(impl_->context.identity.product_name);
    gtk_status_icon_set_title(t->icon, title.c_str());
    gtk_status_icon_set_tooltip_text(t->icon, t->state.tooltip.c_str());
    g_signal_connect(t->icon, "button-press-event", G_CALLBACK(on_button), t.get());
    g_signal_connect(t->icon, "button-release-event", G_CALLBACK(on_button), t.get());
    g_signal_connect(t->icon, "popup-menu", G_CALLBACK(on_popup), t.get());
    gtk_status_icon_set_visible(t->icon, TRUE);
    impl_->trays.emplace(t->state.id, std::move(t));
    return {};
  });
}

bool App::has_tray(std::string_view id) {
  return impl_->on_main([&] { return impl_->trays.find(id) != impl_->trays.end(); });
}

// Replaces the whole menu; a menu with an item that lacks an identifier is refused, and the
// current menu stays.
std::expected<void, std::string> App::set_tray_menu(std::string_view id, std::vector<MenuItem> menu) {
  return impl_->on_main([&]() -> std::expected<void, std::string> {
    auto it = impl_->trays.find(id);
    if (it == impl_->trays.end()) return std::unexpected(fmt::format("tray icon \"{}\" not found", id));
    return build_menu(*it->second, std::move(menu));
  });
}

std::expected<void, std::string> App::set_tray_tooltip(std::string_view id, std::string_view tooltip) {
  return impl_->on_main([&]() -> std::expected<void, std::string> {
    auto it = impl_->trays.find(id);
    if (it == impl_->trays.end()) return std::unexpected(fmt::format("tray icon \"{}\" not found", id));
    Tray& t = *it->second;
    t.state.tooltip = tooltip;
    // The item has no tooltip: its title is what panels show on hover.
    if (t.indicator) app_indicator_set_title(APP_INDICATOR(t.indicator), t.state.tooltip.c_str());
    if (t.icon) gtk_status_icon_set_tooltip_text(t.icon, t.state.tooltip.c_str());
    return {};
  });
}

// Returns a copy of the state, so the caller's value does not follow later changes.
std::optional<TrayState> App::tray_state(std::string_view id) {
  return impl_->on_main([&]() -> std::optional<TrayState> {
    auto it = impl_->trays.find(id);
    if (it == impl_->trays.end()) return std::nullopt;
    return it->second->state;
  });
}

// Finds the first non-separator item with this id; a disabled one is refused with an error.
std::expected<void, std::string> App::choose_tray_item(std::string_view id, std::string_view item_id) {
  return impl_->on_main([&]() -> std::expected<void, std::string> {
    auto it = impl_->trays.find(id);
    if (it == impl_->trays.end()) return std::unexpected(fmt::format("tray icon \"{}\" not found", id));
    Tray& t = *it->second;
    for (std::size_t i = 0; i < t.state.menu.size(); ++i) {
      const MenuItem& m = t.state.menu[i];
      if (m.kind == MenuItem::Kind::Separator || m.id != item_id) continue;
      if (!m.enabled) return std::unexpected(fmt::format("menu item \"{}\" is disabled", item_id));
      // Through the widget, as a click on it would go.
      gtk_menu_item_activate(GTK_MENU_ITEM(t.items[i]));
      return {};
    }
    return std::unexpected(fmt::format("menu item \"{}\" not found", item_id));
  });
}

// Works only for the status icon. It sends a synthetic press and then a release with the chosen
// button, so the tray handler sees Click Down then Click Up; e.g. Button::Middle is sent as X
// button 2.
std::expected<void, std::string> App::click_tray(std::string_view id, TrayEvent::Button button) {
  return impl_->on_main([&]() -> std::expected<void, std::string> {
    auto it = impl_->trays.find(id);
    if (it == impl_->trays.end()) return std::unexpected(fmt::format("tray icon \"{}\" not found", id));
    GtkStatusIcon* icon = it->second->icon;
    if (!icon)
      return std::unexpected(std::string("a status notifier item reports no clicks; its menu opens instead"));
    const guint b = button == TrayEvent::Button::Right ? 3 : button == TrayEvent::Button::Middle ? 2 : 1;
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
      GdkEvent* e = gdk_event_new(type);
      e->button.button = b;
      e->button.time = GDK_CURRENT_TIME;
      gboolean handled = FALSE;
      g_signal_emit_by_name(icon, type == GDK_BUTTON_PRESS ? "button-press-event" : "button-release-event",
                            &e->button, &handled);
      gdk_event_free(e);
    }
    return {};
  });
}

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace orvane_app_lib::shell
