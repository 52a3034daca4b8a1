// The bridge client in Chromium, on the real markup and styles with a stand-in for the program's
// event bridge: what it sends and when, what it takes from state messages, how it scales the face,
// and that nothing a face throws stops the stream.
"use strict";

const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const bench = require("./support/page");

let browser;
before(async () => { browser = await bench.launch(); });
after(() => browser.close());

// The shared scripts alone: the test plays the face kit's part.
const SHARED = ["ob-host.js", "ob-window.js"];

// A hosted page attached as the face kit does it (the size menu first when `menu`), with a face
// that counts its calls and throws when told to.
async function hostedFace(opts = {}) {
  const view = await bench.openHosted(browser, { scripts: SHARED, ...opts });
  await view.page.evaluate((menu) => {
    const app = document.getElementById("app");
    window.face = { states: 0, uis: [], throwState: false, throwUi: false };
    if (menu)
      OBWindow.init(app, 900, 560, "ob-ruva-vesk");
    OBHost.attach({
      app, width: 900, height: 560,
      onState() { face.states++; if (face.throwState) throw new Error("face"); },
      onUi(text) { face.uis.push(text); if (face.throwUi) throw new Error("face"); },
    });
  }, !!opts.menu);
  return view;
}

const host = (view) => view.page.evaluate(() => ({
  clip: OBHost.clip, sr: OBHost.sr, started: OBHost.started, standalone: OBHost.standalone,
}));

test("attach makes the page a hosted face and ends by sending ready, once", async () => {
  const view = await hostedFace();
  assert.deepEqual(await view.sent(), [{ t: "ready" }]);
  const state = await view.page.evaluate(() => ({
    active: OBHost.active,
    hosted: document.body.classList.contains("hosted"),
    marked: document.getElementById("app").getAttribute("data-obhost"),
    background: getComputedStyle(document.body).backgroundColor,
  }));
  assert.deepEqual(state, { active: true, hosted: true, marked: "", background: "rgb(5, 5, 6)" });
  assert.deepEqual(await host(view), { clip: 1, sr: 0, started: false, standalone: undefined });
  assert.deepEqual(view.errors, []);
  await view.close();
});

test("set and saveUi wait for the first state message; grab and msg do not", async () => {
  const view = await hostedFace();
  await view.clearSent();
  await view.page.evaluate(() => {
    OBHost.set("thr", -20);
    OBHost.saveUi("early");
    OBHost.grab("thr", 1);
    OBHost.msg({ a: 1, f: new Float32Array([0.5, 2]), d: new DataView(new Uint8Array([7, 9]).buffer) });
  });
  assert.deepEqual(await view.sent(), [
    { t: "grab", id: "thr", v: true },
    { t: "msg", v: { a: 1, f: [0.5, 2], d: [7, 9] } },
  ]);
  assert.equal(await view.page.evaluate(() => "thr" in OBHost.touched), false);

  await view.send({ p: {} });
  await view.clearSent();
  await view.page.evaluate(() => {
    OBHost.set("thr", -20);
    OBHost.set("bypass", true);
    OBHost.grab("thr", 0);
    OBHost.saveUi("x".repeat(10000));
    OBHost.saveUi(42);
  });
  const sent = await view.sent();
  assert.deepEqual(sent.map((e) => (e.t === "ui" ? { t: "ui", length: e.v.length } : e)), [
    { t: "set", id: "thr", v: -20 },
    { t: "set", id: "bypass", v: true },
    { t: "grab", id: "thr", v: false },
    { t: "ui", length: 8000 },
    { t: "ui", length: 2 },
  ]);
  assert.equal(sent[4].v, "42");
  await view.close();
});

test("a value the face has sent stays its own for 250 ms", async () => {
  const view = await hostedFace({ clock: true });
  await view.send({});
  const fresh = () => view.page.evaluate(() => [OBHost.fresh("thr"), OBHost.fresh("ratio")]);
  await view.page.evaluate(() => OBHost.set("thr", -30));
  assert.deepEqual(await fresh(), [false, true]);
  await view.page.clock.runFor(250);
  assert.deepEqual(await fresh(), [false, true]);
  await view.page.clock.runFor(1);
  assert.deepEqual(await fresh(), [true, true]);
  await view.close();
});

test("the visible share is taken only within its range and beyond 0.004", async () => {
  const view = await hostedFace();
  // Each change of the fit's scale is announced to the face with "obfit"; a share not taken,
  // and so no new scale, announces nothing.
  await view.page.evaluate(() => { window.fits = 0; addEventListener("obfit", () => fits++); });
  const steps = [
    [0.5, 0.5, 1], [0.2, 0.5, 1], [0.504, 0.5, 1], [0.496, 0.5, 1], [1.01, 0.5, 1], ["0.7", 0.5, 1], [null, 0.5, 1],
    [0.505, 0.505, 2], [0.2001, 0.2001, 3], [1, 1, 4],
  ];
  for (const [clip, kept, fits] of steps) {
    await view.send({ clip });
    assert.equal((await host(view)).clip, kept, "after clip " + JSON.stringify(clip));
    assert.equal(await view.page.evaluate(() => fits), fits, "scale changes announced after clip " + JSON.stringify(clip));
  }
  await view.close();
});

test("fit scales the root with a transform that the zoom reads back", async () => {
  const view = await bench.openHosted(browser, { scripts: SHARED, viewport: { width: 1125, height: 700 } });
  const seen = () => view.page.evaluate(() => {
    const app = document.getElementById("app");
    app.style.zoom = "3"; // a face's write changes nothing
    return {
      transform: app.style.transform,
      origin: app.style.transformOrigin,
      inline: app.style.zoom,
      computed: getComputedStyle(app).zoom,
      width: getComputedStyle(app).getPropertyValue("width"),
      other: getComputedStyle(document.body).zoom,
      box: Math.round(app.getBoundingClientRect().width),
      body: [document.body.style.width, document.body.style.height],
    };
  });
  await view.page.evaluate(() => {
    const app = document.getElementById("app");
    app.style.zoom = "0.75"; // as the size menu leaves it before the bridge attaches
    OBHost.attach({ app, width: 900, height: 560 });
  });
  assert.deepEqual(await seen(), {
    transform: "scale(1.25)", origin: "0px 0px", inline: "1.25", computed: "1.25", width: "900px",
    other: "1", box: 1125, body: ["1125px", "700px"],
  });

  await view.send({ clip: 0.8 });
  assert.equal((await seen()).transform, "scale(1)");

  await view.page.setViewportSize({ width: 450, height: 560 });
  await view.page.waitForFunction(() => document.body.style.width === "360px");
  assert.deepEqual(await seen(), {
    transform: "scale(0.4)", origin: "0px 0px", inline: "0.4", computed: "0.4", width: "900px",
    other: "1", box: 360, body: ["360px", "448px"],
  });

  // A window too small to show anything keeps the last scale; the body still follows it.
  await view.page.setViewportSize({ width: 50, height: 30 });
  await view.page.waitForFunction(() => document.body.style.width === "40px");
  const tiny = await seen();
  assert.equal(tiny.transform, "scale(0.4)");
  assert.deepEqual(tiny.body, ["40px", "24px"]);
  assert.deepEqual(view.errors, []);
  await view.close();
});

test("the size menu asks for a window size only when its value changes", async () => {
  const view = await hostedFace({ menu: true });
  const steps = [
    ["fit", []], ["1.25", [{ t: "zoom", v: 1.25 }]], ["fit", [{ t: "zoom", v: 1 }]],
    ["1", []], ["0.75", [{ t: "zoom", v: 0.75 }]],
  ];
  for (const [value, zoom] of steps) {
    await view.clearSent();
    await view.page.selectOption("#winSize", value);
    assert.deepEqual(await view.sent(), zoom, "menu " + value);
  }
  await view.close();

  // Opening at a stored size sends no request: the program's window is the host's business.
  const stored = await hostedFace({ menu: true, before: [() => localStorage.setItem("obwin2.ob-ruva-vesk", "1.5")] });
  assert.equal(await stored.page.inputValue("#winSize"), "1.5");
  assert.deepEqual(await stored.sent(), [{ t: "ready" }]);
  await stored.close();
});

test("after opening, the menu shows the window's size and every other entry asks for its own", async () => {
  // The stored choice belongs to the browser profile (one per host program); the window's size
  // to the project and instance, so the two may differ when the window opens.
  const cases = [
    // stored, window, menu after the first state message, then an entry chosen and its request
    ["0.75", { width: 675, height: 420 }, "0.75", "1", [{ t: "zoom", v: 1 }]],
    ["1.25", { width: 675, height: 420 }, "0.75", "1", [{ t: "zoom", v: 1 }]],
    ["1.25", { width: 675, height: 420 }, "0.75", "1.25", [{ t: "zoom", v: 1.25 }]],
    ["0.75", { width: 900, height: 560 }, "1", "0.75", [{ t: "zoom", v: 0.75 }]],
    ["fit", { width: 1125, height: 700 }, "fit", "1", [{ t: "zoom", v: 1 }]],
    ["fit", { width: 900, height: 560 }, "fit", "1", []],
    // A size that no entry has, as a hand resize leaves it.
    ["1.5", { width: 1000, height: 622 }, "fit", "1", [{ t: "zoom", v: 1 }]],
  ];
  for (const [stored, viewport, shown, chosen, request] of cases) {
    const name = stored + " at " + viewport.width + " x " + viewport.height + ", then " + chosen;
    const view = await hostedFace({ menu: true, viewport, before: [[(v) => localStorage.setItem("obwin2.ob-ruva-vesk", v), stored]] });
    // Nothing changes, and nothing is asked, before the program has spoken.
    assert.equal(await view.page.inputValue("#winSize"), stored, name);
    await view.send({ clip: 1 });
    assert.equal(await view.page.inputValue("#winSize"), shown, name);
    // Showing the size stores nothing: the choice is the user's.
    assert.equal(await view.page.evaluate(() => localStorage.getItem("obwin2.ob-ruva-vesk")), stored, name);
    assert.deepEqual(await view.sent(), [{ t: "ready" }], name);
    await view.clearSent();
    await view.page.selectOption("#winSize", chosen);
    assert.deepEqual(await view.sent(), request, name);
    await view.close();
  }
});

test("in the standalone program format names read Standalone, also in text written later", async () => {
  const view = await hostedFace();
  const texts = ["VST3 · Audio Unit · 48.0 kHz", "VST3 · AU", "VST3 · 48 kHz", "Audio Unit·VST3 build", "Clean"];
  const read = () => view.page.evaluate(() => [...document.querySelectorAll(".veskFoot span")].map((s) => s.textContent));
  await view.page.evaluate((list) => {
    document.querySelector(".veskFoot").innerHTML = list.map((t) => `<span>${t}</span>`).join("");
  }, texts);

  // Only exactly true counts.
  for (const standalone of [1, "true", false])
    await view.send({ standalone });
  assert.deepEqual(await read(), texts);

  await view.send({ standalone: true });
  assert.equal((await host(view)).standalone, true);
  assert.deepEqual(await read(), ["Standalone · 48.0 kHz", "Standalone", "Standalone · 48 kHz", "Standalone build", "Clean"]);

  await view.page.evaluate(() => {
    const spans = document.querySelectorAll(".veskFoot span");
    spans[0].textContent = "VST3 · AU · 44.1 kHz";
    spans[1].firstChild.data = "VST3";
    const added = document.createElement("b");
    added.innerHTML = "<i>Audio Unit · VST3</i> ready";
    document.querySelector(".veskFoot").appendChild(added);
  });
  await view.page.waitForFunction(() => !document.body.textContent.includes("VST3"));
  assert.deepEqual(await read(), ["Standalone · 44.1 kHz", "Standalone", "Standalone · 48 kHz", "Standalone build", "Clean"]);
  assert.equal(await view.page.textContent(".veskFoot b"), "Standalone ready");
  await view.close();
});

test("malformed state messages change nothing, field by field", async () => {
  const view = await hostedFace();
  for (const message of [null, 5, "obState", [1, 2], true])
    await view.send(message);
  assert.deepEqual(await host(view), { clip: 1, sr: 0, started: false, standalone: undefined });
  assert.equal(await view.page.evaluate(() => face.states), 0);

  const rates = [[0, 0], ["48000", 0], [-44100, 0], [null, 0], [48000, 48000], [0, 48000], [96000, 96000]];
  for (const [sr, kept] of rates) {
    await view.send({ sr });
    assert.equal((await host(view)).sr, kept, "after sr " + JSON.stringify(sr));
  }

  for (const ui of [7, null, { a: 1 }])
    await view.send({ ui });
  await view.send({ ui: "saved" });
  assert.deepEqual(await view.page.evaluate(() => face.uis), ["saved"]);
  assert.equal(await view.page.evaluate(() => face.states), rates.length + 4);
  await view.close();
});

test("a face that throws never stops the stream", async () => {
  const view = await hostedFace();
  await view.page.evaluate(() => { face.throwState = true; face.throwUi = true; });
  await view.send({ ui: "one" });
  assert.equal((await host(view)).started, true);
  await view.send({ ui: "two", sr: 44100 });
  assert.deepEqual(await view.page.evaluate(() => [face.states, face.uis]), [2, ["one", "two"]]);
  assert.equal((await host(view)).sr, 44100);
  assert.deepEqual(view.errors, []);
  await view.close();
});

test("an emit that throws is lost without a word", async () => {
  const view = await hostedFace();
  await view.send({});
  const thrown = await view.page.evaluate(() => {
    window.__JUCE__.backend.emitEvent = () => { throw new Error("no bridge"); };
    try {
      OBHost.set("thr", 1);
      OBHost.grab("thr", true);
      OBHost.saveUi("x");
      OBHost.msg({ a: 1 });
      return false;
    } catch (e) {
      return true;
    }
  });
  assert.equal(thrown, false);
  await view.close();
});

test("in a plain browser the client sends nothing and raises nothing", async () => {
  const view = await bench.openPreview(browser, { scripts: SHARED });
  const result = await view.page.evaluate(() => {
    // A bridge that appears after load changes nothing: the client decided when it loaded.
    const sent = [];
    window.__JUCE__ = { backend: { emitEvent: (id, v) => sent.push(v), addEventListener() {} } };
    OBHost.attach({ app: document.getElementById("app"), width: 900, height: 560 });
    OBHost.set("thr", 1);
    OBHost.grab("thr", true);
    OBHost.saveUi("x");
    OBHost.msg({ a: 1 });
    return { active: OBHost.active, sent, hosted: document.body.classList.contains("hosted"), started: OBHost.started };
  });
  assert.deepEqual(result, { active: false, sent: [], hosted: false, started: false });
  assert.deepEqual(view.errors, []);
  await view.close();
});

test("a one-knob face takes only sound values from its UI text and the program", async () => {
  const view = await hostedFace();
  await view.send({});
  await view.clearSent();
  const result = await view.page.evaluate(() => {
    const S = { slot: "A", slots: { A: { amt: 0.5, preset: 1 }, B: { amt: 0.2, preset: 0 } }, bypass: false };
    let paints = 0;
    const k = OBHost.oneKnob({ S, count: 4, paint: () => paints++ });
    const snap = () => JSON.parse(JSON.stringify(S));
    const out = [];

    k.onUi(JSON.stringify({ slot: "B", slots: { A: { amt: 3, preset: 2.6 }, B: { amt: "x", preset: -9 } } }));
    out.push(snap());
    k.onUi("{not json");
    k.onUi(JSON.stringify({ slot: "C", slots: { A: { amt: NaN, preset: 9 } } }));
    out.push(snap());

    k.onState({ p: { amount: 0.25, character: 2.4, bypass: true } });
    out.push([snap(), paints]);
    k.onState({ p: { amount: 0.25005, character: "3", bypass: 1 } });
    out.push([snap(), paints]);
    k.push(); // everything the program just said counts as sent
    return out;
  });
  assert.deepEqual(result, [
    { slot: "B", slots: { A: { amt: 1, preset: 3 }, B: { amt: 0.2, preset: 0 } }, bypass: false },
    { slot: "B", slots: { A: { amt: 1, preset: 3 }, B: { amt: 0.2, preset: 0 } }, bypass: false },
    [{ slot: "B", slots: { A: { amt: 1, preset: 3 }, B: { amt: 0.25, preset: 2 } }, bypass: true }, 1],
    [{ slot: "B", slots: { A: { amt: 1, preset: 3 }, B: { amt: 0.25, preset: 2 } }, bypass: true }, 1],
  ]);
  assert.deepEqual(await view.sent(), []);

  await view.page.evaluate(() => {
    const S = { slot: "A", slots: { A: { amt: 0.5, preset: 1 }, B: { amt: 0, preset: 0 } }, bypass: false };
    const k = OBHost.oneKnob({ S, count: 4, more: () => ({ tone: 3 }), extra: () => ({ v: 2 }) });
    k.push();
    S.slots.A.amt = 0.75;
    k.push();
    k.save();
  });
  assert.deepEqual(await view.sent(), [
    { t: "set", id: "amount", v: 0.5 },
    { t: "set", id: "character", v: 1 },
    { t: "set", id: "bypass", v: false },
    { t: "set", id: "tone", v: 3 },
    { t: "set", id: "amount", v: 0.75 },
    { t: "ui", v: JSON.stringify({ slot: "A", slots: { A: { amt: 0.75, preset: 1 }, B: { amt: 0, preset: 0 } }, v: 2 }) },
  ]);
  await view.close();
});
