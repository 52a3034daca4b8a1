// The browser test bench: the assembled page opened from disk in headless Debian chromium, either
// as the preview (an ordinary browser) or hosted (with a stand-in for the program's event bridge
// injected before the page's scripts run).
//
//   const bench = require("./support/page");
//   const browser = await bench.launch();
//   const view = await bench.openHosted(browser);      // or bench.openPreview(browser)
//   await view.send({ p: { thr: -20 } });               // one "obState" message to the page
//   const events = await view.sent();                  // what the page sent under "ob"
//   await bench.shot(view.page.locator("#app"), "face-100");
//   await view.close(); await browser.close();
"use strict";

const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { pathToFileURL } = require("node:url");
const { chromium } = require("playwright-core");

const PAGE_DIR = process.env.OB_PAGE_DIR || path.resolve(__dirname, "../../../build/release/page");
const SHOT_DIR = process.env.OB_SHOT_DIR || path.resolve(PAGE_DIR, "../page-shots");
const CHROMIUM = process.env.OB_CHROMIUM || "/usr/bin/chromium";

// Page scripts that later work adds: while one is not in the page folder yet, the page's request
// for it is reported in `missing` instead of `failed`.
const LATER_FILES = ["marlow.js", "marlow-audio.js", "marlow-worklet.js", "ob-vesk.js", "ruva-dsp.js", "ruva-vesk.js"];

// The design size of the face, and the window that shows it at exactly 100 % in a browser (the
// size menu keeps 16 pixels free around the face).
const DESIGN = { width: 900, height: 560 };
const PREVIEW_WINDOW = { width: DESIGN.width + 16, height: DESIGN.height + 16 };

function launch() {
  // Chromium's sandbox cannot start as root; for anyone else it stays on.
  const root = typeof process.getuid === "function" && process.getuid() === 0;
  return chromium.launch({ executablePath: CHROMIUM, chromiumSandbox: !root });
}

// A copy of the page folder whose markup loads only the scripts named in `keep` (all when null):
// for testing the shared scripts on their own, on the real markup and styles, without the faces
// that drive them.
// Files named in `drop` are left out of the copy.
function pageCopy(keep, drop) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "ob-page-"));
  for (const name of fs.readdirSync(PAGE_DIR))
    if (!drop.includes(name))
      fs.copyFileSync(path.join(PAGE_DIR, name), path.join(dir, name));
  if (keep) {
    const markup = fs.readFileSync(path.join(dir, "index.html"), "utf8");
    const trimmed = markup.replace(/<script src="([^"]+)"><\/script>\n/g, (line, src) => (keep.includes(src) ? line : ""));
    fs.writeFileSync(path.join(dir, "index.html"), trimmed);
  }
  return dir;
}

// Runs in the page before its scripts: a stand-in for JUCE's window.__JUCE__.backend. Events the
// page emits are recorded as the program would receive them (through JSON); the test delivers the
// program's events with emitByBackend, as JSON text, exactly as JUCE does.
function installBridge() {
  const sent = [];
  const listeners = new Map();
  window.__obBench = { sent };
  window.__JUCE__ = {
    backend: {
      emitEvent(eventId, object) {
        const payload = object === undefined ? undefined : JSON.parse(JSON.stringify(object));
        sent.push({ eventId, payload, at: performance.now() });
      },
      addEventListener(eventId, fn) {
        if (!listeners.has(eventId))
          listeners.set(eventId, []);
        listeners.get(eventId).push(fn);
        return [eventId, listeners.get(eventId).length - 1];
      },
      removeEventListener([eventId, index]) {
        if (listeners.has(eventId))
          listeners.get(eventId)[index] = () => {};
      },
      emitByBackend(eventId, text) {
        for (const fn of listeners.get(eventId) || [])
          fn(JSON.parse(text));
      },
    },
  };
}

// opts: viewport {width, height}; scripts (the script file names to keep; all when absent);
// drop (file names to leave out of the page folder);
// before (functions, or [function, argument] pairs, run in the page before its scripts);
// clock (true, or playwright clock.install options: the page's clocks and timers are faked and
// stand still from the start, until the test moves them with page.clock.runFor);
// query (text after index.html, such as "?play").
async function open(browser, hosted, opts = {}) {
  const viewport = opts.viewport || (hosted ? DESIGN : PREVIEW_WINDOW);
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  const dir = opts.scripts || opts.drop ? pageCopy(opts.scripts || null, opts.drop || []) : PAGE_DIR;

  // Every file the page asked for, by name, and the requests that failed.
  const view = { page, context, dir, requested: [], failed: [], missing: [], errors: [] };

  page.on("pageerror", (error) => view.errors.push(error.message));
  const fileName = (request) => path.basename(new URL(request.url()).pathname);
  page.on("request", (request) => view.requested.push(fileName(request)));
  page.on("requestfailed", (request) => {
    const name = fileName(request);
    const later = LATER_FILES.includes(name) && !fs.existsSync(path.join(PAGE_DIR, name));
    (later ? view.missing : view.failed).push(name + ": " + (request.failure() || {}).errorText);
  });

  if (opts.clock) {
    // Paused before the page exists, so nothing of it runs on real time.
    const clock = { time: Date.UTC(2026, 0, 1), ...(opts.clock === true ? {} : opts.clock) };
    await page.clock.install(clock);
    await page.clock.pauseAt(new Date(clock.time).getTime() + 60000);
  }
  if (hosted)
    await page.addInitScript(installBridge);
  for (const step of opts.before || []) {
    const [fn, arg] = Array.isArray(step) ? step : [step];
    await page.addInitScript(fn, arg);
  }

  await page.goto(pathToFileURL(path.join(dir, "index.html")).href + (opts.query || ""));
  await page.evaluate(() => document.fonts.ready);

  // The program's side of the bridge, for hosted pages.
  view.send = (message) =>
    page.evaluate((text) => window.__JUCE__.backend.emitByBackend("obState", text), JSON.stringify(message));
  view.sent = () =>
    page.evaluate(() => (window.__obBench ? window.__obBench.sent : []).filter((e) => e.eventId === "ob").map((e) => e.payload));
  view.clearSent = () => page.evaluate(() => window.__obBench && (window.__obBench.sent.length = 0));
  view.close = async () => {
    await context.close();
    if (dir !== PAGE_DIR)
      fs.rmSync(dir, { recursive: true, force: true });
  };
  return view;
}

const openPreview = (browser, opts) => open(browser, false, opts);
const openHosted = (browser, opts) => open(browser, true, opts);

// Saves a screenshot of a page or an element into the build tree and returns its path; options
// go to playwright's screenshot (a clip, say).
async function shot(target, name, options = {}) {
  fs.mkdirSync(SHOT_DIR, { recursive: true });
  const file = path.join(SHOT_DIR, name + ".png");
  await target.screenshot({ ...options, path: file });
  return file;
}

// The measured box of an element, in CSS pixels of the viewport.
function box(page, selector) {
  return page.$eval(selector, (el) => {
    const r = el.getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  });
}

module.exports = { PAGE_DIR, SHOT_DIR, LATER_FILES, DESIGN, PREVIEW_WINDOW, launch, openPreview, openHosted, shot, box };
