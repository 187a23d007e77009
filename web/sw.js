// Rotorstrike's service worker: keeps one build of the game on the device, so that it starts
// without a network after the first visit, and moves to a new build only as a whole.
//
// Each build has a cache of its own, named after the build. The game's files carry their
// content's hash in their names, so a file of that name is the same in every build and can be
// taken over from an older cache; the page, its manifest and icons keep their names and are
// fetched afresh. A new build waits until the player restarts into it (the page offers that)
// or every tab of the old one is closed; only then is the old cache dropped. A page is always
// served from the cache of the worker that controls it: never old and new files together.
"use strict";
const BUILD = "@BUILD_ID@";  // stamped by scripts/web-build
const CACHE = "rotorstrike-" + BUILD;
const PAGE = "./";
const FILES = /*@FILES@*/ [];  // every file of the build, relative to this worker
const HASHED = /*@HASHED@*/ [];  // those whose name changes with their content

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    for (const url of FILES) {
      if (await cache.match(url)) continue;  // put there by the page that downloaded it
      if (HASHED.includes(url)) {
        const old = await caches.match(url);
        if (old) {
          await cache.put(url, old);
          continue;
        }
      }
      // A hashed name is its content: the browser's HTTP cache may answer for it. The rest is
      // asked of the server afresh.
      const fresh = HASHED.includes(url) ? "default" : "no-cache";
      const res = await fetch(new Request(url, { cache: fresh, credentials: "same-origin" }));
      if (!res.ok) throw new Error(url + ": " + res.status);
      if (url === PAGE) {
        // The server may have moved on to yet another build since this worker was fetched: a
        // page of another build must not be kept under this one's name.
        const text = await res.clone().text();
        if (!text.includes('data-build="' + BUILD + '"')) throw new Error("the page is not of build " + BUILD);
      }
      await cache.put(url, res);
    }
  })());
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith("rotorstrike-") && name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});

// The page asks for this when the player taps Restart on its "new version" note.
self.addEventListener("message", (event) => {
  if (event.data && event.data.type === "activate") self.skipWaiting();
});

self.addEventListener("fetch", (event) => {
  const req = event.request;
  if (req.method !== "GET") return;
  const url = new URL(req.url);
  if (url.origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    // Every address of the page inside the scope opens this build's page.
    const hit = req.mode === "navigate" ? await cache.match(PAGE) : await cache.match(req, { ignoreSearch: true });
    if (hit) return hit;
    return fetch(req);
  })());
});
