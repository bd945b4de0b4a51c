#pragma once
// Simulated general pasteboard: in memory, with failure switches and a way for "another
// application" to write.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "orvane/macshell/platform/pasteboard.hpp"

namespace orvane_macshell::sim {

class SimPasteboard final : public platform::Pasteboard {
 public:
  std::optional<std::vector<platform::PasteboardItem>> items() override;
  std::int64_t clear_contents() override;
  bool set_string(platform::PasteboardItem& item, std::string_view text, std::string_view type) override;
  bool set_data(platform::PasteboardItem& item, std::vector<std::uint8_t> data,
                std::string_view type) override;
  bool write_objects(const std::vector<platform::PasteboardItem>& items) override;
  std::int64_t change_count() override;

  // Test controls.
  // Another application replaces the contents (the change count moves).
  void external_write(std::vector<platform::PasteboardItem> items);
  // The current contents as stored.
  std::vector<platform::PasteboardItem> contents();
  // The first item's string (NSPasteboardTypeString), as an application pasting reads it.
  std::optional<std::string> string();
  void refuse_string(bool refuse);
  void refuse_write(bool refuse);
  // pasteboardItems answers nil.
  void answer_nil(bool nil);
  std::size_t write_count();

 private:
  std::mutex mutex_;
  std::vector<platform::PasteboardItem> items_;
  std::int64_t change_ = 1;
  bool refuse_string_ = false;
  bool refuse_write_ = false;
  bool nil_ = false;
  std::size_t writes_ = 0;
};

// Shorthands for building test contents.
platform::PasteboardItem text_item(std::string_view text);
platform::PasteboardItem data_item(std::string_view type, std::vector<std::uint8_t> data);

}  // namespace orvane_macshell::sim
