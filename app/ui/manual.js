// Shows the manual's lines for the platform the shell reports; with none reported, all stay.
(function (global) {
  'use strict';
  const shell = global.appShell;
  const platform = shell && typeof shell.platform === 'string' ? shell.platform : '';
  if (/^(mac|win|linux)$/.test(platform)) global.document.documentElement.setAttribute('data-os', platform);
})(typeof window !== 'undefined' ? window : globalThis);
