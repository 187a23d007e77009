// What the browser build's C++ asks of the page, in plain JavaScript: linked with --js-library,
// so that formatting the C++ sources never touches it.
//
// The page (web/index.html) may define these hooks on Module; each is optional:
//   rsReady()              the home screen is up
//   rsFailed(message)      the game cannot go on: show the message with Retry
//   rsStorage(state, why)  "kept": progress lives in IndexedDB; "session": only until the page closes
//   rsScreen(name)         the game's screen changed ("home", "options", "mission", ...)
//   rsVibrate(pattern)     the helicopter was hit; the page knows whether to buzz
//   rsSynthWorker          (a string) the URL of the synthesiser's worker script
//   rsRenderer             (a string) "gl" or "software": how to draw
mergeInto(LibraryManager.library, {
  // ---- saved progress (WebFileSystem.cpp)

  // Copies the persistent storage into the data folder, then calls onReady. Without a usable
  // IndexedDB (some private modes, embedded web views) the folder stays in memory: the game
  // plays, and the progress lasts as long as the page.
  rs_restore_data_folder: function (folder, onReady) {
    var dir = UTF8ToString(folder);
    var store = (Module.rsStore = { state: "restoring", busy: false, again: false, done: 0, failed: 0 });
    var go = function () {
      {{{ makeDynCall("v", "onReady") }}}();
    };
    var sessionOnly = function (why) {
      store.state = "session";
      console.warn("rotorstrike: progress is kept only while this page is open (" + why + ")");
      if (Module.rsStorage) Module.rsStorage("session", String(why));
    };
    try {
      FS.mkdir(dir);
    } catch (e) {
      // already there
    }
    var idb = null;
    try {
      idb = typeof indexedDB === "undefined" ? null : indexedDB;
    } catch (e) {
      // a sandboxed frame may throw on the mere look
    }
    if (!idb) {
      sessionOnly("no IndexedDB");
      go();
      return;
    }
    try {
      FS.mount(IDBFS, {}, dir);
    } catch (e) {
      sessionOnly(e);
      go();
      return;
    }
    FS.syncfs(true, function (err) {
      if (err) {
        try {
          FS.unmount(dir);
        } catch (e) {
          // stays mounted: writes still land in memory
        }
        sessionOnly(err);
      } else {
        store.state = "kept";
        if (Module.rsStorage) Module.rsStorage("kept", "");
      }
      go();
    });
  },

  // One copy to IndexedDB at a time; a save made during a copy is carried by one more copy.
  rs_persist_data_folder: function () {
    var s = Module.rsStore;
    if (!s || s.state !== "kept") return;
    if (s.busy) {
      s.again = true;
      return;
    }
    var run = function () {
      s.busy = true;
      FS.syncfs(false, function (err) {
        s.busy = false;
        if (err) {
          s.failed++;
          // Said once: the storage that worked at start has stopped taking writes (quota, the
          // player clearing site data).
          if (s.failed === 1 && Module.rsStorage) Module.rsStorage("failing", String(err));
          console.warn("rotorstrike: could not keep the progress in this browser's storage", err);
        } else {
          s.done++;
        }
        if (s.again) {
          s.again = false;
          run();
        }
      });
    };
    run();
  },

  // ---- the page around the game (main_web.cpp)

  // The home screen is up: from here on the page's own reasons to pause reach the game.
  rs_page_ready: function () {
    var cannotPlay = function () {
      if (Module._rs_web_cannot_play) Module._rs_web_cannot_play();
    };
    // pagehide is the last word a phone gives a tab it is about to drop.
    window.addEventListener("pagehide", function () {
      Module._rs_web_save();
    });
    window.addEventListener("blur", cannotPlay);
    // Held upright the page asks the player to turn the phone (the same query as its hint):
    // nobody can fly meanwhile.
    var upright = window.matchMedia("(orientation: portrait) and (max-width: 900px)");
    var onTurn = function () {
      if (upright.matches) cannotPlay();
    };
    if (upright.addEventListener) upright.addEventListener("change", onTurn);
    else upright.addListener(onTurn);
    window.addEventListener("resize", onTurn);
    // Leaving full screen (a phone's back gesture) hands the screen to the browser's bars.
    var onFullscreen = function () {
      if (!(document.fullscreenElement || document.webkitFullscreenElement)) cannotPlay();
    };
    document.addEventListener("fullscreenchange", onFullscreen);
    document.addEventListener("webkitfullscreenchange", onFullscreen);
    onTurn();
    if (Module.rsReady) Module.rsReady();
  },

  rs_page_failed: function (message) {
    var m = UTF8ToString(message);
    console.error("rotorstrike: " + m);
    if (Module.rsFailed) Module.rsFailed(m);
  },

  rs_page_screen: function (name) {
    if (Module.rsScreen) Module.rsScreen(UTF8ToString(name));
  },

  // A short buzz for a hit, a longer one for the helicopter lost.
  rs_page_vibrate: function (fatal) {
    if (Module.rsVibrate) Module.rsVibrate(fatal ? [90, 50, 160] : 35);
  },

  // Where the synthesiser's worker script is (its name carries its hash), or 0 when this
  // browser cannot start one: the game then synthesises on the main thread.
  rs_page_synth_worker_url: function (buffer, size) {
    var url = Module.rsSynthWorker;
    if (!url || typeof Worker !== "function") return 0;
    stringToUTF8(url, buffer, size);
    return 1;
  },

  // 1 when the page chose SDL's software renderer (no WebGL, or one that the CPU draws).
  rs_page_software_renderer: function () {
    return Module.rsRenderer === "software" ? 1 : 0;
  },

  // A page cannot close its own tab: quitting leaves full screen instead.
  rs_page_leave_fullscreen: function () {
    var exit = document.exitFullscreen || document.webkitExitFullscreen;
    if ((document.fullscreenElement || document.webkitFullscreenElement) && exit) {
      var p = exit.call(document);
      if (p && p.catch) p.catch(function () {});
    }
  },
});
