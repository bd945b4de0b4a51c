#pragma once
// The menu-bar icon as plain data: its image, tooltip, menu and handlers.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvane_app_lib::shell {

class App;

struct Image {
  unsigned width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // row-major, straight alpha; width*height*4 bytes
};

struct MenuItem {
  enum class Kind { Item, Check, Separator };
  Kind kind = Kind::Item;
  std::string id;  // passed to the menu handler when chosen
  std::string label;
  bool enabled = true;
  bool checked = false;  // check items only

  static MenuItem item(std::string id, std::string label, bool enabled = true) {
    return {Kind::Item, std::move(id), std::move(label), enabled, false};
  }
  static MenuItem check(std::string id, std::string label, bool checked, bool enabled = true) {
    return {Kind::Check, std::move(id), std::move(label), enabled, checked};
  }
  static MenuItem separator() { return {Kind::Separator, {}, {}, true, false}; }
};

struct TrayEvent {
  enum class Kind { Click, DoubleClick };
  enum class Button { Left, Right, Middle };
  enum class State { Down, Up };
  Kind kind = Kind::Click;
  Button button = Button::Left;
  State state = State::Up;
};

using MenuHandler = std::function<void(App&, const std::string& item_id)>;
using TrayHandler = std::function<void(App&, const TrayEvent&)>;

struct TrayDescription {
  std::string id;
  Image icon;
  bool icon_is_template = false;  // only the alpha carries the shape; the system may tint it
  std::string tooltip;
  std::vector<MenuItem> menu;
  MenuHandler on_menu;
  TrayHandler on_event;
};

// What the shell holds for an icon, for lookups and tests.
struct TrayState {
  std::string id;
  Image icon;
  bool icon_is_template = false;
  std::string tooltip;
  std::vector<MenuItem> menu;  // with the current check marks
  // Shown as a status notifier item (a watcher was on the session bus), else as a status icon.
  bool status_notifier = false;
};

}  // namespace orvane_app_lib::shell
