// The player's profile folder (/profile, the page's --profile) kept in the page's IndexedDB
// through emscripten's IDBFS. Before the game starts, the folder is filled from IndexedDB (the run
// waits for it); after the game writes its profile, the folder is copied back: one copy for the
// writes of a moment, another when the page is hidden or left. The game's half is
// platform/web/browser_profile.cpp, which calls Module.ringfireProfile.changed() after each write
// of the profile's store (other files written in the folder, such as the account's session, are
// seen here), and storage_notice.cpp, which hands over the notice's texts in the player's language.
//
// IndexedDB that is missing, refused (private browsing, storage switched off) or full never stops
// the game: the folder then lives in memory for this visit, `trouble` says why, and the player is
// told once, by a bar over the page (also when it happens after the run's last frame). IDBFS itself does not report every failure (an aborted transaction never
// calls it back, and a failed open reads as success), so the database is opened here and handed
// to it, and its transactions are watched here.
'use strict';
(function () {
  const kFolder = '/profile';
  const kCoalesceMs = 100;
  const state = {
    trouble: '',     // '', 'refused' or 'full': why the profile is not kept; set once
    ready: false,    // the folder is mounted on IndexedDB and was filled from it
    syncing: 0,      // the generation of the copy under way; 0: none
    generation: 0,
    again: false,    // a write came during the copy: copy once more after it
    timer: null,
    then: null,      // what to do when the copy under way ends
    stored: 0,       // copies that completed
    notice: null,    // the texts of the notice, by trouble, in the player's language; null: not yet known
    told: false,
    changed: () => schedule(),
    flush: () => flush(),
    texts: (refused, full) => { state.notice = { refused, full }; tell(); },
  };
  Module['ringfireProfile'] = state;

  function kind(error) {
    const name = error && error.name ? String(error.name) : '';
    const text = String((error && error.message) || error || '');
    return name === 'QuotaExceededError' || /quota|full/i.test(text) ? 'full' : 'refused';
  }

  function fail(error, when) {
    if (state.trouble) return;
    state.trouble = kind(error);
    console.warn('ringfire: the profile is not kept in this browser (' + state.trouble + ', ' + when + '): ' +
                 ((error && (error.name || error.message)) || error));
    tell();
  }

  // Once: a bar along the top of the page, over the canvas, that a click hides; the same words on
  // the console.
  function tell() {
    if (state.told || !state.trouble || !state.notice) return;
    state.told = true;
    const text = state.notice[state.trouble];
    console.log('ringfire: ' + text);
    if (typeof document === 'undefined') return;
    const bar = document.createElement('div');
    bar.id = 'ringfire-notice';
    bar.setAttribute('role', 'status');
    bar.textContent = text;
    bar.style.cssText = 'position:fixed;left:0;right:0;top:0;z-index:10;padding:8px 12px;background:#5a1d1d;' +
                        'color:#fff;font:15px sans-serif;text-align:center;cursor:pointer';
    bar.addEventListener('click', () => bar.remove());
    (document.body || document.documentElement).appendChild(bar);
  }

  // Aborts and errors of IDBFS's transactions, which it does not always report itself.
  function watch(db) {
    const transaction = db.transaction.bind(db);
    db.transaction = function () {
      const t = transaction.apply(null, arguments);
      t.addEventListener('abort', () => finish(state.syncing, t.error || 'the transaction was aborted'));
      t.addEventListener('error', (e) => finish(state.syncing, (e.target && e.target.error) || 'a request failed'));
      return t;
    };
    return db;
  }

  function open(done) {
    let request;
    try {
      const idb = typeof indexedDB !== 'undefined' ? indexedDB : null;
      if (!idb) return done('this browser has no IndexedDB');
      request = idb.open(kFolder, IDBFS.DB_VERSION);
    } catch (e) {
      return done(e);
    }
    request.onupgradeneeded = () => {
      const db = request.result;
      const store = db.objectStoreNames.contains(IDBFS.DB_STORE_NAME)
          ? request.transaction.objectStore(IDBFS.DB_STORE_NAME) : db.createObjectStore(IDBFS.DB_STORE_NAME);
      if (!store.indexNames.contains('timestamp')) store.createIndex('timestamp', 'timestamp', { unique: false });
    };
    request.onsuccess = () => done(null, request.result);
    request.onerror = (e) => { e.preventDefault(); done(request.error || 'IndexedDB refused to open'); };
    request.onblocked = () => done('IndexedDB is held by another page of this site');
  }

  function schedule() {
    if (!state.ready || state.trouble || state.timer !== null) return;
    state.timer = setTimeout(flush, kCoalesceMs);
  }

  // One copy between the folder and IndexedDB (`populate`: into the folder); `then(error)` once.
  function copy(populate, then) {
    const generation = ++state.generation;
    state.syncing = generation;
    state.then = then;
    try {
      FS.syncfs(populate, (error) => finish(generation, error));
    } catch (e) {
      finish(generation, e);
    }
  }

  // Ends copy `generation`, once: IDBFS and the transaction watch may both speak of it.
  function finish(generation, error) {
    if (!generation || state.syncing !== generation) return;
    state.syncing = 0;
    const then = state.then;
    state.then = null;
    then(error);
  }

  function flush() {
    if (state.timer !== null) { clearTimeout(state.timer); state.timer = null; }
    if (!state.ready || state.trouble) return;
    if (state.syncing) { state.again = true; return; }
    copy(false, (error) => {
      if (error) return fail(error, 'storing');
      ++state.stored;
      console.log('ringfire-profile stored ' + state.stored);
      if (state.again) { state.again = false; flush(); }
    });
  }

  // Any other file the game writes in the folder (the account's session) asks for a copy too.
  function watchFolder() {
    const inFolder = (path) => typeof path === 'string' && (path === kFolder || path.startsWith(kFolder + '/'));
    for (const name of ['write', 'rename', 'unlink']) {
      const original = FS[name];
      FS[name] = function (first) {
        const result = original.apply(this, arguments);
        if (inFolder(first && first.path !== undefined ? first.path : first)) schedule();
        return result;
      };
    }
  }

  Module['preRun'] = [].concat(Module['preRun'] || [], () => {
    try { FS.mkdir(kFolder); } catch (e) { /* already there */ }
    addRunDependency('ringfire-profile');
    open((error, db) => {
      if (error) {
        fail(error, 'opening');
        removeRunDependency('ringfire-profile');
        return;
      }
      IDBFS.dbs[kFolder] = watch(db);
      try {
        FS.mount(IDBFS, {}, kFolder);
      } catch (e) {
        fail(e, 'mounting');
        removeRunDependency('ringfire-profile');
        return;
      }
      copy(true, (e) => {
        if (e) fail(e, 'reading'); else { state.ready = true; watchFolder(); }
        removeRunDependency('ringfire-profile');
      });
    });
    // What was written in the last moment is copied before the page goes away or out of sight.
    addEventListener('pagehide', flush);
    addEventListener('visibilitychange', () => { if (document.visibilityState === 'hidden') flush(); });
  });
})();
