"use strict";
// The C++ reference tools built next to the tests (their folder comes in RUVA_SCRIPT_TOOLS when
// CTest runs the tests) and the shared input signals.

const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { root } = require("./worklet-scope");

const toolDir = process.env.RUVA_SCRIPT_TOOLS || path.join(root, "build/release/tests/script");

function tool(name) {
  const file = path.join(toolDir, name);
  if (!fs.existsSync(file)) throw new Error(`no ${file}: build the project first (or set RUVA_SCRIPT_TOOLS)`);
  return file;
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "ruva-script-"));
process.on("exit", () => fs.rmSync(scratch, { recursive: true, force: true }));
let files = 0;
const scratchFile = (ext) => path.join(scratch, `f${files++}.${ext}`);

function interleave(channels) {
  const n = channels[0].length;
  const out = new Float32Array(n * channels.length);
  channels.forEach((ch, c) => ch.forEach((v, i) => (out[i * channels.length + c] = v)));
  return out;
}

function deinterleave(data, count) {
  const n = data.length / count;
  return Array.from({ length: count }, (_, c) => Float32Array.from({ length: n }, (_, i) => data[i * count + c]));
}

/** Renders channels through the C++ engine: events [{ at, params } | { at, listen }]. */
function renderEngine(channels, events, { rate = 48000, block = 128, repeat = 0 } = {}) {
  const input = scratchFile("f32");
  const output = scratchFile("f32");
  const meters = scratchFile("json");
  const plan = scratchFile("json");
  fs.writeFileSync(input, Buffer.from(interleave(channels).buffer));
  fs.writeFileSync(plan, JSON.stringify({ rate, channels: channels.length, block, input, output, meters, repeat, events }));
  const printed = execFileSync(tool("script_render_reference"), [plan], { encoding: "utf8" });
  const raw = fs.readFileSync(output);
  const data = new Float32Array(raw.buffer, raw.byteOffset, raw.byteLength / 4);
  return {
    output: deinterleave(data, channels.length),
    meters: JSON.parse(fs.readFileSync(meters, "utf8")),
    nsPerFrame: repeat > 0 ? Number(printed.trim()) : undefined,
  };
}

/** The C++ gain computer's reduction, reductionFromOutput and autoMakeup for each query row
    [model index, level, threshold, ratio, knee, range]. */
function gainTable(rows) {
  const text = rows.map((r) => r.join(" ")).join("\n") + "\n";
  const printed = execFileSync(tool("script_gain_table"), { input: text, encoding: "utf8", maxBuffer: 1 << 28 });
  return printed.trim().split("\n").map((line) => line.split(" ").map(Number));
}

/** The C++ oversampler and anti-aliasing stage on a signal (see FxReference.cpp). */
function fxReference(signal) {
  const input = scratchFile("f64");
  const output = scratchFile("f64");
  fs.writeFileSync(input, Buffer.from(Float64Array.from(signal).buffer));
  execFileSync(tool("script_fx_reference"), [input, output]);
  const raw = fs.readFileSync(output);
  const all = new Float64Array(raw.buffer.slice(raw.byteOffset, raw.byteOffset + raw.byteLength));
  const n = signal.length;
  const part = (from, count) => all.subarray(from, from + count);
  return {
    hb: part(0, 36),
    hb2: part(36, 8),
    identity: part(44, n),
    odd: part(44 + n, n),
    even: part(44 + 2 * n, n),
    oddStep: part(44 + 3 * n, n),
    oddFlat: part(44 + 4 * n, n),
  };
}

/** A deterministic random sequence in [0, 1) (a 32-bit generator computed exactly). */
function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 4294967296;
  };
}

/** A stereo test programme of `seconds`: drum-like bursts, a chord, noise, different per
    channel, around and above a -18 dB threshold, with quiet stretches for the releases. */
function programme(seconds, rate = 48000, seed = 7) {
  const n = Math.round(seconds * rate);
  const rnd = random(seed);
  const L = new Float32Array(n);
  const R = new Float32Array(n);
  const beat = Math.round(rate * 0.25);
  for (let i = 0; i < n; i++) {
    const t = i / rate;
    const k = i % beat;
    const hit = Math.exp(-k / (rate * 0.03)) * (Math.floor(i / beat) % 4 === 3 ? 0.15 : 0.9);
    const chord = 0.2 * Math.sin(2 * Math.PI * 110 * t) + 0.12 * Math.sin(2 * Math.PI * 277.2 * t) + 0.08 * Math.sin(2 * Math.PI * 1650 * t);
    const swell = 0.5 + 0.5 * Math.sin(2 * Math.PI * 0.7 * t);
    const noise = rnd() * 2 - 1;
    L[i] = hit * Math.sin(2 * Math.PI * 60 * t * (1 + 2 * Math.exp(-k / 800))) + chord * swell + 0.05 * noise;
    R[i] = 0.7 * hit * noise + chord * (1 - swell) + 0.3 * Math.sin(2 * Math.PI * 3000 * t) * swell;
  }
  return [L, R];
}

module.exports = { renderEngine, gainTable, fxReference, random, programme };
