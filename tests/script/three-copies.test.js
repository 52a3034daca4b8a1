"use strict";
// The half-band oversampler and the anti-aliasing stage exist three times: in the C++ effects
// blocks, in the script compressor and in the worklet frame. The same signal through all three
// must give the same numbers, so that a change to one copy without the others fails here.

const test = require("node:test");
const assert = require("node:assert/strict");
const { ruvaModuleText, frameModuleText, workletScope } = require("./worklet-scope");
const { fxReference, random } = require("./reference");

/** Sines, noise, impulses, loud stretches that bend the curves, and creeping steps under 1e-5
    that take the averaging's midpoint branch; long enough to wrap the 65536-step counters. */
function signal() {
  const rnd = random(17);
  return Array.from({ length: 70000 }, (_, i) => {
    if (i % 9973 === 0) return 8;
    if (i >= 30000 && i < 30500) return 0.3 + i * 1e-7;
    const loud = i >= 50000 && i < 52000 ? 6 : 1;
    return loud * (0.6 * Math.sin(i * 0.013) * Math.sin(i * 0.0007) + 0.3 * (rnd() - 0.5));
  });
}

const oddCut = (u) => u / Math.sqrt(1 + u * u) - u;
const oddCutAD = (u) => Math.sqrt(1 + u * u) - (u * u) / 2;
const square = (u) => u * u;
const squareAD = (u) => (u * u * u) / 3;

/** The streams FxReference.cpp writes, from one copy's Oversampler and Adaa classes. */
function streams(Oversampler, Adaa, x) {
  const rt = Math.sqrt(0.15);
  const plain = new Oversampler();
  const odd = new Oversampler();
  const even = new Oversampler();
  const oddCurve = new Adaa(oddCut, oddCutAD);
  const evenCurve = new Adaa(square, squareAD);
  const oddAlone = new Adaa(oddCut, oddCutAD);
  const oddFlat = new Adaa(oddCut, oddCutAD);
  const out = { hb: plain.hb, hb2: plain.hb2, identity: [], odd: [], even: [], oddStep: [], oddFlat: [] };
  for (const v of x) {
    out.identity.push(plain.step(v, (u) => u));
    out.odd.push(odd.step(v, (u) => oddCurve.flat(rt * u)) / rt);
    out.even.push(even.step(v, (u) => evenCurve.flat(u)));
    out.oddStep.push(oddAlone.step(v));
    out.oddFlat.push(oddFlat.flat(v));
  }
  return out;
}

test("the C++, script-compressor and worklet-frame copies agree", async () => {
  const ruva = await workletScope(ruvaModuleText());
  const channel = ruva.create("marlow-comp").paths[0].ch[0];
  const frame = (await workletScope(frameModuleText())).scope.base;
  const x = signal();
  const cpp = fxReference(x);
  const copies = { "script compressor": streams(channel.os.constructor, channel.odd.constructor, x), "worklet frame": streams(frame.Oversampler, frame.Adaa, x) };
  const report = [];
  for (const [name, js] of Object.entries(copies)) {
    for (const key of ["hb", "hb2", "identity", "odd", "even", "oddStep", "oddFlat"]) {
      assert.equal(js[key].length, cpp[key].length, `${name} ${key}`);
      let exact = 0;
      let largest = 0;
      for (let i = 0; i < cpp[key].length; i++) {
        const d = Math.abs(js[key][i] - cpp[key][i]);
        if (d === 0) exact++;
        largest = Math.max(largest, d);
        assert.ok(d <= 1e-15, `${name}, ${key}, value ${i}: ${js[key][i]} against ${cpp[key][i]}`);
      }
      report.push(`${name} ${key}: ${exact} of ${cpp[key].length} bit for bit, largest difference ${largest.toExponential(1)}`);
    }
  }
  console.log(report.join("\n"));
  // The tables are the designs the oversampler is made of: 36 and 8 taps, each half summing to 0.25.
  for (const table of [cpp.hb, cpp.hb2]) assert.ok(Math.abs(table.reduce((a, b) => a + b, 0) - 0.25) < 1e-15);
  // The identity delays by 80 samples; the odd curve adds its part in step with it.
  const impulse = new Array(200).fill(0);
  impulse[0] = 1;
  const response = streams(frame.Oversampler, frame.Adaa, impulse).identity;
  assert.equal(response.indexOf(Math.max(...response)), 80);
});
