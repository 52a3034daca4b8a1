// The compressor once more, in script, for the page's browser preview: the models, the gain
// computer and the sub-block render of the C++ engine, step for step and in the same order of
// arithmetic, so that both give the same samples. The page loads this file as a plain script,
// which only defines the two functions; the face turns their source text into the worklet module
// "const M=(marlowRuvaMath)();(marlowRuvaWorklet)(M);". Neither function may therefore use
// anything outside its own body but what the worklet scope offers.

/** The model table and the gain computer, in dB. */
function marlowRuvaMath() {
  "use strict";

  const MODELS = {
    clean: { name: "Clean", detector: "peak", feedback: false, minKnee: 0, attack: 1, minAttack: 0.01, release: 1, colour: null, amount: 0 },
    vca: { name: "VCA", detector: "rms", feedback: false, minKnee: 0, attack: 1, minAttack: 0.05, release: 1, colour: "odd", amount: 0.03 },
    fet: { name: "FET", detector: "peak", feedback: true, minKnee: 4, attack: 0.1, minAttack: 0.02, release: 1, colour: "odd", amount: 0.15 },
    opto: { name: "Opto", detector: "peak", feedback: false, minKnee: 10, attack: 1, minAttack: 2, release: 1, colour: null, amount: 0, twoStage: true },
    varimu: { name: "Vari-Mu", detector: "rms", feedback: false, minKnee: 12, attack: 1, minAttack: 0.2, release: 1.5, colour: "even", amount: 0.05, progressive: true },
  };

  function model(id) {
    return typeof id === "string" && Object.prototype.hasOwnProperty.call(MODELS, id) ? MODELS[id] : MODELS.clean;
  }

  /** The overshoot d (dB above the threshold) with its corner rounded over a knee K dB wide. */
  function over(d, K) {
    if (!(K > 0)) return d > 0 ? d : 0;
    if (2 * d <= -K) return 0;
    if (2 * d >= K) return d;
    const e = d + 0.5 * K;
    return (e * e) / (2 * K);
  }

  function kneeOf(m, knee) {
    return m.minKnee > knee ? m.minKnee : knee;
  }

  /** The gain change (0 or below, never below -range) asked for at a level. */
  function reduction(id, level, threshold, ratio, knee, range) {
    const m = model(id);
    const ov = over(level - threshold, kneeOf(m, knee));
    // The progressive ratio starts at 1 and approaches the set ratio as the overshoot grows.
    const r = m.progressive ? 1 + (1 - Math.exp(-ov / 10)) * (ratio - 1) : ratio;
    const g = (1 - 1 / r) * -ov;
    return -range > g ? -range : g;
  }

  /** The same for a level read after the gain element: the inverse relation keeps the ratio. */
  function reductionFromOutput(id, levelOut, threshold, ratio, knee, range) {
    const m = model(id);
    const g = -over(levelOut - threshold, kneeOf(m, knee)) * (ratio - 1);
    return -range > g ? -range : g;
  }

  /** Half of what a full-scale signal loses. */
  function autoMakeup(id, threshold, ratio, knee, range) {
    return -reduction(id, 0, threshold, ratio, knee, range) / 2;
  }

  /** What the plug-in's engine receives for the value v of a host parameter of the range min..max
      (logarithmic or linear at the host): the host keeps a 32-bit float, which the shell clamps,
      sets through its proportion 0..1 and reads back through that proportion once more, each
      step in the precision the shell computes it in. The preview hands the script the same. */
  function hostValue(v, min, max, log) {
    const f = Math.fround;
    const lo = f(min);
    const hi = f(max);
    const clamp = (x) => (x < lo ? lo : x > hi ? hi : x);
    const unit = (t) => (t < 0 ? 0 : t > 1 ? 1 : t);
    const proportion = (x) => unit(log ? f(Math.log(clamp(x) / lo) / Math.log(hi / lo)) : f(f(clamp(x) - lo) / f(hi - lo)));
    const valueAt = (t) => clamp(log ? f(lo * Math.pow(hi / lo, unit(t))) : f(lo + f(f(hi - lo) * unit(t))));
    return valueAt(proportion(valueAt(proportion(clamp(f(v))))));
  }

  return { MODELS, model, over, reduction, reductionFromOutput, autoMakeup, hostValue };
}

/** Defines the worklet processor MarlowRuva over the maths M and registers it as "marlow-comp". */
function marlowRuvaWorklet(M) {
  "use strict";

  const DLEN = 8192; // delay lines and lookahead queues
  const MASK = DLEN - 1;
  const LIMIT = 64; // input clamp
  const TINY = 1e-20;
  const GUARD = 1e9; // an output this large is a fault
  const FRAME = 256; // samples per meter frame
  const COLOUR_LATENCY = 81; // the oversampler's 80 and the averaging's 1
  const AMP_DB = 8.685889638065035;
  const POW_DB = 4.3429448190325175;
  const PI = 3.141592653589793;
  const ADAA_FIR = [0.7368669226425726, -0.30801216332569653, 0.08130957840902053, -0.010165467411389073];
  const ADAA_GAIN = 1 / (2 * (ADAA_FIR[0] + ADAA_FIR[1] + ADAA_FIR[2] + ADAA_FIR[3]));
  const fs = sampleRate;
  // Whole milliseconds; without a clock the load is not measured.
  const clock = typeof Date === "function" && typeof Date.now === "function" ? () => Date.now() : null;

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
  }

  const oddCut = (u) => u / Math.sqrt(1 + u * u) - u;
  const oddCutAD = (u) => Math.sqrt(1 + u * u) - (u * u) / 2;
  const square = (u) => u * u;
  const squareAD = (u) => (u * u * u) / 3;
  const OS_RINGS = ["x", "w", "bx", "bw"];
  const CURVES = ["odd", "even"];

  // ---- Small helpers of the render.

  /** A one-pole coefficient whose time constant is ms milliseconds (at least 0.001). */
  const coef = (ms) => 1 - Math.exp(-1 / ((0.001 > ms ? 0.001 : ms) * 0.001 * fs));

  /** Input cleaning: not-a-number and tiny values are 0, the rest is held to +-64. */
  function clean(v) {
    if (v !== v || (v > -TINY && v < TINY)) return 0;
    return v < -LIMIT ? -LIMIT : v > LIMIT ? LIMIT : v;
  }

  /** Recursive state after a block: 0 where it is not finite or tiny. */
  const flushed = (v) => (Number.isFinite(v) && (v <= -TINY || v >= TINY) ? v : 0);

  /** A number clamped to lo..hi; anything else (not-a-number too) keeps the current value. */
  const num = (v, lo, hi, keep) => (typeof v !== "number" || v !== v ? keep : v < lo ? lo : v > hi ? hi : v);

  const isModel = (id) => typeof id === "string" && Object.prototype.hasOwnProperty.call(M.MODELS, id);

  /** A path's time constants for one block: where each starts (a) and how far it moves (d). */
  function record() {
    return { m: M.MODELS.clean, id: "clean", a: new Float64Array(3), d: new Float64Array(3), rt: 1, amount: 0 };
  }

  /** Moves a glided value k of the way to its target (landing on it within 1e-5) and keeps
      where the block moves it from and to. */
  function glide(g, target, k) {
    g.start = g.value;
    let end = g.start + (target - g.start) * k;
    if (Math.abs(target - end) < 1e-5) end = target;
    g.value = end;
    g.end = end;
  }

  /** A glided value at the place tt (0 to 1] of the block. */
  const at = (g, tt) => g.start + (g.end - g.start) * tt;

  class MarlowRuva extends AudioWorkletProcessor {
    constructor() {
      super();
      this.p = {
        model: "clean", thr: -18, ratio: 4, att: 10, rel: 120, knee: 6, makeup: 0, range: 60, look: 0,
        scf: 20, link: 100, mix: 100, out: 0, autoRel: false, bypass: false, listen: false,
      };
      this.ready = false;
      this.wantLook = 0;
      this.wantCol = false;
      this.faults = 0;
      this.busyMs = 0;
      this.spanMs = 0;
      this.load = 0;
      this.overruns = 0;

      // The glided shares and gain: running value, and where the block moves it from and to.
      this.mix = { value: 1, start: 1, end: 1 };
      this.gain = { value: 1, start: 1, end: 1 };
      this.byp = { value: 0, start: 0, end: 0 };
      this.lis = { value: 0, start: 0, end: 0 };
      this.mem = 0; // memory of recent compression, 0..1
      this.xf = 1; // crossfade position; 1 = not fading
      this.sc = new Float64Array(5); // side-chain high-pass b0, b1, b2, a1, a2
      this.scKey = -1;
      this.scOn = false;
      this.inPk = 0;
      this.outPk = 0;
      this.gr = 0;
      this.meterCount = 0;
      this.dpos = 0;
      this.t = 0; // sample counter, the lookahead queues' time stamp
      this.cur = 0;
      this.delay = [new Float32Array(DLEN), new Float32Array(DLEN)];
      this.paths = [this.path(), this.path()];
      this.kA = record();
      this.kB = record();
      this.kW = record();
      this.aRms = 1 - Math.exp(-1 / (fs * 0.008));
      this.dcKeep = 1 - (1 - Math.exp(-1 / (0.03 * fs)));
      this.silence = new Float32Array(128);
      // One message object, reused: posting copies it.
      this.frame = { type: "meter", inPk: 0, outPk: 0, gr: 0, latency: 0, load: 0, overruns: 0, span: 0 };
      // What voice and colour hand back, kept on the object rather than allocated per sample.
      this.ol = 0;
      this.or = 0;
      this.ob = 0;
      this.ga = 0;
      this.gb = 0;
      this.both = 0;
      this.yl = 0;
      this.yr = 0;
      // Per sample: the inputs, the place in the block, the wet share, gain and listen share.
      this.xl = 0;
      this.xr = 0;
      this.tt = 0;
      this.wetNow = 0;
      this.gNow = 0;
      this.lisNow = 0;
      // Per block: threshold, ratio, range and link.
      this.thr = -18;
      this.ratio = 4;
      this.range = 60;
      this.link = 1;
      this.port.onmessage = (e) => {
        const d = e.data;
        if (d !== null && typeof d === "object" && d.type === "state") this.apply(d.state);
      };
    }

    path() {
      return {
        id: "clean", m: M.MODELS.clean, look: 0, cp: 0, keyId: null, col: false, K: 0,
        ch: [this.chan(), this.chan()],
        was: new Float64Array([-1, -1, -1]), // coefficients the last block ended with; below 0 = none
        key0: 0, key1: 0, key2: false, // attack, release and auto release they came from
      };
    }

    /** A new channel: gain and detector state, lookahead queue and colour stage. */
    chan() {
      const c = {
        g: 0, gSlow: 0, ms: 0, z1: 0, z2: 0, prevOut: 0, dc: 0, dcx: 0, s: 0, x: 0, gt: 0,
        qv: new Float64Array(DLEN), qi: new Float64Array(DLEN), qh: 0, qt: 0,
        os: new Oversampler(), odd: new Adaa(oddCut, oddCutAD), even: new Adaa(square, squareAD),
        cy: new Float64Array(128), rt: 1,
      };
      c.oddFn = (v) => c.odd.flat(c.rt * v);
      c.evenFn = (v) => c.even.flat(v);
      return c;
    }

    /** Makes one path the same as another, in the target's own storage. */
    copyPath(to, from) {
      to.id = from.id;
      to.m = from.m;
      to.look = from.look;
      to.cp = from.cp;
      to.keyId = from.keyId;
      to.col = from.col;
      to.was.set(from.was);
      to.key0 = from.key0;
      to.key1 = from.key1;
      to.key2 = from.key2;
      for (let k = 0; k < 2; k++) {
        const a = to.ch[k];
        const b = from.ch[k];
        a.g = b.g;
        a.gSlow = b.gSlow;
        a.ms = b.ms;
        a.z1 = b.z1;
        a.z2 = b.z2;
        a.prevOut = b.prevOut;
        a.dc = b.dc;
        a.dcx = b.dcx;
        a.qv.set(b.qv);
        a.qi.set(b.qi);
        a.qh = b.qh;
        a.qt = b.qt;
        for (const r of OS_RINGS) a.os[r].set(b.os[r]);
        a.os.i = b.os.i;
        a.os.j = b.os.j;
        for (const r of CURVES) {
          a[r].x1 = b[r].x1;
          a[r].F1 = b[r].F1;
          a[r].z.set(b[r].z);
          a[r].zi = b[r].zi;
          a[r].hasF1 = b[r].hasF1;
        }
        a.cy.set(b.cy);
      }
    }

    /** Takes one settings message, key by key. */
    apply(s) {
      try {
        if (s === null || typeof s !== "object") return;
        const p = this.p;
        if (isModel(s.model)) p.model = s.model;
        p.thr = num(s.thr, -60, 0, p.thr);
        p.ratio = num(s.ratio, 1, 20, p.ratio);
        p.att = num(s.att, 0.01, 500, p.att);
        p.rel = num(s.rel, 1, 5000, p.rel);
        p.knee = num(s.knee, 0, 36, p.knee);
        p.makeup = num(s.makeup, -24, 36, p.makeup);
        p.range = num(s.range, 0, 60, p.range);
        p.look = num(s.look, 0, 20, p.look);
        p.scf = num(s.scf, 20, 2000, p.scf);
        p.link = num(s.link, 0, 100, p.link);
        p.mix = num(s.mix, 0, 100, p.mix);
        p.out = num(s.out, -48, 48, p.out);
        p.autoRel = s.autoRel === true;
        p.bypass = s.bypass === true;
        p.listen = s.listen === true;

        const m = M.model(p.model);
        this.wantLook = m.feedback ? 0 : Math.round(p.look * 0.001 * fs);
        this.wantCol = m.colour !== null;
        if (!this.ready) {
          // The first settings are taken at once: no glide, no crossfade.
          this.mix.value = p.mix / 100;
          this.gain.value = Math.pow(10, (p.makeup + p.out) / 20);
          this.byp.value = p.bypass ? 1 : 0;
          const A = this.paths[this.cur];
          A.id = p.model;
          A.m = m;
          A.look = this.wantLook;
          A.col = this.wantCol;
          this.ready = true;
        }
      } catch (err) {
        this.fault(err);
      }
    }

    /** Clears every channel's state in place, reports the first three faults. */
    fault(err) {
      this.faults++;
      for (const P of this.paths) {
        for (const c of P.ch) {
          c.g = c.gSlow = c.ms = c.z1 = c.z2 = c.prevOut = c.dc = c.dcx = 0;
          c.qv.fill(0);
          c.qi.fill(0);
          c.qh = c.qt = 0;
          c.os.reset();
          c.odd.reset();
          c.even.reset();
          c.cy.fill(0);
        }
      }
      this.xf = 1;
      this.mem = 0;
      this.delay[0].fill(0);
      this.delay[1].fill(0);
      if (!Number.isFinite(this.mix.value)) this.mix.value = 1;
      if (!Number.isFinite(this.gain.value)) this.gain.value = 1;
      if (!Number.isFinite(this.byp.value)) this.byp.value = 0;
      if (!Number.isFinite(this.lis.value)) this.lis.value = 0;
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
        this.render(inputs[0], output);
      } catch (err) {
        // The block carries the cleaned input instead.
        const input = inputs[0] || [];
        for (let k = 0; k < output.length; k++) {
          const out = output[k];
          const src = input.length > 0 ? input[k === 0 || input.length < 2 ? 0 : 1] : null;
          for (let i = 0; i < out.length; i++) out[i] = src && i < src.length ? clean(src[i]) : 0;
        }
        this.fault(err);
      }
      if (clock) {
        const busy = clock() - t0;
        const blockMs = (output[0].length / fs) * 1000;
        this.busyMs += busy;
        this.spanMs += blockMs;
        if (busy >= Math.ceil(blockMs) + 1) this.overruns++;
        if (this.spanMs >= 1000) {
          this.load = this.busyMs / this.spanMs;
          this.busyMs = this.spanMs = 0;
        }
      }
      return true;
    }

    /** A path's time constants for this block, sliding from the last ones when they moved. */
    control(k, P) {
      const p = this.p;
      const row = P.m;
      k.m = row;
      k.id = P.id;
      const attackMs = p.att * row.attack;
      let aA = coef(row.minAttack > attackMs ? row.minAttack : attackMs);
      // A feedback loop faster than this would chatter.
      if (row.feedback && aA > 1.6 / p.ratio) aA = 1.6 / p.ratio;
      const s = p.autoRel ? 0.3 + 1.7 * this.mem : 1;
      const relMs = p.rel * row.release * s;
      k.a[0] = aA;
      k.a[1] = coef(row.twoStage ? 0.35 * relMs : relMs);
      k.a[2] = coef((4 + 8 * this.mem) * relMs);
      k.d[0] = k.d[1] = k.d[2] = 0;
      k.amount = row.amount;
      k.rt = row.amount > 0 ? Math.sqrt(row.amount) : 1;

      const moved = P.keyId !== P.id || P.key0 !== p.att || P.key1 !== p.rel || P.key2 !== p.autoRel;
      for (let j = 0; j < 3; j++) {
        if (moved) {
          const target = k.a[j];
          if (P.was[j] >= 0) {
            k.a[j] = P.was[j];
            k.d[j] = target - P.was[j];
          }
          P.was[j] = target;
        } else {
          P.was[j] = k.a[j];
        }
      }
      P.keyId = P.id;
      P.key0 = p.att;
      P.key1 = p.rel;
      P.key2 = p.autoRel;
      return k;
    }

    /** The colour stage: what the curve adds, made at 4x and in step with the 81-sample delay.
        Takes the pair from yl and yr (and the deeper gain from both) and leaves the coloured
        pair in yl and yr. */
    colour(P, k) {
      const yl = this.yl;
      const yr = this.yr;
      const both = this.both;
      const c0 = P.ch[0];
      const c1 = P.ch[1];
      const q = (P.cp - COLOUR_LATENCY) & 127;
      const wl = c0.cy[q];
      const wr = c1.cy[q];
      c0.cy[P.cp] = yl;
      c1.cy[P.cp] = yr;
      P.cp = (P.cp + 1) & 127;
      if (k.m.colour === "odd") {
        c0.rt = c1.rt = k.rt;
        this.yl = wl + c0.os.step(yl, c0.oddFn) / k.rt;
        this.yr = wr + c1.os.step(yr, c1.oddFn) / k.rt;
        return;
      }
      // The second harmonic grows with the compression: 0.4 of the amount at rest, all of it
      // from 10 dB of reduction on.
      const a = k.amount * (0.4 + 0.6 * Math.min(1, -both / 10));
      const el = a * c0.os.step(yl, c0.evenFn);
      const er = a * c1.os.step(yr, c1.evenFn);
      c0.dc = this.dcKeep * (c0.dc + el - c0.dcx);
      c0.dcx = el;
      c1.dc = this.dcKeep * (c1.dc + er - c1.dcx);
      c1.dcx = er;
      this.yl = wl + c0.dc;
      this.yr = wr + c1.dc;
    }

    /** The path's linked gains in dB (ga, gb) and the deeper one before the link (both). */
    gains(P, link) {
      const c0 = P.ch[0];
      const c1 = P.ch[1];
      let ga = P.m.twoStage ? 0.45 * c0.gSlow + 0.55 * c0.g : c0.g;
      let gb = P.m.twoStage ? 0.45 * c1.gSlow + 0.55 * c1.g : c1.g;
      const both = ga < gb ? ga : gb;
      this.ga = ga + link * (both - ga);
      this.gb = gb + link * (both - gb);
      this.both = both;
    }

    /** Clears a newly started path's colour and warms it over the 256 samples before its tap. */
    prime(P, k, link) {
      for (const c of P.ch) {
        c.os.reset();
        c.odd.reset();
        c.even.reset();
        c.cy.fill(0);
        c.dc = c.dcx = 0;
      }
      if (!P.col) return;
      this.gains(P, link);
      const ea = Math.exp(this.ga / AMP_DB);
      const eb = Math.exp(this.gb / AMP_DB);
      for (let n = 0; n < 256; n++) {
        const idx = (this.dpos - P.look - 256 + n) & MASK;
        this.yl = this.delay[0][idx] * ea;
        this.yr = this.delay[1][idx] * eb;
        this.colour(P, k);
      }
    }

    /** The gain the detector of channel c asks for at its input c.x, into c.gt (lookahead
        aside). Values travel in fields rather than as arguments and results, which the
        compiler would otherwise box on every call. */
    detect(P, c) {
      const m = P.m;
      let d = m.feedback ? c.prevOut : c.x;
      if (this.scOn) {
        const sc = this.sc;
        const y = sc[0] * d + c.z1;
        c.z1 = sc[1] * d - sc[3] * y + c.z2;
        c.z2 = sc[2] * d - sc[4] * y;
        d = y;
      }
      c.s = d;
      c.ms = c.ms + this.aRms * (d * d - c.ms);
      const level = m.detector === "rms" ? POW_DB * Math.log(c.ms + 1e-12) : AMP_DB * Math.log(Math.abs(d) + 1e-6);
      const ov = M.over(level - this.thr, P.K);
      const ratio = this.ratio;
      let g;
      if (m.feedback) g = -ov * (ratio - 1);
      else {
        const r = m.progressive ? 1 + (1 - Math.exp(-ov / 10)) * (ratio - 1) : ratio;
        g = (1 - 1 / r) * -ov;
      }
      c.gt = -this.range > g ? -this.range : g;
    }

    /** One sample of one path, both channels, from the sample's values that render leaves in
        xl, xr, tt, wetNow, gNow and lisNow: hands back ol, or and ob (the deeper gain). */
    voice(P, k) {
      const xl = this.xl;
      const xr = this.xr;
      const tt = this.tt;
      const c0 = P.ch[0];
      const c1 = P.ch[1];
      const d0 = this.delay[0];
      const d1 = this.delay[1];
      const rp = (this.dpos - P.look) & MASK;
      const dl = d0[rp];
      const dr = d1[rp];
      const mp = (this.dpos - P.look - (P.col ? COLOUR_LATENCY : 0)) & MASK;
      const ml = d0[mp];
      const mr = d1[mp];

      c0.x = xl;
      c1.x = xr;
      this.detect(P, c0);
      this.detect(P, c1);
      let gt0 = c0.gt;
      let gt1 = c1.gt;
      if (P.look > 0) {
        // Sliding minimum over the last look + 1 targets.
        const t = this.t;
        const oldest = t - P.look;
        for (let n = 0; n < 2; n++) {
          const c = n === 0 ? c0 : c1;
          const gt = n === 0 ? gt0 : gt1;
          const qv = c.qv;
          const qi = c.qi;
          while (c.qt > c.qh && qv[(c.qt - 1) & MASK] >= gt) c.qt--;
          qv[c.qt & MASK] = gt;
          qi[c.qt & MASK] = t;
          c.qt++;
          while (qi[c.qh & MASK] < oldest) c.qh++;
          if (n === 0) gt0 = qv[c.qh & MASK];
          else gt1 = qv[c.qh & MASK];
        }
      }

      const aA = k.a[0] + k.d[0] * tt;
      const aR = k.a[1] + k.d[1] * tt;
      const aRs = k.a[2] + k.d[2] * tt;
      c0.g = c0.g + (c0.g > gt0 ? aA : aR) * (gt0 - c0.g);
      c0.gSlow = c0.gSlow + (c0.gSlow > gt0 ? aA : aRs) * (gt0 - c0.gSlow);
      c1.g = c1.g + (c1.g > gt1 ? aA : aR) * (gt1 - c1.g);
      c1.gSlow = c1.gSlow + (c1.gSlow > gt1 ? aA : aRs) * (gt1 - c1.gSlow);

      this.gains(P, this.link);
      const both = this.both;
      let yl = Math.exp(this.ga / AMP_DB) * dl;
      let yr = Math.exp(this.gb / AMP_DB) * dr;
      c0.prevOut = Math.exp(c0.g / AMP_DB) * xl;
      c1.prevOut = Math.exp(c1.g / AMP_DB) * xr;
      if (P.col) {
        this.yl = yl;
        this.yr = yr;
        this.colour(P, k);
        yl = this.yl;
        yr = this.yr;
      }
      const wet = this.wetNow;
      const g = this.gNow;
      const lis = this.lisNow;
      let l = ml + wet * (g * yl - ml);
      let r = mr + wet * (g * yr - mr);
      if (lis > 0) {
        l = l + lis * (c0.s - l);
        r = r + lis * (c1.s - r);
      }
      this.ol = l;
      this.or = r;
      this.ob = both;
    }

    /** One block: the engine's sub-block with the settings in place of its parameter vector. */
    render(input, output) {
      const n = output[0].length;
      if (n > this.silence.length) this.silence = new Float32Array(n);
      let inL = this.silence;
      let inR = this.silence;
      // An input that is not connected, or of another length, reads as silence.
      if (input && input.length > 0 && input[0].length === n && (input.length < 2 || input[1].length === n)) {
        inL = input[0];
        inR = input.length > 1 ? input[1] : input[0];
      }
      const outL = output[0];
      const outR = output.length > 1 ? output[1] : null;

      const p = this.p;
      const row = M.model(p.model);
      this.thr = p.thr;
      this.ratio = p.ratio;
      this.range = p.range;
      this.link = p.link / 100;
      const corner = p.scf;

      // A model or lookahead change starts the other path and fades over to it; one at a time.
      let A = this.paths[this.cur];
      if (this.xf >= 1 && (p.model !== A.id || this.wantLook !== A.look)) {
        const nxt = this.cur ^ 1;
        const N = this.paths[nxt];
        this.copyPath(N, A);
        N.id = p.model;
        N.m = row;
        N.look = this.wantLook;
        N.col = this.wantCol;
        this.prime(N, this.control(this.kW, N), this.link);
        this.cur = nxt;
        this.xf = 0;
        A = N;
      }
      const B = this.paths[this.cur ^ 1];
      const fading = this.xf < 1;

      if (!(this.scKey === corner)) {
        this.scKey = corner;
        const f = 0.45 * fs < corner ? 0.45 * fs : corner;
        const w = (f * 6.283185307179586) / fs;
        const cs = Math.cos(w);
        const al = Math.sin(w) / 1.4142135623730951;
        const a0 = 1 + al;
        const sc = this.sc;
        sc[0] = ((1 + cs) * 0.5) / a0;
        sc[1] = -(1 + cs) / a0;
        sc[2] = sc[0];
        sc[3] = (-2 * cs) / a0;
        sc[4] = (1 - al) / a0;
      }
      this.scOn = corner > 20.5;

      A.K = A.m.minKnee > p.knee ? A.m.minKnee : p.knee;
      B.K = B.m.minKnee > p.knee ? B.m.minKnee : p.knee;
      const kA = this.control(this.kA, A);
      const kB = fading ? this.control(this.kB, B) : null;

      const kg = 1 - Math.exp(-n / (fs * 0.02));
      glide(this.mix, p.mix / 100, kg);
      glide(this.gain, Math.pow(10, (p.makeup + p.out) / 20), kg);
      glide(this.byp, p.bypass ? 1 : 0, kg);
      glide(this.lis, p.listen ? 1 : 0, kg);

      const dxf = 1 / (fs * 0.02);
      const d0 = this.delay[0];
      const d1 = this.delay[1];
      let deepest = 0;
      let broken = false;
      let inPk = this.inPk;
      let outPk = this.outPk;
      for (let i = 0; i < n; i++) {
        const xl = clean(inL[i]);
        const xr = inR === inL ? xl : clean(inR[i]);
        d0[this.dpos] = xl;
        d1[this.dpos] = xr;
        const tt = (i + 1) / n;
        const b = at(this.byp, tt);
        const gg = at(this.gain, tt);
        this.xl = xl;
        this.xr = xr;
        this.tt = tt;
        this.wetNow = at(this.mix, tt) * (1 - b);
        this.gNow = gg + b * (1 - gg);
        this.lisNow = at(this.lis, tt);

        this.voice(A, kA);
        let l = this.ol;
        let r = this.or;
        const bothA = this.ob;
        if (fading && this.xf < 1) {
          this.voice(B, kB);
          this.xf = this.xf + dxf < 1 ? this.xf + dxf : 1;
          // Raised-cosine crossfade from the old path to the new one.
          const w = 0.5 - 0.5 * Math.cos(PI * this.xf);
          l = this.ol + w * (l - this.ol);
          r = this.or + w * (r - this.or);
        }
        if (bothA < deepest) deepest = bothA;
        this.t++;
        this.dpos = (this.dpos + 1) & MASK;
        if (!(l > -GUARD && l < GUARD && r > -GUARD && r < GUARD)) {
          l = r = 0;
          broken = true;
        }
        outL[i] = l;
        if (outR) outR[i] = r;
        inPk = Math.max(inPk, Math.abs(xl), Math.abs(xr));
        outPk = Math.max(outPk, Math.abs(l), Math.abs(r));
      }
      this.inPk = inPk;
      this.outPk = outPk;

      if (this.gr > deepest) this.gr = deepest;
      // Release memory: follows how deep the compression has been, up in 1.2 s, down in 3 s.
      const dd = -deepest / 12;
      const depth = dd < 1 ? dd : 1;
      const tc = depth > this.mem ? 1.2 : 3;
      this.mem = this.mem + (depth - this.mem) * (1 - Math.exp(-n / (tc * fs)));
      for (const P of this.paths) {
        for (const c of P.ch) {
          c.g = flushed(c.g);
          c.gSlow = flushed(c.gSlow);
          c.ms = flushed(c.ms);
          c.z1 = flushed(c.z1);
          c.z2 = flushed(c.z2);
          c.prevOut = flushed(c.prevOut);
          c.dc = flushed(c.dc);
          c.dcx = flushed(c.dcx);
        }
      }
      this.mem = flushed(this.mem);
      if (this.t > 4e15) {
        this.t = 0;
        for (const P of this.paths) for (const c of P.ch) c.qh = c.qt = 0;
      }
      if (broken) this.fault("output was not a number");

      this.meterCount += n;
      if (this.meterCount >= FRAME) {
        const A2 = this.paths[this.cur];
        const f = this.frame;
        f.inPk = this.inPk;
        f.outPk = this.outPk;
        f.gr = this.gr;
        f.latency = A2.look + (A2.col ? COLOUR_LATENCY : 0);
        f.load = this.load;
        f.overruns = this.overruns;
        f.span = this.meterCount;
        this.port.postMessage(f);
        this.inPk = this.outPk = this.gr = 0;
        this.meterCount = 0;
      }
    }
  }

  registerProcessor("marlow-comp", MarlowRuva);
}
