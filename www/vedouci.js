// The foreman's overview: the batches with their progress per station, one batch in full,
// the parts missing at a station, and the scans of codes in no batch, all read from the
// server's interface for other programs. Every text from the files or the scans goes into
// the page as text (textContent), never as markup. Kept ASCII: Czech letters are escapes.
(function () {
  'use strict';
  var state = { batches: [], stations: [], batch: null, selected: '' };

  function $(id) { return document.getElementById(id); }
  function el(tag, text, cls) {
    var node = document.createElement(tag);
    if (text !== undefined && text !== null) node.textContent = String(text);
    if (cls) node.className = cls;
    return node;
  }
  function pad(n) { return (n < 10 ? '0' : '') + n; }
  function localTime(iso) {
    if (!iso) return '';
    var d = new Date(iso);
    return d.getDate() + '. ' + (d.getMonth() + 1) + '. ' + d.getFullYear() + ' ' + pad(d.getHours()) + ':' + pad(d.getMinutes());
  }
  function showError(text) {
    var box = $('error');
    box.textContent = text;
    box.hidden = !text;
  }
  function getJson(url) {
    return fetch(url, { cache: 'no-store' }).then(function (response) {
      return response.json().then(function (body) {
        if (!response.ok) throw new Error(body && body.error ? body.error : 'HTTP ' + response.status);
        return body;
      });
    });
  }

  function bars(progress, total) {
    var box = el('div', null, 'bars');
    progress.forEach(function (p) {
      box.appendChild(el('span', p.name));
      var bar = el('span', null, 'bar');
      var fill = el('span');
      fill.style.width = (total ? Math.round(100 * p.parts / total) : 0) + '%';
      bar.appendChild(fill);
      box.appendChild(bar);
      box.appendChild(el('span', p.parts + ' / ' + total));
    });
    return box;
  }

  function renderBatches() {
    var list = $('batch-list');
    list.textContent = '';
    $('batches-empty').hidden = state.batches.length > 0;
    state.batches.forEach(function (b) {
      var item = el('li');
      var button = el('button');
      button.type = 'button';
      button.setAttribute('aria-pressed', String(b.batch === state.selected));
      button.appendChild(el('span', 'D\u00e1vka ' + b.batch, 'number'));
      button.appendChild(el('span', ' \u00b7 ' + b.parts + ' d\u00edl\u016f'));
      button.appendChild(bars(b.progress, b.parts));
      button.addEventListener('click', function () { openBatch(b.batch); });
      item.appendChild(button);
      list.appendChild(item);
    });
  }

  function partMatches(part, text) {
    if (!text) return true;
    text = text.toLowerCase();
    return (part.barcode || '').toLowerCase().indexOf(text) >= 0 || (part.name || '').toLowerCase().indexOf(text) >= 0;
  }

  function renderParts() {
    var batch = state.batch;
    var head = $('parts').tHead, body = $('parts').tBodies[0];
    head.textContent = '';
    body.textContent = '';
    var row = el('tr');
    ['', 'Mat.', 'D\u00edl', '\u010c\u00e1rov\u00fd k\u00f3d', 'N\u00e1zev', 'Rozm\u011br', 'Hrany'].forEach(function (t) { row.appendChild(el('th', t)); });
    state.stations.forEach(function (s) { row.appendChild(el('th', s.name)); });
    row.appendChild(el('th', 'Naposledy vid\u011bn'));
    head.appendChild(row);
    var missingAt = $('missing-at').value, text = $('filter').value.trim(), shown = 0;
    batch.parts.forEach(function (part) {
      var seen = {};
      part.seen.forEach(function (s) { seen[s.station] = s.time; });
      if (missingAt && seen[missingAt]) return;
      if (!partMatches(part, text)) return;
      ++shown;
      var tr = el('tr');
      var pic = el('td', null, 'pic');
      var img = el('img');
      img.loading = 'lazy';
      img.alt = '';
      img.src = '/production/partscheme.png?BatchNumber=' + encodeURIComponent(batch.batch) + '&MatID=' +
        encodeURIComponent(part.mat_id) + '&PartID=' + encodeURIComponent(part.part_id);
      pic.appendChild(img);
      tr.appendChild(pic);
      tr.appendChild(el('td', part.mat_id));
      tr.appendChild(el('td', part.part_id));
      tr.appendChild(el('td', part.barcode, 'code'));
      tr.appendChild(el('td', part.name));
      tr.appendChild(el('td', part.x && part.y ? part.x + ' \u00d7 ' + part.y : ''));
      var edges = el('td', null, 'edges');
      [['naho\u0159e', part.edges.top], ['dole', part.edges.bottom], ['vlevo', part.edges.left], ['vpravo', part.edges.right]]
        .forEach(function (edge) {
          if (!edge[1]) return;
          var line = el('div');
          line.appendChild(el('small', edge[0] + ' '));
          line.appendChild(document.createTextNode(edge[1]));
          edges.appendChild(line);
        });
      tr.appendChild(edges);
      state.stations.forEach(function (s) {
        var when = seen[s.number];
        tr.appendChild(el('td', when ? localTime(when) : '\u2013', when ? 'time' : 'time missing'));
      });
      tr.appendChild(el('td', part.last_seen ? part.last_seen.name + ', ' + localTime(part.last_seen.time) : 'dosud ne',
        part.last_seen ? 'time' : 'time missing'));
      body.appendChild(tr);
    });
    $('shown-count').textContent = shown + ' z ' + batch.parts.length + ' d\u00edl\u016f';
  }

  function openBatch(number, filterText) {
    state.selected = number;
    renderBatches();
    return getJson('/api/v1/batch?BatchNumber=' + encodeURIComponent(number)).then(function (batch) {
      state.batch = batch;
      $('batch').hidden = false;
      $('batch-title').textContent = 'D\u00e1vka ' + batch.batch;
      $('batch-name').textContent = batch.name;
      $('batch-csv').href = '/api/v1/batch.csv?BatchNumber=' + encodeURIComponent(batch.batch);
      var progress = $('batch-progress');
      progress.textContent = '';
      progress.appendChild(bars(batch.progress, batch.parts.length));
      if (filterText !== undefined) $('filter').value = filterText;
      renderParts();
      showError('');
      if (history.replaceState) history.replaceState(null, '', '?BatchNumber=' + encodeURIComponent(number));
    }).catch(function (e) { showError('D\u00e1vku nelze na\u010d\u00edst: ' + e.message); });
  }

  function renderUnknown(scans) {
    var body = $('unknown').tBodies[0];
    body.textContent = '';
    $('unknown-empty').hidden = scans.length > 0;
    $('unknown').hidden = scans.length === 0;
    scans.forEach(function (s) {
      var tr = el('tr');
      tr.appendChild(el('td', localTime(s.time), 'time'));
      tr.appendChild(el('td', s.station_name));
      tr.appendChild(el('td', s.code));
      tr.appendChild(el('td', s.client));
      body.appendChild(tr);
    });
  }

  function search(event) {
    event.preventDefault();
    var text = $('query').value.trim();
    if (!text) return;
    // A barcode leads to its batch; any other text filters the batch shown by name.
    getJson('/api/v1/part?PartBC=' + encodeURIComponent(text)).then(function (part) {
      return openBatch(part.batch, text);
    }).catch(function () {
      if (state.batch) {
        $('filter').value = text;
        renderParts();
        showError('');
      } else {
        showError('D\u00edl \u201e' + text + '\u201c nebyl nalezen. Vyberte d\u00e1vku a hledejte v n\u00ed podle n\u00e1zvu.');
      }
    });
  }

  // The office's screen follows the workshop: everything is read again now and then, the
  // batch shown and its filters kept.
  // Every minute, or every "?refresh=" seconds.
  var RefreshMs = Math.max(1, Number(new URLSearchParams(window.location.search).get('refresh')) || 60) * 1000;
  function refresh() {
    if (document.hidden) return;
    Promise.all([getJson('/api/v1/batches'), getJson('/api/v1/unknown-scans?limit=50')]).then(function (answers) {
      state.batches = answers[0].batches;
      renderBatches();
      renderUnknown(answers[1].scans);
      if (state.selected) return getJson('/api/v1/batch?BatchNumber=' + encodeURIComponent(state.selected));
    }).then(function (batch) {
      if (!batch) return;
      state.batch = batch;
      var progress = $('batch-progress');
      progress.textContent = '';
      progress.appendChild(bars(batch.progress, batch.parts.length));
      renderParts();
    }).catch(function (e) { showError('P\u0159ehled nelze obnovit: ' + e.message); });
  }

  function start() {
    $('search').addEventListener('submit', search);
    $('print').addEventListener('click', function () { window.print(); });
    $('missing-at').addEventListener('change', renderParts);
    $('filter').addEventListener('input', renderParts);
    Promise.all([getJson('/api/v1/stations'), getJson('/api/v1/batches'), getJson('/api/v1/unknown-scans?limit=50')])
      .then(function (answers) {
        state.stations = answers[0].stations;
        state.batches = answers[1].batches;
        var select = $('missing-at');
        state.stations.forEach(function (s) {
          var option = el('option', s.name);
          option.value = String(s.number);
          select.appendChild(option);
        });
        renderBatches();
        renderUnknown(answers[2].scans);
        var asked = new URLSearchParams(window.location.search).get('BatchNumber');
        if (asked) openBatch(asked);
        else if (state.batches.length) openBatch(state.batches[0].batch);
        window.setInterval(refresh, RefreshMs);
      })
      .catch(function (e) {
        showError('P\u0159ehled nelze na\u010d\u00edst (' + e.message + '). Server mus\u00ed m\u00edt nastaven\u00e1 stanovi\u0161t\u011b ([Stations] v zivazu.ini).');
      });
  }
  start();
})();
