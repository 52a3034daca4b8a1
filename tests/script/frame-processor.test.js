"use strict";
// The worklet frame's base processor, driven through a small product processor of the tests'
// own: its settings and host intake, the gate that hides a change of delay, the glides, the
// meter messages and the fault rules.

const test = require("node:test");
const assert = require("node:assert/strict");
const { frameModuleText, workletScope } = require("./worklet-scope");

let B;
let scope;
test.before(async () => {
  scope = (await workletScope(frameModuleText(), { clock: () => 0 })).scope;
  B = scope.base;
});

/** A product: three settings of its own, a delay of `delay` samples on its processed signal
    (which it reports as its latency) and a gain of `drive`. */
function makeProduct() {
  return class Product extends B.MarlowProcessor {
    constructor() {
      super({ drive: { min: 0, max: 10, def: 1 }, shape: { options: ["soft", "hard"], def: "soft" }, warm: { bool: true, def: false } });
      this.calls = { changed: 0, message: [] };
    }
    start() {
      this.starts = (this.starts || 0) + 1;
      this.resets = 0;
      this.delay = 0;
      this.line = [new Float32Array(4096), new Float32Array(4096)];
      this.at = 0;
    }
    reset() {
      this.resets++;
      this.line[0].fill(0);
      this.line[1].fill(0);
    }
    latencyFor() {
      return this.delay;
    }
    run(L, R, n) {
      if (this.broken) throw new Error(this.broken);
      for (let i = 0; i < n; i++) {
        const w = (this.at + i) & 4095;
        const r = (this.at + i - this.lat) & 4095;
        this.line[0][w] = L[i];
        this.line[1][w] = R[i];
        L[i] = this.line[0][r] * this.p.drive;
        R[i] = this.line[1][r] * this.p.drive;
      }
      this.at = (this.at + n) & 4095;
      if (this.poison) L[5] = NaN;
    }
    report() {
      return { drive: this.p.drive };
    }
    changed(p) {
      this.calls.changed++;
      this.seen = { ...p };
    }
    message(d) {
      this.calls.message.push(d.type);
    }
  };
}

function make() {
  const Product = makeProduct();
  return new Product();
}

const state = (s) => ({ type: "state", state: s });

function run(proc, blocks, value = 1, n = 128) {
  const out = [];
  for (let k = 0; k < blocks; k++) {
    const o = [new Float32Array(n), new Float32Array(n)];
    const x = typeof value === "function" ? value(k) : [new Float32Array(n).fill(value), new Float32Array(n).fill(value)];
    proc.process([x], [o], {});
    out.push(o);
  }
  return out;
}

test("settings: frame's own three ahead of the product's, taken by their kinds", () => {
  const proc = make();
  assert.deepEqual(Object.keys(proc.settings), ["mix", "out", "bypass", "drive", "shape", "warm"]);
  assert.deepEqual({ ...proc.p }, { mix: 100, out: 0, bypass: false, drive: 1, shape: "soft", warm: false });
  const cases = [
    // [what, state, key, value after]
    ["out as text unchanged", { out: "6" }, "out", 0],
    ["out 100 becomes 48", { out: 100 }, "out", 48],
    ["out not-a-number unchanged", { out: NaN }, "out", 0],
    ["a range clamped below", { drive: -3 }, "drive", 0],
    ["a list takes one of its options", { shape: "hard" }, "shape", "hard"],
    ["a list keeps its value otherwise", { shape: "Hard" }, "shape", "soft"],
    ["a toggle is on for true", { warm: true }, "warm", true],
    ["a toggle is off for 1", { warm: 1 }, "warm", false],
    ["bypass as text is off", { bypass: "true" }, "bypass", false],
  ];
  for (const [what, s, key, expected] of cases) {
    const p = make();
    p.port.deliver(state(s));
    assert.deepEqual(p.p[key], expected, what);
    assert.equal(p.calls.changed, 1, what);
    assert.equal(p.seen[key], expected, what);
  }
  // A toggle missing from a message is off.
  const p = make();
  p.port.deliver(state({ warm: true }));
  p.port.deliver(state({ drive: 2 }));
  assert.deepEqual([p.p.warm, p.p.drive], [false, 2]);
  // Anything that is not an object, or a state that is not one, changes nothing.
  for (const m of [7, "state", null, state(5)]) p.port.deliver(m);
  assert.deepEqual([p.calls.changed, p.ready], [2, true]);
});

test("the first settings set the glides at once; later ones glide over 20 ms", () => {
  const proc = make();
  proc.port.deliver(state({ mix: 50, out: -6, drive: 3 }));
  // Wet 3, dry 1: half of each, at -6 dB, from the first sample on.
  const [first] = run(proc, 1);
  const g = 10 ** (-6 / 20);
  assert.ok(first[0].every((v) => Math.abs(v - 2 * g) < 1e-6), `${first[0][0]}`);
  proc.port.deliver(state({ mix: 50, out: 0, drive: 3 }));
  const k = 1 - Math.exp(-128 / 960);
  const [next] = run(proc, 1);
  const end = g + (1 - g) * k;
  assert.ok(Math.abs(next[0][127] - 2 * end) < 1e-6 && Math.abs(next[0][63] - 2 * (g + (end - g) * 0.5)) < 1e-6);
});

test("host messages: tempo, play state and position", () => {
  const proc = make();
  const cases = [
    // [message, expected host afterwards]
    [{ bpm: 2000 }, { bpm: 120, hasBpm: false }],
    [{ bpm: 1 }, { bpm: 120, hasBpm: false }],
    [{ bpm: 140 }, { bpm: 140, hasBpm: true }],
    [{ bpm: null }, { bpm: 140, hasBpm: false }],
    [{ playing: "yes" }, { playing: false }],
    [{ playing: true }, { playing: true }],
    [{ ppq: NaN }, { hasPosition: false }],
    [{ ppq: 8 }, { ppq: 8, hasPosition: true }],
    [{ ppq: null }, { ppq: 8, hasPosition: false }],
  ];
  for (const [m, expected] of cases) {
    proc.port.deliver({ type: "host", ...m });
    for (const [key, v] of Object.entries(expected)) assert.equal(proc.host[key], v, `${JSON.stringify(m)}: ${key}`);
  }
  // While it plays with a position, the position runs with the blocks.
  proc.port.deliver({ type: "host", bpm: 90, playing: true, ppq: 2 });
  run(proc, 10);
  assert.ok(Math.abs(proc.host.ppq - (2 + (10 * 128 / 48000) * 90 / 60)) < 1e-12);
  // Any other message goes to the product.
  proc.port.deliver({ type: "tap" });
  assert.deepEqual(proc.calls.message, ["tap"]);
});

test("a change of delay fades down, stays silent through the new delay, then fades up in S shape", () => {
  const proc = make();
  proc.port.deliver(state({}));
  run(proc, 4);
  const resets = proc.resets;
  proc.delay = 480;
  const blocks = run(proc, 16).map((o) => o[0]);
  const all = Float32Array.from(blocks.flatMap((b) => Array.from(b)));
  // Down over about 10 ms, in whole blocks: 480 samples take 4 blocks of 128.
  const down = all.subarray(0, 512);
  assert.ok(down[0] < 1 && down[511] === 0 && down.every((v, i) => i === 0 || v <= down[i - 1]));
  // The block after takes the delay: silence while the countdown of 480 runs, block by block.
  const silent = all.subarray(512, 1024);
  assert.ok(silent.every((v) => v === 0));
  assert.equal(proc.resets, resets + 1);
  // Up again, S-shaped: flat at both ends, half way in the middle, then steady.
  const up = all.subarray(1024, 1536);
  assert.ok(up.every((v, i) => i === 0 || v >= up[i - 1]));
  assert.ok(up[0] < 1e-3 && up[1] - up[0] < up[256] - up[255] && 1 - up[511] < 1e-9);
  assert.ok(Math.abs(up[239] - 0.5) < 0.02, `${up[239]}`);
  assert.ok(all.subarray(1536).every((v) => v === 1));
  assert.deepEqual([proc.lat, proc.wait], [480, 0]);
});

test("the dry signal lines up with the processed one", () => {
  const proc = make();
  proc.delay = 300;
  proc.port.deliver(state({ mix: 50 }));
  const n = 128;
  let pos = 0;
  const out = run(proc, 20, () => {
    const x = new Float32Array(n);
    for (let i = 0; i < n; i++, pos++) x[i] = pos === 1000 ? 1 : 0;
    return [x, x];
  }).flatMap((o) => Array.from(o[0]));
  // Wet and dry each carry half of the impulse, at the same place: one whole impulse.
  assert.equal(out[1300], 1);
  assert.ok(out.every((v, i) => i === 1300 || v === 0));
});

test("meters every 512 samples, only once ready, with the product's report", () => {
  const proc = make();
  run(proc, 8, 0.25);
  assert.deepEqual(proc.port.take(), []);
  proc.port.deliver(state({ drive: 2 }));
  run(proc, 8, 0.25);
  const meters = proc.port.take();
  assert.equal(meters.length, 2);
  for (const m of meters) {
    assert.deepEqual(Object.keys(m).sort(), ["drive", "inPk", "latency", "load", "outPk", "overruns", "span", "type"]);
    assert.deepEqual([m.type, m.inPk, m.outPk, m.latency, m.span, m.drive, m.overruns], ["meter", 0.25, 0.5, 0, 512, 2, 0]);
  }
  // Blocks of 200: a message after the third, covering 600; the block buffers follow the size.
  run(proc, 3, 0.25, 200);
  assert.deepEqual(proc.port.take().map((m) => m.span), [600]);
  assert.equal(proc.L.length, 200);
});

test("the side-chain input is cleaned when connected with blocks of the same length", () => {
  const proc = make();
  const n = 128;
  const side = [Float32Array.from({ length: n }, (_, i) => (i === 3 ? NaN : i === 4 ? 100 : 0.5))];
  proc.process([[new Float32Array(n)], side], [[new Float32Array(n), new Float32Array(n)]], {});
  assert.equal(proc.hasSide, true);
  assert.deepEqual(Array.from(proc.sideL.subarray(2, 6)), [0.5, 0, 64, 0.5]);
  assert.deepEqual(proc.sideR, proc.sideL);
  proc.process([[new Float32Array(n)], [new Float32Array(64)]], [[new Float32Array(n), new Float32Array(n)]], {});
  assert.equal(proc.hasSide, false);
  assert.ok(proc.sideL.every((v) => v === 0));
});

test("faults: a throwing block passes the cleaned input; three messages, then none", () => {
  const proc = make();
  proc.port.deliver(state({}));
  proc.broken = "run failed";
  const L = Float32Array.from({ length: 128 }, (_, i) => (i === 0 ? NaN : i === 1 ? -80 : 0.125));
  const R = Float32Array.from({ length: 128 }, () => -0.25);
  for (let k = 0; k < 4; k++) {
    const o = [new Float32Array(128), new Float32Array(128)];
    assert.equal(proc.process([[L, R]], [o], {}), true);
    assert.deepEqual([o[0][0], o[0][1], o[0][2], o[1][0]], [0, -64, 0.125, -0.25]);
  }
  assert.deepEqual(proc.port.take("fault"), new Array(3).fill({ type: "fault", message: "run failed" }));
  assert.equal(proc.faults, 4);
  // A product whose reset fails too is still caught.
  proc.reset = () => {
    throw new Error("reset failed");
  };
  run(proc, 1);
  assert.equal(proc.faults, 5);
  // An error while handling a message is a fault.
  const other = make();
  other.message = () => {
    throw new Error("message failed");
  };
  other.port.deliver({ type: "tap" });
  assert.deepEqual(other.port.take("fault"), [{ type: "fault", message: "message failed" }]);
});

test("an output that is not a number zeroes its sample pair and is a fault", () => {
  const proc = make();
  proc.port.deliver(state({}));
  run(proc, 1, 0.5);
  proc.poison = true;
  const [o] = run(proc, 1, 0.5);
  assert.deepEqual([o[0][4], o[0][5], o[1][5], o[0][6]], [0.5, 0, 0, 0.5]);
  assert.deepEqual(proc.port.take("fault"), [{ type: "fault", message: "output was not a number" }]);
  // Once when the first block took the delay, once for the fault.
  assert.equal(proc.resets, 2);
});
