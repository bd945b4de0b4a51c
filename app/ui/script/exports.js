// The pure helpers, gathered for checks without a web view.

global.OrvaneUI = Object.freeze({
  LANGS: LANGS,
  CODE_TO_VK: CODE_TO_VK,
  setPlatform(platform, names, tag) {
    state.platform = platform === true ? 'mac' : platform || '';
    state.isMac = state.platform === 'mac';
    state.platformNames = new Map((names || []).map((p) => [Number(p[0]), String(p[1])]));
    state.region = tag || '';
  },
  tm: tm,
  tl: tl,
  langName: langName,
  codeLangName: codeLangName,
  pickerLabel: pickerLabel,
  andList: andList,
  quoteFor: quoteFor,
  urduLang: urduLang,
  formatSize: formatSize,
  formatDate: formatDate,
  vkLabel: vkLabel,
  chordText: chordText,
  captureKeyDown: captureKeyDown,
  captureKeyUp: captureKeyUp,
  hotkeyWarning: hotkeyWarning,
  pillNote: pillNote,
  pillSizeExtra: pillSizeExtra,
  autostartView: autostartView,
  fixAction: fixAction,
  outcomeView: outcomeView,
  selectReport: selectReport,
  progressText: progressText,
  downloadReason: downloadReason,
  downloadFailure: downloadFailure,
  barWidth: barWidth,
  fileStateTag: fileStateTag,
  fitTag: fitTag,
  chooseStep: chooseStep,
  machineLine: machineLine,
  tryResultView: tryResultView,
  langNote: langNote,
  cutText: cutText,
  parseHeard: parseHeard,
  baseName: baseName,
  labelBefore: labelBefore,
  langOptions: langOptions,
});
