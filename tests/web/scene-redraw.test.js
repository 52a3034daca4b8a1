// The scene's shortcuts (mending only what changed, keeping the glacier while it holds still)
// against the same scene drawn whole on every frame: two hosted faces driven through one script
// with the same clock must show the same canvas pixels on every frame.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launch, openFace, amp, SHOT_DIR } = require('./face-page.js');

let browser;
test.before(async () => { browser = await launch(); });
test.after(async () => { await browser.close(); });

const meter = (inDb, gr) => ({ type: 'meter', inPk: amp(inDb), outPk: amp(inDb + gr), gr });
const sound = (inDb, gr) => ({ live: true, post: [meter(inDb, gr), meter(inDb, gr)] });
const silence = { live: false, post: [] };

// Runs one display frame, with a state message of the given engine data when x is given, and
// returns the canvas's size and a hash of its pixels.
function frame(page, x) {
    return page.evaluate((x) => {
        const c = document.getElementById('scene');
        if (x) window.__program({ x });
        window.__clock.run(1000 / 60, 1000 / 60);
        const words = new Uint32Array(c.getContext('2d').getImageData(0, 0, c.width, c.height).data.buffer);
        let h = 2166136261;
        for (let j = 0; j < words.length; j++) h = Math.imul(h ^ words[j], 16777619) >>> 0;
        return c.width + 'x' + c.height + ':' + h;
    }, x);
}

// Where the two canvases differ: the bounds of the differing pixels and the first of them.
async function difference(a, b) {
    const pixels = (page) => page.evaluate(() => {
        const c = document.getElementById('scene');
        return [c.width, Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data)];
    });
    const [[width, pa], [, pb]] = [await pixels(a), await pixels(b)];
    if (pa.length !== pb.length) return `sizes of ${pa.length / 4} and ${pb.length / 4} pixels`;
    let first = -1, x0 = Infinity, y0 = Infinity, x1 = -1, y1 = -1;
    for (let i = 0; i < pa.length; i++) {
        if (pa[i] === pb[i]) continue;
        const p = Math.floor(i / 4), x = p % width, y = Math.floor(p / width);
        if (first < 0) first = p;
        x0 = Math.min(x0, x); y0 = Math.min(y0, y); x1 = Math.max(x1, x); y1 = Math.max(y1, y);
    }
    if (first < 0) return 'nowhere';
    return `x ${x0}..${x1}, y ${y0}..${y1}; first (${first % width}, ${Math.floor(first / width)}): ` +
        `${pa.slice(4 * first, 4 * first + 4)} against ${pb.slice(4 * first, 4 * first + 4)}`;
}

// Saves both canvases into the screenshot folder, to look at what differs.
async function keepCanvases(pages) {
    fs.mkdirSync(SHOT_DIR, { recursive: true });
    for (const [i, page] of pages.entries()) {
        const png = await page.evaluate(() => document.getElementById('scene').toDataURL('image/png'));
        fs.writeFileSync(path.join(SHOT_DIR, `scene-redraw-${i ? 'whole' : 'mended'}.png`), Buffer.from(png.split(',')[1], 'base64'));
    }
}

// Makes a change that resizes the page's window and waits until the page has handled it.
async function resizing(page, change) {
    await page.evaluate(() => {
        window.__resized = false;
        window.addEventListener('resize', () => { window.__resized = true; }, { once: true });
    });
    await change();
    // Polled on a timer: the page's animation frames wait for the test's clock.
    await page.waitForFunction(() => window.__resized, null, { polling: 20 });
}

// One step of the script on both pages: what to do first, then frames with engine data.
const STEPS = [
    { name: 'silence after load, over three slot boundaries', seconds: 1.2, x: silence },
    { name: 'a burst of sound', seconds: 0.5, x: sound(-8, -3) },
    { name: 'heavy compression held', seconds: 1.6, x: sound(-4, -20) },
    { name: 'bypass on', before: (p) => p.evaluate(() => window.__program({ p: { bypass: true } })), seconds: 1, x: sound(-4, -20) },
    { name: 'bypass off', before: (p) => p.evaluate(() => window.__program({ p: { bypass: false } })), seconds: 0.4, x: sound(-4, -20) },
    { name: 'the sound stopping, the reduction falling back', seconds: 1.5, x: silence },
    { name: 'still, a slot boundary while silent', seconds: 1.0, x: silence },
    { name: 'a resize', before: (p) => resizing(p, () => p.setViewportSize({ width: 980, height: 610 })), seconds: 0.5, x: silence },
    {
        // The size menu asks the program for a window of 125 %, which the program then opens.
        name: 'a zoom change',
        before: async (p) => {
            await p.selectOption('#winSize', '1.25');
            await resizing(p, () => p.setViewportSize({ width: 1125, height: 700 }));
        },
        seconds: 0.5, x: sound(-10, -6)
    },
    {
        name: 'a device scale of 2',
        before: async (p) => {
            const cdp = await p.context().newCDPSession(p);
            await resizing(p, () => cdp.send('Emulation.setDeviceMetricsOverride', { width: 1000, height: 640, deviceScaleFactor: 2, mobile: false }));
        },
        seconds: 0.6, x: sound(-10, -6)
    },
    { name: 'silence at a scale of 2', seconds: 0.8, x: silence }
];

test('with its shortcuts the scene shows on every frame the pixels of the whole drawing', async () => {
    const pages = [];
    for (const whole of [false, true]) {
        const page = await openFace(browser, { hosted: true, whole });
        // Both draw their texts in the loaded fonts from the first frame.
        await page.evaluate(() => Promise.all(['600 8.5px Montserrat', '300 19px Montserrat'].map((f) => document.fonts.load(f))));
        pages.push(page);
    }
    const [fast, whole] = pages;
    assert.equal(await fast.evaluate(() => document.getElementById('scene').dataset.redraw), undefined);

    let compared = 0;
    const sizes = new Set();
    for (const step of STEPS) {
        for (const page of pages) if (step.before) await step.before(page);
        for (let i = 0; i < Math.round(step.seconds * 60); i++) {
            // The program's state messages come 30 times a second.
            const x = i % 2 === 0 ? step.x : null;
            const [a, b] = [await frame(fast, x), await frame(whole, x)];
            if (a !== b) {
                await keepCanvases(pages);
                assert.fail(`${step.name}, frame ${i + 1}: the canvases differ at ${await difference(fast, whole)}`);
            }
            sizes.add(a.split(':')[0]);
            compared++;
        }
    }
    // Four layouts: the first, the resize, the zoom and the device scale.
    assert.equal(sizes.size, 4, [...sizes].join(', '));
    assert.ok(compared > 500, `${compared} frames compared`);
    assert.deepEqual([fast.errors, whole.errors], [[], []]);
    for (const page of pages) await page.context().close();
});
