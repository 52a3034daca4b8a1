// The script compressor in the real browser: an offline audio context loads the module text from
// the page's own files as the face does and renders a drum loop through "marlow-comp"; the output
// is the Node run's of the same input, sample for sample, and its load figure stays below 1.
"use strict";

const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const bench = require("./support/page");
// The worklet scope for Node and its runner are the script tests' own.
const { ruvaModuleText, workletScope, renderThrough, pageScope } = require("../script/worklet-scope");

let browser;
before(async () => { browser = await bench.launch(); });
after(() => browser.close());

const RATE = 48000;

/** Four bars of kick, snare and hats at 104 beats a minute, from an exact 31-bit generator. */
function drumLoop(rate) {
  const beat = (60 / 104) * rate;
  const n = Math.round(8 * beat);
  const L = new Float32Array(n);
  const R = new Float32Array(n);
  let s = 12345;
  const draw = () => {
    s = (Math.imul(s, 1103515245) + 12345) & 0x7fffffff;
    return s / 0x40000000 - 1;
  };
  const add = (at, seconds, pan, voice) => {
    const start = Math.round(at * beat);
    for (let i = 0; i < seconds * rate && start + i < n; i++) {
      const v = voice(i / rate);
      L[start + i] += v * (1 - pan);
      R[start + i] += v * (1 + pan);
    }
  };
  for (const b of [0, 1.5, 2, 4, 5.5, 6, 6.75]) add(b, 0.6, 0, (t) => Math.sin(2 * Math.PI * (45 * t + 3.6 * (1 - Math.exp(-t / 0.03)))) * Math.exp(-t / 0.2) * 0.95);
  for (const b of [1, 3, 5, 7]) add(b, 0.4, 0.1, (t) => 0.5 * draw() * Math.exp(-t / 0.085) + 0.4 * Math.sin(2 * Math.PI * 190 * t) * Math.exp(-t / 0.05));
  for (let b = 0; b < 16; b++) add(b / 2, 0.15, b % 2 ? 0.35 : -0.35, (t) => draw() * (b % 2 ? 0.2 : 0.11) * Math.exp(-t / 0.028));
  let peak = 0;
  for (let i = 0; i < n; i++) peak = Math.max(peak, Math.abs(L[i]), Math.abs(R[i]));
  for (let i = 0; i < n; i++) {
    L[i] = (L[i] / peak) * 0.7;
    R[i] = (R[i] / peak) * 0.7;
  }
  return [L, R];
}

const toBase64 = (channels) => Buffer.concat(channels.map((c) => Buffer.from(c.buffer, c.byteOffset, c.byteLength))).toString("base64");
function fromBase64(text, count) {
  const bytes = Buffer.from(text, "base64");
  const all = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.byteLength / 4);
  const n = all.length / count;
  return Array.from({ length: count }, (_, c) => all.slice(c * n, (c + 1) * n));
}

// The face's settings for the preview: the edition's fixed values with the knobs' and the auto
// make-up of the kept maths.
function faceSettings(M) {
  const knobs = { thr: -24, ratio: 4, att: 10, rel: 120, out: 0, bypass: false };
  return { model: "clean", knee: 8, range: 60, look: 0, scf: 20, link: 100, mix: 100, autoGain: true, autoRel: false, listen: false,
    ...knobs, makeup: 0 + M.autoMakeup("clean", knobs.thr, knobs.ratio, 8, 60) };
}

test("an offline context renders the drum loop through marlow-comp as Node does", async (t) => {
  const input = drumLoop(RATE);
  const view = await bench.openPreview(browser);
  assert.deepEqual(view.errors, []);
  const result = await view.page.evaluate(async ({ data, rate }) => {
    const bytes = Uint8Array.from(atob(data), (ch) => ch.charCodeAt(0));
    const all = new Float32Array(bytes.buffer);
    const n = all.length / 2;
    // The module text as the face builds it, loaded as the preview engine loads it.
    const code = "const M=(" + String(marlowRuvaMath) + ")();(" + String(marlowRuvaWorklet) + ")(M);";
    const ctx = new OfflineAudioContext(2, n, rate);
    await ctx.audioWorklet.addModule("data:application/javascript;charset=utf-8," + encodeURIComponent(code));
    const buffer = ctx.createBuffer(2, n, rate);
    buffer.copyToChannel(all.subarray(0, n), 0);
    buffer.copyToChannel(all.subarray(n), 1);
    const node = new AudioWorkletNode(ctx, "marlow-comp", { numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [2], channelCount: 2, channelCountMode: "explicit" });
    const messages = [];
    node.port.onmessage = (e) => messages.push(e.data);
    const source = ctx.createBufferSource();
    source.buffer = buffer;
    source.connect(node);
    node.connect(ctx.destination);
    source.start(0);
    // The settings arrive between the first and the second block, while rendering stands still.
    const M = marlowRuvaMath();
    const knobs = { thr: -24, ratio: 4, att: 10, rel: 120, out: 0, bypass: false };
    const state = { model: "clean", knee: 8, range: 60, look: 0, scf: 20, link: 100, mix: 100, autoGain: true, autoRel: false, listen: false,
      ...knobs, makeup: 0 + M.autoMakeup("clean", knobs.thr, knobs.ratio, 8, 60) };
    ctx.suspend(128 / rate).then(() => {
      node.port.postMessage({ type: "state", state });
      setTimeout(() => ctx.resume(), 200);
    });
    const rendered = await ctx.startRendering();
    await new Promise((resolve) => setTimeout(resolve, 200)); // the last messages
    const out = new Uint8Array(2 * n * 4);
    out.set(new Uint8Array(rendered.getChannelData(0).slice().buffer), 0);
    out.set(new Uint8Array(rendered.getChannelData(1).slice().buffer), n * 4);
    let text = "";
    for (let i = 0; i < out.length; i += 0x8000) text += String.fromCharCode(...out.subarray(i, i + 0x8000));
    return { output: btoa(text), messages, state };
  }, { data: toBase64(input), rate: RATE });
  await view.close();

  // The same input through the page folder's copy of the file in Node.
  const file = path.join(bench.PAGE_DIR, "ruva-dsp.js");
  const scope = await workletScope(ruvaModuleText(file), { rate: RATE });
  const M = pageScope(file).marlowRuvaMath();
  assert.deepEqual(result.state, faceSettings(M));
  const node = renderThrough(scope.create("marlow-comp"), input, { at: { 128: [{ type: "state", state: result.state }] } });
  const web = fromBase64(result.output, 2);
  let largest = 0;
  for (let c = 0; c < 2; c++) for (let i = 0; i < web[c].length; i++) largest = Math.max(largest, Math.abs(web[c][i] - node.output[c][i]));
  t.diagnostic(`${web[0].length} frames; largest difference between the browser and Node: ${largest}`);
  for (let c = 0; c < 2; c++) assert.deepEqual(web[c], node.output[c]);

  // Its meter frames: every 256 samples, compressing, keeping up.
  const meters = result.messages.filter((m) => m.type === "meter");
  assert.equal(result.messages.filter((m) => m.type === "fault").length, 0);
  assert.equal(meters.length, Math.floor(input[0].length / 256));
  assert.ok(meters.some((m) => m.gr < -6));
  // The load figure is the share of the audio's time spent rendering it. An overrun is a block
  // that took 3 ms or more by the wall clock; an offline context renders on an ordinary thread,
  // which a busy machine may hold up for that long, so the count is reported, not asserted.
  const last = meters[meters.length - 1];
  t.diagnostic(`load ${last.load}, overruns ${last.overruns}`);
  assert.ok(last.load > 0 && last.load < 1, `load ${last.load}`);
});
