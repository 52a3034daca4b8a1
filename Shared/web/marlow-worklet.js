// The series' worklet frame: a base audio-worklet processor (settings, glides of mix, output and
// bypass, the gate that hides a change of delay, meters, faults, the host's transport) and the
// signal-processing blocks a product's preview processor is built from. The page loads this file
// as a plain script, which only defines the function; a page that wants the frame turns the
// function's source text into module text ahead of its own processor code, so the function uses
// nothing outside its own body but what the worklet scope offers.

/** Returns the frame: MarlowProcessor and the building blocks with their constants. */
function marlowWorkletBase() {
  "use strict";

  const DLEN = 131072; // dry-signal rings
  const LIMIT = 64;
  const tiny = 1e-20;
  const OS_LATENCY = 80;
  const OS_MORE_LATENCY = 3;
  const ADAA_LATENCY = 1;
  const GUARD = 1e9;
  const PI = 3.141592653589793;
  const ADAA_FIR = [0.7368669226425726, -0.30801216332569653, 0.08130957840902053, -0.010165467411389073];
  const ADAA_GAIN = 1 / (2 * (ADAA_FIR[0] + ADAA_FIR[1] + ADAA_FIR[2] + ADAA_FIR[3]));
  // Whole milliseconds; without a clock the load is not measured.
  const clock = typeof Date === "function" && typeof Date.now === "function" ? () => Date.now() : null;

  /** Not a number, not-a-number or tiny gives 0; otherwise v clamped to +-64. */
  function clean(v) {
    if (typeof v !== "number" || v !== v || (v > -tiny && v < tiny)) return 0;
    return v < -LIMIT ? -LIMIT : v > LIMIT ? LIMIT : v;
  }

  /** A number clamped to lo..hi, else the fallback. */
  function num(v, lo, hi, fallback) {
    if (typeof v !== "number" || v !== v) return fallback;
    return v < lo ? lo : v > hi ? hi : v;
  }

  /** One block's share k of the way to the target, landing on it within 1e-5. */
  function glide(cur, target, k) {
    const next = cur + (target - cur) * k;
    return Math.abs(target - next) < 1e-5 ? target : next;
  }

  /** Sets every non-finite or tiny entry of a filter memory to 0. */
  function flush(z) {
    for (let k = 0; k < z.length; k++) {
      const v = z[k];
      if (!Number.isFinite(v) || (v > -tiny && v < tiny)) z[k] = 0;
    }
  }

  /** Second-order coefficients [b0, b1, b2, a1, a2], normalised by a0, in the cookbook forms. */
  function biquad(type, f, q, fs, gainDb) {
    const fc = f < 5 ? 5 : f > 0.45 * fs ? 0.45 * fs : f;
    const Q = q < 0.05 ? 0.05 : q;
    const A = Math.pow(10, (gainDb || 0) / 40);
    const w0 = (2 * PI * fc) / fs;
    const cs = Math.cos(w0);
    const al = Math.sin(w0) / (2 * Q);
    const sA = 2 * Math.sqrt(A) * al;
    let b0, b1, b2, a0, a1, a2;
    switch (type) {
      case "lowpass":
        b0 = b2 = (1 - cs) / 2;
        b1 = 1 - cs;
        a0 = 1 + al; a1 = -2 * cs; a2 = 1 - al;
        break;
      case "highpass":
        b0 = b2 = (1 + cs) / 2;
        b1 = -(1 + cs);
        a0 = 1 + al; a1 = -2 * cs; a2 = 1 - al;
        break;
      case "bandpass":
        b0 = al; b1 = 0; b2 = -al;
        a0 = 1 + al; a1 = -2 * cs; a2 = 1 - al;
        break;
      case "notch":
        b0 = 1; b1 = -2 * cs; b2 = 1;
        a0 = 1 + al; a1 = -2 * cs; a2 = 1 - al;
        break;
      case "allpass":
        b0 = 1 - al; b1 = -2 * cs; b2 = 1 + al;
        a0 = 1 + al; a1 = -2 * cs; a2 = 1 - al;
        break;
      case "peak":
        b0 = 1 + al * A; b1 = -2 * cs; b2 = 1 - al * A;
        a0 = 1 + al / A; a1 = -2 * cs; a2 = 1 - al / A;
        break;
      case "lowshelf":
        b0 = A * (A + 1 - (A - 1) * cs + sA);
        b1 = 2 * A * (A - 1 - (A + 1) * cs);
        b2 = A * (A + 1 - (A - 1) * cs - sA);
        a0 = A + 1 + (A - 1) * cs + sA;
        a1 = -2 * (A - 1 + (A + 1) * cs);
        a2 = A + 1 + (A - 1) * cs - sA;
        break;
      default: // high shelf
        b0 = A * (A + 1 + (A - 1) * cs + sA);
        b1 = -2 * A * (A - 1 + (A + 1) * cs);
        b2 = A * (A + 1 + (A - 1) * cs - sA);
        a0 = A + 1 - (A - 1) * cs + sA;
        a1 = 2 * (A - 1 - (A + 1) * cs);
        a2 = A + 1 - (A - 1) * cs - sA;
    }
    return [b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0];
  }

  /** One sample through a biquad, transposed direct form II, memory z (two values). */
  function filt(c, z, x) {
    const y = c[0] * x + z[0];
    z[0] = c[1] * x - c[3] * y + z[1];
    z[1] = c[2] * x - c[4] * y;
    return y;
  }

  // ---- The half-band oversampler: the same filters as the engine's, in the same order of sums.

  function i0(x) {
    let s = 1;
    let t = 1;
    for (let k = 1; k <= 39; k++) {
      const q = x / (2 * k);
      t = q * q * t;
      s = s + t;
    }
    return s;
  }

  /** The (M + 1) / 2 odd-offset taps of a Kaiser-windowed sinc half-band, summing to 0.25. */
  function halfband(M, beta) {
    const n = (M + 1) >> 1;
    const c = new Float64Array(n);
    let s = 0;
    for (let t = 0; t < n; t++) {
      const k = 2 * t + 1;
      const r = k / (M + 1);
      const a = Math.sqrt(1 - r * r) * beta;
      c[t] = ((Math.sin(PI * k * 0.5) / (PI * k)) * i0(a)) / i0(beta);
      s += c[t];
    }
    const g = 0.25 / s;
    for (let t = 0; t < n; t++) c[t] *= g;
    return c;
  }

  const HB = halfband(71, 10.5); // 36 taps, 1x to 2x
  const HB2 = halfband(15, 13); // 8 taps, 2x to 4x
  const HB3 = halfband(11, 12); // 6 taps, 4x to 8x

  /** Runs fn at four times the rate; delays by 80 samples. */
  class Oversampler {
    constructor() {
      this.hb = HB;
      this.hb2 = HB2;
      this.x = new Float64Array(128);
      this.w = new Float64Array(256);
      this.bx = new Float64Array(64);
      this.bw = new Float64Array(128);
      this.i = 0;
      this.j = 0;
    }

    /** Consumes one base-rate sample, calls fn (value, phase) on the four 4x-rate samples in
        time order (phase 0 to 3) and returns one base-rate sample. */
    step(v, fn) {
      const hb = this.hb;
      const hb2 = this.hb2;
      const x = this.x;
      const w = this.w;
      const bx = this.bx;
      const bw = this.bw;
      const i = this.i;
      x[i & 127] = v;
      // The decimators read only what earlier steps wrote, so their sums run alongside the
      // interpolators'.
      const c = 2 * (i - 36);
      let o = hb[0] * (x[(i - 36) & 127] + x[(i - 35) & 127]);
      let y = 0.5 * w[c & 255] + hb[0] * (w[(c - 1) & 255] + w[(c + 1) & 255]);
      for (let t = 1; t < 36; t++) {
        o += hb[t] * (x[(i - 36 - t) & 127] + x[(i - 35 + t) & 127]);
        y += hb[t] * (w[(c - 2 * t - 1) & 255] + w[(c + 2 * t + 1) & 255]);
      }
      // Stage 2 for the two 2x-rate samples: the input itself, then the interpolated one.
      for (let h = 0; h < 2; h++) {
        const j = this.j;
        bx[j & 63] = h === 0 ? x[(i - 36) & 127] : 2 * o;
        const c2 = 2 * (j - 8);
        let o2 = hb2[0] * (bx[(j - 8) & 63] + bx[(j - 7) & 63]);
        let y2 = 0.5 * bw[c2 & 127] + hb2[0] * (bw[(c2 - 1) & 127] + bw[(c2 + 1) & 127]);
        for (let t = 1; t < 8; t++) {
          o2 += hb2[t] * (bx[(j - 8 - t) & 63] + bx[(j - 7 + t) & 63]);
          y2 += hb2[t] * (bw[(c2 - 2 * t - 1) & 127] + bw[(c2 + 2 * t + 1) & 127]);
        }
        bw[(2 * j) & 127] = fn(bx[(j - 8) & 63], 2 * h);
        bw[(2 * j + 1) & 127] = fn(2 * o2, 2 * h + 1);
        w[(2 * i + h) & 255] = y2;
        this.j = j + 1;
      }
      this.i = (i + 1) & 0xffff;
      this.j &= 0xffff;
      return y;
    }

    reset() {
      this.x.fill(0);
      this.w.fill(0);
      this.bx.fill(0);
      this.bw.fill(0);
      this.i = 0;
      this.j = 0;
    }
  }

  /** One more doubling inside a 4x stage: steps one 4x sample, calls fn twice at 8x. Delays by
      12 samples of the 4x rate, 3 of the base rate. */
  class OversamplerMore {
    constructor() {
      this.hb = HB3;
      this.x = new Float64Array(32);
      this.w = new Float64Array(64);
      this.j = 0;
    }

    step(v, fn) {
      const hb = this.hb;
      const x = this.x;
      const w = this.w;
      const j = this.j;
      x[j & 31] = v;
      const c = 2 * (j - 6);
      let o = hb[0] * (x[(j - 6) & 31] + x[(j - 5) & 31]);
      let y = 0.5 * w[c & 63] + hb[0] * (w[(c - 1) & 63] + w[(c + 1) & 63]);
      for (let t = 1; t < 6; t++) {
        o += hb[t] * (x[(j - 6 - t) & 31] + x[(j - 5 + t) & 31]);
        y += hb[t] * (w[(c - 2 * t - 1) & 63] + w[(c + 2 * t + 1) & 63]);
      }
      w[(2 * j) & 63] = fn(x[(j - 6) & 31]);
      w[(2 * j + 1) & 63] = fn(2 * o);
      this.j = (j + 1) & 0xffff;
      return y;
    }

    reset() {
      this.x.fill(0);
      this.w.fill(0);
      this.j = 0;
    }
  }

  /** First-order antiderivative anti-aliasing of the curve f with antiderivative F. */
  class Adaa {
    constructor(f, F) {
      this.f = f;
      this.F = F;
      this.x1 = 0;
      this.F1 = 0;
      this.z = new Float64Array(8);
      this.zi = 0;
      this.hasF1 = false;
    }

    step(x) {
      if (!this.hasF1) {
        this.F1 = this.F(this.x1);
        this.hasF1 = true;
      }
      const Fx = this.F(x);
      const d = x - this.x1;
      // Within 1e-5 the quotient is 0 / 0: the curve at the midpoint instead.
      const y = d > 1e-5 || d < -1e-5 ? (Fx - this.F1) / d : this.f((this.x1 + x) * 0.5);
      this.x1 = x;
      this.F1 = Fx;
      return y;
    }

    flat(x) {
      const z = this.z;
      const zi = this.zi;
      z[zi] = this.step(x);
      const y =
        (ADAA_FIR[0] * (z[(zi - 3) & 7] + z[(zi - 4) & 7]) +
          ADAA_FIR[1] * (z[(zi - 2) & 7] + z[(zi - 5) & 7]) +
          ADAA_FIR[2] * (z[(zi - 1) & 7] + z[(zi - 6) & 7]) +
          ADAA_FIR[3] * (z[zi] + z[(zi - 7) & 7])) *
        ADAA_GAIN;
      this.zi = (zi + 1) & 7;
      return y;
    }

    reset() {
      this.x1 = 0;
      this.F1 = 0;
      this.z.fill(0);
      this.zi = 0;
      this.hasF1 = false;
    }

    /** After the curve itself changed: the stored F (x1) is made again from the new F. */
    changed() {
      if (this.hasF1) this.F1 = this.F(this.x1);
    }
  }

  /** Five curves with slope 1 at 0, each with its antiderivative. */
  const curves = {
    tanh: {
      f: (x) => Math.tanh(x),
      F: (x) => {
        const a = Math.abs(x);
        return a + Math.log(1 + Math.exp(-2 * a)) - Math.LN2;
      },
    },
    clip: {
      f: (x) => (x < -1 ? -1 : x > 1 ? 1 : x),
      F: (x) => (x < -1 ? -x - 0.5 : x > 1 ? x - 0.5 : (x * x) / 2),
    },
    soft: {
      f: (x) => x / Math.sqrt(1 + x * x),
      F: (x) => Math.sqrt(1 + x * x),
    },
    fold: {
      f: (x) => (Math.sin((PI * x) / 2) * 2) / PI,
      F: (x) => (-Math.cos((PI * x) / 2) * 4) / (PI * PI),
    },
    tube: {
      f: (x) => (x >= 0 ? 1 - Math.exp(-x) : -(1 - Math.exp(0.6 * x)) / 0.6),
      F: (x) => (x >= 0 ? x + Math.exp(-x) : (Math.exp(0.6 * x) / 0.6 - x) / 0.6 + 1 - 1 / 0.36),
    },
  };

  /** The integral of f as a function: Boole's rule per cell, read back by a cubic Hermite whose
      slopes are f itself, continued linearly beyond lo and hi, and 0 at 0 when 0 lies inside. */
  function antiderivative(f, lo = -64, hi = 64, n = 16384) {
    const h = (hi - lo) / n;
    const T = new Float64Array(n + 1);
    const D = new Float64Array(n + 1);
    D[0] = f(lo);
    for (let k = 0; k < n; k++) {
      const a = lo + k * h;
      const b = lo + (k + 1) * h;
      const end = f(b);
      T[k + 1] = T[k] + (h / 90) * (7 * D[k] + 32 * f(a + h / 4) + 12 * f(a + h / 2) + 32 * f(a + (3 * h) / 4) + 7 * end);
      D[k + 1] = end;
    }
    const raw = (x) => {
      if (x <= lo) return T[0] + D[0] * (x - lo);
      if (x >= hi) return T[n] + D[n] * (x - hi);
      const u = (x - lo) / h;
      const k = Math.min(n - 1, Math.floor(u));
      const s = u - k;
      const s2 = s * s;
      const s3 = s2 * s;
      return (2 * s3 - 3 * s2 + 1) * T[k] + (s3 - 2 * s2 + s) * h * D[k] + (3 * s2 - 2 * s3) * T[k + 1] + (s3 - s2) * h * D[k + 1];
    };
    const shift = lo < 0 && hi > 0 ? raw(0) : 0;
    return (x) => raw(x) - shift;
  }

  /** A phase that locks to the song while the host plays, and runs free otherwise. */
  class SongPhase {
    constructor() {
      this.phase = 0;
      this.inc = 0;
      this.locked = false;
    }

    /** The phase (0 to 1) at the block's first sample; sets inc, the phase step per sample. */
    block(host, beatsPerCycle, freeHz, n, fs) {
      let ph = this.phase;
      if (host && host.playing && host.hasPosition && beatsPerCycle > 0 && host.bpm > 0) {
        this.inc = host.bpm / 60 / beatsPerCycle / fs;
        const q = host.ppq / beatsPerCycle;
        const target = q - Math.floor(q);
        let d = target - ph;
        d -= Math.round(d); // the short way round
        if (!this.locked || Math.abs(d) < 1e-7) ph = target;
        else ph += d * (1 - Math.exp(-n / (fs * 0.015)));
        this.locked = true;
      } else {
        this.inc = freeHz / fs;
        this.locked = false;
      }
      ph -= Math.floor(ph);
      if (!(ph >= 0 && ph < 1)) ph = 0;
      const next = ph + this.inc * n;
      this.phase = next - Math.floor(next);
      if (!(this.phase >= 0 && this.phase < 1)) this.phase = 0;
      return ph;
    }
  }

  const fftTables = new Map();

  /** In-place radix-2 transform of a power-of-two length; the inverse divides by the length. */
  function fft(re, im, inverse) {
    const n = re.length;
    if (n < 1 || (n & (n - 1)) !== 0 || im.length !== n) throw new Error("fft needs two arrays of one power-of-two length");
    let tables = fftTables.get(n);
    if (!tables) {
      const rev = new Uint32Array(n);
      for (let i = 0, bits = Math.log2(n); i < n; i++) {
        let r = 0;
        for (let b = 0; b < bits; b++) r |= ((i >> b) & 1) << (bits - 1 - b);
        rev[i] = r;
      }
      const cos = new Float64Array(n >> 1);
      const sin = new Float64Array(n >> 1);
      for (let k = 0; k < n >> 1; k++) {
        cos[k] = Math.cos((2 * PI * k) / n);
        sin[k] = Math.sin((2 * PI * k) / n);
      }
      tables = { rev, cos, sin };
      fftTables.set(n, tables);
    }
    const { rev, cos, sin } = tables;
    for (let i = 0; i < n; i++) {
      const r = rev[i];
      if (r > i) {
        let t = re[i];
        re[i] = re[r];
        re[r] = t;
        t = im[i];
        im[i] = im[r];
        im[r] = t;
      }
    }
    const sign = inverse ? 1 : -1;
    for (let size = 2; size <= n; size <<= 1) {
      const half = size >> 1;
      const stride = n / size;
      for (let i = 0; i < n; i += size) {
        for (let k = 0; k < half; k++) {
          const wr = cos[k * stride];
          const wi = sign * sin[k * stride];
          const a = i + k;
          const b = a + half;
          const xr = re[b] * wr - im[b] * wi;
          const xi = re[b] * wi + im[b] * wr;
          re[b] = re[a] - xr;
          im[b] = im[a] - xi;
          re[a] += xr;
          im[a] += xi;
        }
      }
    }
    if (inverse) {
      for (let i = 0; i < n; i++) {
        re[i] /= n;
        im[i] /= n;
      }
    }
  }

  /** Short-time spectral processing of one channel: hop size/4, sine windows in and out,
      overlap-add; each output sample is the input delayed by size. */
  class Spectral {
    constructor(size) {
      if (size < 4 || (size & (size - 1)) !== 0) throw new Error("Spectral needs a power-of-two size of 4 or more");
      this.size = size;
      this.hop = size >> 2;
      this.win = Float64Array.from({ length: size }, (_, i) => Math.sin((PI * (i + 0.5)) / size));
      this.ring = new Float64Array(size);
      this.out = new Float64Array(2 * size);
      this.re = new Float64Array(size);
      this.im = new Float64Array(size);
      this.pos = 0;
    }

    step(x, work, channel) {
      const N = this.size;
      const pos = this.pos;
      this.ring[pos & (N - 1)] = x;
      if ((pos + 1) % this.hop === 0) {
        const re = this.re;
        const im = this.im;
        const win = this.win;
        // The last N inputs, oldest first.
        for (let i = 0; i < N; i++) {
          re[i] = this.ring[(pos + 1 + i) & (N - 1)] * win[i];
          im[i] = 0;
        }
        fft(re, im, false);
        work(re, im, channel);
        fft(re, im, true);
        for (let i = 0; i < N; i++) this.out[(pos - N + 1 + i) & (2 * N - 1)] += re[i] * win[i] * 0.5;
      }
      const r = (pos - N) & (2 * N - 1);
      const y = this.out[r];
      this.out[r] = 0;
      this.pos = (pos + 1) & (2 * N - 1);
      return y;
    }
  }

  /** The base processor. A product passes its settings table and overrides start, reset,
      latencyFor, run and report, and may define changed(p) and message(d). */
  class MarlowProcessor extends AudioWorkletProcessor {
    constructor(settings, options) {
      super(options);
      const table = { mix: { min: 0, max: 100, def: 100 }, out: { min: -48, max: 48, def: 0 }, bypass: { bool: true, def: false } };
      for (const key of Object.keys(settings || {})) if (!(key in table)) table[key] = settings[key];
      this.settings = table;
      this.p = {};
      for (const key of Object.keys(table)) this.p[key] = table[key].def;
      this.fs = sampleRate;
      this.ready = false;
      this.faults = 0;
      this.n = 0;
      this.inPk = 0;
      this.outPk = 0;
      this.count = 0;
      this.load = 0;
      this.busy = 0;
      this.span = 0;
      this.overruns = 0;
      this.host = { bpm: 120, hasBpm: false, playing: false, hasPosition: false, ppq: 0 };
      this.mix = this.p.mix / 100;
      this.gain = Math.pow(10, this.p.out / 20);
      this.byp = this.p.bypass ? 1 : 0;
      this.gate = 1;
      this.lat = 0;
      this.wait = 0;
      this.started = false;
      this.dry = [new Float32Array(DLEN), new Float32Array(DLEN)];
      this.dpos = 0;
      this.meter = { type: "meter", inPk: 0, outPk: 0, latency: 0, load: 0, overruns: 0, span: 0 };
      this.sized(128);
      this.start();
      this.port.onmessage = (e) => this.receive(e.data);
    }

    start() {}
    reset() {}
    latencyFor() {
      return 0;
    }
    run() {}
    report() {
      return null;
    }

    /** The block buffers, made again only when the block size changes. */
    sized(n) {
      this.n = n;
      this.L = new Float32Array(n);
      this.R = new Float32Array(n);
      this.dryL = new Float32Array(n);
      this.dryR = new Float32Array(n);
      this.sideL = new Float32Array(n);
      this.sideR = new Float32Array(n);
      this.hasSide = false;
    }

    receive(d) {
      if (d === null || typeof d !== "object") return;
      try {
        if (d.type === "state") this.take(d.state);
        else if (d.type === "host") this.transport(d);
        else if (typeof this.message === "function") this.message(d);
      } catch (err) {
        this.fault(err);
      }
    }

    take(s) {
      if (s === null || typeof s !== "object") return;
      const p = this.p;
      for (const key of Object.keys(this.settings)) {
        const d = this.settings[key];
        const v = s[key];
        if (d.bool) p[key] = v === true;
        else if (d.options) {
          if (d.options.includes(v)) p[key] = v;
        } else p[key] = num(v, d.min, d.max, p[key]);
      }
      if (!this.ready) {
        this.mix = p.mix / 100;
        this.gain = Math.pow(10, p.out / 20);
        this.byp = p.bypass ? 1 : 0;
        this.ready = true;
      }
      if (typeof this.changed === "function") this.changed(p);
    }

    transport(d) {
      const h = this.host;
      if (typeof d.bpm === "number" && d.bpm > 1 && d.bpm < 2000) {
        h.bpm = d.bpm;
        h.hasBpm = true;
      } else if (d.bpm === null) h.hasBpm = false;
      if (typeof d.playing === "boolean") h.playing = d.playing;
      if (typeof d.ppq === "number" && Number.isFinite(d.ppq)) {
        h.ppq = d.ppq;
        h.hasPosition = true;
      } else if (d.ppq === null) h.hasPosition = false;
    }

    fault(err) {
      this.faults++;
      try {
        this.reset();
      } catch (ignored) {
        // The product starts clean as far as it can; the fault is already being counted.
      }
      this.dry[0].fill(0);
      this.dry[1].fill(0);
      if (!Number.isFinite(this.mix)) this.mix = 1;
      if (!Number.isFinite(this.gain)) this.gain = 1;
      if (!Number.isFinite(this.byp)) this.byp = 0;
      if (this.faults <= 3) {
        const message = err !== null && typeof err === "object" && typeof err.message === "string" ? err.message : String(err);
        this.port.postMessage({ type: "fault", message });
      }
    }

    process(inputs, outputs) {
      const output = outputs[0];
      if (!output || output.length === 0) return true;
      const t0 = clock ? clock() : 0;
      try {
        this.render(inputs, output);
      } catch (err) {
        // The block carries the cleaned input instead.
        const input = inputs[0] || [];
        for (let k = 0; k < output.length && k < 2; k++) {
          const out = output[k];
          const src = input.length > 0 ? input[k === 0 || input.length < 2 ? 0 : 1] : null;
          for (let i = 0; i < out.length; i++) out[i] = src && i < src.length ? clean(src[i]) : 0;
        }
        this.fault(err);
      }
      if (clock) {
        const busy = clock() - t0;
        const blockMs = (output[0].length / this.fs) * 1000;
        this.busy += busy;
        this.span += blockMs;
        if (busy >= Math.ceil(blockMs) + 1) this.overruns++;
        if (this.span >= 1000) {
          this.load = this.busy / this.span;
          this.busy = this.span = 0;
        }
      }
      return true;
    }

    /** Whether an input is connected with blocks of length n. */
    usable(x, n) {
      return !!x && x.length > 0 && x[0].length === n && (x.length < 2 || x[1].length === n);
    }

    render(inputs, output) {
      const n = output[0].length;
      const fs = this.fs;
      if (n !== this.n) this.sized(n);
      const L = this.L;
      const R = this.R;
      const side = inputs[1];
      if (this.usable(side, n)) {
        const sr = side.length > 1 ? side[1] : side[0];
        for (let i = 0; i < n; i++) {
          this.sideL[i] = clean(side[0][i]);
          this.sideR[i] = clean(sr[i]);
        }
        this.hasSide = true;
      } else {
        this.sideL.fill(0);
        this.sideR.fill(0);
        this.hasSide = false;
      }
      const main = inputs[0];
      if (this.usable(main, n)) {
        const mr = main.length > 1 ? main[1] : main[0];
        for (let i = 0; i < n; i++) {
          L[i] = clean(main[0][i]);
          R[i] = clean(mr[i]);
        }
      } else {
        L.fill(0);
        R.fill(0);
      }
      let inPk = this.inPk;
      for (let i = 0; i < n; i++) inPk = Math.max(inPk, Math.abs(L[i]), Math.abs(R[i]));
      this.inPk = inPk;

      // A change of delay: fade down, take it, stay silent until sound has come back through
      // the new delay, then fade up.
      let want = Math.round(this.latencyFor(this.p));
      if (!(want >= 0)) want = 0;
      if (want > DLEN - 4096) want = DLEN - 4096;
      const step = n / (0.01 * fs);
      let g0 = this.gate;
      if (!this.started || (want !== this.lat && this.gate <= 0)) {
        const first = !this.started;
        this.lat = want;
        this.wait = first ? 0 : want;
        this.reset();
        this.dry[0].fill(0);
        this.dry[1].fill(0);
        this.gate = g0 = first ? 1 : 0;
        this.started = true;
      }
      if (want !== this.lat || this.wait > 0) this.gate = Math.max(0, this.gate - step);
      else this.gate = Math.min(1, this.gate + step);
      if (this.wait > 0) this.wait = Math.max(0, this.wait - n);
      const g1 = this.gate;

      const mask = DLEN - 1;
      const d0 = this.dry[0];
      const d1 = this.dry[1];
      for (let i = 0; i < n; i++) {
        const w = (this.dpos + i) & mask;
        d0[w] = L[i];
        d1[w] = R[i];
        const r = (this.dpos + i - this.lat) & mask;
        this.dryL[i] = d0[r];
        this.dryR[i] = d1[r];
      }
      this.dpos = (this.dpos + n) & mask;

      this.run(L, R, n);
      const h = this.host;
      if (h.playing && h.hasPosition) h.ppq += ((n / fs) * h.bpm) / 60;

      const p = this.p;
      const k = 1 - Math.exp(-n / (fs * 0.02));
      const m0 = this.mix;
      const a0 = this.gain;
      const b0 = this.byp;
      const m1 = (this.mix = glide(m0, p.mix / 100, k));
      const a1 = (this.gain = glide(a0, Math.pow(10, p.out / 20), k));
      const b1 = (this.byp = glide(b0, p.bypass ? 1 : 0, k));

      const outL = output[0];
      const outR = output.length > 1 ? output[1] : null;
      let broken = false;
      let outPk = this.outPk;
      for (let i = 0; i < n; i++) {
        const t = (i + 1) / n;
        const mix = m0 + (m1 - m0) * t;
        const gain = a0 + (a1 - a0) * t;
        const byp = b0 + (b1 - b0) * t;
        const gl = g0 + (g1 - g0) * t;
        const gate = gl * gl * (3 - 2 * gl);
        const wet = mix * (1 - byp);
        const g = gain + byp * (1 - gain);
        let l = (this.dryL[i] + wet * (L[i] - this.dryL[i])) * g * gate;
        let r = (this.dryR[i] + wet * (R[i] - this.dryR[i])) * g * gate;
        if (!(l > -GUARD && l < GUARD && r > -GUARD && r < GUARD)) {
          l = r = 0;
          broken = true;
        }
        outL[i] = l;
        if (outR) outR[i] = r;
        outPk = Math.max(outPk, Math.abs(l), Math.abs(r));
      }
      this.outPk = outPk;
      if (broken) this.fault("output was not a number");

      this.count += n;
      if (this.count >= 512) {
        if (this.ready) {
          const m = this.meter;
          m.inPk = this.inPk;
          m.outPk = this.outPk;
          m.latency = this.lat;
          m.load = this.load;
          m.overruns = this.overruns;
          m.span = this.count;
          const extra = this.report();
          if (extra !== null && typeof extra === "object") Object.assign(m, extra);
          this.port.postMessage(m);
        }
        this.inPk = this.outPk = 0;
        this.count = 0;
      }
    }
  }

  return {
    MarlowProcessor, tiny, clean, num, DLEN, biquad, filt, flush, Oversampler, OS_LATENCY, OversamplerMore,
    OS_MORE_LATENCY, Adaa, ADAA_LATENCY, curves, antiderivative, SongPhase, fft, Spectral,
  };
}
