/*
 * Maps the pasteboard interface onto the GTK CLIPBOARD selection. Every GTK call runs inside the
 * main thread's post_and_wait, so State is touched only there, apart from its atomic change
 * counter. A write gathers (target, bytes) pairs as Offered records and then takes ownership
 * through a private GObject owner, whose callbacks recover State from it. A read asks the current
 * owner for its targets and then for each target's contents. The counter rises on our own writes
 * and clears, and when another program takes the selection, but not for the clear callbacks that
 * our own replacement triggers.
 */
#include "linux/gtk_pasteboard.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <string>

namespace orvane_macshell::linux_desktop {

namespace {

using platform::PasteboardEntry;
using platform::PasteboardItem;

// These types mark an entry rather than carry data to offer. The concealed type becomes the hint
// target, and the transient type only decides whether the write may be stored.
constexpr std::string_view kConcealedType = "org.nspasteboard.ConcealedType";
constexpr std::string_view kTransientType = "org.nspasteboard.TransientType";
// The hint clipboard managers read to keep a secret out of their history.
constexpr const char* kPasswordHint = "x-kde-passwordManagerHint";

// Targets that describe the selection rather than hold its content.
bool is_meta_target(std::string_view name) {
  static constexpr std::array<std::string_view, 8> kMeta{
      "TARGETS", "TIMESTAMP",       "MULTIPLE",         "SAVE_TARGETS",
      "DELETE",  "INSERT_PROPERTY", "INSERT_SELECTION", "_GTK_TEXT_BUFFER_CONTENTS"};
  // When reading, targets found here are skipped, so only content targets become entries.
  return std::ranges::find(kMeta, name) != kMeta.end();
}

struct Offered {
  std::string target;
  std::vector<std::uint8_t> data;
};

}  // namespace

struct GtkPasteboard::State {
  // Created once and reused, so that comparing it with gtk_clipboard_get_owner tells whether the
  // selection is still ours.
  GObject* owner = nullptr;  // marks our own ownership of the selection
  std::vector<Offered> offered;
  // Atomic because change_count reads it directly, without going through the main thread, while
  // the callbacks write it on the main thread.
  std::atomic<std::int64_t> changes{0};
  // Set around our own set and clear calls, so that the cleared callback they fire does not count
  // as a change by another program.
  bool replacing = false;  // our own clear or write is under way

  GtkClipboard* clipboard() const { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

  static void get(GtkClipboard*, GtkSelectionData* sel, guint index, gpointer self) {
    auto* st = static_cast<State*>(self);
    // GTK passes back the info number given to each target entry, which write_objects sets to the
    // index in offered. An index past the end answers nothing.
    if (index >= st->offered.size()) return;
    const auto& o = st->offered[index];
    // Format 8 delivers the data as a plain byte sequence.
    gtk_selection_data_set(sel, gdk_atom_intern(o.target.c_str(), FALSE), 8, o.data.data(),
                           static_cast<gint>(o.data.size()));
  }

  // Called when we give the selection up, or another program takes it.
  static void cleared(GtkClipboard*, gpointer self) {
    auto* st = static_cast<State*>(self);
    // Only a loss of the selection outside our own calls moves the count.
    if (!st->replacing) st->changes.fetch_add(1);
  }
};

GtkPasteboard::GtkPasteboard(std::shared_ptr<platform::MainThread> main_thread)
    : main_(std::move(main_thread)), state_(std::make_shared<State>()) {}

GtkPasteboard::~GtkPasteboard() = default;

std::optional<std::vector<PasteboardItem>> GtkPasteboard::items() {
  std::vector<PasteboardItem> out;
  main_->post_and_wait([&] {
    GtkClipboard* cb = state_->clipboard();
    GdkAtom* atoms = nullptr;
    gint n = 0;
    // A failed query or an empty target list leaves out empty, so the answer is a present but
    // empty list.
    if (!gtk_clipboard_wait_for_targets(cb, &atoms, &n) || n == 0) {
      g_free(atoms);
      return;
    }
    PasteboardItem item;
    for (gint i = 0; i < n; ++i) {
      gchar* name = gdk_atom_name(atoms[i]);
      std::string target = name ? name : "";
      g_free(name);
      if (target.empty() || is_meta_target(target)) continue;
      PasteboardEntry entry{target, std::nullopt};
      if (GtkSelectionData* sel = gtk_clipboard_wait_for_contents(cb, atoms[i])) {
        const gint len = gtk_selection_data_get_length(sel);
        // A negative length means the owner returned no data. The entry is kept with no data
        // rather than dropped.
        if (len >= 0) {
          const guchar* bytes = gtk_selection_data_get_data(sel);
          entry.data.emplace(bytes, bytes + len);
        }
        gtk_selection_data_free(sel);
      }
      item.entries.push_back(std::move(entry));
    }
    g_free(atoms);
    // All targets together form one item, because the selection holds a single item.
    out.push_back(std::move(item));
  });
  return out;
}

std::int64_t GtkPasteboard::clear_contents() {
  main_->post_and_wait([&] {
    GtkClipboard* cb = state_->clipboard();
    // While replacing is set, the cleared callbacks fired by our own set and clear do not count.
    // The returned count rises once, below.
    state_->replacing = true;
    // Owning the selection with no targets empties it even when another program held it.
    if (!state_->owner || gtk_clipboard_get_owner(cb) != state_->owner)
      gtk_clipboard_set_with_data(cb, nullptr, 0, &State::get, &State::cleared, state_.get());
    // When we were not the owner, the call above first took ownership with zero targets. Clearing
    // then leaves no owner and no data.
    gtk_clipboard_clear(cb);
    state_->replacing = false;
    state_->offered.clear();
  });
  // Returns the new count: a count of 7 becomes 8, and 8 is returned.
  return state_->changes.fetch_add(1) + 1;
}

bool GtkPasteboard::set_string(PasteboardItem& item, std::string_view text, std::string_view type) {
  // This only appends an entry to the caller's item; nothing reaches the clipboard until
  // write_objects runs.
  item.entries.push_back({std::string(type), std::vector<std::uint8_t>(text.begin(), text.end())});
  return true;
}

bool GtkPasteboard::set_data(PasteboardItem& item, std::vector<std::uint8_t> data, std::string_view type) {
  item.entries.push_back({std::string(type), std::move(data)});
  return true;
}

bool GtkPasteboard::write_objects(const std::vector<PasteboardItem>& items) {
  std::vector<Offered> offered;
  bool transient = false;
  auto offer = [&](std::string target, const std::vector<std::uint8_t>& data) {
    // A target already offered keeps its first data, so when a type repeats, the earlier entry
    // wins.
    if (std::ranges::none_of(offered, [&](const Offered& o) { return o.target == target; }))
      offered.push_back({std::move(target), data});
  };
  for (const auto& item : items)
    for (const auto& e : item.entries) {
      // Entries with no data are not offered at all.
      if (!e.data) continue;
      if (e.type == platform::kPasteboardTypeString) {
        // One text entry goes out under four targets that all hold the same bytes.
        for (const char* t : {"UTF8_STRING", "text/plain;charset=utf-8", "TEXT", "text/plain"})
          offer(t, *e.data);
      } else if (e.type == kConcealedType) {
        // The concealed entry's own bytes are not offered; only the hint target goes out, with
        // fixed bytes.
        offer(kPasswordHint, {'s', 'e', 'c', 'r', 'e', 't'});
      } else if (e.type == kTransientType) {
        transient = true;
      } else {
        offer(e.type, *e.data);
      }
    }
  bool ok = false;
  main_->post_and_wait([&] {
    GtkClipboard* cb = state_->clipboard();
    std::vector<GtkTargetEntry> targets;
    for (std::size_t i = 0; i < offered.size(); ++i)
      targets.push_back({const_cast<gchar*>(offered[i].target.c_str()), 0, static_cast<guint>(i)});
    if (!state_->owner) {
      state_->owner = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
      // The trampolines below receive this owner object and recover State from this data.
      g_object_set_data(state_->owner, "state", state_.get());
    }
    state_->replacing = true;
    // The data moves in before ownership: a request can come as soon as it is ours.
    state_->offered = std::move(offered);
    ok = gtk_clipboard_set_with_owner(
        cb, targets.data(), static_cast<guint>(targets.size()),
        [](GtkClipboard* c, GtkSelectionData* s, guint i, gpointer o) {
          State::get(c, s, i, g_object_get_data(G_OBJECT(o), "state"));
        },
        [](GtkClipboard* c, gpointer o) { State::cleared(c, g_object_get_data(G_OBJECT(o), "state")); },
        state_->owner);
    // Our dictated text is only passing through; what the user had copied outlives us.
    if (ok && !transient) gtk_clipboard_set_can_store(cb, nullptr, 0);
    state_->replacing = false;
  });
  // The count rises even when the set call failed.
  state_->changes.fetch_add(1);
  return ok;
}

// Another program's copy reaches the count through the main loop, which runs freely while the
// paste waits out its restore pause.
std::int64_t GtkPasteboard::change_count() { return state_->changes.load(); }

void GtkPasteboard::keep_after_exit() {
  main_->post_and_wait([&] {
    GtkClipboard* cb = state_->clipboard();
    // Stores only while our owner still holds the selection; if another program has taken it,
    // nothing of ours is handed over.
    if (state_->owner && gtk_clipboard_get_owner(cb) == state_->owner) gtk_clipboard_store(cb);
  });
}

}  // namespace orvane_macshell::linux_desktop
