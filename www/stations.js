// The station this device chose, remembered in the browser: a page opened without a
// station goes on to the one remembered. Without script a bookmark of "?Station=" does
// the same. The button that takes a scan back goes once the server no longer takes the scan back.
(function () {
  'use strict';
  var Key = 'zivazu.station';
  function remembered() {
    try { return window.localStorage.getItem(Key) || ''; } catch (e) { return ''; }
  }
  function remember(value) {
    try {
      if (value) window.localStorage.setItem(Key, value); else window.localStorage.removeItem(Key);
    } catch (e) { /* private mode: the bookmark still works */ }
  }
  var params = new URLSearchParams(window.location.search);
  var bar = document.querySelector('.station-bar[data-station]');
  if (bar) remember(bar.getAttribute('data-station'));
  // A remembered station the server no longer knows is forgotten, so that the choice comes back.
  if (document.querySelector('.station-bar.unknown') && params.get('Station') === remembered()) remember('');
  var choice = document.querySelector('.station-choice');
  if (choice) {
    var stored = remembered();
    if (stored && !params.has('ChooseStation') && !params.get('Station')) {
      params.set('Station', stored);
      window.location.replace('index.htm?' + params.toString());
      return;
    }
    choice.addEventListener('click', function (event) {
      var link = event.target.closest('a[data-station]');
      if (link) remember(link.getAttribute('data-station'));
    });
  }
  var state = document.querySelector('.scan-state[data-undo-until]');
  if (state) {
    var left = Number(state.getAttribute('data-undo-until')) - Date.now();
    var form = state.querySelector('form.undo');
    if (form) window.setTimeout(function () { form.hidden = true; }, Math.max(0, left));
  }
})();
