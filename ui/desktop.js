/* Kestrelview desktop integration: loaded by the host after the page scripts.
 * The menu bar, shortcuts, zoom and preference keeping are added here; until
 * then the page runs as a plain browser page. */
(function () {
  'use strict';
  window.kvDesktop = { version: (document.currentScript && new URL(document.currentScript.src).searchParams.get('v')) || '' };
})();
