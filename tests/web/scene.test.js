// The glacier scene, read from the canvas with the animation clock under the test's control.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { launch, openFace, frames, amp } = require('./face-page.js');

let browser;
test.before(async () => { browser = await launch(); });
test.after(async () => { await browser.close(); });

// Counts, per display frame, the opaque fills of the scene canvas (the ice layers; everything
// else is a gradient or translucent) with the first one's colour, and the texts it writes.
const RECORD_DRAWING = `
    window.drawn = { bands: 0, first: null, texts: [] };
    const fill = CanvasRenderingContext2D.prototype.fill, fillText = CanvasRenderingContext2D.prototype.fillText;
    const onScene = (c) => c.canvas.id === 'scene';
    CanvasRenderingContext2D.prototype.fill = function (...a) {
        if (onScene(this) && typeof this.fillStyle === 'string' && this.fillStyle[0] === '#') {
            if (!window.drawn.bands++) window.drawn.first = this.fillStyle;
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
            window.drawn = { bands: 0, first: null, texts: [] };
            window.__clock.run(step, step);
            let h = null;
            if (rows) {
                const k = c.width / c.clientWidth, y0 = Math.round(rows[0] * k), y1 = Math.round(rows[1] * k);
                const d = c.getContext('2d').getImageData(0, y0, c.width, y1 - y0).data;
                h = 2166136261;
                for (let j = 0; j < d.length; j++) h = Math.imul(h ^ d[j], 16777619) >>> 0;
            }
            seen.push({ t: window.__clock.now, hash: h, bands: window.drawn.bands, first: window.drawn.first, texts: window.drawn.texts });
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

test('no layer is added while silent', async () => {
    const page = await openFace(browser, { init: RECORD_DRAWING });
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
    const page = await openFace(browser, { hosted: true, init: RECORD_DRAWING });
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
