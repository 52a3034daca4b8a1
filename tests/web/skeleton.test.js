// The page's markup and styles in Chromium: it loads whole from disk, the slab's regions measure
// their design sizes, the theme changes looks but no structure, and the fonts load from their files.
"use strict";

const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const bench = require("./support/page");

let browser;
before(async () => { browser = await bench.launch(); });
after(() => browser.close());

const THEME = 'link[href="ruva-vesk.css"]';

// The boxes of the slab's regions relative to the slab, at design size.
function regions(page) {
  return page.evaluate(() => {
    const app = document.getElementById("app").getBoundingClientRect();
    const of = (selector) => {
      const r = document.querySelector(selector).getBoundingClientRect();
      return { x: r.x - app.x, y: r.y - app.y, width: r.width, height: r.height };
    };
    return {
      slab: { width: app.width, height: app.height },
      top: of(".veskTop"),
      scene: of(".veskScene"),
      canvas: of("#scene"),
      plate: of(".veskPlate"),
      foot: of(".veskFoot"),
      meter: of("#mIn"),
    };
  });
}

test("the page loads from disk with every file it names and no script error", async (t) => {
  const view = await bench.openPreview(browser);
  assert.deepEqual(view.failed, []);
  assert.deepEqual(view.errors, []);
  if (view.missing.length)
    t.diagnostic("not written yet: " + view.missing.join(", "));

  const names = await view.page.evaluate(() => ({
    scripts: [...document.scripts].map((s) => s.getAttribute("src")),
    sheets: [...document.querySelectorAll('link[rel="stylesheet"]')].map((l) => l.getAttribute("href")),
    title: document.title,
    lang: document.documentElement.lang,
  }));
  assert.deepEqual(names.sheets, ["ob-vesk.css", "ruva-vesk.css"]);
  assert.deepEqual(names.scripts, [
    "marlow.js", "ob-host.js", "ob-window.js", "marlow-audio.js",
    "marlow-worklet.js", "ob-vesk.js", "ruva-dsp.js", "ruva-vesk.js",
  ]);
  assert.equal(names.title, "Marlow Ruva Vesk — Ombrel");
  assert.equal(names.lang, "en");
  await view.close();
});

test("at design size the slab's regions measure their sizes, with and without the theme", async () => {
  const view = await bench.openPreview(browser);
  const expected = {
    slab: { width: 900, height: 560 },
    top: { x: 0, y: 0, width: 900, height: 54 },
    scene: { x: 20, y: 62, width: 860, height: 302 },
    canvas: { x: 20, y: 62, width: 860, height: 302 },
    plate: { x: 20, y: 374, width: 860, height: 156 },
    foot: { x: 0, y: 530, width: 900, height: 30 },
  };

  const themed = await regions(view.page);
  for (const [name, box] of Object.entries(expected))
    assert.deepEqual(themed[name], box, name);
  assert.equal(themed.meter.height, 96);

  // The chassis alone draws the same structure in its own palette, with 110 px meters.
  await view.page.$eval(THEME, (link) => link.remove());
  const chassis = await regions(view.page);
  for (const [name, box] of Object.entries(expected))
    assert.deepEqual(chassis[name], box, "chassis " + name);
  assert.equal(chassis.meter.height, 110);
  await view.close();
});

test("meter bars rise from the bottom, the reduction hangs from the top, both inside the trough", async () => {
  const view = await bench.openPreview(browser);
  const bars = await view.page.evaluate(() => {
    const bar = (id, height) => {
      const trough = document.getElementById(id);
      const i = trough.querySelector("i") || trough.appendChild(document.createElement("i"));
      i.style.height = height;
      const t = trough.getBoundingClientRect();
      const b = i.getBoundingClientRect();
      return { top: b.top - t.top, bottom: t.bottom - b.bottom, left: b.left - t.left, width: b.width, height: b.height };
    };
    return { input: bar("mIn", "46px"), press: bar("mGr", "46px"), full: bar("mOut", "500px") };
  });
  assert.deepEqual(bars, {
    input: { top: 48, bottom: 2, left: 2, width: 8, height: 46 },
    press: { top: 2, bottom: 48, left: 2, width: 8, height: 46 },
    full: { top: 2, bottom: 2, left: 2, width: 8, height: 92 },
  });
  await view.close();
});

test("the theme sets its palette over the chassis and keeps the metals", async () => {
  const view = await bench.openPreview(browser);
  const palette = () => view.page.evaluate(() => {
    const s = getComputedStyle(document.documentElement);
    const names = ["slab", "slab2", "ink", "ink2", "dim", "metal", "metal2", "line", "accent", "plate"];
    return Object.fromEntries(names.map((n) => [n, s.getPropertyValue("--vesk-" + n).trim()]));
  });
  assert.deepEqual(await palette(), {
    slab: "#0c151d", slab2: "#14212c", ink: "#e6eff4", ink2: "#a8bdcb", dim: "#6d8495",
    metal: "#cba35e", metal2: "#f1d9a0", line: "rgba(203,163,94,.26)", accent: "#86c9ec", plate: "#101b25",
  });
  await view.page.$eval(THEME, (link) => link.remove());
  assert.deepEqual(await palette(), {
    slab: "#151812", slab2: "#1d2119", ink: "#ece6d6", ink2: "#b3ab98", dim: "#77705f",
    metal: "#cba35e", metal2: "#f1d9a0", line: "rgba(203,163,94,.26)", accent: "#9fc48a", plate: "#211d15",
  });
  await view.close();
});

test("the fonts load, each weight from its own file", async () => {
  const loadAll = (view) => view.page.evaluate(async () => {
    const faces = [...document.fonts];
    await Promise.allSettled(faces.map((f) => f.load()));
    return faces.map((f) => `${f.family} ${f.weight} ${f.status}`).sort();
  });

  const view = await bench.openPreview(browser);
  assert.deepEqual(await loadAll(view), [
    "Italiana 400 loaded", "Montserrat 300 400 loaded", "Montserrat 500 loaded", "Montserrat 600 loaded",
  ]);
  // The variable font draws the scene's light reduction figure at 300, not at the nearest 400:
  // its letters grow wider with the weight.
  const widths = await view.page.evaluate(() => {
    const c = document.createElement("canvas").getContext("2d");
    return [300, 400, 500].map((w) => {
      c.font = w + " 19px Montserrat, sans-serif";
      return c.measureText("\u221212.3 dB").width;
    });
  });
  assert.ok(widths[0] < widths[1] && widths[1] < widths[2], `widths at 300, 400 and 500: ${widths}`);
  for (const file of ["Italiana-n400.woff2", "Montserrat-n400.woff2", "Montserrat-n500.woff2", "Montserrat-n600.woff2"])
    assert.ok(view.requested.includes(file), file + " requested");
  await view.close();

  // The bytes of the three Montserrat files are the same: only a missing file shows which rule
  // reads it.
  const without500 = await bench.openPreview(browser, { drop: ["Montserrat-n500.woff2"] });
  assert.deepEqual(await loadAll(without500), [
    "Italiana 400 loaded", "Montserrat 300 400 loaded", "Montserrat 500 error", "Montserrat 600 loaded",
  ]);
  await without500.close();
});

test("inside the program the foot's status is hidden and the edition note stays", async () => {
  const view = await bench.openPreview(browser);
  const visibility = await view.page.evaluate(() => {
    const foot = document.querySelector(".veskFoot");
    // The face kit writes these two; until it exists the test writes them as it would.
    if (!document.getElementById("veskStatus"))
      foot.innerHTML = '<span id="veskStatus">Preview</span><span class="veskGet">Get the full version</span>';
    const seen = () => [getComputedStyle(document.getElementById("veskStatus")).visibility,
      getComputedStyle(foot.querySelector(".veskGet")).visibility];
    const before = seen();
    document.body.classList.add("hosted");
    return { before, hosted: seen() };
  });
  assert.deepEqual(visibility, { before: ["visible", "visible"], hosted: ["hidden", "visible"] });
  await view.close();
});

test("screenshots of the face at 100 %, 75 % and 150 %", async () => {
  const view = await bench.openPreview(browser, { viewport: { width: 1400, height: 900 } });
  await view.page.evaluate(() => {
    const app = document.getElementById("app");
    if (!app.classList.contains("win"))
      OBWindow.init(app, 900, 560, "ob-ruva-vesk");
  });
  for (const [value, name, width] of [["1", "face-100", 900], ["0.75", "face-75", 675], ["1.5", "face-150", 1350]]) {
    await view.page.selectOption("#winSize", value);
    const box = await bench.box(view.page, "#app");
    assert.equal(Math.round(box.width), width, name);
    // With a margin, so that the frame drawn round the slab shows.
    const clip = { x: box.x - 12, y: box.y - 12, width: box.width + 24, height: box.height + 24 };
    await bench.shot(view.page, name, { clip });
  }
  await view.close();
});

test("inside the program the face fills the window it is given, corners square", async () => {
  const view = await bench.openHosted(browser, { viewport: { width: 1125, height: 700 } });
  await view.page.evaluate(() => {
    // The face kit attaches the bridge; until it exists the test does it the same way.
    const app = document.getElementById("app");
    if (!document.body.classList.contains("hosted")) {
      OBWindow.init(app, 900, 560, "ob-ruva-vesk");
      OBHost.attach({ app, width: 900, height: 560 });
    }
  });
  const box = await bench.box(view.page, "#app");
  assert.deepEqual(box, { x: 0, y: 0, width: 1125, height: 700 });
  assert.equal(await view.page.$eval("#app", (app) => getComputedStyle(app).borderTopLeftRadius), "0px");
  assert.deepEqual(view.errors, []);
  await bench.shot(view.page, "hosted-125");
  await view.close();
});
