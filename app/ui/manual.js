// Picks the platform's lines of the manual; with neither platform named, both stay.
(function (global) {
  'use strict';
  const agent = String((global.navigator && global.navigator.userAgent) || '');
  const root = global.document.documentElement;
  if (agent.includes('Macintosh') || agent.includes('Mac OS X')) root.setAttribute('data-os', 'mac');
  else if (agent.includes('Windows')) root.setAttribute('data-os', 'win');
})(typeof window !== 'undefined' ? window : globalThis);
