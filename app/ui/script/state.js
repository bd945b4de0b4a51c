// Everything the page remembers between events, in one object the cards share.
const state = {
  // The platform facts the shell reports.
  isMac: false,
  region: '',
  platformNames: new Map(),

  // The frame.
  current: null,
  section: 'languages',
  appInfo: null,
  i18nReady: false,
  statusFix: null,
  pollStarted: false,
  fadeTimers: new WeakMap(),

  // The first-run guide.
  firstRunActive: false,
  frStep: 1,
  frStepChosen: false,
  frModelReady: false,
  frHotkeyProven: false,
  frPermsMissing: 0,
  frPermAsked: new Set(),
  frPermTimer: null,
  frPermShape: '',
  frRetry: false,
  hkStepRun: 0,

  // The model card and its guides.
  downloads: new Map(),
  advice: null,
  lastWarning: null,
  guide: null,
  places: null,
  listOpen: false,

  dictEntries: [],

  // Hotkey capture and starting at sign-in.
  capturing: false,
  captured: [],
  captureBtn: null,
  captureIdleLabel: '',
  autostartState: 'unavailable',

  lastEndpoint: { byo: null, stt: null },

  // History, voice notes, the self-check, about.
  historyEntries: [],
  historyOpen: false,
  vnBusy: false,
  vnWritten: false,
  check: { on: false, code: '', sentences: [], i: 0, matched: 0, total: 0 },
  noticesText: null,
  noticesOpen: false,
  clipPlayer: null,
  samplesToken: 0,
  disarmed: false,
};
