"use strict";
// The worklet frame's building blocks against what they stand for: the cookbook filters'
// responses, the curves' closed antiderivatives, the transform's round trip, the spectral
// frame's reconstruction and the song phase.

const test = require("node:test");
const assert = require("node:assert/strict");
const { frameModuleText, workletScope } = require("./worklet-scope");
const { random } = require("./reference");

let B;
test.before(async () => {
  B = (await workletScope(frameModuleText())).scope.base;
});

test("the frame's members and constants", () => {
  assert.deepEqual(Object.keys(B).sort(), ["ADAA_LATENCY", "Adaa", "DLEN", "MarlowProcessor", "OS_LATENCY", "OS_MORE_LATENCY", "Oversampler",
    "OversamplerMore", "SongPhase", "Spectral", "antiderivative", "biquad", "clean", "curves", "fft", "filt", "flush", "num", "tiny"]);
  assert.deepEqual([B.DLEN, B.OS_LATENCY, B.OS_MORE_LATENCY, B.ADAA_LATENCY, B.tiny], [131072, 80, 3, 1, 1e-20]);
});

test("clean, num and flush", () => {
  const cleaned = [["text", "1", 0], ["nothing", undefined, 0], ["not-a-number", NaN, 0], ["tiny", 1e-21, 0], ["minus tiny", -9e-21, 0],
    ["just above tiny", 2e-20, 2e-20], ["ordinary", -0.5, -0.5], ["huge", 100, 64], ["minus infinity", -Infinity, -64]];
  for (const [what, v, expected] of cleaned) assert.equal(B.clean(v), expected, what);
  const nums = [["in range", 3, 3], ["below", -5, 0], ["above", 50, 10], ["infinite", Infinity, 10], ["text", "3", 7], ["not-a-number", NaN, 7], ["null", null, 7]];
  for (const [what, v, expected] of nums) assert.equal(B.num(v, 0, 10, 7), expected, what);
  const z = new Float64Array([NaN, 1e-25, Infinity, 0.5, -1e-19]);
  B.flush(z);
  assert.deepEqual(Array.from(z), [0, 0, 0, 0.5, -1e-19]);
});

/** The response of coefficients [b0, b1, b2, a1, a2] at f: magnitude and phase. */
function response(c, f, fs) {
  const w = (2 * Math.PI * f) / fs;
  const re = (k) => Math.cos(-k * w);
  const im = (k) => Math.sin(-k * w);
  const nr = c[0] + c[1] * re(1) + c[2] * re(2);
  const ni = c[1] * im(1) + c[2] * im(2);
  const dr = 1 + c[3] * re(1) + c[4] * re(2);
  const di = c[3] * im(1) + c[4] * im(2);
  return { mag: Math.hypot(nr, ni) / Math.hypot(dr, di), phase: Math.atan2(ni, nr) - Math.atan2(di, dr) };
}

test("the biquad forms answer as the cookbook's do", () => {
  const fs = 48000;
  const f0 = 1000;
  const q = 2;
  const A2 = 10 ** (6 / 20); // the gain at the peak or on the shelf, 6 dB
  const cases = [
    // [type, gainDb, frequency, expected magnitude]
    ["lowpass", 0, 0, 1], ["lowpass", 0, f0, q], ["lowpass", 0, fs / 2, 0],
    ["highpass", 0, 0, 0], ["highpass", 0, f0, q], ["highpass", 0, fs / 2, 1],
    ["bandpass", 0, 0, 0], ["bandpass", 0, f0, 1], ["bandpass", 0, fs / 2, 0],
    ["notch", 0, 0, 1], ["notch", 0, f0, 0], ["notch", 0, fs / 2, 1],
    ["allpass", 0, 0, 1], ["allpass", 0, f0, 1], ["allpass", 0, 7000, 1],
    ["peak", 6, 0, 1], ["peak", 6, f0, A2], ["peak", -6, f0, 1 / A2], ["peak", 6, fs / 2, 1],
    ["lowshelf", 6, 0, A2], ["lowshelf", 6, fs / 2, 1],
    ["highshelf", 6, 0, 1], ["highshelf", 6, fs / 2, A2], ["any other", -6, fs / 2, 1 / A2],
  ];
  for (const [type, gainDb, f, expected] of cases) {
    const { mag } = response(B.biquad(type, f0, q, fs, gainDb), f, fs);
    assert.ok(Math.abs(mag - expected) < 1e-9, `${type} ${gainDb} dB at ${f} Hz: ${mag}`);
  }
  // The allpass turns half a turn at its frequency; the shelves sit at half their gain in dB there.
  assert.ok(Math.abs(Math.abs(response(B.biquad("allpass", f0, q, fs), f0, fs).phase) - Math.PI) < 1e-9);
  // Limits: the frequency to 5 Hz .. 0.45 fs, q to at least 0.05.
  assert.deepEqual(B.biquad("lowpass", 1, 0.7, fs), B.biquad("lowpass", 5, 0.7, fs));
  assert.deepEqual(B.biquad("peak", 40000, 1, fs, 3), B.biquad("peak", 0.45 * fs, 1, fs, 3));
  assert.deepEqual(B.biquad("notch", 500, 0.001, fs), B.biquad("notch", 500, 0.05, fs));
  // The literal lowpass: b = (1 - cos w) / 2, 1 - cos w, (1 - cos w) / 2 over 1 + alpha.
  const w = (2 * Math.PI * 3000) / fs;
  const al = Math.sin(w) / (2 * 0.8);
  const a0 = 1 + al;
  const literal = [(1 - Math.cos(w)) / 2 / a0, (1 - Math.cos(w)) / a0, (1 - Math.cos(w)) / 2 / a0, (-2 * Math.cos(w)) / a0, (1 - al) / a0];
  B.biquad("lowpass", 3000, 0.8, fs).forEach((v, k) => assert.ok(Math.abs(v - literal[k]) < 1e-15));
});

test("filt runs the difference equation", () => {
  const c = B.biquad("peak", 2000, 1.5, 48000, 9);
  const z = [0, 0];
  const x = Array.from({ length: 64 }, (_, i) => (i === 0 ? 1 : i % 7 === 0 ? -0.5 : 0));
  const y = [];
  x.forEach((v, i) => {
    const direct = c[0] * v + c[1] * (x[i - 1] || 0) + c[2] * (x[i - 2] || 0) - c[3] * (y[i - 1] || 0) - c[4] * (y[i - 2] || 0);
    y.push(B.filt(c, z, v));
    assert.ok(Math.abs(y[i] - direct) < 1e-12, `sample ${i}`);
  });
});

test("every curve has slope 1 at 0, and antiderivative tabulates its closed form", () => {
  for (const [name, { f, F }] of Object.entries(B.curves)) {
    assert.ok(Math.abs((f(1e-6) - f(-1e-6)) / 2e-6 - 1) < 1e-6, `${name}: slope at 0`);
    assert.ok(Math.abs(f(0)) < 1e-15, `${name}: f (0)`);
    const G = B.antiderivative(f);
    assert.equal(G(0), 0, `${name}: G (0)`);
    for (const x of [-63.9, -20.3, -3.7, -1.13, -0.31, 0.004, 0.5, 0.97, 1.7, 2.9, 13.1, 63.99]) {
      // The closed forms agree with their curves too: F' = f.
      assert.ok(Math.abs((F(x + 1e-5) - F(x - 1e-5)) / 2e-5 - f(x)) < 1e-6, `${name}: F' at ${x}`);
      const expected = F(x) - F(0);
      assert.ok(Math.abs(G(x) - expected) < 1e-9 * Math.max(1, Math.abs(expected)), `${name} at ${x}: ${G(x)} against ${expected}`);
    }
    // Beyond the table it goes on in a straight line with the end slopes.
    assert.ok(Math.abs(G(70) - (G(64) + 6 * f(64))) < 1e-9 && Math.abs(G(-70) - (G(-64) - 6 * f(-64))) < 1e-9, `${name}: beyond`);
  }
  // Without 0 inside, nothing is shifted: the integral from lo.
  const G = B.antiderivative((x) => x, 1, 3, 64);
  assert.ok(Math.abs(G(2) - 1.5) < 1e-12);
});

test("fft forward and inverse give the signal back", () => {
  const rnd = random(3);
  for (const n of [1, 2, 8, 1024]) {
    const re = Float64Array.from({ length: n }, () => rnd() - 0.5);
    const im = Float64Array.from({ length: n }, () => rnd() - 0.5);
    const [r0, i0] = [re.slice(), im.slice()];
    B.fft(re, im, false);
    B.fft(re, im, true);
    re.forEach((v, k) => assert.ok(Math.abs(v - r0[k]) < 1e-14 && Math.abs(im[k] - i0[k]) < 1e-14, `n ${n}, bin ${k}`));
  }
  // A cosine on bin 5 of 64 lands on bins 5 and 59 with half the length each.
  const re = Float64Array.from({ length: 64 }, (_, i) => Math.cos((2 * Math.PI * 5 * i) / 64));
  const im = new Float64Array(64);
  B.fft(re, im, false);
  re.forEach((v, k) => assert.ok(Math.abs(v - (k === 5 || k === 59 ? 32 : 0)) < 1e-12 && Math.abs(im[k]) < 1e-12, `bin ${k}`));
  assert.throws(() => B.fft(new Float64Array(12), new Float64Array(12)));
});

test("Spectral gives the input back, delayed by its size", () => {
  const rnd = random(5);
  for (const size of [16, 256]) {
    const s = new B.Spectral(size);
    const x = Array.from({ length: 6 * size + 3 }, () => rnd() * 2 - 1);
    let calls = 0;
    const y = x.map((v) => s.step(v, (re, im, channel) => {
      calls++;
      assert.equal(channel, 1);
      assert.equal(re.length, size);
    }, 1));
    y.forEach((v, i) => assert.ok(Math.abs(v - (i >= size ? x[i - size] : 0)) < 1e-12, `size ${size}, sample ${i}`));
    assert.equal(calls, Math.floor(x.length / (size / 4)));
  }
  // What the work does to the spectrum reaches the output: zeroing it silences everything.
  const s = new B.Spectral(32);
  const out = Array.from({ length: 200 }, (_, i) => s.step(Math.sin(i), (re, im) => { re.fill(0); im.fill(0); }));
  assert.ok(out.every((v) => v === 0));
});

test("SongPhase locks to the song and runs free otherwise", () => {
  const fs = 48000;
  const n = 128;
  const host = { bpm: 120, playing: true, hasPosition: true, ppq: 6.5 };
  const s = new B.SongPhase();
  // Locked: the phase is the song's own at every block (4 beats a cycle).
  for (let k = 0; k < 200; k++) {
    const ph = s.block(host, 4, 1, n, fs);
    const q = host.ppq / 4;
    assert.ok(Math.abs(ph - (q - Math.floor(q))) < 1e-9, `block ${k}`);
    assert.ok(Math.abs(s.inc - 120 / 60 / 4 / fs) < 1e-18);
    host.ppq += ((n / fs) * host.bpm) / 60;
  }
  // A jump of the song is closed by 1 - exp(-n / (fs * 0.015)) of the way per block, the short way round.
  const before = s.phase;
  host.ppq += 4 * 0.2; // 0.2 of a cycle ahead
  const target = ((host.ppq / 4) % 1 + 1) % 1;
  const ph = s.block(host, 4, 1, n, fs);
  const k = 1 - Math.exp(-n / (fs * 0.015));
  const d = target - before - Math.round(target - before);
  assert.ok(Math.abs(d - 0.2) < 1e-9);
  const expected = before + d * k;
  assert.ok(Math.abs(ph - (expected - Math.floor(expected))) < 1e-9, `${ph}`);
  // Stopped: it runs free at freeHz from where it was.
  host.playing = false;
  let last = s.block(host, 4, 3, n, fs);
  assert.equal(s.inc, 3 / fs);
  for (let b = 0; b < 100; b++) {
    const next = s.block(host, 4, 3, n, fs);
    const step = (next - last + 1) % 1;
    assert.ok(Math.abs(step - (3 * n) / fs) < 1e-9);
    last = next;
  }
  // The first locked block takes the song's phase at once; a broken host gives 0.
  const fresh = new B.SongPhase();
  assert.equal(fresh.block({ bpm: 100, playing: true, hasPosition: true, ppq: 3 }, 2, 1, n, fs), 0.5);
  assert.equal(new B.SongPhase().block({ bpm: 100, playing: true, hasPosition: true, ppq: NaN }, 2, 1, n, fs), 0);
  assert.equal(new B.SongPhase().block(host, 0, NaN, n, fs), 0);
});

test("the 8x stage adds 3 base samples to the 4x oversampler's 80", () => {
  const os = new B.Oversampler();
  const more = new B.OversamplerMore();
  let calls = 0;
  const out = Array.from({ length: 200 }, (_, i) => os.step(i === 0 ? 1 : 0, (v) => more.step(v, (u) => (calls++, u))));
  const peak = out.reduce((best, v, i) => (Math.abs(v) > Math.abs(out[best]) ? i : best), 0);
  assert.equal(peak, B.OS_LATENCY + B.OS_MORE_LATENCY);
  assert.equal(calls, 200 * 8);
  assert.ok(Math.abs(out.reduce((a, b) => a + b, 0) - 1) < 1e-9);
  // A constant settles to itself.
  const c = new B.Oversampler();
  const m = new B.OversamplerMore();
  let y = 0;
  for (let i = 0; i < 400; i++) y = c.step(0.3, (v) => m.step(v, (u) => u));
  assert.ok(Math.abs(y - 0.3) < 1e-9);
  // The 4x stage names each of its four calls by its phase.
  const phases = [];
  const four = new B.Oversampler();
  for (let i = 0; i < 3; i++) four.step(0.1, (v, phase) => (phases.push(phase), v));
  assert.deepEqual(phases, [0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3]);
  more.reset();
  assert.deepEqual([more.j, more.x.every((v) => v === 0), more.w.every((v) => v === 0)], [0, true, true]);
});

test("Adaa follows a changed curve after changed()", () => {
  let gain = 1;
  const a = new B.Adaa((x) => gain * x, (x) => (gain * x * x) / 2);
  a.step(0.5);
  gain = 2;
  a.changed();
  // The mean of 2x over 0.5 .. 1.5 is 2.
  assert.ok(Math.abs(a.step(1.5) - 2) < 1e-12);
});
