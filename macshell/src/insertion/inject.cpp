#include "orvane/macshell/inject.hpp"

#include <algorithm>
#include <chrono>
#include <vector>

#include <fmt/format.h>

#include "orvane/core/unicode.hpp"
#include "orvane/macshell/desktop.hpp"
#include "orvane/macshell/platform/platform.hpp"

namespace orvane_macshell::inject {

namespace {

using platform::PasteboardItem;
using Snapshot = std::vector<PasteboardItem>;

constexpr std::string_view kTransientType = "org.nspasteboard.TransientType";
constexpr std::string_view kConcealedType = "org.nspasteboard.ConcealedType";

InjectReport report(std::string detail, bool ok, Mechanism m, bool secure = false) {
  return InjectReport{std::move(detail), ok, m, secure};
}

Snapshot take_snapshot(platform::Pasteboard& pb) {
  Snapshot snap;
  auto items = pb.items();
  if (!items) return snap;
  for (auto& item : *items) {
    PasteboardItem kept;
    for (auto& entry : item.entries)
      if (entry.data) kept.entries.push_back(std::move(entry));
    snap.push_back(std::move(kept));
  }
  return snap;
}

void restore(platform::Pasteboard& pb, const Snapshot& snap) {
  pb.clear_contents();
  if (snap.empty()) return;
  std::vector<PasteboardItem> items;
  items.reserve(snap.size());
  for (const auto& saved : snap) {
    PasteboardItem item;
    for (const auto& entry : saved.entries) pb.set_data(item, *entry.data, entry.type);
    items.push_back(std::move(item));
  }
  (void)pb.write_objects(items);
}

InjectReport paste(platform::Platform& p, const Snapshot& snap, const InjectOptions& options,
                   platform::EventSource* source, const platform::PasteKeys& chord) {
  auto& pb = p.pasteboard();
  auto& keys = p.synthetic_keys();
  auto& clock = p.clock();
  const auto change = pb.change_count();
  std::unique_ptr<platform::SyntheticEvent> down, up;
  if (source) {
    down = keys.create_paste_event(*source, true);
    up = keys.create_paste_event(*source, false);
  }
  if (!source || !down || !up) {
    restore(pb, snap);
    return report("could not create the keyboard events", false, Mechanism::Paste);
  }
  keys.post(platform::kHidEventTap, *down);
  clock.sleep_for(std::chrono::milliseconds(8));
  keys.post(platform::kHidEventTap, *up);
  clock.sleep_for(std::chrono::milliseconds(options.restore_delay_ms));
  if (pb.change_count() == change) {
    restore(pb, snap);
    return report(chord.chord + " posted; clipboard restored", true, Mechanism::Paste);
  }
  return report(chord.chord + " posted; clipboard changed by something else during the paste, so left alone",
                true, Mechanism::Paste);
}

InjectReport type(platform::Platform& p, std::shared_ptr<platform::EventSource> source, std::string_view text,
                  const InjectOptions& options, std::string done) {
  auto& keys = p.synthetic_keys();
  if (!source) source = keys.create_source(platform::kSourceStateHidSystem);
  if (!source) return report("no event source", false, Mechanism::Type);
  const std::u16string units = orvane_core::unicode::to_utf16(text);
  const std::size_t chunk = std::clamp<std::size_t>(options.type_chunk, 2, 20);
  std::size_t start = 0;
  while (start < units.size()) {
    std::size_t end = std::min(start + chunk, units.size());
    if (end < units.size() && units[end - 1] >= 0xD800 && units[end - 1] <= 0xDBFF) --end;
    auto down = keys.create_keyboard_event(*source, 0, true);
    auto up = down ? keys.create_keyboard_event(*source, 0, false) : nullptr;
    if (!down || !up) return report("could not create the keyboard events", false, Mechanism::Type);
    const std::u16string_view piece(units.data() + start, end - start);
    down->set_flags(0);
    up->set_flags(0);
    down->set_unicode_string(piece);
    up->set_unicode_string(piece);
    keys.post(platform::kHidEventTap, *down);
    keys.post(platform::kHidEventTap, *up);
    p.clock().sleep_for(std::chrono::milliseconds(options.type_delay_ms));
    start = end;
  }
  return report(std::move(done), true, Mechanism::Type);
}

constexpr std::string_view kTyped = "typed as unicode key events";

}  // namespace

std::string_view display(Mechanism m) { return m == Mechanism::Paste ? "Paste" : "Type"; }

InjectReport inject_text(platform::Platform& p, std::string_view text, const ForegroundInfo&,
                         const InjectOptions& options) {
  if (text.empty()) return report("nothing to insert", true, Mechanism::Paste);
  if (p.secure_input().is_enabled()) return report("secure event input is on", false, Mechanism::Paste, true);
  if (!p.accessibility().is_trusted(false)) {
    p.accessibility().is_trusted(true);
    return report(
        std::string(desktop::pick("accessibility not granted, so macOS would drop the paste",
                                  "the keyboard is not open to Orvane yet, so nothing can be typed")),
        false, Mechanism::Paste);
  }
  // The pasteboard and key events carry Unicode text; bad bytes become U+FFFD.
  const std::string clean =
      orvane_core::unicode::is_valid_utf8(text) ? std::string(text) : orvane_core::unicode::sanitize(text);
  // The focused window decides the route: a window with no clipboard paste key (a terminal
  // that pastes only its selection) is typed into, and the clipboard is never touched.
  auto& keys = p.synthetic_keys();
  const auto source = keys.create_source(platform::kSourceStateHidSystem);
  const platform::PasteKeys chord = source ? keys.paste_keys(*source) : platform::PasteKeys{};
  if (source && !chord.pastes)
    return type(p, source, clean, options,
                fmt::format("{}; {} has no clipboard paste key", kTyped,
                            chord.window.empty() ? "the window" : chord.window));

  auto& pb = p.pasteboard();
  const Snapshot snap = take_snapshot(pb);

  pb.clear_contents();
  PasteboardItem item;
  const bool string_ok = pb.set_string(item, clean, platform::kPasteboardTypeString);
  pb.set_data(item, {}, kTransientType);
  pb.set_data(item, {}, kConcealedType);
  const bool write_ok = pb.write_objects({item});
  if (string_ok && write_ok) return paste(p, snap, options, source.get(), chord);

  restore(pb, snap);
  return type(p, source, clean, options, std::string(kTyped));
}

}  // namespace orvane_macshell::inject
