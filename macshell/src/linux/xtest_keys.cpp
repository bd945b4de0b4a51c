#include "linux/xtest_keys.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "linux/x11_focus.hpp"

namespace orvane_macshell::linux_desktop {

namespace {

using Clock = std::chrono::steady_clock;
// How long a client gets to read a key event before the keycode it came on is mapped anew.
constexpr auto kSettle = std::chrono::milliseconds(100);

KeySym keysym_for(char32_t cp) {
  if (cp == U'\n' || cp == U'\r') return XK_Return;
  if (cp == U'\t') return XK_Tab;
  if ((cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xFF)) return cp;
  return 0x01000000 | cp;
}

std::u32string decode_utf16(std::u16string_view units) {
  std::u32string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF)
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    out.push_back(c);
  }
  return out;
}

void tap_key(Display* d, KeyCode code, bool down) {
  XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
  XSync(d, False);
}

struct Event final : platform::SyntheticEvent {
  XTestKeys::Source* source = nullptr;
  bool paste = false;  // one half of the paste chord; otherwise a Unicode event
  bool down = false;
  std::uint64_t flags = 0;
  std::u16string units;
  void set_flags(std::uint64_t f) override { flags = f; }
  void set_unicode_string(std::u16string_view u) override { units.assign(u); }
};

}  // namespace

// One insertion's use of the keyboard map: the spare keycodes it lent out, given back at the end.
class XTestKeys::Source final : public platform::EventSource {
 public:
  Source(XTestKeys& owner, Display* d) : owner_(owner), d_(d) {
    int min = 0, max = 0, per = 0;
    XDisplayKeycodes(d, &min, &max);
    KeySym* syms = XGetKeyboardMapping(d, static_cast<KeyCode>(min), max - min + 1, &per);
    if (!syms) return;
    for (int code = max; code >= min; --code) {
      bool empty = true;
      for (int col = 0; col < per; ++col) empty = empty && syms[(code - min) * per + col] == NoSymbol;
      if (empty) spares_.push_back({static_cast<KeyCode>(code), NoSymbol, {}});
    }
    XFree(syms);
  }

  ~Source() override {
    std::lock_guard lock(owner_.mutex_);
    bool lent = false;
    for (auto& s : spares_) lent = lent || s.sym != NoSymbol;
    if (!lent) return;
    std::this_thread::sleep_for(kSettle);
    for (auto& s : spares_) {
      if (s.sym == NoSymbol) continue;
      KeySym none[2] = {NoSymbol, NoSymbol};
      XChangeKeyboardMapping(d_, s.code, 2, none, 1);
    }
    XSync(d_, False);
  }

  // A keycode that types `sym` now; 0 when the map has no key to spare.
  KeyCode code_for(KeySym sym) {
    for (auto& s : spares_)
      if (s.sym == sym) return s.code;
    if (spares_.empty()) return 0;
    Spare* pick = &spares_[0];
    for (auto& s : spares_)
      if (s.sym == NoSymbol || s.used < pick->used) {
        pick = &s;
        if (s.sym == NoSymbol) break;
      }
    if (pick->sym != NoSymbol) std::this_thread::sleep_until(pick->used + kSettle);
    KeySym both[2] = {sym, sym};  // the same with and without Shift
    XChangeKeyboardMapping(d_, pick->code, 2, both, 1);
    XSync(d_, False);
    pick->sym = sym;
    return pick->code;
  }

  void type(std::u16string_view units) {
    for (char32_t cp : decode_utf16(units)) {
      const KeyCode code = code_for(keysym_for(cp));
      if (code == 0) return;
      tap_key(d_, code, true);
      tap_key(d_, code, false);
      for (auto& s : spares_)
        if (s.code == code) s.used = Clock::now();
    }
  }

  // The key that gives `sym` as the map stands, else a lent one.
  KeyCode existing_or_lent(KeySym sym) {
    const KeyCode code = XKeysymToKeycode(d_, sym);
    return code ? code : code_for(sym);
  }

  // The paste keys of the window focused now, kept for this source's paste events.
  platform::PasteKeys decide() {
    const auto w = focused_window(d_);
    const PasteClass route = w ? paste_class(*w) : PasteClass::CtrlV;
    platform::PasteKeys out;
    out.window = w ? (w->res_class.empty() ? w->res_name : w->res_class) : std::string();
    decided_ = true;
    chord_.clear();
    switch (route) {
      case PasteClass::CtrlV: chord_ = {XK_Control_L, XK_v}; break;
      case PasteClass::CtrlShiftV: chord_ = {XK_Control_L, XK_Shift_L, XK_v}; break;
      case PasteClass::SelectionOnly: return out;  // typed instead
    }
    out.pastes = true;
    out.chord = route == PasteClass::CtrlV ? "ctrl+v" : "ctrl+shift+v";
    return out;
  }

  // Presses the chord in order on the way down, releases it in reverse on the way up.
  void chord(bool down) {
    if (!decided_) (void)decide();
    std::vector<KeyCode> codes;
    for (KeySym sym : chord_)
      codes.push_back(sym == XK_v ? existing_or_lent(sym) : XKeysymToKeycode(d_, sym));
    if (down)
      for (auto c : codes) tap_key(d_, c, true);
    else
      for (auto c = codes.rbegin(); c != codes.rend(); ++c) tap_key(d_, *c, false);
  }

 private:
  struct Spare {
    KeyCode code;
    KeySym sym;
    Clock::time_point used;
  };
  XTestKeys& owner_;
  Display* d_;
  std::vector<Spare> spares_;
  bool decided_ = false;
  std::vector<KeySym> chord_;  // modifiers first, the key last; empty: no paste chord
};

bool XTestKeys::open_locked() {
  if (display_) return true;
  auto d = open_display(why_);
  if (!d) return false;
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(d.get(), &event, &error, &major, &minor)) {
    why_ = "the X server has no XTest extension";
    return false;
  }
  display_ = std::move(d);
  return true;
}

bool XTestKeys::open() {
  std::lock_guard lock(mutex_);
  return open_locked();
}

std::shared_ptr<platform::EventSource> XTestKeys::create_source(int) {
  std::lock_guard lock(mutex_);
  if (!open_locked()) return nullptr;
  return std::make_shared<Source>(*this, display_.get());
}

std::unique_ptr<platform::SyntheticEvent> XTestKeys::create_keyboard_event(platform::EventSource& source,
                                                                           std::uint16_t, bool key_down) {
  auto* mine = dynamic_cast<Source*>(&source);
  if (!mine) return nullptr;
  auto ev = std::make_unique<Event>();
  ev->source = mine;
  ev->down = key_down;
  return ev;
}

platform::PasteKeys XTestKeys::paste_keys(platform::EventSource& source) {
  auto* mine = dynamic_cast<Source*>(&source);
  if (!mine) return {};
  std::lock_guard lock(mutex_);
  return mine->decide();
}

std::unique_ptr<platform::SyntheticEvent> XTestKeys::create_paste_event(platform::EventSource& source,
                                                                        bool key_down) {
  auto ev = create_keyboard_event(source, 0, key_down);
  if (ev) static_cast<Event&>(*ev).paste = true;
  return ev;
}

void XTestKeys::post(int, platform::SyntheticEvent& event) {
  auto* ev = dynamic_cast<Event*>(&event);
  if (!ev || !ev->source) return;
  std::lock_guard lock(mutex_);
  if (ev->paste) {
    ev->source->chord(ev->down);
    return;
  }
  // A Unicode event types its whole string on the key-down; its key-up has nothing left to do.
  if (ev->down) ev->source->type(ev->units);
}

}  // namespace orvane_macshell::linux_desktop
