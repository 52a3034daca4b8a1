// The face inside the program: values and gestures over the bridge, and the meters fed from the
// engine's meter frames in the state messages, with the clock under the test's control.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { launch, openFace, frames, program, sent, text, knob, knobText, amp } = require('./face-page.js');

let browser;
test.before(async () => { browser = await launch(); });
test.after(async () => { await browser.close(); });

const skip = (page, ms) => page.evaluate((ms) => window.__clock.skip(ms), ms);

async function dragUp(page, label, dy) {
    const box = await knob(page, label).locator('svg').boundingBox();
    const x = box.x + box.width / 2, y = box.y + box.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y - dy, { steps: 4 });
    await page.mouse.up();
}

test('nothing is set before the first state message; a drag is grab, sets, release', async () => {
    const page = await openFace(browser, { hosted: true });
    await dragUp(page, 'Threshold', 20);
    await page.locator('#veskPower').click();
    await knob(page, 'Ratio').dblclick();
    const early = await sent(page);
    assert.deepEqual(early.filter((e) => e.t === 'set'), [], 'no value goes out before the program has spoken');
    assert.deepEqual(early.filter((e) => e.t === 'grab' && e.id === 'thr'), [{ t: 'grab', id: 'thr', v: true }, { t: 'grab', id: 'thr', v: false }]);

    await program(page, { p: { thr: -18, ratio: 3, att: 10, rel: 120, out: 0, bypass: false } });
    const before = (await sent(page)).length;
    await dragUp(page, 'Attack', 30);
    const events = (await sent(page)).slice(before);
    assert.deepEqual(events[0], { t: 'grab', id: 'att', v: true });
    assert.deepEqual(events[events.length - 1], { t: 'grab', id: 'att', v: false });
    const sets = events.slice(1, -1);
    assert.ok(sets.length > 1, 'the drag sends its values');
    for (const e of sets) {
        assert.equal(e.t, 'set');
        assert.equal(e.id, 'att');
        assert.equal(typeof e.v, 'number');
    }
    assert.ok(sets[sets.length - 1].v > 10);
    await page.context().close();
});

test('values follow the program unless the user moved them in the last 250 ms', async () => {
    const page = await openFace(browser, { hosted: true });
    await program(page, { p: { ratio: 4 } });
    assert.equal(await knobText(page, 'Ratio'), '4.0 : 1');

    await knob(page, 'Ratio').dblclick();
    assert.deepEqual((await sent(page)).filter((e) => e.t === 'set'), [{ t: 'set', id: 'ratio', v: 3 }]);
    await skip(page, 200);
    await program(page, { p: { ratio: 4 } });
    assert.equal(await knobText(page, 'Ratio'), '3.0 : 1', 'the echo of an older value does not undo the move');
    await skip(page, 60);
    await program(page, { p: { ratio: 4 } });
    assert.equal(await knobText(page, 'Ratio'), '4.0 : 1', 'after 250 ms the program wins');

    // Arrow Up at the maximum changes nothing and sends nothing; values come in unclamped.
    await program(page, { p: { out: 24 } });
    const count = (await sent(page)).length;
    await knob(page, 'Output').focus();
    await page.keyboard.press('ArrowUp');
    assert.equal((await sent(page)).length, count);
    await program(page, { p: { out: 30 } });
    assert.equal(await knobText(page, 'Output'), '+30.0 dB');
    assert.deepEqual((await sent(page)).slice(count), [], 'nothing is sent back');
    await page.context().close();
});

test('malformed state messages and meter frames change nothing', async () => {
    const page = await openFace(browser, { hosted: true });
    await program(page, { p: { thr: -20 } });
    const shown = async () => [await knobText(page, 'Threshold'), await text(page, '#nIn'), await text(page, '#nGr'), await text(page, '#nOut')];
    const start = await shown();
    assert.deepEqual(start, ['\u221220.0 dB', '—', '0.0', '—']);
    const messages = [
        ['no parameters', {}],
        ['parameters not an object', { p: 'thr' }],
        ['parameters null', { p: null }],
        ['threshold as text', { p: { thr: '-30' } }],
        ['threshold null', { p: { thr: null } }],
        ['threshold not a number', { p: { thr: NaN } }],
        ['threshold infinite', { p: { thr: -Infinity } }],
        ['threshold an object', { p: { thr: { v: -30 } } }],
        ['engine data missing', { x: null }],
        ['engine data not an object', { x: 5 }],
        ['frames not an array', { x: { live: true, post: { 0: { type: 'meter', inPk: 0.5 } } } }],
        ['a frame of another type', { x: { live: true, post: [{ type: 'load', inPk: 0.5, outPk: 0.5, gr: -10 }] } }],
        ['a frame without a type', { x: { live: true, post: [{ inPk: 0.5, outPk: 0.5, gr: -10 }] } }],
        ['frames that are not objects', { x: { live: true, post: [null, 3, 'meter'] } }],
        ['peaks and reduction as text', { x: { live: true, post: [{ type: 'meter', inPk: '0.5', outPk: '0.5', gr: '-10' }] } }],
        ['peaks not numbers', { x: { live: true, post: [{ type: 'meter', inPk: NaN, outPk: Infinity, gr: NaN }] } }],
        ['a positive reduction', { x: { live: true, post: [{ type: 'meter', inPk: 0, outPk: 0, gr: 6 }] } }],
        ['negative peaks', { x: { live: true, post: [{ type: 'meter', inPk: -0.5, outPk: -0.5, gr: 0 }] } }]
    ];
    for (const [name, d] of messages) {
        await program(page, d);
        await frames(page, 100);
        assert.deepEqual(await shown(), start, name);
    }
    assert.deepEqual(page.errors, []);
    await page.context().close();
});

// Thirty state messages a second, each with the frames of its 33 ms, and sixty display frames:
// returns the In, Press and Out numbers after every display frame.
function run(page, seconds, message) {
    return page.evaluate(([seconds, message]) => {
        const seen = [];
        for (let i = 0; i < Math.round(seconds * 60); i++) {
            if (i % 2 === 0) window.__program(message);
            window.__clock.run(1000 / 60, 1000 / 60);
            seen.push(['nIn', 'nGr', 'nOut'].map((id) => document.getElementById(id).textContent));
        }
        return seen;
    }, [seconds, message]);
}

const barHeight = (page, id) => page.evaluate((id) => parseFloat(document.querySelector('#' + id + ' i').style.height), id);

test('steady levels read steady; with the audio stopped the meters fall and the press returns', async () => {
    const page = await openFace(browser, { hosted: true });
    const frame = { type: 'meter', inPk: amp(-6.02), outPk: amp(-12), gr: -10, span: 512, latency: 0, load: 0.1, overruns: 0 };
    const steady = await run(page, 2, { x: { live: true, post: [frame, frame, frame] } });
    for (const [i, row] of steady.entries()) assert.deepEqual(row, ['\u22126.0', '\u221210.0', '\u221212.0'], `display frame ${i}`);
    assert.equal(await barHeight(page, 'mIn'), 82.8);
    assert.equal(await barHeight(page, 'mGr'), 38.3);
    assert.equal(await barHeight(page, 'mOut'), 73.6);

    // The program says no audio ran: 8 dB a second for In and Out, 24 for the press.
    const falling = await run(page, 7, { x: { live: false, post: [] } });
    const at = (s) => falling[Math.round(s * 60) - 1];
    assert.deepEqual(at(0.25), ['\u22128.0', '\u22124.0', '\u221214.0']);
    assert.deepEqual(at(0.5), ['\u221210.0', '0.0', '\u221216.0']);
    assert.deepEqual(at(1), ['\u221214.0', '0.0', '\u221220.0']);
    assert.deepEqual(at(5), ['\u221246.0', '0.0', '\u221252.0']);
    assert.deepEqual(at(7), ['—', '0.0', '—']);
    assert.equal(await barHeight(page, 'mIn'), 0);
    await page.context().close();
});

test('a meter whose bar and number read the same is not written again', async () => {
    const page = await openFace(browser, { hosted: true });
    // Every write to the meters' bars and numbers, as the page's mutation records.
    await page.evaluate(() => {
        window.__writes = 0;
        const observer = new MutationObserver((records) => { window.__writes += records.length; });
        for (const id of ['mIn', 'mGr', 'mOut', 'nIn', 'nGr', 'nOut'])
            observer.observe(document.getElementById(id), { subtree: true, childList: true, attributes: true, characterData: true });
    });
    const writes = () => page.evaluate(() => new Promise((done) => setTimeout(() => done(window.__writes), 0)));
    const frame = { type: 'meter', inPk: amp(-6.02), outPk: amp(-12), gr: -10 };
    const cases = [['steady sound', { live: true, post: [frame, frame] }], ['silence, once the meters have fallen', { live: false, post: [] }]];
    for (const [name, x] of cases) {
        await run(page, 10, { x });
        const before = await writes();
        await run(page, 1, { x });
        assert.equal(await writes() - before, 0, name);
    }
    await page.context().close();
});

test('live, but no meter frame for 500 ms, counts as silent', async () => {
    const page = await openFace(browser, { hosted: true });
    const frame = { type: 'meter', inPk: amp(-6.02), outPk: amp(-6.02), gr: -10 };
    await run(page, 1, { x: { live: true, post: [frame] } });
    const quiet = await run(page, 1, { x: { live: true, post: [] } });
    assert.deepEqual(quiet[Math.round(0.4 * 60)], ['\u22126.0', '\u221210.0', '\u22126.0'], 'within 500 ms the last frame holds');
    assert.equal(quiet[quiet.length - 1][1], '0.0', 'after it the press has returned');
    assert.notEqual(quiet[quiet.length - 1][0], '\u22126.0');
    await page.context().close();
});

test('a deeper frame between display frames is shown; the press bar is full from 24 dB', async () => {
    const page = await openFace(browser, { hosted: true });
    const meter = (gr) => ({ type: 'meter', inPk: 0.5, outPk: 0.5, gr });
    await program(page, { x: { live: true, post: [meter(-3), meter(-30), meter(-4)] } });
    await frames(page, 1000 / 60);
    assert.equal(await text(page, '#nGr'), '\u221230.0');
    assert.equal(await barHeight(page, 'mGr'), 92);
    // The next display frame without data restarts from the most recent frame's -4 dB.
    await frames(page, 1000 / 60);
    assert.equal(await text(page, '#nGr'), '\u221229.6');
    await page.context().close();
});

test('opening inside the program asks for no window size, whatever the menu had stored', async () => {
    const page = await openFace(browser, { hosted: true, stored: '1.5' });
    await program(page, { p: {} });
    await frames(page, 200);
    assert.deepEqual(await sent(page), [{ t: 'ready' }]);
    await page.context().close();
});
