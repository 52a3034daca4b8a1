"use strict";
// The script compressor against the C++ engine, sample by sample: the same input, the same
// settings (the engine's sixteen values with auto gain off and the make-up carrying the auto
// make-up, as the face sends them), blocks of 128 on both sides.

const test = require("node:test");
const assert = require("node:assert/strict");
const { ruvaModuleText, workletScope, renderThrough, pageScope } = require("./worklet-scope");
const { renderEngine, programme } = require("./reference");

const RATE = 48000;
const IDS = ["clean", "vca", "fet", "opto", "varimu"];
const M = pageScope("Source/web/ruva-dsp.js").marlowRuvaMath();
const f32 = Math.fround;

const BASE = {
  model: "clean", thr: -24, ratio: 4, att: 5, rel: 80, knee: 6, range: 60, look: 0, scf: 20,
  link: 100, mix: 100, out: 0, autoRel: false, bypass: false, listen: false, autoMakeup: true,
};

/** The settings message and the engine vector for one set of settings. The make-up is the auto
    make-up, as a 32-bit value on both sides. */
function both(s) {
  const makeup = s.autoMakeup ? f32(M.autoMakeup(s.model, s.thr, s.ratio, s.knee, s.range)) : s.makeup || 0;
  const state = { ...s, makeup };
  delete state.autoMakeup;
  const vector = [s.thr, s.ratio, s.att, s.rel, s.knee, makeup, s.range, s.look, s.scf, s.link, s.mix, s.out,
    IDS.indexOf(s.model), 0, s.autoRel ? 1 : 0, s.bypass ? 1 : 0];
  return { state, vector };
}

/** changes: [{ at, ...settings }], each over the previous settings. */
function plan(changes) {
  const script = {};
  const engine = [];
  let s = { ...BASE };
  for (const change of changes) {
    const listenBefore = s.listen;
    s = { ...s, ...change };
    delete s.at;
    const { state, vector } = both(s);
    (script[change.at] = script[change.at] || []).push({ type: "state", state });
    engine.push({ at: change.at, params: vector });
    if (s.listen !== listenBefore) engine.push({ at: change.at, listen: s.listen });
  }
  return { script, engine };
}

const ulp32 = (v) => {
  const a = Math.abs(f32(v));
  if (a < 1.1754943508222875e-38) return 1.401298464324817e-45;
  return 2 ** (Math.floor(Math.log2(a)) - 23);
};

/** Largest difference and largest difference in float steps of the output, from `from` on. */
function compare(a, b, from = 0) {
  let diff = 0;
  let steps = 0;
  let where = -1;
  for (let c = 0; c < a.length; c++) {
    for (let i = from; i < a[c].length; i++) {
      const d = Math.abs(a[c][i] - b[c][i]);
      if (!(d <= diff)) {
        diff = d;
        where = i;
      }
      const st = d / ulp32(Math.max(Math.abs(a[c][i]), Math.abs(b[c][i])));
      if (!(st <= steps)) steps = st;
    }
  }
  return { diff, steps, where };
}

function withSpecials(channels) {
  const [L, R] = channels.map((c) => c.slice());
  const specials = [NaN, Infinity, -Infinity, 1e-21, -1e-21, 2e-20, 100, -100, 3.4e38];
  specials.forEach((v, k) => {
    L[20000 + 97 * k] = v;
    R[30011 + 89 * k] = v;
  });
  return [L, R];
}

const seconds = 1.2;
const input = programme(seconds, RATE);
const mid = 128 * 225; // 0.6 s, on a block boundary

const dc = [new Float32Array(input[0].length).fill(1), new Float32Array(input[1].length).fill(1)];

const CASES = [
  { name: "Clean, peak", changes: [{ at: 0 }] },
  { name: "VCA, RMS and odd colour", changes: [{ at: 0, model: "vca", att: 2, rel: 150 }] },
  { name: "FET, feedback", changes: [{ at: 0, model: "fet", att: 0.5, ratio: 8, thr: -30 }] },
  { name: "Opto, two-stage release", changes: [{ at: 0, model: "opto", att: 10, rel: 60, knee: 0 }] },
  { name: "Opto, auto release", changes: [{ at: 0, model: "opto", autoRel: true, thr: -36, ratio: 10 }] },
  { name: "Vari-Mu, progressive and even colour", changes: [{ at: 0, model: "varimu", thr: -30, ratio: 6 }] },
  { name: "Clean, auto release", changes: [{ at: 0, autoRel: true, rel: 200, thr: -40, ratio: 20, knee: 0 }] },
  { name: "Clean, lookahead 5 ms", changes: [{ at: 0, look: 5 }] },
  { name: "VCA, lookahead 2.5 ms", changes: [{ at: 0, model: "vca", look: 2.5 }] },
  { name: "side-chain filter 250 Hz", changes: [{ at: 0, scf: 250, model: "varimu" }] },
  // One step above its off end the filter is on: it takes DC out of the detector, and the gain
  // comes back to unity.
  { name: "side-chain filter 21 Hz on DC", changes: [{ at: 0, scf: 21, knee: 0, autoMakeup: false }], input: dc, settlesTo: { from: RATE, value: 1, within: 1e-3 } },
  { name: "stereo link 0", changes: [{ at: 0, link: 0, model: "vca" }] },
  { name: "stereo link 50", changes: [{ at: 0, link: 50, model: "opto" }] },
  { name: "mix 40 %, range 6 dB", changes: [{ at: 0, mix: 40, range: 6 }] },
  { name: "output change mid-way", changes: [{ at: 0, out: 3 }, { at: mid, out: -6, mix: 70 }] },
  { name: "bypass on and off", changes: [{ at: 0, model: "vca" }, { at: 128 * 100, bypass: true }, { at: 128 * 350, bypass: false }] },
  { name: "listen with the side-chain filter", changes: [{ at: 0, scf: 500 }, { at: mid, listen: true }] },
  { name: "threshold, ratio, attack and release moves", changes: [{ at: 0 }, { at: 128 * 150, thr: -12, ratio: 2, att: 40, rel: 500 }, { at: 128 * 300, att: 1, rel: 20 }] },
  { name: "model change Clean to VCA", changes: [{ at: 0 }, { at: mid, model: "vca" }] },
  // The script starts a new path at the new model's time constants; the engine slides to them
  // over the new path's first block. Where the models' time constants differ, the two agree
  // exactly up to the change, differ while the fade runs, and then only by what the gain
  // states still remember of that block, which the ballistics let go.
  { name: "model change Clean to Opto", changes: [{ at: 0 }, { at: mid, model: "opto" }], settle: mid },
  { name: "model change Clean to Vari-Mu, then FET during the fade", changes: [{ at: 0 }, { at: mid, model: "varimu" }, { at: mid + 128 * 3, model: "fet" }], settle: mid },
  { name: "lookahead change", changes: [{ at: 0, model: "vca" }, { at: mid, look: 5 }] },
  { name: "non-finite and out-of-range input", changes: [{ at: 0, model: "varimu" }], input: withSpecials(input) },
  { name: "mono", changes: [{ at: 0, model: "fet", link: 30 }], input: [input[0]] },
  { name: "Vari-Mu at 44.1 kHz, lookahead 4 ms", changes: [{ at: 0, model: "varimu", look: 4, scf: 120 }], rate: 44100 },
];

// Agreement to about one float rounding step: the two sides share every formula and its order,
// and differ only where the two maths libraries round exp, log, pow or cos differently.
const STEPS = 4;
const SETTLE = 0.1; // seconds after a model change whose time constants differ

test("the script compressor renders what the C++ engine renders", async (t) => {
  const scopes = { [RATE]: await workletScope(ruvaModuleText(), { rate: RATE }), 44100: await workletScope(ruvaModuleText(), { rate: 44100 }) };
  const report = [];
  for (const c of CASES) {
    await t.test(c.name, () => {
      const channels = c.input || input;
      const { script, engine } = plan(c.changes);
      const rate = c.rate || RATE;
      const cpp = renderEngine(channels, engine, { rate });
      const proc = scopes[rate].create("marlow-comp");
      const js = renderThrough(proc, channels, { at: script, outChannels: channels.length });
      assert.equal(js.posted.filter((m) => m.type === "fault").length, 0);

      const change = c.settle === undefined ? null : c.settle;
      const all = compare(js.output, cpp.output);
      const before = change === null ? all : compare(js.output.map((x) => x.subarray(0, change)), cpp.output.map((x) => x.subarray(0, change)));
      const after = change === null ? null : compare(js.output, cpp.output, change + Math.round(SETTLE * RATE));
      report.push(`${c.name}: largest difference ${all.diff.toExponential(2)} (${all.steps.toFixed(1)} float steps)` +
        (after ? `; ${before.steps.toFixed(1)} steps before the change, ${after.diff.toExponential(2)} from ${SETTLE} s after it` : ""));
      assert.ok(before.steps <= STEPS, `${before.steps} float steps at sample ${before.where}`);
      if (after) {
        assert.ok(all.diff < 5e-3, `${all.diff} at sample ${all.where} during the fade`);
        assert.ok(after.diff < 1e-5, `${after.diff} at sample ${after.where} after the fade`);
      }

      if (c.settlesTo) {
        const { from, value, within } = c.settlesTo;
        js.output.forEach((ch, k) => ch.subarray(from).forEach((v, i) => assert.ok(Math.abs(v - value) <= within, `channel ${k}, sample ${from + i}: ${v}`)));
      }

      // The meter frames carry the same figures.
      const frames = js.posted.filter((m) => m.type === "meter");
      assert.equal(frames.length, cpp.meters.length);
      frames.forEach((f, k) => {
        const e = cpp.meters[k];
        assert.equal(f.span, e.span);
        assert.equal(f.after, e.after);
        assert.equal(f.latency, e.latency, `latency of frame ${k}`);
        if (change === null || f.after <= change) {
          for (const key of ["inPk", "outPk", "gr"]) {
            const d = Math.abs(f32(f[key]) - e[key]);
            assert.ok(d <= STEPS * ulp32(e[key]), `${key} of frame ${k}: ${f32(f[key])} against ${e[key]}`);
          }
        }
      });
    });
  }
  console.log(report.join("\n"));
});

// ---- Knob positions as the preview sends them, against the plug-in's engine behind its host
// parameters.

// The knobs as the face lays them out: their ranges, their tapers on the page, and how the host
// maps the same ranges (attack and release logarithmically, the ratio linearly).
const KNOBS = [
  { id: "thr", min: -60, max: 0, log: false, hostLog: false },
  { id: "ratio", min: 1, max: 20, log: true, hostLog: false },
  { id: "att", min: 0.05, max: 250, log: true, hostLog: true },
  { id: "rel", min: 10, max: 2500, log: true, hostLog: true },
  { id: "out", min: -24, max: 24, log: false, hostLog: false },
];
const FACE_FIXED = { model: "clean", knee: 8, makeup: 0, range: 60, look: 0, scf: 20, link: 100, mix: 100, autoGain: true, autoRel: false, listen: false };

/** A knob's value at travel t, as the face kit computes it. */
function knobValue(k, t) {
  return k.log ? k.min * Math.pow(k.max / k.min, t) : k.min + (k.max - k.min) * t;
}

/** The settings message the preview posts for these knob values (and bypass off). */
function pageState(values) {
  const v = {};
  KNOBS.forEach((k) => { v[k.id] = M.hostValue(values[k.id], k.min, k.max, k.hostLog); });
  return { ...FACE_FIXED, ...v, bypass: false, makeup: 0 + M.autoMakeup("clean", v.thr, v.ratio, 8, 60) };
}

/** A repeatable generator of knob positions, 0 to below 1. */
function positions(seed) {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 4294967296;
  };
}

test("random knob positions render in the preview exactly as in the plug-in", async () => {
  const scope = await workletScope(ruvaModuleText(), { rate: RATE });
  const sound = programme(0.6, RATE);
  const half = 128 * 113;
  const next = positions(18);
  const report = [];
  let identical = 0;
  const SETTINGS = 45;
  for (let n = 0; n < SETTINGS; n++) {
    // Two settings a case: one from the start, one a little before the middle.
    const settings = [0, half].map((at) => {
      const values = {};
      KNOBS.forEach((k) => { values[k.id] = knobValue(k, next()); });
      return { at, values };
    });
    const engine = settings.map(({ at, values }) => ({ at, host: [...KNOBS.map((k) => values[k.id]), 0] }));
    const script = {};
    settings.forEach(({ at, values }) => { script[at] = [{ type: "state", state: pageState(values) }]; });
    const cpp = renderEngine(sound, engine, { rate: RATE });
    const js = renderThrough(scope.create("marlow-comp"), sound, { at: script, outChannels: 2 });
    const got = compare(js.output, cpp.output);
    // The meter frames reach the page as text, so they agree to the steps of the main test.
    const frames = js.posted.filter((m) => m.type === "meter");
    assert.equal(frames.length, cpp.meters.length);
    frames.forEach((f, k) => {
      for (const key of ["inPk", "outPk", "gr"])
        assert.ok(Math.abs(f32(f[key]) - cpp.meters[k][key]) <= STEPS * ulp32(cpp.meters[k][key]), `${key} of frame ${k} of setting ${n}`);
    });
    if (got.diff === 0) identical++;
    else report.push(`setting ${n} (${JSON.stringify(settings.map((s) => s.values))}): ${got.steps.toFixed(1)} float steps at sample ${got.where}`);
  }
  console.log(`${identical} of ${SETTINGS} random knob settings bit-identical`);
  assert.equal(identical, SETTINGS, report.join("\n"));
});
