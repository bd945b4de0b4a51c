#include "linux/atspi_secure_input.hpp"

#include <atspi/atspi-constants.h>
#include <gio/gio.h>

#include <cstdio>
#include <string>
#include <vector>

#include "linux/x11_display.hpp"
#include "linux/x11_focus.hpp"

// The accessibility bus is spoken to over a private D-Bus connection rather than through the
// accessibility library, whose one process-wide connection GTK's own bridge serves on the
// main thread; these queries run on the runtime thread.

namespace orvane_macshell::linux_desktop {

namespace {

constexpr int kTimeoutMs = 250;
constexpr int kNodeBudget = 4000;  // a deeper tree than this is not searched to the end
constexpr const char* kAccessible = "org.a11y.atspi.Accessible";

struct Ref {
  std::string bus;
  std::string path;
};

GVariant* call(GDBusConnection* c, const char* dest, const char* path, const char* iface, const char* method,
               GVariant* args, const char* reply) {
  GError* err = nullptr;
  GVariant* out = g_dbus_connection_call_sync(c, dest, path, iface, method, args, G_VARIANT_TYPE(reply),
                                              G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, &err);
  if (err) g_error_free(err);
  return out;
}

std::vector<Ref> children(GDBusConnection* c, const Ref& r) {
  std::vector<Ref> out;
  GVariant* v = call(c, r.bus.c_str(), r.path.c_str(), kAccessible, "GetChildren", nullptr, "(a(so))");
  if (!v) return out;
  GVariantIter* it = nullptr;
  g_variant_get(v, "(a(so))", &it);
  const char *bus = nullptr, *path = nullptr;
  while (g_variant_iter_next(it, "(&s&o)", &bus, &path)) out.push_back({bus, path});
  g_variant_iter_free(it);
  g_variant_unref(v);
  return out;
}

bool has_state(const std::vector<std::uint32_t>& words, int state) {
  const auto word = static_cast<std::size_t>(state / 32);
  return word < words.size() && (words[word] >> (state % 32)) & 1u;
}

std::vector<std::uint32_t> states(GDBusConnection* c, const Ref& r) {
  std::vector<std::uint32_t> out;
  GVariant* v = call(c, r.bus.c_str(), r.path.c_str(), kAccessible, "GetState", nullptr, "(au)");
  if (!v) return out;
  GVariantIter* it = nullptr;
  g_variant_get(v, "(au)", &it);
  guint32 w = 0;
  while (g_variant_iter_next(it, "u", &w)) out.push_back(w);
  g_variant_iter_free(it);
  g_variant_unref(v);
  return out;
}

std::uint32_t role(GDBusConnection* c, const Ref& r) {
  GVariant* v = call(c, r.bus.c_str(), r.path.c_str(), kAccessible, "GetRole", nullptr, "(u)");
  if (!v) return ATSPI_ROLE_INVALID;
  guint32 out = 0;
  g_variant_get(v, "(u)", &out);
  g_variant_unref(v);
  return out;
}

std::int64_t pid_of(GDBusConnection* c, const std::string& bus) {
  GVariant* v = call(c, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                     "GetConnectionUnixProcessID", g_variant_new("(s)", bus.c_str()), "(u)");
  if (!v) return 0;
  guint32 out = 0;
  g_variant_get(v, "(u)", &out);
  g_variant_unref(v);
  return out;
}

// Depth first through the showing objects, for the one with the keyboard focus.
std::optional<Ref> focused_object(GDBusConnection* c, const Ref& app) {
  std::vector<Ref> stack{app};
  for (int visited = 0; !stack.empty() && visited < kNodeBudget; ++visited) {
    Ref r = std::move(stack.back());
    stack.pop_back();
    const auto s = states(c, r);
    if (has_state(s, ATSPI_STATE_FOCUSED)) return r;
    if (r.path != app.path && !has_state(s, ATSPI_STATE_SHOWING)) continue;
    auto kids = children(c, r);
    for (auto k = kids.rbegin(); k != kids.rend(); ++k) stack.push_back(std::move(*k));
  }
  return std::nullopt;
}

// The accessibility bus, reached through the session bus's pointer to it.
GDBusConnection* connect_a11y_bus(std::string& why) {
  GError* err = nullptr;
  GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!session) {
    why = std::string("no D-Bus session: ") + (err ? err->message : "unknown");
    if (err) g_error_free(err);
    return nullptr;
  }
  GVariant* v = call(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr, "(s)");
  g_object_unref(session);
  if (!v) {
    why = "the session has no accessibility bus";
    return nullptr;
  }
  const char* address = nullptr;
  g_variant_get(v, "(&s)", &address);
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &err);
  g_variant_unref(v);
  if (!bus) {
    why = std::string("cannot reach the accessibility bus: ") + (err ? err->message : "unknown");
    if (err) g_error_free(err);
  }
  return bus;
}

}  // namespace

AtspiSecureInput::AtspiSecureInput() = default;

AtspiSecureInput::~AtspiSecureInput() {
  if (bus_) g_object_unref(bus_);
}

GDBusConnection* AtspiSecureInput::bus_locked() {
  if (bus_ && !g_dbus_connection_is_closed(bus_)) return bus_;
  if (bus_) g_object_unref(bus_);
  std::string why;
  bus_ = connect_a11y_bus(why);
  if (!bus_ && !told_unknown_) {
    std::fprintf(stderr, "orvane: secure input is unknown (%s); dictation goes ahead without that check\n",
                 why.c_str());
    told_unknown_ = true;
  }
  return bus_;
}

bool AtspiSecureInput::is_enabled() {
  std::lock_guard lock(mutex_);
  std::string why;
  if (!display_) display_ = open_display(why);
  if (!display_) return false;
  const auto window = focused_window(display_.get());
  if (!window || window->pid <= 0) return false;
  GDBusConnection* c = bus_locked();
  if (!c) return false;
  for (const auto& app : children(c, {"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"})) {
    if (pid_of(c, app.bus) != window->pid) continue;
    if (auto f = focused_object(c, app); f && role(c, *f) == ATSPI_ROLE_PASSWORD_TEXT) return true;
  }
  return false;
}

}  // namespace orvane_macshell::linux_desktop
