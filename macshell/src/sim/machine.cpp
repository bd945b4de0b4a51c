// The simulated services as the product's platform (ORVANE_PLATFORM=sim): nothing reaches the
// desktop. The main-thread queue is pumped from the GLib loop of the thread that builds it.
#include <glib.h>

#include <cstdlib>

#include "orvane/macshell/sim/platform.hpp"

namespace orvane_macshell::platform {

namespace {

gboolean pump_queue(gpointer data) {
  static_cast<sim::QueueMainThread*>(data)->pump();
  return G_SOURCE_REMOVE;
}

}  // namespace

std::shared_ptr<Platform> make_machine_platform() {
  auto p = sim::make(false);
  p->user_defaults->seed_from_environment([](std::string_view name) -> std::optional<std::string> {
    const std::string key(name);
    if (const char* v = std::getenv(key.c_str())) return std::string(v);
    return std::nullopt;
  });
  // The queue lives as long as the platform, which keeps it alive until the process ends.
  auto* queue = p->main_thread.get();
  queue->set_waker([queue] { g_idle_add(pump_queue, queue); });
  return p->platform;
}

}  // namespace orvane_macshell::platform
