// The face's knobs and power button, driven as a user drives them, in both modes.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { launch, openFace, frames, program, sent, text, knob, knobText, amp } = require('./face-page.js');

let browser;
test.before(async () => { browser = await launch(); });
test.after(async () => { await browser.close(); });


async function centre(locator) {
    const box = await locator.locator('svg').boundingBox();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// Drags vertically by dy screen pixels (negative is up), in small steps.
async function drag(page, locator, dy, shift) {
    const c = await centre(locator);
    if (shift) await page.keyboard.down('Shift');
    await page.mouse.move(c.x, c.y);
    await page.mouse.down();
    await page.mouse.move(c.x, c.y + dy, { steps: 12 });
    await page.mouse.up();
    if (shift) await page.keyboard.up('Shift');
}

async function toMinimum(page, label) {
    await knob(page, label).focus();
    for (let i = 0; i < 60; i++) await page.keyboard.press('ArrowDown');
}

test('value texts of the knobs and the meters', async () => {
    const page = await openFace(browser, { hosted: true });
    const rows = [
        ['Output', 0.05, '0.1 dB'], ['Output', 0.06, '+0.1 dB'], ['Output', 0, '0.0 dB'],
        ['Output', 3, '+3.0 dB'], ['Output', -24, '\u221224.0 dB'],
        // A value that shows as 0.0 shows no sign.
        ['Output', -0.04, '0.0 dB'], ['Output', -0.06, '\u22120.1 dB'],
        ['Ratio', 9.96, '10.0 : 1'], ['Ratio', 10, '10 : 1'], ['Ratio', 3, '3.0 : 1'], ['Ratio', 12.5, '13 : 1'],
        ['Attack', 0.999, '1.00 ms'], ['Attack', 9.96, '10.0 ms'], ['Attack', 2.5, '2.5 ms'], ['Attack', 10.5, '11 ms'],
        ['Release', 999.6, '1000 ms'], ['Release', 1000, '1.00 s'], ['Release', 2500, '2.50 s'], ['Release', 120, '120 ms'],
        ['Threshold', -18, '\u221218.0 dB'], ['Threshold', 0, '0.0 dB'],
        ['Threshold', -0.04, '0.0 dB'], ['Threshold', -0.06, '\u22120.1 dB']
    ];
    const ids = { Output: 'out', Ratio: 'ratio', Attack: 'att', Release: 'rel', Threshold: 'thr' };
    for (const [label, value, shown] of rows) {
        await program(page, { p: { [ids[label]]: value } });
        assert.equal(await knobText(page, label), shown, `${label} ${value}`);
    }

    // Meter numbers: each row is one frame of the program's meters, then one display frame.
    const meterRows = [
        [{ inPk: amp(-60) }, '#nIn', '—'],
        [{ inPk: amp(-59.96) }, '#nIn', '\u221260.0'],
        [{ outPk: amp(-59.96) }, '#nOut', '\u221260.0'],
        [{ inPk: amp(-0.04) }, '#nIn', '0.0'],
        [{ outPk: amp(-0.04) }, '#nOut', '0.0'],
        [{ inPk: amp(-0.06) }, '#nIn', '\u22120.1'],
        [{ gr: -0.05 }, '#nGr', '0.0'],
        [{ gr: -0.06 }, '#nGr', '\u22120.1']
    ];
    for (const [fields, selector, shown] of meterRows) {
        const fresh = await openFace(browser, { hosted: true });
        await program(fresh, { x: { live: true, post: [{ type: 'meter', inPk: 0, outPk: 0, gr: 0, ...fields }] } });
        await frames(fresh, 1000 / 60);
        assert.equal(await text(fresh, selector), shown, JSON.stringify(fields));
        await fresh.context().close();
    }
    assert.deepEqual(page.errors, []);
    await page.context().close();
});

test('dragging a linear knob: 180 design pixels for the whole travel, 700 with Shift', async () => {
    const cases = [
        // stored size, screen pixels for half the travel, Shift
        [null, 90, false],
        ['1.5', 135, false],
        [null, 350, true]
    ];
    for (const [stored, half, shift] of cases) {
        const page = await openFace(browser, { stored, viewport: { width: 1500, height: 1000 } });
        await toMinimum(page, 'Threshold');
        assert.equal(await knobText(page, 'Threshold'), '\u221260.0 dB');
        await drag(page, knob(page, 'Threshold'), -half, shift);
        assert.equal(await knobText(page, 'Threshold'), '\u221230.0 dB', `size ${stored}, ${half} px, Shift ${shift}`);
        await page.context().close();
    }
});

test('pressing Shift during a drag rescales the whole travel so far', async () => {
    const page = await openFace(browser);
    await toMinimum(page, 'Output');
    const c = await centre(knob(page, 'Output'));
    await page.mouse.move(c.x, c.y);
    await page.mouse.down();
    await page.mouse.move(c.x, c.y - 90, { steps: 5 });
    assert.equal(await knobText(page, 'Output'), '0.0 dB');
    await page.keyboard.down('Shift');
    await page.mouse.move(c.x, c.y - 91, { steps: 1 });
    // 91 of 700 design pixels: 0.13 of the travel above the minimum.
    assert.equal(await knobText(page, 'Output'), '\u221217.8 dB');
    await page.keyboard.up('Shift');
    await page.mouse.up();
    await page.context().close();
});

test('wheel, arrow keys and double click', async () => {
    const page = await openFace(browser);
    const ratio = knob(page, 'Ratio');
    const c = await centre(ratio);
    await page.mouse.move(c.x, c.y);
    const before = await page.evaluate(() => window.scrollY);
    // Ratio travels logarithmically: 3 sits at ln 3 / ln 20 of the travel.
    const at = (t) => Math.pow(20, t);
    const t3 = Math.log(3) / Math.log(20);
    const steps = [
        [() => page.mouse.wheel(0, -100), t3 + 0.01],
        [() => page.mouse.wheel(0, 100), t3],
        [() => page.mouse.wheel(0, 100), t3 - 0.01],
        [() => page.keyboard.press('ArrowUp'), t3 + 0.01],
        [() => page.keyboard.press('ArrowRight'), t3 + 0.03],
        [() => page.keyboard.press('ArrowDown'), t3 + 0.01],
        [() => page.keyboard.press('ArrowLeft'), t3 - 0.01],
        [() => page.keyboard.press('Shift+ArrowUp'), t3 - 0.005]
    ];
    await ratio.focus();
    for (const [act, t] of steps) {
        await act();
        await page.waitForTimeout(20);
        const v = at(t);
        assert.equal(await knobText(page, 'Ratio'), (v < 10 ? v.toFixed(1) : String(Math.round(v))) + ' : 1');
    }
    assert.equal(await page.evaluate(() => window.scrollY), before, 'the wheel does not scroll the page');
    await ratio.dblclick();
    assert.equal(await knobText(page, 'Ratio'), '3.0 : 1');
    await page.context().close();
});

test('the knobs draw their value arcs and pointers', async () => {
    const page = await openFace(browser, { hosted: true });
    const arcOf = (label) => knob(page, label).locator('path.a').getAttribute('d');
    const pointerOf = (label) => knob(page, label).locator('line.n').getAttribute('transform');
    assert.equal(await arcOf('Output'), '', 'the bipolar Output knob at 0 dB draws no arc');
    assert.equal(await pointerOf('Output'), 'rotate(0.00)');
    await program(page, { p: { out: 24 } });
    assert.equal(await arcOf('Output'), 'M0.00 -30.00A30 30 0 0 1 21.13 21.29');
    await program(page, { p: { out: -24 } });
    assert.equal(await arcOf('Output'), 'M-21.13 21.29A30 30 0 0 1 0.00 -30.00');
    await program(page, { p: { thr: 0 } });
    assert.equal(await arcOf('Threshold'), 'M-21.13 21.29A30 30 0 1 1 21.13 21.29', 'a full travel takes the large arc');
    assert.equal(await pointerOf('Threshold'), 'rotate(135.22)');
    await page.context().close();
});

test('the power button', async () => {
    for (const hosted of [false, true]) {
        const page = await openFace(browser, { hosted });
        if (hosted) await program(page, { p: {} });
        const power = page.locator('#veskPower');
        assert.equal(await power.textContent(), 'On');
        assert.equal(await power.getAttribute('aria-pressed'), 'true');
        await power.click();
        assert.equal(await power.textContent(), 'Off');
        assert.equal(await power.getAttribute('aria-pressed'), 'false');
        await power.click();
        assert.equal(await power.textContent(), 'On');
        assert.equal(await power.getAttribute('aria-pressed'), 'true');
        if (hosted) {
            const bypass = (await sent(page)).filter((e) => e.id === 'bypass');
            assert.deepEqual(bypass, [{ t: 'set', id: 'bypass', v: 1 }, { t: 'set', id: 'bypass', v: 0 }]);
            await page.evaluate(() => window.__clock.skip(300)); // past the 250 ms of the user's last move
            await program(page, { p: { bypass: true } });
            assert.equal(await power.textContent(), 'Off', 'a bool from the program counts as 1');
            await program(page, { p: { bypass: false } });
            assert.equal(await power.textContent(), 'On');
        }
        await page.context().close();
    }
});

test('the chassis texts', async () => {
    const page = await openFace(browser);
    assert.equal(await page.locator('.veskName b').textContent(), 'Ruva');
    assert.equal(await page.locator('.veskName span').textContent(), 'Compressor · Vesk');
    assert.equal(await page.locator('.veskSeal').textContent(), 'Vesk · Free');
    const get = page.locator('.veskFoot .veskGet');
    assert.equal(await get.textContent(), 'Get the full version');
    assert.match(await get.getAttribute('title'), /^Marlow Ruva: five compressors in one/);
    assert.deepEqual(await page.locator('.veskKnob i').allTextContents(), ['Threshold', 'Ratio', 'Attack', 'Release', 'Output']);
    assert.deepEqual(await page.locator('.veskKnob').evaluateAll((ks) => ks.map((k) => k.getAttribute('role'))),
                     ['slider', 'slider', 'slider', 'slider', 'slider']);
    await page.context().close();
});

test('a press on a knob gives it the keys but no focus glow; the keyboard\'s focus glows', async () => {
    const page = await openFace(browser);
    const focus = () => page.evaluate(() => {
        const k = document.activeElement;
        return [k.querySelector('i') && k.querySelector('i').textContent, k.matches(':focus-visible'), getComputedStyle(k.querySelector('svg')).filter];
    });
    const c = await centre(knob(page, 'Ratio'));
    await page.mouse.click(c.x, c.y);
    assert.deepEqual(await focus(), ['Ratio', false, 'none'], 'after a press');
    await page.keyboard.press('ArrowUp');
    assert.equal(await knobText(page, 'Ratio'), Math.pow(20, Math.log(3) / Math.log(20) + 0.02).toFixed(1) + ' : 1', 'the pressed knob takes the keys');
    assert.deepEqual(await focus(), ['Ratio', false, 'none'], 'the keys alone light nothing');

    await page.keyboard.press('Tab');
    const [label, visible, glow] = await focus();
    assert.deepEqual([label, visible], ['Attack', true], 'Tab moves the keyboard focus on');
    assert.match(glow, /drop-shadow/);
    await page.context().close();
});
