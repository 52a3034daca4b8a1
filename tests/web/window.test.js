// The window-size menu in Chromium, in a plain browser: the scale each window size and choice
// gives, the stored choice and what happens when local storage fails, and the one event pair per
// application of the scale.
"use strict";

const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const bench = require("./support/page");

let browser;
before(async () => { browser = await bench.launch(); });
after(() => browser.close());

const SHARED = ["ob-host.js", "ob-window.js"];
const KEY = "obwin2.ob-ruva-vesk";

// Counts the window events from the first moment, before the page's scripts run.
function countEvents() {
  window.__counts = { obwindow: 0, resize: 0 };
  addEventListener("obwindow", () => __counts.obwindow++);
  addEventListener("resize", () => __counts.resize++);
}

function storeChoice(value) {
  localStorage.setItem("obwin2.ob-ruva-vesk", value);
}

// A page on which the size menu has been set up as the face kit does it.
async function sizedPage(opts = {}) {
  const before = [countEvents, ...(opts.before || [])];
  const view = await bench.openPreview(browser, { scripts: SHARED, ...opts, before });
  await view.page.evaluate((menu) => {
    if (!menu)
      document.getElementById("winSize").remove();
    OBWindow.init(document.getElementById("app"), 900, 560, "ob-ruva-vesk");
  }, opts.menu !== false);
  return view;
}

// Resizes the browser window and waits for the page to hear of it.
async function resizeWindow(view, width, height) {
  const heard = (await counts(view)).resize;
  await view.page.setViewportSize({ width, height });
  await view.page.waitForFunction((n) => __counts.resize > n, heard);
}

const zoom = (view) => view.page.evaluate(() => Number(document.getElementById("app").style.zoom));
const counts = (view) => view.page.evaluate(() => ({ ...__counts }));
const menuValue = (view) => view.page.inputValue("#winSize");

// The style keeps a zoom to six significant digits.
function near(actual, expected, what) {
  assert.ok(Math.abs(actual - expected) < 1e-5, `${what}: ${actual}, expected ${expected}`);
}

test("each window size and choice gives its scale", async () => {
  const cases = [
    [700, 500, "1", 700 / 916], [700, 500, "fit", 700 / 916], [700, 500, "1.25", 1.25],
    [3000, 2000, "fit", 2], [3000, 2000, "1", 1], [3000, 2000, "0.9", 0.9],
    [300, 200, "fit", 0.5], [300, 200, "1", 0.5], [916, 576, "1", 1], [916, 576, "fit", 1],
  ];
  for (const [width, height, choice, expected] of cases) {
    const what = `${width} x ${height} at ${choice}`;
    const view = await sizedPage({ viewport: { width, height }, before: [[storeChoice, choice]] });
    near(await zoom(view), expected, what);
    assert.equal(await menuValue(view), choice, what);
    const box = await bench.box(view.page, "#app");
    assert.ok(Math.abs(box.width - 900 * expected) < 1, `${what}: width ${box.width}`);
    await view.close();
  }
});

test("the menu holds the seven sizes and names the design size", async () => {
  const view = await sizedPage();
  const menu = await view.page.$eval("#winSize", (sel) => ({
    options: [...sel.options].map((o) => [o.value, o.textContent]),
    className: sel.className,
    title: sel.title,
    fontSize: getComputedStyle(sel).fontSize,
  }));
  assert.deepEqual(menu, {
    options: [["0.75", "75 %"], ["0.9", "90 %"], ["1", "100 %"], ["1.1", "110 %"], ["1.25", "125 %"], ["1.5", "150 %"], ["fit", "Fit"]],
    className: "obWinSize",
    title: "Window size — designed at 900 × 560",
    fontSize: "10px",
  });
  assert.deepEqual(await view.page.evaluate(() => OBWindow.SIZES.map((s) => s.value)), menu.options.map((o) => o[0]));

  // A second init adds no second set of rules and refills the menu.
  const again = await view.page.evaluate(() => {
    OBWindow.init(document.getElementById("app"), 900, 560, "ob-ruva-vesk");
    const app = document.getElementById("app");
    return {
      styles: document.querySelectorAll("#obWinCss").length,
      options: document.getElementById("winSize").options.length,
      classes: [document.body.classList.contains("win"), app.classList.contains("win")],
      size: [app.style.getPropertyValue("--w"), app.style.getPropertyValue("--h")],
    };
  });
  assert.deepEqual(again, { styles: 1, options: 7, classes: [true, true], size: ["900px", "560px"] });
  await view.close();
});

test("a choice is stored and the next load opens with it; an unknown stored value opens at 100 %", async () => {
  const view = await sizedPage({ viewport: { width: 1400, height: 900 } });
  assert.equal(await menuValue(view), "1");
  await view.page.selectOption("#winSize", "1.5");
  assert.equal(await view.page.evaluate((key) => localStorage.getItem(key), KEY), "1.5");
  near(await zoom(view), 1.5, "chosen");

  await view.page.reload();
  await view.page.evaluate(() => OBWindow.init(document.getElementById("app"), 900, 560, "ob-ruva-vesk"));
  assert.equal(await menuValue(view), "1.5");
  near(await zoom(view), 1.5, "reopened");
  await view.close();

  for (const stored of ["1.3", "", "FIT", " 1.5", "2"]) {
    const odd = await sizedPage({ viewport: { width: 1400, height: 900 }, before: [[storeChoice, stored]] });
    assert.equal(await menuValue(odd), "1", JSON.stringify(stored));
    near(await zoom(odd), 1, JSON.stringify(stored));
    await odd.close();
  }
});

test("without working local storage the menu starts at 100 % and still works", async () => {
  const failures = {
    missing: () => Object.defineProperty(window, "localStorage", { get: () => undefined }),
    refused: () => Object.defineProperty(window, "localStorage", {
      get: () => { throw new DOMException("denied", "SecurityError"); },
    }),
    throwing: () => {
      Storage.prototype.getItem = () => { throw new Error("locked"); };
      Storage.prototype.setItem = () => { throw new Error("full"); };
    },
  };
  for (const [name, failure] of Object.entries(failures)) {
    const view = await sizedPage({ viewport: { width: 1400, height: 900 }, before: [[storeChoice, "1.5"], failure] });
    assert.equal(await menuValue(view), "1", name);
    await view.page.selectOption("#winSize", "1.25");
    near(await zoom(view), 1.25, name);
    assert.deepEqual(view.errors, [], name);
    await view.close();
  }
});

test("every application sends one obwindow and one resize, and schedules nothing more", async () => {
  const view = await sizedPage({ clock: true });
  const steps = [["opened", 1], ["fit", 2], ["1.25", 3], ["1", 4]];
  for (const [step, applications] of steps) {
    if (step !== "opened")
      await view.page.selectOption("#winSize", step);
    // The resize sent with the scale would, if heard, apply it again 80 ms later.
    await view.page.clock.runFor(500);
    assert.deepEqual(await counts(view), { obwindow: applications, resize: applications }, step);
  }
  await view.close();
});

test("100 % and Fit follow the window 80 ms after its last resize; a fixed size stays", async () => {
  const view = await sizedPage({ clock: true });
  const resize = () => view.page.evaluate(() => dispatchEvent(new Event("resize")));
  const applied = async () => (await counts(view)).obwindow;

  for (const choice of ["1", "fit"]) {
    await view.page.selectOption("#winSize", choice);
    const start = await applied();
    await resize();
    await view.page.clock.runFor(50);
    await resize(); // restarts the wait
    await view.page.clock.runFor(79);
    assert.equal(await applied(), start, choice + " before 80 ms");
    await view.page.clock.runFor(1);
    assert.equal(await applied(), start + 1, choice + " at 80 ms");
    await view.page.clock.runFor(500);
    assert.equal(await applied(), start + 1, choice + " afterwards");
  }

  await view.page.selectOption("#winSize", "0.75");
  const fixed = await applied();
  await resize();
  await resizeWindow(view, 500, 400);
  await view.page.clock.runFor(500);
  assert.equal(await applied(), fixed);
  near(await zoom(view), 0.75, "fixed");

  // Back at Fit a real resize of the window re-applies the scale for the new size.
  await view.page.selectOption("#winSize", "fit");
  await resizeWindow(view, 1200, 900);
  await view.page.clock.runFor(80);
  near(await zoom(view), 1200 / 916, "fit after resize");
  await view.close();
});

test("without a menu the scale is still applied and follows the window", async () => {
  const view = await sizedPage({ menu: false, clock: true, viewport: { width: 700, height: 500 } });
  near(await zoom(view), 700 / 916, "opened");
  await resizeWindow(view, 458, 500);
  await view.page.clock.runFor(80);
  near(await zoom(view), 0.5, "resized");
  assert.deepEqual(view.errors, []);
  await view.close();
});

test("auto sets up a page built at run time once", async () => {
  const view = await bench.openPreview(browser, { scripts: SHARED, before: [countEvents] });
  const result = await view.page.evaluate(() => {
    OBWindow.auto("ob-test", 900, 560);
    const first = { ...__counts };
    OBWindow.auto("ob-test", 900, 560);
    return { first, second: { ...__counts }, win: document.getElementById("app").classList.contains("win") };
  });
  assert.deepEqual(result, { first: { obwindow: 1, resize: 1 }, second: { obwindow: 1, resize: 1 }, win: true });
  await view.close();
});

test("a fixed size larger than the browser window scrolls, so the menu is reached and 100 % chosen", async () => {
  const viewport = { width: 900, height: 560 };
  const view = await bench.openPreview(browser, { viewport, before: [[storeChoice, "1.5"]] });
  const menu = () => bench.box(view.page, "#winSize");
  const inView = (b) => b.x >= 0 && b.y >= 0 && b.x + b.width <= viewport.width && b.y + b.height <= viewport.height;
  assert.equal(await menuValue(view), "1.5");
  assert.equal(inView(await menu()), false, "at 150 % the menu opens outside the window");
  await bench.shot(view.page, "small-window-150");

  // The user scrolls with the wheel over the scene, as far right as the page goes.
  await view.page.mouse.move(450, 200);
  await view.page.mouse.wheel(2000, 0);
  await view.page.waitForFunction(() => window.scrollX > 0, null, { timeout: 2000 }).catch(() => {});
  const reached = await menu();
  assert.ok(inView(reached), `after scrolling the menu lies at ${JSON.stringify(reached)}`);
  const centre = { x: reached.x + reached.width / 2, y: reached.y + reached.height / 2 };
  assert.equal(await view.page.evaluate(({ x, y }) => document.elementFromPoint(x, y).id, centre), "winSize", "nothing lies over it");
  await bench.shot(view.page, "small-window-150-scrolled");

  // Opened with the mouse, 100 % chosen with the keys.
  await view.page.mouse.click(centre.x, centre.y);
  await view.page.keyboard.press("ArrowUp");
  await view.page.keyboard.press("ArrowUp");
  await view.page.keyboard.press("ArrowUp");
  await view.page.keyboard.press("Enter");
  assert.equal(await menuValue(view), "1");
  assert.equal(await view.page.evaluate((key) => localStorage.getItem(key), KEY), "1");
  near(await zoom(view), Math.min(900 / 916, 560 / 576), "100 % in a window smaller than the face");
  const face = await bench.box(view.page, "#app");
  assert.ok(inView(face), `at 100 % the whole face is in view: ${JSON.stringify(face)}`);
  assert.deepEqual(await view.page.evaluate(() => [window.scrollX, window.scrollY]), [0, 0], "nothing is left to scroll");
  await bench.shot(view.page, "small-window-100");
  assert.deepEqual(view.errors, []);
  await view.close();

  // Inside the program the window is sized to the choice: the page never scrolls.
  const hosted = await bench.openHosted(browser, { viewport, before: [[storeChoice, "1.5"]] });
  await hosted.page.mouse.move(450, 200);
  await hosted.page.mouse.wheel(2000, 2000);
  await hosted.page.waitForTimeout(200);
  assert.deepEqual(await hosted.page.evaluate(() => [getComputedStyle(document.body).overflow, getComputedStyle(document.documentElement).overflow, window.scrollX, window.scrollY]),
    ["hidden", "hidden", 0, 0]);
  assert.deepEqual(await bench.box(hosted.page, "#app"), { x: 0, y: 0, width: 900, height: 560 });
  await hosted.close();
});
