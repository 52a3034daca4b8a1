// The face kit every edition face of the series is built on: chassis texts, the knob row, the
// power button, the size menu and, inside the program, the bridge to the host's parameters.
// One page global, OBVesk. Text beyond ASCII is written as \u escapes: the program serves
// scripts without a character set.
var OBVesk = (function () {
    'use strict';

    var HOST = typeof OBHost !== 'undefined' && !!OBHost && !!OBHost.active;
    var SVG = 'http://www.w3.org/2000/svg';
    var DESIGN_W = 900, DESIGN_H = 560;
    var A = 2.36; // half the knob's travel, in radians either side of straight up

    var v = {}, specs = {}, controls = [];
    var opts = {};
    var app = null, power = null;
    var lastState = 0;

    function clamp(x, a, b) {
        return Math.max(a, Math.min(b, x));
    }

    function el(tag, cls, text) {
        var e = document.createElement(tag);
        if (cls) e.className = cls;
        if (text !== undefined) e.textContent = text;
        return e;
    }

    function svg(tag, attrs, style) {
        var e = document.createElementNS(SVG, tag);
        for (var k in attrs) e.setAttribute(k, attrs[k]);
        // Palette colours go in as inline style: presentation attributes cannot read custom properties.
        if (style) e.setAttribute('style', style);
        return e;
    }

    // A chassis part by its class inside the face root, or by id.
    function part(name) {
        return (app && app.querySelector('.' + name)) || document.getElementById(name);
    }

    function now() {
        return performance.now();
    }

    function position(s, x) {
        return s.log ? Math.log(x / s.min) / Math.log(s.max / s.min) : (x - s.min) / (s.max - s.min);
    }

    function valueAt(s, t) {
        t = clamp(t, 0, 1);
        var x = s.log ? s.min * Math.pow(s.max / s.min, t) : s.min + (s.max - s.min) * t;
        if (s.step) x = Math.round(x / s.step) * s.step;
        return x;
    }

    function valueText(s, x) {
        if (s.fmt) return s.fmt(x);
        return String(Math.round(x * 10) / 10) + (s.unit ? ' ' + s.unit : '');
    }

    function paintAll() {
        controls.forEach(function (c) { c.paint(); });
        if (power) {
            var on = !v.bypass;
            power.setAttribute('aria-pressed', on ? 'true' : 'false');
            power.textContent = on ? 'On' : 'Off';
        }
    }

    function set(id, x, fromHost) {
        var s = specs[id];
        if (s && !s.toggle && !s.choices) x = clamp(x, s.min, s.max);
        if (v[id] === x) return;
        v[id] = x;
        if (HOST && !fromHost) OBHost.set(id, s && s.toggle ? !!x : x);
        paintAll();
        if (opts.onChange) opts.onChange(id, x);
    }

    function meter(box, t) {
        var bar = box.querySelector('i');
        if (!bar) bar = box.appendChild(el('i'));
        bar.style.height = clamp(t, 0, 1) * 100 + '%';
    }

    function waiting() {
        return HOST && now() - lastState > 1000;
    }

    // The zoom the face is shown at: the size menu's in a browser, the bridge's scale when hosted.
    function zoom() {
        var z = parseFloat(getComputedStyle(app).zoom);
        return z > 0 && isFinite(z) ? z : 1;
    }

    function point(a, r) {
        return (r * Math.sin(a)).toFixed(2) + ' ' + (-r * Math.cos(a)).toFixed(2);
    }

    function arc(a0, a1, r) {
        return 'M' + point(a0, r) + 'A' + r + ' ' + r + ' 0 ' + (a1 - a0 > Math.PI ? 1 : 0) + ' 1 ' + point(a1, r);
    }

    function buildKnob(s) {
        var id = s.id;
        var box = el('div', 'veskKnob');
        box.tabIndex = 0;
        box.setAttribute('role', 'slider');
        box.setAttribute('aria-label', s.label);

        var gradient = 'veskKnobGrad-' + String(id).replace(/[^A-Za-z0-9_-]/g, '_');
        var drawing = svg('svg', { viewBox: '-40 -40 80 80', 'aria-hidden': 'true' });
        var defs = svg('defs', {});
        var grad = svg('radialGradient', { id: gradient, cx: '35%', cy: '28%', r: '85%' });
        grad.appendChild(svg('stop', { offset: 0 }, 'stop-color:var(--vesk-metal2)'));
        grad.appendChild(svg('stop', { offset: 0.5 }, 'stop-color:var(--vesk-metal)'));
        grad.appendChild(svg('stop', { offset: 1, 'stop-color': '#3b2a12' }));
        defs.appendChild(grad);
        drawing.appendChild(defs);
        drawing.appendChild(svg('circle', { r: 35, fill: 'rgba(0,0,0,.55)' }, 'stroke:var(--vesk-line)'));
        drawing.appendChild(svg('path', { 'class': 't', d: arc(-A, A, 30), fill: 'none', 'stroke-width': 3.5, 'stroke-linecap': 'round' }, 'stroke:var(--vesk-line)'));
        var valueArc = svg('path', { 'class': 'a', fill: 'none', 'stroke-width': 3.5, 'stroke-linecap': 'round' }, 'stroke:var(--vesk-accent)');
        drawing.appendChild(valueArc);
        drawing.appendChild(svg('circle', { r: 23, fill: 'url(#' + gradient + ')', stroke: '#140f07' }));
        drawing.appendChild(svg('circle', { r: 18, fill: 'none', stroke: 'rgba(255,255,255,.12)' }));
        var pointer = svg('line', { 'class': 'n', x1: 0, y1: -8, x2: 0, y2: -20, stroke: '#140f07', 'stroke-width': 3, 'stroke-linecap': 'round' });
        drawing.appendChild(pointer);
        box.appendChild(drawing);
        box.appendChild(el('i', '', s.label));
        var text = box.appendChild(el('b'));

        function paint() {
            var t = clamp(position(s, v[id]), 0, 1);
            if (t !== t) t = 0;
            var a = -A + 2 * A * t, a0 = s.bipolar ? 0 : -A;
            valueArc.setAttribute('d', Math.abs(a - a0) < 0.01 ? '' : arc(Math.min(a0, a), Math.max(a0, a), 30));
            pointer.setAttribute('transform', 'rotate(' + (a * 180 / Math.PI).toFixed(2) + ')');
            var shown = valueText(s, v[id]);
            text.textContent = shown;
            box.setAttribute('aria-valuetext', shown);
        }

        function moveBy(dt) {
            set(id, valueAt(s, position(s, v[id]) + dt));
        }

        // A drag is reckoned from where it began, so Shift rescales the whole travel so far.
        var drag = null;
        box.addEventListener('pointerdown', function (e) {
            // A pointer the browser does not know (a synthetic one) cannot be captured; the drag still works.
            try { box.setPointerCapture(e.pointerId); } catch (err) { /* not capturable */ }
            drag = { y0: e.clientY, t0: position(s, v[id]) };
            if (HOST) OBHost.grab(id, true);
            // The knob takes the keys after a press, but a press is no keyboard focus: no glow.
            box.focus({ focusVisible: false });
            e.preventDefault();
        });
        box.addEventListener('pointermove', function (e) {
            if (!drag) return;
            set(id, valueAt(s, drag.t0 + (drag.y0 - e.clientY) / zoom() / (e.shiftKey ? 700 : 180)));
        });
        function end(e) {
            if (!drag) return;
            drag = null;
            if (box.hasPointerCapture(e.pointerId)) box.releasePointerCapture(e.pointerId);
            if (HOST) OBHost.grab(id, false);
        }
        box.addEventListener('pointerup', end);
        box.addEventListener('pointercancel', end);
        box.addEventListener('dblclick', function () { set(id, s.def); });
        box.addEventListener('wheel', function (e) {
            e.preventDefault();
            if (e.deltaY) moveBy(e.deltaY < 0 ? 0.01 : -0.01);
        }, { passive: false });
        box.addEventListener('keydown', function (e) {
            var dir = { ArrowUp: 1, ArrowRight: 1, ArrowDown: -1, ArrowLeft: -1 }[e.key];
            if (!dir) return;
            e.preventDefault();
            moveBy(dir * (e.shiftKey ? 0.005 : 0.02));
        });
        return { el: box, paint: paint };
    }

    function buildToggle(s) {
        var box = el('div', 'veskSwitch');
        var button = box.appendChild(el('button', 'veskBtn', s.on || 'On'));
        button.type = 'button';
        box.appendChild(el('i', '', s.label));
        button.addEventListener('click', function () { set(s.id, v[s.id] === 0 ? 1 : 0); });
        return {
            el: box,
            paint: function () { button.setAttribute('aria-pressed', v[s.id] ? 'true' : 'false'); }
        };
    }

    function buildChoice(s) {
        var box = el('div', 'veskSwitch');
        var select = box.appendChild(el('select', 'veskBtn'));
        select.setAttribute('aria-label', s.label);
        s.choices.forEach(function (name, i) {
            var option = select.appendChild(el('option', '', name));
            option.value = String(i);
        });
        box.appendChild(el('i', '', s.label));
        select.addEventListener('change', function () { set(s.id, Number(select.value)); });
        return {
            el: box,
            paint: function () {
                if (document.activeElement !== select) select.value = String(v[s.id]);
            }
        };
    }

    function onHostState(d) {
        lastState = now();
        var p = d && typeof d.p === 'object' && d.p !== null ? d.p : {};
        Object.keys(v).forEach(function (id) {
            var x = p[id];
            if (typeof x === 'boolean') x = x ? 1 : 0;
            else if (typeof x !== 'number' || !isFinite(x)) return;
            if (!OBHost.fresh(id) || x === v[id]) return;
            v[id] = x;
            if (opts.onChange) opts.onChange(id, x);
            paintAll();
        });
        if (opts.onState) opts.onState(d);
    }

    function init(o) {
        opts = o || {};
        app = document.getElementById('app');
        var params = opts.params || [];

        params.forEach(function (s) {
            specs[s.id] = s;
            v[s.id] = typeof s.def === 'number' ? s.def : 0;
        });
        v.bypass = 0;

        var name = part('veskName');
        if (name) {
            name.textContent = '';
            name.appendChild(el('b', '', opts.name || ''));
            name.appendChild(el('span', '', opts.tagline || 'Vesk'));
        }
        var foot = part('veskFoot');
        if (foot) {
            foot.textContent = '';
            var status = foot.appendChild(el('span', '', opts.preview || 'Preview: a sound to hear it with, in the browser'));
            status.id = 'veskStatus';
            var get = foot.appendChild(el('span', 'veskGet', 'Get the full version'));
            if (opts.full) get.title = opts.full;
        }
        var seal = part('veskSeal');
        if (seal) seal.textContent = 'Vesk \u00b7 Free';

        var plate = part('veskPlate');
        var row = (plate && plate.querySelector('.veskControls')) || plate;
        params.forEach(function (s) {
            var c = s.toggle ? buildToggle(s) : s.choices ? buildChoice(s) : buildKnob(s);
            row.appendChild(c.el);
            controls.push(c);
        });

        power = document.getElementById('veskPower');
        if (power) power.addEventListener('click', function () { set('bypass', v.bypass === 0 ? 1 : 0); });

        if (typeof OBWindow !== 'undefined' && OBWindow) OBWindow.init(app, DESIGN_W, DESIGN_H, 'ob-' + opts.id);
        if (HOST) OBHost.attach({ app: app, width: DESIGN_W, height: DESIGN_H, onState: onHostState });

        paintAll();
        return { v: v, set: set, meter: meter, HOST: HOST, waiting: waiting, specs: specs };
    }

    return { init: init, HOST: HOST };
})();
