"use strict";
// The script compressor's own rules, as tables: its settings intake, its defaults, its latency
// and meter frames, its input and fault handling and its load measurement.

const test = require("node:test");
const assert = require("node:assert/strict");
const { ruvaModuleText, workletScope, renderThrough, pageScope } = require("./worklet-scope");
const { renderEngine, programme } = require("./reference");

const code = ruvaModuleText();
const state = (s) => ({ type: "state", state: s });

async function fresh(options) {
  const scope = await workletScope(code, options);
  return scope.create("marlow-comp");
}

/** One block of n samples through the processor; input is a list of channels or undefined. */
function block(proc, input, n = 128, outChannels = 2) {
  const out = Array.from({ length: outChannels }, () => new Float32Array(n));
  const ok = proc.process([input || []], [out], {});
  return { out, ok };
}

const sine = (n, amp = 0.5, f = 1000, phase = 0) => Float32Array.from({ length: n }, (_, i) => amp * Math.sin(2 * Math.PI * f * (i + phase) / 48000));

test("as a page script the file only defines its two functions, each standing alone", () => {
  const page = pageScope("Source/web/ruva-dsp.js");
  assert.deepEqual(Object.keys(page).sort(), ["marlowRuvaMath", "marlowRuvaWorklet"]);
  // The maths is whole in a scope of its own, with nothing but the language's globals.
  const vm = require("node:vm");
  const M = vm.runInNewContext("(" + String(page.marlowRuvaMath) + ")()");
  assert.ok(Math.abs(M.autoMakeup("clean", -18, 3, 8, 60) - 6) < 1e-12);
  assert.deepEqual(Object.keys(pageScope("Shared/web/marlow-worklet.js")), ["marlowWorkletBase"]);
});

test("settings intake, key by key", async () => {
  const cases = [
    // [what, message, key, value after]
    ["threshold taken", state({ thr: -30 }), "thr", -30],
    ["threshold as text kept", state({ thr: "-30" }), "thr", -18],
    ["threshold not-a-number kept", state({ thr: NaN }), "thr", -18],
    ["threshold infinite clamped to 0", state({ thr: Infinity }), "thr", 0],
    ["threshold minus infinity clamped to -60", state({ thr: -Infinity }), "thr", -60],
    ["ratio 0.5 becomes 1", state({ ratio: 0.5 }), "ratio", 1],
    ["ratio 40 becomes 20", state({ ratio: 40 }), "ratio", 20],
    ["attack below its range", state({ att: 0 }), "att", 0.01],
    ["release above its range", state({ rel: 1e6 }), "rel", 5000],
    ["knee", state({ knee: 50 }), "knee", 36],
    ["make-up", state({ makeup: -30 }), "makeup", -24],
    ["range", state({ range: -1 }), "range", 0],
    ["lookahead held to 20 ms", state({ look: 25 }), "look", 20],
    ["side-chain corner", state({ scf: 5 }), "scf", 20],
    ["link", state({ link: 101 }), "link", 100],
    ["mix", state({ mix: -5 }), "mix", 0],
    ["output", state({ out: 100 }), "out", 48],
    ["bypass true", state({ bypass: true }), "bypass", true],
    ["bypass 1 is off", state({ bypass: 1 }), "bypass", false],
    ["bypass as text is off", state({ bypass: "true" }), "bypass", false],
    ["auto release true", state({ autoRel: true }), "autoRel", true],
    ["listen 1 is off", state({ listen: 1 }), "listen", false],
    ["model opto taken", state({ model: "opto" }), "model", "opto"],
    ["an unknown model kept", state({ model: "tube" }), "model", "clean"],
    ["a model name in capitals kept", state({ model: "FET" }), "model", "clean"],
    ["a host message changes nothing", { type: "host", playing: true, ppq: 0, thr: -40, state: { thr: -40 } }, "thr", -18],
    ["a state that is not an object", state("thr=-40"), "thr", -18],
    ["a message that is not an object", 42, "thr", -18],
  ];
  for (const [what, message, key, expected] of cases) {
    const proc = await fresh();
    proc.port.deliver(message);
    assert.deepEqual(proc.p[key], expected, what);
  }
  // A malformed message changes only its valid keys.
  const proc = await fresh();
  proc.port.deliver(state({ thr: "x", ratio: 8, model: 3 }));
  assert.deepEqual([proc.p.thr, proc.p.ratio, proc.p.model], [-18, 8, "clean"]);
});

test("before the first settings message it is the Clean compressor at -18 dB, 4:1, knee 6", async () => {
  const input = programme(0.5);
  const proc = await fresh();
  const js = renderThrough(proc, input);
  const cpp = renderEngine(input, [{ at: 0, params: [-18, 4, 10, 120, 6, 0, 60, 0, 20, 100, 100, 0, 0, 0, 0, 0] }]);
  assert.equal(proc.ready, false);
  for (let c = 0; c < 2; c++) assert.deepEqual(js.output[c], cpp.output[c]);
  assert.ok(js.posted.some((m) => m.type === "meter" && m.gr < -1), "it compresses");
});

test("latency at 48 kHz with 20 ms of lookahead", async () => {
  for (const [model, latency] of [["clean", 960], ["vca", 1041], ["fet", 81], ["opto", 960], ["varimu", 1041]]) {
    const proc = await fresh();
    proc.port.deliver(state({ model, look: 20 }));
    const { posted } = renderThrough(proc, [sine(1024)]);
    assert.deepEqual([...new Set(posted.map((m) => m.latency))], [latency], model);
  }
  // A lookahead of 2.5 samples rounds up: 1/16 ms at 40 kHz.
  const scope = await workletScope(code, { rate: 40000 });
  const proc = scope.create("marlow-comp");
  proc.port.deliver(state({ look: 1 / 16 }));
  assert.equal(proc.wantLook, 3);
});

test("a meter frame every 256 samples, with its fields", async () => {
  const proc = await fresh({ clock: () => 0 });
  proc.port.deliver(state({ thr: -30 }));
  const { posted } = renderThrough(proc, [sine(2048, 0.5)]);
  assert.equal(posted.length, 8);
  for (const [k, m] of posted.entries()) {
    assert.deepEqual(Object.keys(m).sort(), ["after", "gr", "inPk", "latency", "load", "outPk", "overruns", "span", "type"]);
    assert.deepEqual([m.type, m.span, m.after, m.latency, m.load, m.overruns], ["meter", 256, 256 * (k + 1), 0, 0, 0]);
    assert.ok(Math.abs(m.inPk - 0.5) < 1e-3 && m.outPk < m.inPk && m.gr < 0 && m.gr >= -60, JSON.stringify(m));
  }
  // Blocks of 100: a frame after the third, covering 300.
  const other = await fresh();
  const spans = renderThrough(other, [sine(1200)], { block: 100 }).posted.map((m) => [m.after, m.span]);
  assert.deepEqual(spans, [[300, 300], [600, 300], [900, 300], [1200, 300]]);
});

test("an input that is missing or of another length reads as silence", async () => {
  for (const [what, input] of [["disconnected", []], ["short channels", [sine(64), sine(64)]], ["one short channel", [sine(128), sine(64)]]]) {
    const proc = await fresh();
    proc.port.deliver(state({ out: 6 }));
    let frame;
    for (let k = 0; k < 2; k++) {
      const { out, ok } = block(proc, input);
      assert.equal(ok, true);
      assert.ok(out.every((ch) => ch.every((v) => v === 0)), what);
      frame = frame || proc.port.take("meter")[0];
    }
    assert.equal(frame.inPk, 0, what);
  }
  // One input channel feeds both sides; a one-channel output gets the left.
  const proc = await fresh();
  const { out } = block(proc, [sine(128, 0.01)]);
  assert.deepEqual(out[0], out[1]);
  assert.ok(out[0].some((v) => v !== 0));
  const mono = await fresh();
  assert.equal(block(mono, [sine(128)], 128, 1).out.length, 1);
  // Without an output the block does nothing.
  const idle = await fresh();
  assert.equal(idle.process([[sine(128)]], [[]], {}), true);
  assert.equal(idle.process([[sine(128)]], [], {}), true);
  assert.equal(idle.t, 0);
});

test("a block that throws passes the cleaned input; three fault messages, then none", async () => {
  const proc = await fresh();
  proc.render = () => {
    throw new Error("broken render");
  };
  const L = Float32Array.from([0.5, NaN, 100, -Infinity, 1e-21, ...new Array(123).fill(0.25)]);
  const R = Float32Array.from({ length: 128 }, (_, i) => -(i + 1) / 256);
  const messages = [];
  for (let k = 0; k < 5; k++) {
    const { out, ok } = block(proc, [L, R], 128, 3);
    assert.equal(ok, true);
    assert.deepEqual(Array.from(out[0].subarray(0, 6)), [0.5, 0, 64, -64, 0, 0.25]);
    assert.deepEqual(out[1], R);
    assert.deepEqual(out[2], R);
    messages.push(...proc.port.take("fault"));
  }
  assert.deepEqual(messages, new Array(3).fill({ type: "fault", message: "broken render" }));
  assert.equal(proc.faults, 5);
  // Shorter input channels: the rest of the block is silent.
  const { out } = block(proc, [sine(64), sine(64)]);
  assert.ok(out[0].subarray(64).every((v) => v === 0) && out[0][10] !== 0);
  // A thrown value that is not an Error is reported as its text.
  const other = await fresh();
  other.render = () => {
    throw "no";
  };
  block(other, [sine(128)]);
  assert.deepEqual(other.port.take("fault"), [{ type: "fault", message: "no" }]);
});

test("an error while taking the settings is a fault; the settings taken before it stay", async () => {
  const proc = await fresh();
  // Straight to the handler: a structured clone would run the getter on the sending side.
  proc.port.onmessage({ data: { type: "state", state: { thr: -30, get ratio() { throw new Error("bad ratio"); } } } });
  assert.deepEqual(proc.port.take("fault"), [{ type: "fault", message: "bad ratio" }]);
  assert.equal(proc.p.thr, -30);
  assert.equal(proc.faults, 1);
});

test("an output that is not a number zeroes the sample pair and resets in place", async () => {
  const proc = await fresh();
  proc.port.deliver(state({ model: "opto", look: 5 }));
  renderThrough(proc, [sine(1024), sine(1024)]);
  const queues = proc.paths[0].ch[0].qv;
  proc.paths[proc.cur].ch[1].g = NaN;
  const { out } = block(proc, [sine(128), sine(128)]);
  assert.ok(out[0].every((v) => v === 0) && out[1].every((v) => v === 0));
  assert.deepEqual(proc.port.take("fault"), [{ type: "fault", message: "output was not a number" }]);
  // Reset in place: the same storage, cleared; the model and lookahead stay.
  assert.equal(proc.paths[0].ch[0].qv, queues);
  assert.ok(proc.delay[0].every((v) => v === 0) && proc.paths.every((P) => P.ch.every((c) => c.g === 0 && c.qt === 0)));
  assert.deepEqual([proc.paths[proc.cur].id, proc.paths[proc.cur].look, proc.xf], ["opto", 240, 1]);
  const next = block(proc, [sine(128), sine(128)]);
  assert.ok(next.out[0].every(Number.isFinite));
});

test("load and overruns from the millisecond clock", async () => {
  // Each block takes `cost` ms by the stubbed clock; at 48 kHz a block of 128 is 2.67 ms.
  for (const [cost, overruns, load] of [[0, 0, 0], [2, 0, 2 / (8 / 3)], [3, 0, 3 / (8 / 3)], [4, 376, 4 / (8 / 3)]]) {
    let now = 0;
    let calls = 0;
    const proc = await fresh({ clock: () => (calls++ % 2 === 0 ? now : (now += cost)) });
    const blocks = 376; // 1002.7 ms: the first load figure
    for (let k = 0; k < blocks; k++) block(proc, [sine(128)]);
    assert.equal(proc.overruns, overruns, `cost ${cost}`);
    assert.ok(Math.abs(proc.load - load) < 1e-12, `cost ${cost}: load ${proc.load}`);
  }
  // Each figure covers its own window alone: four of the same cost give the same figure, and a
  // cheaper one after them its own.
  {
    let now = 0;
    let calls = 0;
    let cost = 2;
    const proc = await fresh({ clock: () => (calls++ % 2 === 0 ? now : (now += cost)) });
    for (const c of [2, 2, 2, 2, 1]) {
      cost = c;
      for (let k = 0; k < 376; k++) block(proc, [sine(128)]);
      assert.ok(Math.abs(proc.load - c / (8 / 3)) < 1e-12, `cost ${c}: load ${proc.load}`);
    }
  }
  // Without a clock nothing is measured.
  const proc = await fresh({ clock: null });
  for (let k = 0; k < 400; k++) block(proc, [sine(128)]);
  assert.deepEqual([proc.load, proc.overruns, proc.busyMs, proc.spanMs], [0, 0, 0, 0]);
});

/** Every typed array reachable from an object. */
function typedArrays(root) {
  const seen = new Set();
  const found = new Set();
  const walk = (o) => {
    if (o === null || typeof o !== "object" || seen.has(o)) return;
    seen.add(o);
    if (ArrayBuffer.isView(o)) return void found.add(o);
    for (const v of Object.values(o)) walk(v);
  };
  walk(root);
  return found;
}

test("every array is made at construction", async () => {
  const proc = await fresh();
  proc.port.deliver(state({ model: "vca", look: 5, scf: 300 }));
  const arrays = typedArrays(proc);
  const input = programme(0.3);
  renderThrough(proc, input, { at: { 12800: [state({ model: "varimu", look: 2 })] } });
  const after = typedArrays(proc);
  assert.deepEqual([...after].filter((a) => !arrays.has(a)), []);
  assert.ok(arrays.size > 30);
});
