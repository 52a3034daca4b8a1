// The face in an ordinary browser: its preview controls, the settings it pushes to the worklet,
// its status texts, and a page that stays alive when the audio cannot start.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launch, openFace, text, knob, status, waitStatus, SHOT_DIR } = require('./face-page.js');
const { SCRIPT_COMPRESSOR } = require('./test-worklet.js');

let browser;
test.before(async () => { browser = await launch(); });
test.after(async () => { await browser.close(); });

// Records every message the page posts to a worklet's port.
const RECORD_POSTS = `
    window.posted = [];
    const post = MessagePort.prototype.postMessage;
    MessagePort.prototype.postMessage = function (m, t) { window.posted.push(JSON.parse(JSON.stringify(m))); return post.call(this, m, t); };`;

function openPreview(o = {}) {
    return openFace(browser, { clock: false, query: '?rate=48000', init: RECORD_POSTS, routes: { 'ruva-dsp.js': SCRIPT_COMPRESSOR }, ...o });
}

const BIG = { width: 1500, height: 1000 };

// Saves a part of the window into the build tree, to be looked at.
async function shotOf(page, name, clip) {
    fs.mkdirSync(SHOT_DIR, { recursive: true });
    await page.screenshot({ path: path.join(SHOT_DIR, name + '.png'), clip });
}

const states = (page) => page.evaluate(() => window.posted.filter((m) => m.type === 'state').map((m) => m.state));

test('the preview controls', async () => {
    const page = await openPreview();
    const got = await page.evaluate(() => {
        const $ = (id) => document.getElementById(id);
        return {
            order: [...$('veskStatus').children].map((e) => e.tagName.toLowerCase() + '#' + e.id),
            play: [$('play').className, $('play').textContent],
            source: [$('source').className, $('source').getAttribute('aria-label'), [...$('source').options].map((o) => [o.value, o.text])],
            status: $('status').textContent,
            monitor: [$('monitor').type, $('monitor').min, $('monitor').max, $('monitor').value, $('monitor').hidden],
            file: [$('audioFile').type, $('audioFile').accept, $('audioFile').hidden]
        };
    });
    assert.deepEqual(got, {
        order: ['button#play', 'select#source', 'span#status', 'input#monitor', 'input#audioFile'],
        play: ['veskBtn', 'Play'],
        source: ['veskBtn', 'Preview sound', [['loop', 'Drum loop'], ['pink', 'Pink noise'], ['file', 'Audio file…']]],
        status: 'Press Play',
        monitor: ['range', '-60', '0', '-10', true],
        file: ['file', 'audio/*', true]
    });
    assert.deepEqual(page.errors, []);
    await page.context().close();
});

test('the settings pushed to the worklet: the fixed ones, the knobs, bypass and the auto make-up', async () => {
    const page = await openPreview();
    await knob(page, 'Threshold').focus();
    await page.keyboard.press('ArrowUp');
    assert.deepEqual(await states(page), [], 'nothing is sent before the audio graph exists');

    await page.click('#play');
    await waitStatus(page, /^Drum loop · 48\.0 kHz$/);
    await knob(page, 'Ratio').focus();
    await page.keyboard.press('ArrowUp');
    await page.click('#veskPower');
    const makeup = (thr, ratio) => page.evaluate(([t, r]) => marlowRuvaMath().autoMakeup('clean', t, r, 8, 60), [thr, ratio]);
    const ratio = Math.pow(20, Math.log(3) / Math.log(20) + 0.02);
    const fixed = { model: 'clean', knee: 8, range: 60, look: 0, scf: 20, link: 100, mix: 100, autoGain: true, autoRel: false, listen: false };
    const pushed = await states(page);
    assert.equal(pushed.length, 3, 'ready, the Ratio key, the power button');
    const thr = pushed[0].thr;
    assert.ok(Math.abs(thr + 16.8) < 1e-9, 'the Threshold key before Play is in the first settings');
    assert.deepEqual(pushed[0], { ...fixed, thr, ratio: 3, att: 10, rel: 120, out: 0, bypass: false, makeup: await makeup(thr, 3) });
    assert.ok(Math.abs(pushed[1].ratio - ratio) < 1e-9);
    assert.deepEqual(pushed[1], { ...pushed[0], ratio: pushed[1].ratio, makeup: await makeup(thr, pushed[1].ratio) });
    assert.deepEqual(pushed[2], { ...pushed[1], bypass: true });
    await page.context().close();
});

test('the preview feeds the meters; a fault of the worklet shows in the status', async () => {
    const page = await openPreview();
    await page.click('#play');
    await waitStatus(page, /^Drum loop · 48\.0 kHz$/);
    // The test worklet reports a steady 6 dB of reduction.
    await page.waitForFunction(() => document.getElementById('nGr').textContent === '\u22126.0');
    await page.waitForFunction(() => document.getElementById('nIn').textContent !== '—');
    await knob(page, 'Output').focus();
    for (let i = 0; i < 45; i++) await page.keyboard.press('ArrowUp');
    await waitStatus(page, /^Audio engine recovered: output was not a number$/);
    await page.context().close();
});

test('"?play" starts the preview shortly after load; hosted it does nothing', async () => {
    const page = await openPreview({ query: '?rate=48000&play' });
    await waitStatus(page, /^Drum loop · 48\.0 kHz$/);
    assert.equal(await page.locator('#play').textContent(), 'Stop');
    await page.context().close();

    for (const query of ['?player', '?rate=48000&display']) {
        const other = await openPreview({ query });
        await other.waitForTimeout(300);
        assert.equal(await status(other), 'Press Play', query);
        await other.context().close();
    }

    const hosted = await openFace(browser, { clock: false, hosted: true, query: '?play', init: 'window.contexts = 0; const A = window.AudioContext; window.AudioContext = function (...a) { window.contexts++; return new A(...a); };' });
    await hosted.waitForTimeout(300);
    assert.equal(await hosted.evaluate(() => window.contexts), 0);
    assert.equal(await hosted.locator('#play').count(), 0, 'no preview controls inside the program');
    assert.equal(await text(hosted, '#veskStatus'), 'Preview: a sound to hear it with, in the browser');
    await hosted.context().close();
});

test('without a worklet the status says why and the face goes on', async () => {
    const cases = [
        ['the maths without the processor', { 'ruva-dsp.js': 'function marlowRuvaMath() { return { autoMakeup: function () { return 0; } }; }' }],
        ['no script compressor at all', { 'ruva-dsp.js': '' }]
    ];
    for (const [name, routes] of cases) {
        const page = await openPreview({ routes });
        await page.click('#play');
        await waitStatus(page, /^Audio could not start: .+/);
        assert.equal(await page.locator('#play').textContent(), 'Play', name);
        await knob(page, 'Ratio').dblclick();
        await knob(page, 'Ratio').focus();
        await page.keyboard.press('ArrowDown');
        assert.equal(await knob(page, 'Ratio').locator('b').textContent(), '2.8 : 1', name);
        await page.waitForFunction(() => document.getElementById('nIn').textContent === '—');
        assert.deepEqual(page.errors, [], name);
        await page.context().close();
    }
});

test('with the script compressor the drum loop is pressed', async () => {
    const page = await openFace(browser, { clock: false, query: '?rate=48000', init: RECORD_POSTS });
    await page.click('#play');
    await waitStatus(page, /^Drum loop · 48\.0 kHz$/);
    await page.waitForFunction(() => document.getElementById('nGr').textContent !== '0.0', null, { timeout: 5000 });
    await page.waitForFunction(() => document.getElementById('nOut').textContent !== '—');
    assert.deepEqual(page.errors, []);
    await page.context().close();
});

// How much of an element's focus ring (its outline, outside its border box) the boxes around it
// leave visible: each ancestor that clips its overflow cuts the ring to its own padding box.
function ringSeen(page, selector) {
    return page.$eval(selector, (el) => {
        const style = getComputedStyle(el);
        // A 2 px outline 2 px out, in design pixels (the computed widths follow the device pixels).
        const out = 4;
        const zoom = el.getBoundingClientRect().width / el.offsetWidth;
        const r = el.getBoundingClientRect();
        const ring = { left: r.left - out * zoom, top: r.top - out * zoom, right: r.right + out * zoom, bottom: r.bottom + out * zoom };
        const seen = { ...ring };
        for (let a = el.parentElement; a; a = a.parentElement) {
            if (getComputedStyle(a).overflow === 'visible') continue;
            const b = a.getBoundingClientRect(), k = b.width / a.offsetWidth;
            seen.left = Math.max(seen.left, b.left + a.clientLeft * k);
            seen.top = Math.max(seen.top, b.top + a.clientTop * k);
            seen.right = Math.min(seen.right, b.right - (a.offsetWidth - a.clientLeft - a.clientWidth) * k);
            seen.bottom = Math.min(seen.bottom, b.bottom - (a.offsetHeight - a.clientTop - a.clientHeight) * k);
        }
        return { ring, seen, outline: style.outlineStyle, visible: el.matches(':focus-visible') };
    });
}

test('a long status ends in an ellipsis; the focus rings of Play and the sound list show whole', async () => {
    const long = 'Audio engine recovered: ' + 'the quick brown fox jumps over the lazy dog '.repeat(4);
    // The window of the issue, then the three sizes to look at.
    const cases = [[null, { width: 900, height: 560 }, 'small'], ['0.75', BIG, '075'], ['1', BIG, '100'], ['1.5', BIG, '150']];
    for (const [stored, viewport, name] of cases) {
        const page = await openPreview({ viewport, stored });
        const cut = await page.evaluate((t) => {
            const s = document.getElementById('status'), holder = document.getElementById('veskStatus');
            s.textContent = t;
            const zoom = holder.getBoundingClientRect().width / holder.offsetWidth;
            const inner = holder.getBoundingClientRect().right - parseFloat(getComputedStyle(holder).paddingRight) * zoom;
            return { right: s.getBoundingClientRect().right, inner, overflow: getComputedStyle(s).textOverflow, clipped: s.scrollWidth > s.clientWidth };
        }, long);
        assert.ok(cut.right <= cut.inner + 0.5, `${name}: the status text ends at ${cut.right}, beyond its box's ${cut.inner}`);
        assert.deepEqual([cut.overflow, cut.clipped], ['ellipsis', true], `${name}: the text is cut by its own box, with an ellipsis`);

        for (const selector of ['#play', '#source']) {
            await page.focus(selector);
            const got = await ringSeen(page, selector);
            assert.equal(got.visible, true, `${selector} has keyboard focus`);
            assert.equal(got.outline, 'solid');
            for (const side of ['left', 'top', 'right', 'bottom'])
                // Within the rounding of the boxes to device pixels.
                assert.ok(Math.abs(got.seen[side] - got.ring[side]) < 0.25, `${name}, ${selector}: the ring's ${side} edge is cut: ${JSON.stringify(got)}`);
            const foot = await page.locator('.veskFoot').boundingBox();
            await shotOf(page, `foot-focus-${selector.slice(1)}-${name}`, { x: foot.x, y: foot.y - 4, width: foot.width, height: foot.height + 8 });
        }
        await page.context().close();
    }
});

// Keeps the face kit's live values where the test can read them.
const KEEP_VALUES = `
    let kit;
    Object.defineProperty(window, 'OBVesk', {
        configurable: true,
        get() { return kit; },
        set(k) { const init = k.init; kit = { ...k, init(o) { const face = init(o); window.kitValues = face.v; return face; } }; }
    });`;

test('the preview sends each knob as the plug-in\'s engine receives it: a 32-bit float through the host\'s range', async () => {
    const page = await openFace(browser, { clock: false, query: '?rate=48000', init: RECORD_POSTS + KEEP_VALUES });
    await page.click('#play');
    await waitStatus(page, /^Drum loop · 48\.0 kHz$/);
    // Drags of varied lengths on every knob, each followed by the last settings sent.
    const knobs = [['Threshold', 'thr', -60, 0, false], ['Ratio', 'ratio', 1, 20, false], ['Attack', 'att', 0.05, 250, true],
        ['Release', 'rel', 10, 2500, true], ['Output', 'out', -24, 24, false]];
    let moved = 0;
    for (const [i, [label]] of knobs.entries()) {
        for (const dy of [-37 - 11 * i, 23 + 7 * i]) {
            const box = await knob(page, label).locator('svg').boundingBox();
            await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
            await page.mouse.down();
            await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 + dy, { steps: 3 });
            await page.mouse.up();
            const [state, values, expected] = await page.evaluate((knobs) => {
                const M = marlowRuvaMath(), v = window.kitValues, last = window.posted.filter((m) => m.type === 'state').pop().state;
                const want = {};
                for (const [, id, min, max, log] of knobs) want[id] = M.hostValue(v[id], min, max, log);
                want.makeup = M.autoMakeup('clean', want.thr, want.ratio, 8, 60);
                return [last, { ...v }, want];
            }, knobs);
            for (const id of ['thr', 'ratio', 'att', 'rel', 'out', 'makeup']) assert.equal(state[id], expected[id], `${label} dragged ${dy}: ${id}`);
            for (const [, id] of knobs) assert.equal(Math.fround(state[id]), state[id], `${id} is a 32-bit value`);
            if (knobs.some(([, id]) => state[id] !== values[id])) moved++;
        }
    }
    assert.ok(moved > 0, 'the knobs\' own values are not what the engine receives');
    assert.deepEqual(page.errors, []);
    await page.context().close();
});
