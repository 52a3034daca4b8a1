// The glacier scene, read from the canvas with the animation clock under the test's control.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launch, openFace, frames, program, amp, SHOT_DIR } = require('./face-page.js');

let browser;
test.before(async () => { browser = await launch(); });
test.after(async () => { await browser.close(); });

// Counts, per display frame, the opaque fills of the scene canvas (the ice layers; everything
// else is a gradient or translucent) with the first one's colour, and the texts it writes.
const RECORD_DRAWING = `
    window.drawn = { bands: 0, first: null, texts: [], colours: [] };
    const fill = CanvasRenderingContext2D.prototype.fill, fillText = CanvasRenderingContext2D.prototype.fillText;
    const onScene = (c) => c.canvas.id === 'scene';
    CanvasRenderingContext2D.prototype.fill = function (...a) {
        if (onScene(this) && typeof this.fillStyle === 'string' && this.fillStyle[0] === '#') {
            if (!window.drawn.bands++) window.drawn.first = this.fillStyle;
            window.drawn.colours.push(this.fillStyle);
        }
        return fill.apply(this, a);
    };
    CanvasRenderingContext2D.prototype.fillText = function (t, ...a) {
        if (onScene(this)) window.drawn.texts.push(t);
        return fillText.call(this, t, ...a);
    };`;

// FNV-1a over the canvas pixels in rows from..to (CSS pixels, the whole width).
function hashRows(page, from, to) {
    return page.evaluate(([from, to]) => {
        const c = document.getElementById('scene');
        const k = c.width / c.clientWidth;
        const y0 = Math.round(from * k), y1 = Math.round(to * k);
        const d = c.getContext('2d').getImageData(0, y0, c.width, y1 - y0).data;
        let h = 2166136261;
        for (let i = 0; i < d.length; i++) h = Math.imul(h ^ d[i], 16777619) >>> 0;
        return h;
    }, [from, to]);
}

// Display frames at a fixed step with state messages of the given engine data on every other one;
// after each frame, the hash of rows from..to (CSS pixels, when given) and what the frame drew.
function run(page, seconds, x, step = 1000 / 60, rows = null) {
    return page.evaluate(([seconds, x, step, rows]) => {
        const c = document.getElementById('scene');
        const seen = [];
        for (let i = 0; i < Math.round(seconds * 1000 / step); i++) {
            if (x && i % 2 === 0) window.__program({ x });
            window.drawn = { bands: 0, first: null, texts: [], colours: [] };
            window.__clock.run(step, step);
            let h = null;
            if (rows) {
                const k = c.width / c.clientWidth, y0 = Math.round(rows[0] * k), y1 = Math.round(rows[1] * k);
                const d = c.getContext('2d').getImageData(0, y0, c.width, y1 - y0).data;
                h = 2166136261;
                for (let j = 0; j < d.length; j++) h = Math.imul(h ^ d[j], 16777619) >>> 0;
            }
            seen.push({ t: window.__clock.now, hash: h, bands: window.drawn.bands, first: window.drawn.first, texts: window.drawn.texts, colours: window.drawn.colours });
        }
        return seen;
    }, [seconds, x, step, rows]);
}

const meter = (inDb, gr) => ({ type: 'meter', inPk: amp(inDb), outPk: amp(inDb + gr), gr });
const sound = (inDb, gr) => ({ live: true, post: [meter(inDb, gr), meter(inDb, gr)] });

// SURF, the resting surface, sits at 0.4 of the 302 pixel scene.
const SURF = Math.round(0.4 * 302);

test('two loads with the same clock draw the same pixels', async () => {
    const hashes = [];
    for (let i = 0; i < 2; i++) {
        const page = await openFace(browser, { hosted: true, init: RECORD_DRAWING });
        await run(page, 1.5, null);
        const silent = await hashRows(page, 0, 302);
        await run(page, 3, sound(-12, -9));
        hashes.push([silent, await hashRows(page, 0, 302)]);
        await page.context().close();
    }
    assert.deepEqual(hashes[0], hashes[1]);
    assert.notEqual(hashes[0][0], hashes[0][1]);
});

// The scene's generator in exact integer arithmetic.
function rng(seed) {
    let s = BigInt(seed);
    return () => {
        s = (s * 1664525n + 1013904223n) % 4294967296n;
        return Number(s) / 4294967296;
    };
}

test('the old ice at load: 90 layers from the seed 7, coloured by their press and depth', async () => {
    const page = await openFace(browser, { init: RECORD_DRAWING });
    const [first] = await run(page, 1000 / 60, null);

    // The bands down the middle column of the 860 x 302 scene, as the archive lays them.
    const W = 860, H = 302, surf = SURF;
    const r = rng(7);
    const layers = Array.from({ length: 90 }, (_, i) => {
        const press = Math.min(0.85, 0.08 + 0.32 * Math.pow(r(), 1.6) + (i % 9 === 4 ? 0.25 : 0));
        const snow = 0.4 + 0.4 * r();
        return { press, snow, seed: 1000 * r() };
    });
    const columns = Math.floor(W / 8) + 2, x = 8 * Math.floor(columns / 2);
    const wave = (seed, amp) => amp * (0.6 * Math.sin(0.011 * x + seed) + 0.3 * Math.sin(0.027 * x + 1.7 * seed) + 0.1 * Math.sin(0.053 * x + 0.3 * seed));
    const mix = (a, b, t) => a + (b - a) * t, clamp = (v, a, b) => Math.max(a, Math.min(b, v));
    const hex = (c) => '#' + c.map((v) => Math.round(v).toString(16).padStart(2, '0')).join('');
    let upper = surf + 0.5 * 6 * Math.pow((x / W - 0.5) * 2, 2);
    const expected = [];
    for (const [i, L] of layers.entries()) {
        if (upper >= H) break;
        const yd = clamp((upper - surf) / (H - surf), 0, 1), p = clamp(1.45 * L.press + 0.5 * yd, 0, 1), dk = clamp(0.7 * yd * yd, 0, 0.7);
        expected.push(hex([[236, 64, 10], [245, 150, 44], [250, 206, 82]].map(([sn, ice, deep]) => mix(mix(sn, ice, p), deep, dk))));
        upper += (2.4 + 9.5 * Math.pow(1 - L.press, 1.4) * (0.55 + 0.45 * L.snow)) * (0.5 + 0.5 * Math.exp(-i / 28)) + 0.35 * wave(L.seed, 1.1 + 1.4 * L.press);
    }
    // The scene stops once a whole edge is below the scene; the middle column may get there first.
    assert.ok(first.colours.length >= expected.length, `${first.colours.length} bands drawn`);
    assert.deepEqual(first.colours.slice(0, expected.length), expected);
    await page.context().close();
});

// The tests that read what each frame draws run the scene drawing every frame whole; that its
// shortcuts show the same pixels is scene-redraw.test.js's business.
test('no layer is added while silent', async () => {
    const page = await openFace(browser, { init: RECORD_DRAWING, whole: true });
    const seen = await run(page, 3, null, 10, [SURF + 8, 302]);
    assert.ok(seen.every((s) => s.hash === seen[0].hash), 'the ice below the surface stays as it was');
    assert.ok(seen.every((s) => s.first === seen[0].first));
    await page.context().close();
});

test('after sound a layer comes at every 0.32 s boundary, also once the sound has stopped', async () => {
    const page = await openFace(browser, { hosted: true, init: RECORD_DRAWING });
    await run(page, 2.15, sound(-10, 0), 10);
    const seen = await run(page, 3, { live: false, post: [] }, 10, [SURF + 8, 302]);
    const changes = seen.filter((s, i) => i > 0 && s.hash !== seen[i - 1].hash).map((s) => s.t);
    assert.ok(changes.length >= 8, `${changes.length} layers in 3 s`);
    for (let i = 1; i < changes.length; i++) {
        const gap = changes[i] - changes[i - 1];
        assert.ok(gap >= 319.99 && gap <= 330.01, `a gap of ${gap} ms`);
    }
    await page.context().close();
});

test('held reduction presses thin bands of blue ice, keeps 90 layers and sinks the surface 16 px', async () => {
    const page = await openFace(browser, { hosted: true, init: RECORD_DRAWING });
    // The bottom of the fresh snow in the middle column, where the glacier's bow is 0.
    const snowLine = () => page.evaluate((surf) => {
        const c = document.getElementById('scene');
        const k = c.width / c.clientWidth;
        const x = Math.round(c.width / 2);
        const d = c.getContext('2d').getImageData(x, 0, 1, c.height).data;
        let last = -1;
        for (let y = Math.round((surf - 10) * k); y < Math.round((surf + 40) * k); y++) {
            if (d[4 * y] > 225 && d[4 * y + 1] > 225 && d[4 * y + 2] > 225) last = y;
        }
        return last / k;
    }, SURF);

    // At rest, over the old ice, which is never as white as the fresh snow.
    await run(page, 0.5, null);
    const rest = await snowLine();
    const snow = await run(page, 2, sound(-6, 0));
    assert.equal(snow[snow.length - 1].first, '#ecf5fa', 'with no reduction the newest layer is white snow');

    const pressed = await run(page, 32, sound(-6, -18));
    const last = pressed[pressed.length - 1];
    assert.equal(last.first, '#4096ce', 'the newest layer is blue ice');
    assert.equal(last.bands, 90, 'the archive holds 90 layers, all of them thin enough to show');
    assert.ok(last.texts.includes('\u221218.0 dB'));
    const sunk = await snowLine();
    assert.ok(Math.abs(sunk - rest - 16) <= 1, `the surface moved from ${rest} to ${sunk}`);
    await page.context().close();
});

test('the engraving shows the steady reduction and the bypass', async () => {
    const page = await openFace(browser, { hosted: true, init: RECORD_DRAWING, whole: true });
    const steady = await run(page, 2, sound(-6, -10));
    for (const s of steady.slice(1)) assert.deepEqual(s.texts, ['THE PRESS', '\u221210.0 dB']);
    await page.evaluate(() => window.__clock.skip(300));
    await page.evaluate(() => window.__program({ p: { bypass: true } }));
    const bypassed = await run(page, 0.1, sound(-6, -10));
    assert.deepEqual(bypassed[0].texts, ['THE PRESS', '\u221210.0 dB', 'BYPASSED']);
    await page.context().close();
});

test('the canvas takes the device pixels of the zoom, at most 2.5 a pixel', async () => {
    const cases = [
        [null, 1, [860, 302]],
        ['0.75', 1, [645, 227]],
        ['1.5', 1, [1290, 453]],
        ['1.5', 2, [2150, 755]]
    ];
    for (const [stored, scale, size] of cases) {
        const page = await openFace(browser, { stored, scale, viewport: { width: 1500, height: 1000 } });
        await frames(page, 100);
        const got = await page.evaluate(() => [document.getElementById('scene').width, document.getElementById('scene').height]);
        assert.deepEqual(got, size, `size ${stored} at ${scale} device pixels a pixel`);
        await page.context().close();
    }
});

test('inside the program the canvas follows every change of the scale, also one of the visible share alone', async () => {
    // The canvas's pixel size against its box times the bridge's scale, and that scale against
    // the visible share of the window.
    const measure = (page) => page.evaluate(() => {
        const c = document.getElementById('scene');
        const z = parseFloat(getComputedStyle(document.getElementById('app')).zoom);
        return { z, pixels: [c.width, c.height], box: [c.clientWidth, c.clientHeight], window: [innerWidth, innerHeight] };
    });
    const check = (m, clip, what) => {
        const z = Math.min(m.window[0] * clip / 900, m.window[1] * clip / 560);
        assert.ok(Math.abs(m.z - z) < 1e-9, `${what}: scale ${m.z}, expected ${z}`);
        assert.deepEqual(m.pixels, m.box.map((v) => Math.round(v * z)), `${what}: ${JSON.stringify(m)}`);
    };
    for (const [name, scale] of [['075', 0.75], ['100', 1], ['150', 1.5]]) {
        const page = await openFace(browser, { hosted: true, viewport: { width: 800, height: 500 } });
        await frames(page, 100);
        await program(page, { clip: 0.5 });
        check(await measure(page), 0.5, `${name}, clip 0.5`);
        const size = { width: Math.round(900 * scale), height: Math.round(560 * scale) };
        await page.setViewportSize(size);
        // Polled on a timer: the page's animation frames run on the test's clock.
        await page.waitForFunction((w) => {
            const c = document.getElementById('scene');
            return innerWidth === w && c.width === Math.round(c.clientWidth * parseFloat(getComputedStyle(document.getElementById('app')).zoom));
        }, size.width, { polling: 20 });
        check(await measure(page), 0.5, `${name}, resized with clip 0.5`);
        await program(page, { clip: 1 });
        check(await measure(page), 1, `${name}, clip back to 1`);
        await program(page, { p: { thr: -24 } });
        await page.evaluate((frame) => {
            for (let i = 0; i < 120; i++) {
                if (i % 2 === 0) window.__program({ x: { live: true, post: [frame] } });
                window.__clock.run(1000 / 60, 1000 / 60);
            }
        }, meter(-8, -9));
        // Headless Chromium may show a resized canvas's new contents only from a later frame.
        await page.waitForTimeout(300);
        await frames(page, 50);
        fs.mkdirSync(SHOT_DIR, { recursive: true });
        await page.locator('#app').screenshot({ path: path.join(SHOT_DIR, `scene-after-clip-${name}.png`) });
        assert.deepEqual(page.errors, []);
        await page.context().close();
    }
});
