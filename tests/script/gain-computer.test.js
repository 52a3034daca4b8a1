"use strict";
// marlowRuvaMath against the C++ gain computer, for every model: the table the face reads for
// the preview's auto make-up and the formulas the worklet runs.

const test = require("node:test");
const assert = require("node:assert/strict");
const { pageScope } = require("./worklet-scope");
const { gainTable, random } = require("./reference");

const M = pageScope("Source/web/ruva-dsp.js").marlowRuvaMath();
const IDS = ["clean", "vca", "fet", "opto", "varimu"];

test("the model table holds the five rows in order", () => {
  assert.deepEqual(Object.keys(M.MODELS), IDS);
  const rows = [
    // name, detector, feedback, minKnee, attack, minAttack, release, colour, amount, twoStage, progressive
    ["Clean", "peak", false, 0, 1, 0.01, 1, null, 0, undefined, undefined],
    ["VCA", "rms", false, 0, 1, 0.05, 1, "odd", 0.03, undefined, undefined],
    ["FET", "peak", true, 4, 0.1, 0.02, 1, "odd", 0.15, undefined, undefined],
    ["Opto", "peak", false, 10, 1, 2, 1, null, 0, true, undefined],
    ["Vari-Mu", "rms", false, 12, 1, 0.2, 1.5, "even", 0.05, undefined, true],
  ];
  IDS.forEach((id, k) => {
    const m = M.MODELS[id];
    const seen = [m.name, m.detector, m.feedback, m.minKnee, m.attack, m.minAttack, m.release, m.colour, m.amount, m.twoStage, m.progressive];
    assert.deepEqual(seen, rows[k], id);
  });
  for (const other of ["", "Clean", "CLEAN", "toString", "__proto__", undefined, 3, null]) assert.equal(M.model(other), M.MODELS.clean, String(other));
  assert.equal(M.model("fet"), M.MODELS.fet);
});

test("reduction, reductionFromOutput and autoMakeup give the C++ gain computer's numbers", () => {
  // Structured rows on and around every knee edge, then random ones across the ranges.
  const rows = [];
  const rnd = random(11);
  for (let model = 0; model < 5; model++) {
    for (const threshold of [-60, -18, -6, 0]) {
      for (const ratio of [1, 1.5, 4, 20]) {
        for (const knee of [0, 3, 8, 12, 36]) {
          for (const range of [0, 6, 60]) {
            for (const d of [-40, -18, -6, -4, -2, -1e-9, 0, 1e-9, 2, 4, 6, 9, 18, 40, 80]) rows.push([model, threshold + d, threshold, ratio, knee, range]);
          }
        }
      }
    }
    for (let k = 0; k < 4000; k++) {
      rows.push([model, -130 + 160 * rnd(), -60 * rnd(), 1 + 19 * rnd(), 36 * rnd(), 60 * rnd()]);
    }
  }
  const cpp = gainTable(rows);
  assert.equal(cpp.length, rows.length);
  let largest = 0;
  let exact = 0;
  rows.forEach(([model, level, threshold, ratio, knee, range], k) => {
    const id = IDS[model];
    const seen = [M.reduction(id, level, threshold, ratio, knee, range), M.reductionFromOutput(id, level, threshold, ratio, knee, range), M.autoMakeup(id, threshold, ratio, knee, range)];
    seen.forEach((v, j) => {
      const d = Math.abs(v - cpp[k][j]);
      if (d === 0) exact++;
      largest = Math.max(largest, d);
      // Only the progressive ratio's exponential may round differently in the two maths libraries.
      assert.ok(d <= 1e-13 * Math.max(1, Math.abs(v)), `row ${rows[k].join(" ")}, value ${j}: ${v} against ${cpp[k][j]}`);
    });
  });
  console.log(`${rows.length * 3} values, ${exact} bit for bit, largest difference ${largest.toExponential(2)}`);
});

test("the gain computer's fixed points", () => {
  const cases = [
    // [what, value, expected]
    ["over, knee 8, 4 below", M.over(-4, 8), 0],
    ["over, knee 8, on the threshold", M.over(0, 8), 1],
    ["over, knee 8, 2 above", M.over(2, 8), 2.25],
    ["over, knee 8, 4 above", M.over(4, 8), 4],
    ["over, hard knee, below", M.over(-3, 0), 0],
    ["Clean at 0 dB, -18, 3:1, knee 8", M.reduction("clean", 0, -18, 3, 8, 60), -12],
    ["its auto make-up", M.autoMakeup("clean", -18, 3, 8, 60), 6],
    ["Clean on the threshold", M.reduction("clean", -18, -18, 3, 8, 60), -2 / 3],
    ["Clean held at the range", M.reduction("clean", 20, -60, 20, 0, 60), -60],
    ["Vari-Mu 10 dB over", M.reduction("varimu", -8, -18, 4, 0, 60), -10 * (1 - 1 / (1 + 3 * (1 - Math.exp(-1))))],
    ["FET fed back on the knee edge", M.reductionFromOutput("fet", -16, -18, 4, 0, 60), -6],
    ["ratio 1 makes no reduction", M.reduction("varimu", 0, -60, 1, 0, 60), 0],
    ["an unknown id is Clean", M.reduction("loud", 0, -18, 3, 8, 60), -12],
  ];
  for (const [what, value, expected] of cases) assert.ok(Math.abs(value - expected) < 1e-12, `${what}: ${value}`);
});
