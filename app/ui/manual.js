// Shows the manual's lines for the platform the shell reports (with none reported, all stay) and its version.
(function (global) {
  'use strict';
  const shell = global.appShell;
  const platform = shell && typeof shell.platform === 'string' ? shell.platform : '';
  if (/^(mac|win|linux)$/.test(platform)) global.document.documentElement.setAttribute('data-os', platform);
  // The version of the application this manual shipped in, as the shell reports it.
  const version = shell && typeof shell.version === 'string' ? shell.version : '';
  const line = global.document.getElementById('manual-version');
  if (version && line) {
    line.textContent = 'This manual is for Orvane ' + version + '.';
    line.hidden = false;
  }
})(typeof window !== 'undefined' ? window : globalThis);
