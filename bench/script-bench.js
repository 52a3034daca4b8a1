"use strict";
// The script compressor's cost per stereo sample frame in Node at 48 kHz, model by model,
// printed beside the C++ engine's for the same input and settings in the same run (a ratio, for
// the record). The engine is timed by the tests' reference renderer, so build first; then
//   node --experimental-vm-modules --no-warnings bench/script-bench.js [build folder]
// The folder defaults to build/release.

const path = require("node:path");

const buildDir = path.resolve(process.argv[2] || path.join(__dirname, "../build/release"));
process.env.RUVA_SCRIPT_TOOLS = process.env.RUVA_SCRIPT_TOOLS || path.join(buildDir, "tests/script");

// The worklet scope and the reference tools are the script tests' own.
const { ruvaModuleText, mainScope } = require("../tests/script/worklet-scope");
const { renderEngine, programme } = require("../tests/script/reference");

const RATE = 48000;
const BLOCK = 128;
const SECONDS = 2;
const PASSES = 5;
const MODELS = ["clean", "vca", "fet", "opto", "varimu"];

function settings(model) {
  return { model, thr: -24, ratio: 4, att: 5, rel: 80, knee: 6, makeup: 0, range: 60, look: 0, scf: 20, link: 100, mix: 100, out: 0, autoRel: false, bypass: false, listen: false };
}

function vector(s, index) {
  return [s.thr, s.ratio, s.att, s.rel, s.knee, s.makeup, s.range, s.look, s.scf, s.link, s.mix, s.out, index, 0, 0, 0];
}

/** Nanoseconds per frame of the script compressor over `passes` runs of the input. */
function timeScript(proc, input, passes) {
  const frames = input[0].length;
  const ins = [new Float32Array(BLOCK), new Float32Array(BLOCK)];
  const outs = [new Float32Array(BLOCK), new Float32Array(BLOCK)];
  const inputs = [ins];
  const outputs = [outs];
  proc.port.postMessage = () => {};
  let busy = 0n;
  for (let pass = 0; pass < passes; pass++) {
    for (let pos = 0; pos + BLOCK <= frames; pos += BLOCK) {
      ins[0].set(input[0].subarray(pos, pos + BLOCK));
      ins[1].set(input[1].subarray(pos, pos + BLOCK));
      const t0 = process.hrtime.bigint();
      proc.process(inputs, outputs);
      busy += process.hrtime.bigint() - t0;
    }
  }
  return Number(busy) / (Math.floor(frames / BLOCK) * BLOCK * passes);
}

async function main() {
  const input = programme(SECONDS, RATE);
  const scope = await mainScope(ruvaModuleText(), { rate: RATE });
  console.log(`script compressor against the C++ engine, ${SECONDS} s stereo at ${RATE / 1000} kHz in blocks of ${BLOCK}, ${PASSES} passes`);
  console.log("model      script ns/frame   C++ ns/frame   ratio");
  for (const [index, model] of MODELS.entries()) {
    const s = settings(model);
    const proc = scope.create("marlow-comp");
    proc.port.deliver({ type: "state", state: s });
    timeScript(proc, input, 1); // warm up the compiler
    const script = timeScript(proc, input, PASSES);
    const cpp = renderEngine(input, [{ at: 0, params: vector(s, index) }], { rate: RATE, block: BLOCK, repeat: PASSES }).nsPerFrame;
    console.log(`${model.padEnd(10)} ${script.toFixed(1).padStart(15)} ${cpp.toFixed(1).padStart(14)} ${(script / cpp).toFixed(2).padStart(7)}`);
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
