// The product face: five knobs with their value texts, the In, Press and Out meters, the
// browser preview's controls and the glacier scene. Runs once at load and publishes no global.
// Text beyond ASCII is written as \u escapes: the program serves scripts without a character set.
(function () {
    'use strict';

    // The edition's fixed engine settings, in the script compressor's vocabulary.
    var FIXED = {
        model: 'clean', knee: 8, makeup: 0, range: 60, look: 0, scf: 20,
        link: 100, mix: 100, autoGain: true, autoRel: false, listen: false
    };

    function clamp(v, a, b) {
        return Math.max(a, Math.min(b, v));
    }
    function mix(a, b, t) {
        return a + (b - a) * t;
    }
    function frac(v) {
        return v - Math.floor(v);
    }
    function levelT(db) {
        return clamp((db + 60) / 60, 0, 1);
    }
    // Negative numbers are shown with the typographic minus sign; one that shows as zero has none.
    function minus(text) {
        return /^-0\.0*$/.test(text) ? text.slice(1) : text.replace('-', '\u2212');
    }
    function msText(v) {
        return (v < 1 ? v.toFixed(2) : v < 10 ? v.toFixed(1) : String(Math.round(v))) + ' ms';
    }
    function grText(gr) {
        return gr >= -0.05 ? '0.0' : minus(gr.toFixed(1));
    }

    var PARAMS = [
        { id: 'thr', label: 'Threshold', min: -60, max: 0, def: -18,
          fmt: function (v) { return minus(v.toFixed(1)) + ' dB'; } },
        { id: 'ratio', label: 'Ratio', min: 1, max: 20, def: 3, log: true,
          fmt: function (v) { return (v < 10 ? v.toFixed(1) : String(Math.round(v))) + ' : 1'; } },
        { id: 'att', label: 'Attack', min: 0.05, max: 250, def: 10, log: true, hostLog: true, fmt: msText },
        { id: 'rel', label: 'Release', min: 10, max: 2500, def: 120, log: true, hostLog: true,
          fmt: function (v) { return v >= 1000 ? (v / 1000).toFixed(2) + ' s' : msText(v); } },
        { id: 'out', label: 'Output', min: -24, max: 24, def: 0, bipolar: true,
          fmt: function (v) { return (v > 0.05 ? '+' : '') + minus(v.toFixed(1)) + ' dB'; } }
    ];

    var maths = typeof marlowRuvaMath === 'function' ? marlowRuvaMath() : null;

    function number(v) {
        return typeof v === 'number' && isFinite(v) ? v : 0;
    }

    // ---- The meter intake, filled by every meter frame and emptied by every animation frame.
    var live = { inPk: 0, outPk: 0, gr: 0, grNow: 0, inNow: 0, outNow: 0, last: -Infinity };

    function feed(f) {
        if (!f || typeof f !== 'object' || f.type !== 'meter') return;
        live.inNow = Math.max(0, number(f.inPk));
        live.outNow = Math.max(0, number(f.outPk));
        live.inPk = Math.max(live.inPk, live.inNow);
        live.outPk = Math.max(live.outPk, live.outNow);
        var g = Math.min(0, number(f.gr));
        live.gr = Math.min(live.gr, g);
        live.grNow = g;
        live.last = performance.now();
    }

    var playing = false; // hosted: whether the engine data said audio ran
    var engine = null; // preview: the preview engine

    // The knobs' values as the plug-in's engine receives them from its host parameters, so that
    // the preview renders what the plug-in renders. At the host attack and release map
    // logarithmically (hostLog) and the ratio linearly, whatever the knob's taper.
    function push() {
        if (!engine || !face) return;
        var v = {}, state = {}, host = maths && maths.hostValue;
        PARAMS.forEach(function (s) {
            v[s.id] = host ? host(face.v[s.id], s.min, s.max, !!s.hostLog) : face.v[s.id];
        });
        for (var k in FIXED) state[k] = FIXED[k];
        state.thr = v.thr;
        state.ratio = v.ratio;
        state.att = v.att;
        state.rel = v.rel;
        state.out = v.out;
        state.bypass = !!face.v.bypass;
        state.makeup = 0 + (maths ? maths.autoMakeup('clean', v.thr, v.ratio, 8, 60) : 0);
        engine.post({ type: 'state', state: state });
    }

    function onState(d) {
        var x = d && d.x;
        if (!x || typeof x !== 'object') return;
        playing = !!x.live;
        if (Array.isArray(x.post)) x.post.forEach(feed);
    }

    var face = OBVesk.init({
        id: 'ruva-vesk',
        name: 'Ruva',
        tagline: 'Compressor \u00b7 Vesk',
        full: 'Marlow Ruva: five compressors in one (Clean, VCA, FET, Opto, Vari-Mu), side-chain, lookahead',
        params: PARAMS,
        onChange: function () { push(); },
        onState: function (d) { if (face.HOST) onState(d); }
    });

    // ---- The preview, in an ordinary browser only.
    function buildPreviewControls(holder) {
        holder.textContent = '';
        function add(tag, id, cls, text) {
            var e = document.createElement(tag);
            e.id = id;
            if (cls) e.className = cls;
            if (text) e.textContent = text;
            return holder.appendChild(e);
        }
        add('button', 'play', 'veskBtn', 'Play').type = 'button';
        var source = add('select', 'source', 'veskBtn');
        source.setAttribute('aria-label', 'Preview sound');
        [['loop', 'Drum loop'], ['pink', 'Pink noise'], ['file', 'Audio file\u2026']].forEach(function (o) {
            var option = source.appendChild(document.createElement('option'));
            option.value = o[0];
            option.textContent = o[1];
        });
        add('span', 'status', '', 'Press Play');
        var monitor = add('input', 'monitor');
        monitor.type = 'range';
        monitor.min = '-60';
        monitor.max = '0';
        monitor.value = '-10';
        monitor.hidden = true;
        var file = add('input', 'audioFile');
        file.type = 'file';
        file.accept = 'audio/*';
        file.hidden = true;
    }

    // The worklet module: the maths once, then the processor registered over it. A missing
    // function leaves a reference that fails in the worklet, so the status shows why.
    function moduleText() {
        var mathText = typeof marlowRuvaMath === 'function' ? String(marlowRuvaMath) : 'marlowRuvaMath';
        var workletText = typeof marlowRuvaWorklet === 'function' ? String(marlowRuvaWorklet) : 'marlowRuvaWorklet';
        return 'const M=(' + mathText + ')();(' + workletText + ')(M);';
    }

    var statusHolder = document.getElementById('veskStatus');
    if (!face.HOST && statusHolder) {
        buildPreviewControls(statusHolder);
        var byId = function (id) { return document.getElementById(id); };
        engine = Marlow.preview({
            code: moduleText(),
            name: 'marlow-comp',
            els: { source: byId('source'), play: byId('play'), monitor: byId('monitor'), status: byId('status'), file: byId('audioFile') },
            onReady: function () { push(); },
            onMessage: function (d) {
                if (d && d.type === 'fault') byId('status').textContent = 'Audio engine recovered: ' + d.message;
                else feed(d);
            }
        });
        if (/[?&]play\b/.test(location.search)) setTimeout(function () { engine.start(); }, 50);
    }

    // ---- The glacier scene: every 0.32 s of sound leaves a layer of snow or, pressed by the
    // gain reduction, of blue ice; the archive of layers is what the compressor did.
    var scene = (function () {
        var MAXL = 90, SLOT = 0.32, FLAKES = 260;
        var canvas = document.getElementById('scene');
        var ctx = canvas ? canvas.getContext('2d') : null;
        var back = document.createElement('canvas');
        var bctx = back.getContext('2d');
        // The background with the glacier over it, kept while the glacier holds still.
        var ice = document.createElement('canvas');
        var ictx = ice.getContext('2d');
        var W = 0, H = 0, dpr = 1, SURF = 0;
        // The layer edges' columns, every 8 px up to the first beyond the width, and two edge rows
        // that the layer loop swaps: made at layout, reused by every frame. At each column, the
        // surface's bow and the fresh snow's wave, which depend on the layout only.
        var cols = new Float64Array(0), edgeA = cols, edgeB = cols, bows = cols, drift = cols;
        var app = document.getElementById('app');

        // Kept exactly to 32 bits (Math.imul, >>> 0), so that every load draws the same scene.
        function rng(seed) {
            var s = seed >>> 0;
            return function () {
                s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
                return s / 4294967296;
            };
        }

        var layers = [];
        (function () {
            var r = rng(7);
            for (var i = 0; i < MAXL; i++) {
                var b = i % 9 === 4 ? 0.25 : 0;
                var press = clamp(0.08 + 0.32 * Math.pow(r(), 1.6) + b, 0, 0.85);
                var snow = 0.4 + 0.4 * r();
                layers.push({ press: press, snow: snow, seed: 1000 * r(), grown: 1 });
            }
        })();

        var flakes = [];
        (function () {
            var r = rng(3);
            for (var i = 0; i < FLAKES; i++) {
                var x = r(), y = r(), z = 0.35 + 0.65 * r(), ph = 6.283 * r();
                flakes.push({ x: x, y: y, z: z, ph: ph, on: i < 50 });
            }
        })();

        var slot = { press: 0, loud: 0, n: 0, t: 0 };
        // Counts the changes of the archive, so that a frame can tell whether the glacier moved.
        var version = 0;

        function range(seed, count, base, hMin, hMax, wMin, wMax, jag) {
            var r = rng(seed), peaks = [];
            for (var i = 0; i < count; i++) {
                var c = (i + 0.15 + 0.7 * r()) / count;
                var h = hMin + (hMax - hMin) * r();
                var hw = wMin + (wMax - wMin) * r();
                peaks.push({ c: c, h: h, hw: hw, lean: 0.75 + 0.5 * r() });
            }
            var fine = new Float32Array(401), v = 0;
            for (var k = 0; k < 401; k++) {
                v = 0.55 * v + (r() - 0.5);
                fine[k] = v;
            }
            return function (x) {
                var h = 0;
                peaks.forEach(function (p) {
                    var k = Math.abs(x - p.c) / (p.hw * (x < p.c ? p.lean : 2 - p.lean));
                    if (k < 1) h = Math.max(h, p.h * (1 - k));
                });
                return base - h - jag * fine[clamp(Math.round(400 * x), 0, 400)] * (0.4 + h / hMax);
            };
        }

        function paintRange(ridge, top, bottom, snow, depth) {
            var c = bctx, x;
            c.save();
            c.beginPath();
            c.moveTo(0, ridge(0));
            for (x = 2; x < W; x += 2) c.lineTo(x, ridge(x / W));
            c.lineTo(W, ridge(1));
            c.lineTo(W, SURF + 30);
            c.lineTo(0, SURF + 30);
            c.closePath();
            var body = c.createLinearGradient(0, SURF - 0.17 * H, 0, SURF + 6);
            body.addColorStop(0, top);
            body.addColorStop(1, bottom);
            c.fillStyle = body;
            c.fill();
            c.clip();

            // Snow on the ridge, deeper on the higher summits.
            var xs = [];
            for (x = 0; x < W; x += 2) xs.push(x);
            xs.push(W);
            c.beginPath();
            xs.forEach(function (px, i) {
                var row = ridge(px / W);
                if (i) c.lineTo(px, row);
                else c.moveTo(px, row);
            });
            for (var i = xs.length - 1; i >= 0; i--) {
                var px = xs[i], row = ridge(px / W);
                var hgt = clamp((SURF - row) / (0.16 * H), 0, 1);
                c.lineTo(px, row + depth * hgt * (0.6 + 0.4 * Math.sin(0.21 * px) * Math.sin(0.047 * px)));
            }
            c.closePath();
            c.fillStyle = snow;
            c.fill();

            // The faces turned away from the glow.
            var shade = c.createLinearGradient(0.2 * W, 0, 0.64 * W, 0);
            shade.addColorStop(0, 'rgba(10,30,48,.18)');
            shade.addColorStop(1, 'rgba(10,30,48,0)');
            c.fillStyle = shade;
            c.fillRect(0, 0, W, SURF + 30);
            c.restore();
        }

        function buildBack() {
            back.width = canvas.width;
            back.height = canvas.height;
            var c = bctx;
            c.setTransform(dpr, 0, 0, dpr, 0, 0);
            SURF = Math.round(0.4 * H);
            var sky = c.createLinearGradient(0, 0, 0, SURF + 20);
            sky.addColorStop(0, '#10263b');
            sky.addColorStop(0.5, '#1d4560');
            sky.addColorStop(0.85, '#4f8aa4');
            sky.addColorStop(1, '#7fb2c6');
            c.fillStyle = sky;
            c.fillRect(0, 0, W, SURF + 30);
            var glow = c.createRadialGradient(0.64 * W, SURF + 10, 10, 0.64 * W, SURF + 10, 0.5 * W);
            glow.addColorStop(0, 'rgba(214,236,240,.38)');
            glow.addColorStop(1, 'rgba(214,236,240,0)');
            c.fillStyle = glow;
            c.fillRect(0, 0, W, SURF + 30);
            paintRange(range(11, 9, SURF + 2, 0.07 * H, 0.16 * H, 0.06, 0.13, 2.2),
                       '#86a9bf', '#54809b', 'rgba(232,243,248,.55)', 14);
            paintRange(range(29, 6, SURF + 4, 0.03 * H, 0.09 * H, 0.08, 0.16, 1.6),
                       '#4f7891', '#28485e', 'rgba(236,246,250,.8)', 9);
        }

        function layout() {
            if (!canvas) return;
            var w = canvas.clientWidth, h = canvas.clientHeight;
            if (!w || !h) return;
            var z = app ? parseFloat(getComputedStyle(app).zoom) : 1;
            if (!(z > 0 && isFinite(z))) z = 1;
            dpr = Math.min((window.devicePixelRatio || 1) * z, 2.5);
            W = w;
            H = h;
            canvas.width = Math.round(W * dpr);
            canvas.height = Math.round(H * dpr);
            var xs = [];
            for (var x = 0; ; x += 8) {
                xs.push(Math.min(x, W));
                if (x > W) break;
            }
            cols = Float64Array.from(xs);
            edgeA = new Float64Array(cols.length);
            edgeB = new Float64Array(cols.length);
            bows = cols.map(function (c) { return 0.5 * bow(c); });
            drift = cols.map(function (c) { return wave(c, 3.1, 1.2); });
            buildBack();
            ice.width = canvas.width;
            ice.height = canvas.height;
            // The canvases are blank again and the engraving's places have moved.
            shownGlacier = iceGlacier = engraved = null;
            shownFallen = 0;
            eShownOn = [false, false, false];
        }

        // The slot under way and the newest layer, before drawing.
        function advance(dt, active, loud, press, now) {
            slot.press += press;
            slot.loud += loud;
            slot.n += 1;
            slot.t += dt;
            if (slot.t >= SLOT) {
                if (active || layers[0].grown < 1) {
                    layers[0].grown = 1;
                    layers.unshift({ press: slot.press / slot.n, snow: slot.loud / slot.n, seed: (now * 0.37) % 1000, grown: 0 });
                    if (layers.length > MAXL) layers.pop();
                    version++;
                }
                slot = { press: 0, loud: 0, n: 0, t: 0 };
            }
            if (active) {
                var newest = layers[0], k = Math.min(1, 3 * dt);
                newest.grown = Math.min(1, newest.grown + dt / SLOT);
                newest.press += (press - newest.press) * k;
                newest.snow += (loud - newest.snow) * k;
                version++;
            }
        }

        var SNOW = [236, 245, 250], ICE = [64, 150, 206], DEEP = [10, 44, 82];

        // The glacier sags at its middle and rises at its sides.
        function bow(x) {
            var u = (x / W - 0.5) * 2;
            return 6 * u * u;
        }
        function swell(x, seed) {
            return 0.6 * Math.sin(0.011 * x + seed) + 0.3 * Math.sin(0.027 * x + 1.7 * seed)
                   + 0.1 * Math.sin(0.053 * x + 0.3 * seed);
        }
        function wave(x, seed, amp) {
            return amp * swell(x, seed);
        }
        // A layer's swell at each column, made once per layer and layout: its seed never changes,
        // and the amplitude scales it as wave does.
        function swells(L) {
            if (L.cols !== cols) {
                L.cols = cols;
                L.swells = cols.map(function (c) { return swell(c, L.seed); });
            }
            return L.swells;
        }

        // The archive, the light in the ice, the air in it and the fresh snow on top.
        function drawGlacier(c, surf, shownPress) {
            var i, j;
            var n = cols.length, mid = Math.floor(n / 2);
            var upper = edgeA, lower = edgeB, swap;
            for (j = 0; j < n; j++) upper[j] = surf + bows[j];

            // The archive, newest layer on top.
            var count = layers.length;
            for (i = 0; i < count; i++) {
                var L = layers[i];
                var thick = (2.4 + 9.5 * Math.pow(1 - L.press, 1.4) * (0.55 + 0.45 * L.snow))
                            * (0.5 + 0.5 * Math.exp(-i / 28)) * (i === 0 ? L.grown : 1);
                if (thick <= 0.05) continue;
                var amp = 1.1 + 1.4 * L.press, below = true, sw = swells(L);
                for (j = 0; j < n; j++) {
                    lower[j] = upper[j] + thick + 0.35 * (amp * sw[j]);
                    below = below && lower[j] >= H;
                }
                var yd = clamp((upper[mid] - surf) / (H - surf), 0, 1);
                var p = clamp(1.45 * L.press + 0.5 * yd, 0, 1);
                var dk = clamp(0.7 * yd * yd, 0, 0.7);
                c.beginPath();
                for (j = 0; j < n; j++) c.lineTo(cols[j], upper[j]);
                for (j = n - 1; j >= 0; j--) c.lineTo(cols[j], lower[j]);
                c.closePath();
                c.fillStyle = 'rgb(' + Math.round(mix(mix(SNOW[0], ICE[0], p), DEEP[0], dk)) + ','
                              + Math.round(mix(mix(SNOW[1], ICE[1], p), DEEP[1], dk)) + ','
                              + Math.round(mix(mix(SNOW[2], ICE[2], p), DEEP[2], dk)) + ')';
                c.fill();
                c.beginPath();
                for (j = 0; j < n; j++) c.lineTo(cols[j], lower[j]);
                c.lineWidth = 0.7;
                c.strokeStyle = 'rgba(6,26,48,' + (0.1 + 0.25 * L.press + 0.15 * i / count).toFixed(3) + ')';
                c.stroke();
                swap = upper;
                upper = lower;
                lower = swap;
                if (below) break;
            }

            // The light in the ice, and the press glowing under the surface.
            var light = c.createLinearGradient(0, surf, 0, H);
            light.addColorStop(0, 'rgba(120,200,240,0)');
            light.addColorStop(1, 'rgba(4,20,40,.55)');
            c.fillStyle = light;
            c.fillRect(0, surf - 2, W, H - surf + 2);
            if (shownPress > 0.01) {
                var glow = c.createLinearGradient(0, surf, 0, surf + 70);
                glow.addColorStop(0, 'rgba(150,220,255,' + (0.42 * shownPress).toFixed(3) + ')');
                glow.addColorStop(1, 'rgba(150,220,255,0)');
                c.fillStyle = glow;
                c.fillRect(0, surf, W, 70);
            }

            // Air in the old ice, from the same seed on every frame.
            var r = rng(99);
            for (i = 0; i < 70; i++) {
                var bx = W * r(), by = surf + 60 + r() * (H - surf - 60), radius = 0.6 + 1.3 * r();
                if (by > H - 4) continue;
                c.fillStyle = 'rgba(210,238,252,' + (0.08 + 0.18 * r()).toFixed(3) + ')';
                c.beginPath();
                c.arc(bx, by, radius, 0, 2 * Math.PI);
                c.fill();
            }

            // Fresh snow on the surface.
            c.beginPath();
            c.moveTo(0, surf + 0.5 * bow(0) - 3);
            for (j = 0; j < n; j++) c.lineTo(cols[j], surf + bows[j] - 2.5 + drift[j]);
            c.lineTo(W, surf + 0.5 * bow(W) + 2);
            c.lineTo(0, surf + 0.5 * bow(0) + 2);
            c.closePath();
            c.fillStyle = 'rgba(246,251,253,.92)';
            c.fill();
        }

        // The falling snow of this frame, in drawing order: centre, radius, colour, and the
        // rectangle of device pixels it may touch ([x0, y0, x1, y1) in fBox); fShown is the
        // previous frame's fBox.
        var fX = new Float64Array(FLAKES), fY = new Float64Array(FLAKES), fR = new Float64Array(FLAKES);
        var fFill = new Array(FLAKES), fBox = new Int32Array(4 * FLAKES), fShown = new Int32Array(4 * FLAKES);
        var fallen = 0, shownFallen = 0;

        // Moves the snow by dt and notes the flakes that this frame draws.
        function fall(dt, active, loud, surf) {
            var want = active ? Math.round(36 + 150 * loud) : 36;
            fallen = 0;
            for (var i = 0; i < FLAKES; i++) {
                var f = flakes[i];
                if (!f.on) {
                    if (i >= want) continue;
                    f.on = true;
                    f.y = -0.02 - 0.3 * frac(0.618 * i);
                }
                f.y += dt * (0.05 + 0.1 * f.z) * (1 + 0.8 * loud);
                f.ph += dt * (0.8 + f.z);
                if (f.y * H > surf) {
                    f.y = -0.02;
                    f.x = frac(f.x + 0.618);
                    if (i >= want) {
                        f.on = false;
                        continue;
                    }
                }
                var fx = W * f.x + 6 * f.z * Math.sin(f.ph), row = H * f.y, radius = 0.9 + 1.6 * f.z;
                var alpha = (0.3 + 0.5 * f.z) * clamp((row - 6) / 40, 0, 1) * clamp((surf - row) / 10, 0, 1);
                if (alpha <= 0.01 || (fx < 160 && row < 62)) continue;
                var k = fallen++;
                fX[k] = fx;
                fY[k] = row;
                fR[k] = radius;
                fFill[k] = 'rgba(244,250,253,' + alpha.toFixed(3) + ')';
                setBox(fBox, k, fx - radius, row - radius, fx + radius, row + radius);
            }
        }

        // The device pixels that a drawing over the given CSS rectangle may touch, with one
        // pixel to spare for its smoothed edge.
        function setBox(boxes, k, x0, y0, x1, y1) {
            boxes[4 * k] = Math.floor(x0 * dpr) - 1;
            boxes[4 * k + 1] = Math.floor(y0 * dpr) - 1;
            boxes[4 * k + 2] = Math.ceil(x1 * dpr) + 1;
            boxes[4 * k + 3] = Math.ceil(y1 * dpr) + 1;
        }
        function meets(boxes, k, r) {
            return boxes[4 * k] < r[2] && r[0] < boxes[4 * k + 2] && boxes[4 * k + 1] < r[3] && r[1] < boxes[4 * k + 3];
        }

        // The snow falls above the surface only. Given a rectangle, only the flakes that may
        // touch it are drawn.
        function drawFlakes(c, surf, r) {
            c.save();
            c.beginPath();
            c.rect(0, 0, W, surf - 2);
            c.clip();
            for (var k = 0; k < fallen; k++) {
                if (r && !meets(fBox, k, r)) continue;
                c.fillStyle = fFill[k];
                c.beginPath();
                c.arc(fX[k], fY[k], fR[k], 0, 2 * Math.PI);
                c.fill();
            }
            c.restore();
        }

        // The engraving's texts: "THE PRESS", the reduction and, while bypassed, "BYPASSED",
        // each with the rectangle it may touch (eBox; eShown for those the canvas shows).
        var SMALL = '600 8.5px Montserrat, -apple-system, sans-serif', LARGE = '300 19px Montserrat, -apple-system, sans-serif';
        var GOLD = 'rgba(203,163,94,.85)';
        var eText = ['THE PRESS', '', 'BYPASSED'], eOn = [true, true, false];
        var eBox = new Int32Array(12), eShown = new Int32Array(12), eShownOn = [false, false, false];

        // The fixed texts' widths, measured again only once the fonts have changed.
        var measuredFor = null, pressWidth = 0, bypassedWidth = 0;

        function engrave(words, bypass, fonts) {
            eText[1] = words;
            eOn[2] = !!bypass;
            var c = ctx;
            if (fonts !== measuredFor) {
                c.font = SMALL;
                pressWidth = c.measureText(eText[0]).width;
                bypassedWidth = c.measureText(eText[2]).width;
                measuredFor = fonts;
            }
            c.font = LARGE;
            var reduction = c.measureText(words).width;
            // Text set from its top may reach a little beyond its advance and its size.
            setBox(eBox, 0, 18 - 3, 16 - 3, 18 + pressWidth + 3, 16 + 1.6 * 8.5);
            setBox(eBox, 1, 18 - 3, 30 - 3, 18 + reduction + 3, 30 + 1.6 * 19);
            setBox(eBox, 2, W - 18 - bypassedWidth - 3, 16 - 3, W - 18 + 3, 16 + 1.6 * 8.5);
        }

        function drawEngraving(c, r) {
            for (var k = 0; k < 3; k++) {
                if (!eOn[k] || (r && !meets(eBox, k, r))) continue;
                c.textBaseline = 'top';
                c.textAlign = k === 2 ? 'right' : 'left';
                c.font = k === 1 ? LARGE : SMALL;
                c.fillStyle = k === 1 ? '#e6f2f8' : GOLD;
                c.fillText(eText[k], k === 2 ? W - 18 : 18, k === 1 ? 30 : 16);
            }
        }

        // What the canvases hold: the glacier on the scene canvas and on the ice canvas (as
        // glacierKey gives it, null for nothing whole) and the scene canvas's engraving. A font
        // that finishes loading changes the engraving's look, not its text.
        var shownGlacier = null, iceGlacier = null, shownEngraving = null, engraved = null, fontsDone = 0;
        if (document.fonts && document.fonts.addEventListener) {
            document.fonts.addEventListener('loadingdone', function () { fontsDone++; });
        }
        function fontsKey() {
            return document.fonts ? document.fonts.status + fontsDone : '';
        }

        // Rectangles of device pixels, [x0, y0, x1, y1) each, merged wherever they overlap.
        var MAX_RECTS = 48;
        var rects = [];
        function addRect(x0, y0, x1, y1) {
            x0 = Math.max(0, x0);
            y0 = Math.max(0, y0);
            x1 = Math.min(canvas.width, x1);
            y1 = Math.min(canvas.height, y1);
            if (x0 >= x1 || y0 >= y1) return;
            for (var k = 0; k < rects.length;) {
                var r = rects[k];
                if (r[0] <= x1 && x0 <= r[2] && r[1] <= y1 && y0 <= r[3]) {
                    x0 = Math.min(x0, r[0]);
                    y0 = Math.min(y0, r[1]);
                    x1 = Math.max(x1, r[2]);
                    y1 = Math.max(y1, r[3]);
                    rects[k] = rects[rects.length - 1];
                    rects.pop();
                    k = 0;
                } else {
                    k++;
                }
            }
            rects.push([x0, y0, x1, y1]);
        }
        function addBox(boxes, k) {
            addRect(boxes[4 * k], boxes[4 * k + 1], boxes[4 * k + 2], boxes[4 * k + 3]);
        }

        // Draws the rectangle r of the scene canvas again from the ice canvas, in the order a
        // whole frame draws: the background with the glacier, then the snow and the engraving
        // that may touch it.
        function mend(r, surf) {
            var c = ctx, w = r[2] - r[0], h = r[3] - r[1];
            c.save();
            c.beginPath();
            c.rect(r[0], r[1], w, h);
            c.clip();
            // Cleared and drawn over rather than copied: a copy counts the whole canvas as changed
            // in WebKit, which would then repaint all of it.
            c.clearRect(r[0], r[1], w, h);
            c.drawImage(ice, r[0], r[1], w, h, r[0], r[1], w, h);
            c.setTransform(dpr, 0, 0, dpr, 0, 0);
            drawFlakes(c, surf, r);
            drawEngraving(c, r);
            c.restore();
        }

        function drawWhole(c, surf, shownPress) {
            c.setTransform(1, 0, 0, 1, 0, 0);
            c.clearRect(0, 0, canvas.width, canvas.height);
            c.drawImage(back, 0, 0);
            c.setTransform(dpr, 0, 0, dpr, 0, 0);
            drawGlacier(c, surf, shownPress);
        }

        // The whole frame, on the scene canvas.
        function drawFrame(surf, shownPress) {
            drawWhole(ctx, surf, shownPress);
            drawFlakes(ctx, surf, null);
            drawEngraving(ctx, null);
            ctx.setTransform(1, 0, 0, 1, 0, 0);
        }

        function draw(dt, active, loud, shownPress, gr, bypass) {
            if (!W) layout();
            if (!W || !ctx) return;
            var surf = SURF + 16 * shownPress;
            fall(dt, active, loud, surf);
            var words = grText(gr) + ' dB';
            var fonts = fontsKey(), engraving = words + (bypass ? '|on|' : '|off|') + fonts;
            if (engraving !== engraved) {
                engrave(words, bypass, fonts);
                engraved = engraving;
            }

            // For tests and benchmarks: every frame drawn whole, as the shortcut below must match.
            if (canvas.dataset.redraw === 'whole') {
                drawFrame(surf, shownPress);
                shownGlacier = iceGlacier = null;
                return;
            }

            // Every input of the glacier's pixels; the shown press also sets the glow.
            var glacierKey = surf + '|' + (shownPress > 0.01 ? (0.42 * shownPress).toFixed(3) : '') + '|' + version;
            var k;
            if (glacierKey !== shownGlacier) {
                // The glacier moved, or nothing is there to build on (the first frame, a new
                // layout): all of it. While the glacier moves the snow falls thick over the sky,
                // so mending most of the frame would cost as much.
                drawFrame(surf, shownPress);
            } else {
                if (glacierKey !== iceGlacier) {
                    // It holds still: keep it, so that the snow and the engraving mend over it.
                    drawWhole(ictx, surf, shownPress);
                    ictx.setTransform(1, 0, 0, 1, 0, 0);
                    iceGlacier = glacierKey;
                }

                // Where the flakes were and are, and the engraving's texts that changed. Merged
                // rectangles hold each flake whole: one drawn in two clips is smoothed
                // differently along the cut (a text's glyphs are only cropped by a clip).
                rects.length = 0;
                for (k = 0; k < shownFallen; k++) addBox(fShown, k);
                for (k = 0; k < fallen; k++) addBox(fBox, k);
                if (engraving !== shownEngraving) {
                    for (k = 0; k < 3; k++) {
                        if (eShownOn[k]) addBox(eShown, k);
                        if (eOn[k]) addBox(eBox, k);
                    }
                }
                if (rects.length > MAX_RECTS) {
                    var all = rects.reduce(function (a, r) {
                        return [Math.min(a[0], r[0]), Math.min(a[1], r[1]), Math.max(a[2], r[2]), Math.max(a[3], r[3])];
                    });
                    rects = [all];
                }
                ctx.setTransform(1, 0, 0, 1, 0, 0);
                for (k = 0; k < rects.length; k++) mend(rects[k], surf);
            }

            shownGlacier = glacierKey;
            if (engraving !== shownEngraving) {
                shownEngraving = engraving;
                eShown.set(eBox);
                eShownOn = eOn.slice();
            }
            fShown.set(fBox.subarray(0, 4 * fallen));
            shownFallen = fallen;
        }

        return { layout: layout, advance: advance, draw: draw };
    })();

    // ---- Ballistics and meters, on every display frame.
    var show = { inDb: -120, outDb: -120, gr: 0, hIn: -120, hOut: -120, press: 0 };
    var meters = ['mIn', 'mGr', 'mOut'].map(function (id) { return document.getElementById(id); });
    var numbers = ['nIn', 'nGr', 'nOut'].map(function (id) { return document.getElementById(id); });
    var previous = null;

    function bar(box, share) {
        if (!box) return;
        var i = box.querySelector('i') || box.appendChild(document.createElement('i'));
        i.style.height = (92 * share).toFixed(1) + 'px';
    }
    function text(node, t) {
        if (node && node.textContent !== t) node.textContent = t;
    }
    function levelText(db) {
        return db <= -60 ? '\u2014' : minus(db.toFixed(1));
    }

    function frame(now) {
        var dt = previous === null ? 0 : clamp((now - previous) / 1000, 0, 0.1);
        previous = now;
        var active = face.HOST ? playing && now - live.last < 500 : !!(engine && engine.playing);
        var inDb = active && live.inPk > 1e-6 ? 20 * Math.log10(live.inPk) : -120;
        var outDb = active && live.outPk > 1e-6 ? 20 * Math.log10(live.outPk) : -120;
        var gr = active ? live.gr : 0;

        // A frame without new meter data keeps the most recent frame's readings while active,
        // so a steady level reads steady between the program's state messages.
        live.inPk = active ? live.inNow : 0;
        live.outPk = active ? live.outNow : 0;
        live.gr = active ? live.grNow : 0;

        show.inDb = inDb >= show.inDb ? inDb : Math.max(inDb, show.inDb - 30 * dt);
        show.outDb = outDb >= show.outDb ? outDb : Math.max(outDb, show.outDb - 30 * dt);
        show.gr = gr < show.gr ? gr : Math.min(gr, show.gr + 24 * dt);
        show.hIn = Math.max(show.inDb, show.hIn - 8 * dt);
        show.hOut = Math.max(show.outDb, show.hOut - 8 * dt);
        var press = clamp(-show.gr / 18, 0, 1), loud = levelT(show.inDb);
        show.press += (press - show.press) * Math.min(1, 10 * dt);

        bar(meters[0], levelT(show.hIn));
        bar(meters[1], clamp(-show.gr / 24, 0, 1));
        bar(meters[2], levelT(show.hOut));
        text(numbers[0], levelText(show.hIn));
        text(numbers[1], grText(show.gr));
        text(numbers[2], levelText(show.hOut));

        scene.advance(dt, active, loud, press, now);
        scene.draw(dt, active, loud, show.press, show.gr, face.v.bypass);
        requestAnimationFrame(frame);
    }

    scene.layout();
    window.addEventListener('resize', scene.layout);
    window.addEventListener('obwindow', scene.layout);
    window.addEventListener('obfit', scene.layout);
    requestAnimationFrame(frame);
})();
