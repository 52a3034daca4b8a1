// The series' controls kit: small helpers, a panel knob and a row of buttons.
// One page global, Marlow; the preview audio (marlow-audio.js) adds its members to it.
var Marlow = (function () {
    'use strict';

    var SVG = 'http://www.w3.org/2000/svg';

    function clamp(v, a, b) {
        return Math.max(a, Math.min(b, v));
    }

    function el(tag, cls, text) {
        var e = document.createElement(tag);
        if (cls) e.className = cls;
        if (text !== undefined && text !== null) e.textContent = String(text);
        return e;
    }

    function svg(tag, attrs) {
        var e = document.createElementNS(SVG, tag);
        for (var k in attrs) e.setAttribute(k, attrs[k]);
        return e;
    }

    function fmtHz(f) {
        if (f >= 1000) return (f / 1000).toFixed(f < 10000 ? 2 : 1) + ' kHz';
        return f.toFixed(f < 100 ? 1 : 0) + ' Hz';
    }

    function fmtDb(v, d) {
        return (v >= 0 ? '+' : '') + v.toFixed(d === undefined ? 1 : d) + ' dB';
    }

    // A leading number, optionally followed by "k" for thousands; whatever follows is ignored.
    var NUMBER = /^([+-]?(?:\d+\.?\d*|\.\d+))(\s*k)?/;

    function parseNum(s) {
        var m = NUMBER.exec(String(s).trim().toLowerCase());
        if (!m) return NaN;
        return parseFloat(m[1]) * (m[2] ? 1000 : 1);
    }

    // Knob geometry in the drawing's own units: a 276 degree sweep that starts at -138 degrees.
    var CENTRE = 61, RADIUS = 50, START = -138, SWEEP = 276;

    function pointAt(deg, r) {
        var a = deg * Math.PI / 180;
        return [CENTRE + r * Math.sin(a), CENTRE - r * Math.cos(a)];
    }

    function arcPath(t0, t1) {
        if (Math.abs(t1 - t0) < 0.0001) return '';
        var d0 = START + Math.min(t0, t1) * SWEEP, d1 = START + Math.max(t0, t1) * SWEEP;
        var p0 = pointAt(d0, RADIUS), p1 = pointAt(d1, RADIUS);
        return 'M' + p0[0].toFixed(2) + ' ' + p0[1].toFixed(2) + 'A' + RADIUS + ' ' + RADIUS + ' 0 '
            + (d1 - d0 > 180 ? 1 : 0) + ' 1 ' + p1[0].toFixed(2) + ' ' + p1[1].toFixed(2);
    }

    function knob(o) {
        var min = o.min, max = o.max, isLog = o.skew === 'log';
        var format = o.format || function (x) { return String(Math.round(x * 100) / 100); };
        var value = clamp(typeof o.value === 'number' && o.value === o.value ? o.value : min, min, max);
        var home = typeof o.def === 'number' ? o.def : value;
        var enabled = true;

        function pos(x) {
            return isLog ? Math.log(x / min) / Math.log(max / min) : (x - min) / (max - min);
        }
        function valueAt(t) {
            t = clamp(t, 0, 1);
            return isLog ? min * Math.pow(max / min, t) : min + (max - min) * t;
        }

        var box = el('div', 'knobBox');
        var wrap = el('div', 'knobWrap');
        var drawing = svg('svg', { viewBox: '0 0 122 122', 'aria-hidden': 'true' });
        for (var i = 0; i <= 20; i++) {
            var deg = START + i * SWEEP / 20;
            var a = pointAt(deg, i % 2 ? 56 : 54), b = pointAt(deg, 60);
            drawing.appendChild(svg('line', {
                x1: a[0].toFixed(2), y1: a[1].toFixed(2), x2: b[0].toFixed(2), y2: b[1].toFixed(2),
                stroke: '#8e9499', 'stroke-width': 1, opacity: 0.75
            }));
        }
        var track = svg('path', { d: arcPath(0, 1), fill: 'none', stroke: '#d6b66d30', 'stroke-width': 1.5, 'stroke-linecap': 'round' });
        var arc = svg('path', { fill: 'none', stroke: '#d6b66d', 'stroke-width': 2.5, 'stroke-linecap': 'round' });
        drawing.appendChild(track);
        drawing.appendChild(arc);
        var face = el('div', 'knob');
        face.tabIndex = 0;
        face.setAttribute('role', 'slider');
        if (o.label) face.setAttribute('aria-label', o.label);
        var marker = el('div', 'marker');
        face.appendChild(marker);
        wrap.appendChild(drawing);
        wrap.appendChild(face);
        var text = el('div', 'value');
        box.appendChild(wrap);
        box.appendChild(text);
        box.appendChild(el('div', 'label', o.label || ''));

        function paint() {
            var t = clamp(pos(value), 0, 1);
            var origin = typeof o.origin === 'number' ? clamp(pos(o.origin), 0, 1) : 0;
            arc.setAttribute('d', arcPath(origin, t));
            marker.style.transform = 'rotate(' + (START + t * SWEEP) + 'deg)';
            var shown = format(value);
            text.textContent = shown;
            face.setAttribute('aria-valuetext', shown);
        }

        function set(x, fire) {
            if (typeof x !== 'number' || x !== x) return;
            x = clamp(x, min, max);
            if (!fire && x === value) { paint(); return; }
            value = x;
            paint();
            if (fire && o.onInput) o.onInput(value);
        }

        function move(dt) {
            if (enabled) set(valueAt(clamp(pos(value), 0, 1) + dt), true);
        }

        var lastY = null;
        face.addEventListener('pointerdown', function (e) {
            if (!enabled) return;
            // A pointer the browser does not know (a synthetic one) cannot be captured; the drag still works.
            try { face.setPointerCapture(e.pointerId); } catch (err) { /* not capturable */ }
            lastY = e.clientY;
            face.focus();
            e.preventDefault();
        });
        face.addEventListener('pointermove', function (e) {
            if (lastY === null) return;
            var dy = lastY - e.clientY;
            lastY = e.clientY;
            move(dy / 190 * (e.shiftKey ? 0.15 : 1));
        });
        function release(e) {
            if (lastY === null) return;
            lastY = null;
            if (face.hasPointerCapture(e.pointerId)) face.releasePointerCapture(e.pointerId);
        }
        face.addEventListener('pointerup', release);
        face.addEventListener('pointercancel', release);
        face.addEventListener('dblclick', function () {
            if (enabled) set(home, true);
        });
        face.addEventListener('wheel', function (e) {
            e.preventDefault();
            if (e.deltaY) move((e.deltaY < 0 ? 1 : -1) * (e.shiftKey ? 0.002 : 0.012));
        }, { passive: false });
        face.addEventListener('keydown', function (e) {
            var dir = { ArrowUp: 1, ArrowRight: 1, ArrowDown: -1, ArrowLeft: -1 }[e.key];
            if (!dir) return;
            e.preventDefault();
            move(dir * (e.shiftKey ? 0.001 : 0.01));
        });

        // Typing a value: the text becomes a field until Enter, Escape or leaving it.
        text.addEventListener('click', function () {
            if (!enabled || text.querySelector('input')) return;
            var field = el('input');
            field.type = 'text';
            field.value = format(value);
            text.textContent = '';
            text.appendChild(field);
            field.focus();
            field.select();
            var done = false;
            function finish(commit) {
                if (done) return;
                done = true;
                var x = commit ? parseNum(field.value) : NaN;
                if (field.parentNode) field.parentNode.removeChild(field);
                if (isFinite(x)) set(x, true);
                else paint();
            }
            field.addEventListener('keydown', function (e) {
                e.stopPropagation();
                if (e.key === 'Enter') finish(true);
                else if (e.key === 'Escape') finish(false);
            });
            field.addEventListener('keyup', function (e) { e.stopPropagation(); });
            field.addEventListener('blur', function () { finish(true); });
        });

        paint();
        return {
            el: box,
            set: set,
            get: function () { return value; },
            setEnabled: function (on) {
                enabled = !!on;
                box.classList.toggle('disabled', !enabled);
            }
        };
    }

    function seg(o) {
        var box = el('div', 'segBox');
        var value = o.value, enabled = true;
        if (o.label) box.appendChild(el('span', 'cap', o.label));
        var row = el('div', 'seg');
        var buttons = (o.options || []).map(function (pair) {
            var b = el('button', '', pair[1]);
            b.type = 'button';
            b.addEventListener('click', function () {
                if (!enabled || pair[0] === value) return;
                value = pair[0];
                paint();
                if (o.onChange) o.onChange(value);
            });
            row.appendChild(b);
            return b;
        });
        box.appendChild(row);
        function paint() {
            buttons.forEach(function (b, i) { b.classList.toggle('on', o.options[i][0] === value); });
        }
        paint();
        return {
            el: box,
            set: function (v) { value = v; paint(); },
            get: function () { return value; },
            setEnabled: function (on) {
                enabled = !!on;
                box.classList.toggle('disabled', !enabled);
            }
        };
    }

    return { clamp: clamp, el: el, fmtHz: fmtHz, fmtDb: fmtDb, parseNum: parseNum, knob: knob, seg: seg };
})();
