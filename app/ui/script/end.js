// Starts the page when it is the settings page.
if (global.document && typeof global.document.getElementById === 'function' && global.document.getElementById('orvane-settings')) {
  wire();
  load();
}
})(typeof window !== 'undefined' ? window : globalThis);
