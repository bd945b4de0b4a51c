// The tray as a status notifier item: a small watcher of the test's own on a private
// session bus sees the item register, with the menu model the shell keeps.

#include <orvane/app/config.hpp>
#include <orvane/app/shell/app.hpp>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "linux/services.hpp"
#include "support/shell_harness.hpp"

namespace shell = orvane_app_lib::shell;
namespace config = orvane_app_lib::config;
using orvane_app_tests::pump_until;

namespace {

// Introspection data for the watcher interface; only its first interface is registered below. The
// methods are answered by Watcher::call, and the read-only properties by Watcher::property.
constexpr const char* kWatcherXml =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierHostRegistered'/>"
    "</interface></node>";

// The watcher a panel would run: it records what registers and says a host is there.
struct Watcher {
  // Service strings passed to RegisterStatusNotifierItem, kept in call order with duplicates. The
  // same list is reported back as RegisteredStatusNotifierItems.
  std::vector<std::string> items;
  // Set by the name-acquired callback, so the test knows the watcher can be found by name before
  // the app starts.
  bool owned = false;

  // Every method gets an empty reply. Only RegisterStatusNotifierItem's argument is kept;
  // RegisterStatusNotifierHost is accepted and dropped.
  static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                   GVariant* params, GDBusMethodInvocation* invocation, gpointer self) {
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
      const gchar* service = nullptr;
      // "(&s)" borrows the string inside params, so emplace_back copies it before the call's
      // parameters are freed.
      g_variant_get(params, "(&s)", &service);
      static_cast<Watcher*>(self)->items.emplace_back(service);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
  // The host is always reported as registered, so an item asking the watcher sees a panel to show
  // it. Any other property name gets the recorded item list.
  static GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                            GError**, gpointer self) {
    if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
    if (g_strcmp0(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
    for (const auto& i : static_cast<Watcher*>(self)->items) g_variant_builder_add(&b, "s", i.c_str());
    return g_variant_builder_end(&b);
  }
};

// A watcher owns the well-known name before the app is built, so the tray can register as a status
// notifier item.
TEST(TrayNotifier, RegistersWithAWatcherOnTheSessionBus) {
  ORVANE_REQUIRE_DISPLAY();
  std::unique_ptr<orvane_test::SessionBus> bus;
  try {
    bus = std::make_unique<orvane_test::SessionBus>();
  } catch (const std::exception& e) {
    // FAIL returns from the test, so nothing below runs without the private bus.
    FAIL() << "no private session bus: " << e.what();
  }
  GDBusConnection* conn = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(conn, nullptr);
  Watcher watcher;
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
  // Static because the registration keeps this pointer for as long as the object stays registered.
  // Properties are read-only, so there is no setter.
  static const GDBusInterfaceVTable vtable{&Watcher::call, &Watcher::property, nullptr, {}};
  const guint object = g_dbus_connection_register_object(conn, "/StatusNotifierWatcher", info->interfaces[0],
                                                         &vtable, &watcher, nullptr, nullptr);
  // The name is owned on the same connection that serves the object, so calls to the name reach
  // the Watcher.
  const guint name = g_bus_own_name_on_connection(
      conn, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, gpointer self) { static_cast<Watcher*>(self)->owned = true; },
      nullptr, &watcher, nullptr);
  // The name is acquired asynchronously; the main loop is pumped until the callback has run.
  ASSERT_TRUE(pump_until([&] { return watcher.owned; }));

  shell::Options o;
  // The app must answer no command here, so every call is declined.
  o.commands = [](shell::App&, shell::Call&) { return false; };
  auto app = shell::App::build(orvane_app_tests::fixture_context(), std::move(o));
  ASSERT_TRUE(app.has_value()) << app.error();
  const config::Icon icon = config::default_icon();
  shell::TrayDescription d;
  d.id = "orvane-tray";
  d.icon = {icon.width, icon.height, icon.rgba};
  d.icon_is_template = true;
  d.tooltip = "Orvane. Dictates in English";
  // Four entries, including the separator, which counts toward the expected menu size of 4.
  d.menu = {shell::MenuItem::item("open", "Open Orvane"), shell::MenuItem::item("quit", "Quit Orvane"),
            shell::MenuItem::separator(),
            shell::MenuItem::check("history:enabled", "Keep history on this device", true)};
  std::vector<std::string> chosen;
  d.on_menu = [&](shell::App&, const std::string& id) { chosen.push_back(id); };
  ASSERT_TRUE((*app)->create_tray(d));
  // Registration reaches the watcher through the bus, so it shows up only after the loop has run.
  EXPECT_TRUE(pump_until([&] { return !watcher.items.empty(); })) << "the item never registered";
  const auto state = (*app)->tray_state("orvane-tray");
  ASSERT_TRUE(state.has_value());
  EXPECT_TRUE(state->status_notifier);
  EXPECT_EQ(state->menu.size(), 4u);
  // The menu still answers through its widgets, and a new one replaces it whole.
  ASSERT_TRUE((*app)->choose_tray_item("orvane-tray", "history:enabled"));
  EXPECT_EQ(chosen, std::vector<std::string>{"history:enabled"});
  ASSERT_TRUE((*app)->set_tray_menu("orvane-tray", {shell::MenuItem::item("open", "Open Orvane")}));
  ASSERT_TRUE((*app)->set_tray_tooltip("orvane-tray", "Orvane. Hotkey: English, Shift: Arabic"));
  EXPECT_EQ((*app)->tray_state("orvane-tray")->tooltip, "Orvane. Hotkey: English, Shift: Arabic");
  // A left click on this tray yields no event value.
  EXPECT_FALSE((*app)->click_tray("orvane-tray", shell::TrayEvent::Button::Left).has_value());

  // The app is torn down first while the watcher still exists. Then the name, the object, the
  // introspection data and the connection are released.
  app->reset();
  g_bus_unown_name(name);
  g_dbus_connection_unregister_object(conn, object);
  g_dbus_node_info_unref(info);
  g_object_unref(conn);
}

// No watcher owns the name on the private bus, so the tray is created without a status notifier
// item. Its menu still holds its one entry.
TEST(TrayNotifier, WithoutAWatcherTheStatusIconStandsIn) {
  ORVANE_REQUIRE_DISPLAY();
  std::unique_ptr<orvane_test::SessionBus> bus;
  try {
    bus = std::make_unique<orvane_test::SessionBus>();
  } catch (const std::exception& e) {
    FAIL() << "no private session bus: " << e.what();
  }
  shell::Options o;
  o.commands = [](shell::App&, shell::Call&) { return false; };
  auto app = shell::App::build(orvane_app_tests::fixture_context(), std::move(o));
  ASSERT_TRUE(app.has_value()) << app.error();
  const config::Icon icon = config::default_icon();
  shell::TrayDescription d;
  d.id = "orvane-tray";
  d.icon = {icon.width, icon.height, icon.rgba};
  d.tooltip = "Orvane";
  d.menu = {shell::MenuItem::item("open", "Open Orvane")};
  ASSERT_TRUE((*app)->create_tray(d));
  const auto state = (*app)->tray_state("orvane-tray");
  ASSERT_TRUE(state.has_value());
  EXPECT_FALSE(state->status_notifier) << "an item with nobody to show it";
  EXPECT_EQ(state->menu.size(), 1u);
  app->reset();
}

}  // namespace
