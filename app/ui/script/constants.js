// Fixed values the page works with: its languages, key codes and timings.

const LANGS = ['English', 'Spanish', 'French', 'Arabic', 'Hindi', 'Urdu'];
const OWN_NAMES = { Spanish: 'Español', French: 'Français', Arabic: 'العربية', Hindi: 'हिन्दी', Urdu: 'اردو' };
const CODE_NAMES = { en: 'English', es: 'Spanish', fr: 'French', ar: 'Arabic', hi: 'Hindi', ur: 'Urdu' };
// Letters of Urdu that Arabic does not use.
const URDU_LETTERS = /[\u0679\u0688\u0691\u06A9\u06AF\u06BA\u06BE\u06C1\u06CC\u06D2\u06D3]/;
// Physical key to virtual-key code; only modifiers, so a chord never fires while typing.
const CODE_TO_VK = {
  ControlLeft: 0xA2, ControlRight: 0xA3, AltLeft: 0xA4, AltRight: 0xA5,
  ShiftLeft: 0xA0, ShiftRight: 0xA1, MetaLeft: 0x5B, MetaRight: 0x5C, CapsLock: 0x14,
};
const ACCEPTED_VK = new Set([0x10, 0x11, 0x12, 0x5B, 0x5C, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0x14, 0x86]);
const SHIFT_VK = new Set([0x10, 0xA0, 0xA1]);
const ALT_VK = new Set([0x12, 0xA4, 0xA5]);
const PILL_SIZES = ['150', '125', '100', '75', '50'];
const STATUS_POLL_MS = 2000;
const PERM_POLL_MS = 1000;
const FADE_MS = 1800;
const RESTART_GRACE_MS = 8000;
const HISTORY_CUT = 90;
