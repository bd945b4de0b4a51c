// The settings page and first-run guide. It reaches the core only through the
// shell's command call and event subscription; everything it shows is drawn
// from command answers and events. Pure helpers are gathered on OrvaneUI so
// they can be checked without a web view.
//
// Built from the files of app/ui/script, joined in the order of modules.txt;
// they share this one scope and keep what changes in `state`.
(function (global) {
'use strict';

const I18N = global.I18N;
// Outside text put into a sentence keeps its own direction in a right-to-left page (see isolatedVars).
const t = (key, english, vars) => I18N.t(key, english, isolatedVars(vars));
const tn = (key, n, one, other, vars) => I18N.tn(key, n, one, other, vars);
