// Plays the browser build on an emulated phone held sideways (touch, 844x390 points, three
// pixels a point) in Debian's Chromium: the home screen, through the tutorial into the
// training mission, a hold and a release, the pause button, the tab going to the background,
// then the browser closed and opened again on the same profile to find the progress kept.
//
//   node phone.test.js [--site DIR] [--shots DIR] [--measure]
// --measure also flies with the CPU slowed four and six times and prints the frame times it
// saw; --scale N emulates N device pixels a point (3 by default).
"use strict";
const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");
const { chromium } = require("playwright-core");

const args = process.argv.slice(2);
const opt = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
};
const root = path.resolve(__dirname, "..", "..");
const site = path.resolve(opt("--site", path.join(root, "build-web", "site")));
const shots = path.resolve(opt("--shots", path.join(root, "build-web", "test-shots")));
const measure = args.includes("--measure");
const scale = Number(opt("--scale", "3"));  // device pixels a point

function findChromium() {
  if (process.env.CHROMIUM && fs.existsSync(process.env.CHROMIUM)) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
      const p = path.join(dir, name);
      if (fs.existsSync(p)) return p;
    }
  }
  throw new Error("no Chromium found: install Debian's chromium or set CHROMIUM=/path/to/it");
}

// A plain static server, so that the test needs nothing but node.
function serve(dir) {
  const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm", ".data": "application/octet-stream" };
  const server = http.createServer((req, res) => {
    const rel = decodeURIComponent(new URL(req.url, "http://x").pathname).replace(/^\/+/, "") || "index.html";
    const file = path.join(dir, rel);
    if (!file.startsWith(dir) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream", "Cache-Control": "no-store" });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((ok) => server.listen(0, "127.0.0.1", () => ok(server)));
}

const PHONE = {
  viewport: { width: 844, height: 390 },
  screen: { width: 844, height: 390 },
  deviceScaleFactor: scale,
  isMobile: true,
  hasTouch: true,
  userAgent: "Mozilla/5.0 (Linux; Android 13; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Mobile Safari/537.36",
};

let failures = 0;
function check(ok, what, detail) {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}${detail !== undefined ? ": " + detail : ""}`);
  if (!ok) failures++;
  return ok;
}

async function launch(profile, executablePath) {
  return chromium.launchPersistentContext(profile, {
    executablePath,
    headless: true,
    args: ["--disable-gpu", "--enable-unsafe-swiftshader", "--disable-quic", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    ...PHONE,
  });
}

const state = (page) => page.evaluate(() => JSON.parse(Module.UTF8ToString(Module._rs_web_state())));
async function rect(page, uiPath) {
  return page.evaluate((p) => {
    const n = Module.lengthBytesUTF8(p) + 1;
    const buf = Module._malloc(n);
    Module.stringToUTF8(p, buf, n);
    const r = JSON.parse(Module.UTF8ToString(Module._rs_web_rect(buf)));
    Module._free(buf);
    return r;
  }, uiPath);
}
async function until(page, what, test, seconds = 20) {
  const end = Date.now() + seconds * 1000;
  let s;
  while (Date.now() < end) {
    s = await state(page).catch(() => null);
    if (s && test(s)) return s;
    await page.waitForTimeout(50);
  }
  throw new Error(`gave up waiting for ${what}; last state ${JSON.stringify(s)}`);
}
async function tapUI(page, uiPath) {
  const r = await rect(page, uiPath);
  if (!r) throw new Error(`${uiPath} is not showing`);
  await page.touchscreen.tap(r.x + r.w / 2, r.y + r.h / 2);
  return r;
}
async function shot(page, name) {
  const file = path.join(shots, name);
  await page.screenshot({ path: file });
  console.log(`     screenshot ${file}`);
}
// A finger that stays down: Playwright's touchscreen only taps.
async function touch(cdp, type, x, y) {
  await cdp.send("Input.dispatchTouchEvent", {
    type,
    touchPoints: type === "touchEnd" ? [] : [{ x, y, id: 7, radiusX: 8, radiusY: 8, force: 1 }],
  });
}

async function openGame(context, url) {
  const page = context.pages()[0] || (await context.newPage());
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
  await page.goto(url);
  await page.waitForFunction(() => typeof Module !== "undefined" && Module._rs_web_state && window.rsReadyAt, null, { timeout: 30000 });
  const s = await until(page, "the first frames", (x) => x.frames > 3);
  const ready = await page.evaluate(() => window.rsReadyAt);
  return { page, errors, state: s, ready };
}

async function main() {
  for (const f of ["index.html", "rotorstrike.js", "rotorstrike.wasm", "rotorstrike.data"])
    if (!fs.existsSync(path.join(site, f))) throw new Error(`${site}/${f} is missing: run scripts/web-build first`);
  fs.mkdirSync(shots, { recursive: true });
  const exe = findChromium();
  const server = await serve(site);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "rotorstrike-phone-"));
  try {
    // ------------------------------------------------------------ first visit
    let context = await launch(profile, exe);
    let { page, errors, state: s, ready } = await openGame(context, url);
    console.log(`     home screen ${ready.toFixed(0)} ms after navigation; drawn at ${s.output} on ${s.renderer}`);
    check(s.screen === "home", "the page opens on the home screen", s.screen);
    check(s.output[0] === 844 * scale && s.output[1] === 390 * scale, "the game draws at the phone's full pixel size", s.output);
    check(s.logical[0] > s.logical[1], "the game lays itself out sideways", s.logical);
    check(s.prefs.firstTimeToPlay === undefined, "a new profile has no saved progress", JSON.stringify(s.prefs));
    await page.waitForTimeout(300);
    await shot(page, "01-home.png");

    const tapToStart = await tapUI(page, "Home/TapToStart");
    await page.waitForTimeout(200);
    const audio = await page.evaluate(() => (Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : "none"));
    check(audio === "running", "the first tap starts the sound", audio);
    const full = await page.evaluate(() => !!document.fullscreenElement);
    check(full, "the first tap takes the page full screen");
    s = await until(page, "the tutorial", (x) => x.screen === "tutorials");
    check(true, "tapping TAP TO START opens the tutorial on a first run", `${tapToStart.w.toFixed(0)}x${tapToStart.h.toFixed(0)} pt`);
    for (let n = 0; n < 3; n++) {
      await page.touchscreen.tap(422, 195);  // any tap turns the page
      const end = Date.now() + 5000;
      while (!(await rect(page, `Tutorials/Page${n + 1}`)) && Date.now() < end) await page.waitForTimeout(50);
      check(!!(await rect(page, `Tutorials/Page${n + 1}`)), `a tap turns to tutorial page ${n + 2}`);
      await page.waitForTimeout(200);
    }
    await shot(page, "02-tutorial-last-page.png");
    await tapUI(page, "Tutorials/Page3/StartTraining");
    s = await until(page, "the training mission", (x) => x.screen === "mission");
    check(true, "START TRAINING flies the training mission");

    // ------------------------------------------------------------ hold and release
    const cdp = await context.newCDPSession(page);
    await page.waitForTimeout(1500);  // the helicopter settles in from the edge
    const before = (await state(page)).playerY;
    await touch(cdp, "touchStart", 500, 250);
    s = await until(page, "a climb", (x) => x.playerY > before + 0.3, 4).catch(() => state(page));
    check(s.held, "holding a finger on the play area holds the climb control");
    check(s.playerY > before + 0.3, "the helicopter climbs while held", `${before.toFixed(2)} -> ${s.playerY.toFixed(2)}`);
    await page.waitForTimeout(400);
    await shot(page, "03-mission-holding.png");
    await touch(cdp, "touchEnd");
    // It coasts up a little before it sinks: measure the fall from the highest point it reaches.
    let peak = -1e9;
    s = await until(page, "a sink", (x) => {
      peak = Math.max(peak, x.playerY);
      return !x.held && x.playerY < peak - 0.3;
    }, 5).catch(() => state(page));
    check(!s.held, "lifting the finger lets go");
    check(s.playerY < peak - 0.3, "the helicopter sinks once released", `${peak.toFixed(2)} -> ${s.playerY.toFixed(2)}`);

    // ------------------------------------------------------------ the pause button
    const pause = await rect(page, "InGame/PauseButton");
    check(pause && pause.w >= 44 && pause.h >= 44, "the pause button takes a finger-sized press (44 pt or more)", pause && `${pause.w.toFixed(0)}x${pause.h.toFixed(0)} pt`);
    check(pause && pause.x >= 0 && pause.y >= 0 && pause.x + pause.w <= 844 && pause.y + pause.h <= 390,
          "the pause button lies wholly on the screen", pause && JSON.stringify(pause));
    await tapUI(page, "InGame/PauseButton");
    s = await until(page, "the pause menu", (x) => x.paused, 5);
    await shot(page, "04-paused.png");
    await tapUI(page, "InGame/PauseMenu/Resume");
    s = await until(page, "the mission to go on", (x) => !x.paused, 5);

    // ------------------------------------------------------------ the tab goes to the background
    // A phone hides the page when the player switches apps. Headless Chromium never hides a
    // page (not even a minimised one), so the browser's own visibility event is played to it.
    const setHidden = (h) => page.evaluate((hidden) => {
      Object.defineProperty(document, "hidden", { configurable: true, get: () => hidden });
      Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (hidden ? "hidden" : "visible") });
      document.dispatchEvent(new Event("visibilitychange"));
    }, h);
    await setHidden(true);
    s = await state(page);
    check(s.paused, "hiding the page pauses the mission at once");
    check(s.soundPaused, "the sound stops while the page is hidden");
    await page.waitForTimeout(300);
    await setHidden(false);
    await page.waitForTimeout(300);
    s = await state(page);
    check(s.paused, "coming back finds the mission waiting on the pause menu");
    check(!s.soundPaused, "the sound is back once the page shows again");
    await shot(page, "04b-paused-after-hiding.png");

    // ------------------------------------------------------------ saved progress
    s = await state(page);
    check(s.prefs.firstTimeToPlay === 0, "starting the training is saved", JSON.stringify(s.prefs));
    await page.waitForFunction(() => Module.rsStore && Module.rsStore.done > 0 && !Module.rsStore.busy, null, { timeout: 10000 })
      .catch(() => {});
    const store = (await page.evaluate(() => Module.rsStore)) || { done: 0, failed: 0 };
    check(store.done > 0 && store.failed === 0, "the saves were copied to the browser's storage", JSON.stringify(store));
    check(errors.length === 0, "no script errors", errors.join(" | "));

    let work = s.workMs;
    if (measure) work = await measureFrames(page, cdp);
    await context.close();  // the whole browser goes, as a swiped-away tab does

    // ------------------------------------------------------------ coming back
    context = await launch(profile, exe);
    ({ page, errors, state: s } = await openGame(context, url));
    check(s.screen === "home", "the game opens on the home screen again", s.screen);
    check(s.prefs.firstTimeToPlay === 0, "the saved progress is there after the browser was closed", JSON.stringify(s.prefs));
    await tapUI(page, "Home/TapToStart");
    s = await until(page, "the map", (x) => x.screen === "map" || x.screen === "tutorials");
    check(s.screen === "map", "a returning player goes straight to the map", s.screen);
    await page.waitForTimeout(600);
    await shot(page, "05-map-after-reopening.png");
    check(errors.length === 0, "no script errors after reopening", errors.join(" | "));
    await context.close();
    if (work) console.log(`     main-thread work per frame: mean ${work[0].toFixed(2)} ms, p95 ${work[1].toFixed(2)} ms, worst ${work[2].toFixed(2)} ms`);
  } finally {
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  console.log(failures ? `${failures} check(s) failed` : "all checks passed");
  process.exit(failures ? 1 : 0);
}

// Flies on for a while with the CPU slowed as a mid-range phone's, and reports what it saw.
async function measureFrames(page, cdp) {
  const report = {};
  if ((await state(page)).paused) await tapUI(page, "InGame/PauseMenu/Resume");
  for (const rate of [1, 4, 6]) {
    await cdp.send("Emulation.setCPUThrottlingRate", { rate });
    await page.evaluate(() => {
      window.rsGaps = [];
      let last = performance.now();
      const tick = (t) => {
        window.rsGaps.push(t - last);
        last = t;
        if (window.rsGaps.length < 400) requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
    // Keep the helicopter busy meanwhile: hold and release in turns.
    for (let i = 0; i < 8; i++) {
      await touch(cdp, i % 2 ? "touchEnd" : "touchStart", 500, 250);
      await page.waitForTimeout(400);
    }
    const gaps = await page.evaluate(() => window.rsGaps.slice(5));
    const s = await state(page);
    gaps.sort((a, b) => a - b);
    const mean = gaps.reduce((a, b) => a + b, 0) / gaps.length;
    report[rate] = { fps: 1000 / mean, p95gap: gaps[Math.floor(gaps.length * 0.95)], work: s.workMs, screen: s.screen };
    console.log(`     cpu x${rate}: ${report[rate].fps.toFixed(1)} frames/s, 95% of frame gaps under ${report[rate].p95gap.toFixed(1)} ms, ` +
                `work mean ${s.workMs[0].toFixed(2)} ms / p95 ${s.workMs[1].toFixed(2)} ms / worst ${s.workMs[2].toFixed(2)} ms (${s.screen})`);
  }
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });
  return report[4].work;
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
