// Screenshots of the whole face at 75, 100 and 150 %, in the preview and inside the program with
// sound running, saved into the build tree to be looked at.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launch, openFace, frames, program, amp, SHOT_DIR } = require('./face-page.js');

let browser;
test.before(async () => { browser = await launch(); });
test.after(async () => { await browser.close(); });

async function save(page, name) {
    fs.mkdirSync(SHOT_DIR, { recursive: true });
    const file = path.join(SHOT_DIR, name + '.png');
    await page.locator('#app').screenshot({ path: file });
    return file;
}

const SCALES = [['075', 0.75], ['100', 1], ['150', 1.5]];

test('the face in the preview', async () => {
    for (const [name, scale] of SCALES) {
        const page = await openFace(browser, { stored: String(scale), viewport: { width: 1500, height: 1000 } });
        await page.evaluate(() => document.fonts.ready);
        await frames(page, 1000);
        const box = await page.locator('#app').boundingBox();
        assert.ok(Math.abs(box.width - 900 * scale) < 1 && Math.abs(box.height - 560 * scale) < 1, `${name}: ${box.width} x ${box.height}`);
        await save(page, 'face-preview-' + name);
        assert.deepEqual(page.errors, []);
        await page.context().close();
    }
});

test('the face inside the program, pressing', async () => {
    for (const [name, scale] of SCALES) {
        const page = await openFace(browser, { hosted: true, viewport: { width: Math.round(900 * scale), height: Math.round(560 * scale) } });
        await page.evaluate(() => document.fonts.ready);
        await program(page, { p: { thr: -24, ratio: 4, att: 5, rel: 200, out: 2.5, bypass: false } });
        await page.evaluate((frame) => {
            for (let i = 0; i < 180; i++) {
                if (i % 2 === 0) window.__program({ x: { live: true, post: [frame] } });
                window.__clock.run(1000 / 60, 1000 / 60);
            }
        }, { type: 'meter', inPk: amp(-8), outPk: amp(-14), gr: -9 });
        const box = await page.locator('#app').boundingBox();
        assert.ok(Math.abs(box.width - 900 * scale) < 1 && Math.abs(box.height - 560 * scale) < 1, `${name}: ${box.width} x ${box.height}`);
        await save(page, 'face-hosted-' + name);
        assert.deepEqual(page.errors, []);
        await page.context().close();
    }
});
