#pragma once
// Pasteboard: the general pasteboard, item by item and type by type.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane_macshell::platform {

inline constexpr std::string_view kPasteboardTypeString = "public.utf8-plain-text";  // NSPasteboardTypeString

struct PasteboardEntry {
  std::string type;
  std::optional<std::vector<std::uint8_t>> data;  // dataForType: (absent = nil)
};

struct PasteboardItem {
  std::vector<PasteboardEntry> entries;  // in the order of the item's types
};

class Pasteboard {
 public:
  virtual ~Pasteboard() = default;
  // pasteboardItems; absent when nil.
  virtual std::optional<std::vector<PasteboardItem>> items() = 0;
  // clearContents; returns the new change count.
  virtual std::int64_t clear_contents() = 0;
  // setString:forType: on a new item; false when refused.
  virtual bool set_string(PasteboardItem& item, std::string_view text, std::string_view type) = 0;
  // setData:forType: on a new item; false when refused.
  virtual bool set_data(PasteboardItem& item, std::vector<std::uint8_t> data, std::string_view type) = 0;
  // writeObjects:; false when refused.
  virtual bool write_objects(const std::vector<PasteboardItem>& items) = 0;
  virtual std::int64_t change_count() = 0;
  // Before the process ends: what we own passes to whoever keeps the clipboard once we are gone.
  // Bounded; nothing to do where the system already keeps it.
  virtual void keep_after_exit() {}
};

}  // namespace orvane_macshell::platform
