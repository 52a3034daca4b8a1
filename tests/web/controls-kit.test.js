// The series' controls kit, which ships with the page though this face uses only its namespace:
// its text helpers as tables, its panel knob and its button row driven as a user drives them.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { launch, openFace } = require('./face-page.js');

let browser, page;
test.before(async () => {
    browser = await launch();
    page = await openFace(browser, { clock: false });
});
test.after(async () => { await browser.close(); });

test('fmtHz, fmtDb and parseNum', async () => {
    const hz = [[20, '20.0 Hz'], [99.94, '99.9 Hz'], [100, '100 Hz'], [999.4, '999 Hz'], [1000, '1.00 kHz'], [2400, '2.40 kHz'], [9999, '10.00 kHz'], [10000, '10.0 kHz'], [18500, '18.5 kHz']];
    const db = [[[0], '+0.0 dB'], [[3.25, 2], '+3.25 dB'], [[-3.5], '-3.5 dB'], [[-0.04], '-0.0 dB'], [[12, 0], '+12 dB']];
    const num = [['2.4k', 2400], ['250 hz', 250], ['-3.5 dB', -3.5], ['.5', 0.5], ['  +7  ', 7], ['1.5 K', 1500], ['5.', 5], ['abc', NaN], ['', NaN], ['k', NaN], ['-', NaN], [null, NaN]];
    const got = await page.evaluate(([hz, db, num]) => ({
        hz: hz.map(([f]) => Marlow.fmtHz(f)),
        db: db.map(([args]) => Marlow.fmtDb(...args)),
        num: num.map(([s]) => Marlow.parseNum(s)),
        clamp: [Marlow.clamp(5, 0, 1), Marlow.clamp(-5, 0, 1), Marlow.clamp(0.5, 0, 1)],
        el: (() => { const e = Marlow.el('span', 'cap', 'Mix'); return [e.tagName, e.className, e.textContent]; })()
    }), [hz, db, num]);
    hz.forEach(([f, t], i) => assert.equal(got.hz[i], t, `fmtHz(${f})`));
    db.forEach(([args, t], i) => assert.equal(got.db[i], t, `fmtDb(${args})`));
    num.forEach(([s, v], i) => assert.ok(Object.is(got.num[i], v), `parseNum(${JSON.stringify(s)}) gave ${got.num[i]}`));
    assert.deepEqual(got.clamp, [1, 0, 0.5]);
    assert.deepEqual(got.el, ['SPAN', 'cap', 'Mix']);
});

// A knob from 20 Hz to 20 kHz on a log travel, shown on the page, recording what onInput hears.
async function makeKnob(extra = '') {
    await page.evaluate((extra) => {
        document.querySelectorAll('.knobBox').forEach((e) => e.remove());
        window.inputs = [];
        window.k = Marlow.knob(Object.assign({
            label: 'Cut', min: 20, max: 20000, value: 1000, def: 200, skew: 'log',
            format: (v) => Marlow.fmtHz(v), onInput: (v) => window.inputs.push(v)
        }, extra ? JSON.parse(extra) : {}));
        // The page's style sheets have no rules for the kit: lay the knob out here.
        window.k.el.style.cssText = 'position:fixed;left:40px;top:40px;width:122px;z-index:9;background:#000';
        window.k.el.querySelector('.knobWrap').style.cssText = 'position:relative;width:122px;height:122px';
        window.k.el.querySelector('svg').style.cssText = 'width:122px;height:122px';
        window.k.el.querySelector('.knob').style.cssText = 'position:absolute;inset:0';
        document.body.appendChild(window.k.el);
    }, extra);
}
const knobValue = () => page.evaluate(() => window.k.get());
const position = (v) => Math.log(v / 20) / Math.log(1000);

test('the panel knob: set, fire and its drawing', async () => {
    await makeKnob();
    const got = await page.evaluate(() => {
        const k = window.k, seen = [];
        k.set('500');
        k.set(NaN);
        seen.push(k.get());
        k.set(50000);
        seen.push(k.get());
        k.set(20000);
        k.set(20000, true);
        return { seen, inputs: window.inputs.slice(), text: k.el.querySelector('.value').textContent,
                 valuetext: k.el.querySelector('.knob').getAttribute('aria-valuetext'), ticks: k.el.querySelectorAll('line').length,
                 arcs: [...k.el.querySelectorAll('path')].map((p) => p.getAttribute('d')),
                 marker: k.el.querySelector('.marker').style.transform, label: k.el.querySelector('.label').textContent };
    });
    assert.deepEqual(got.seen, [1000, 20000]);
    assert.deepEqual(got.inputs, [20000], 'set with fire calls onInput even when nothing changed');
    assert.equal(got.text, '20.0 kHz');
    assert.equal(got.valuetext, '20.0 kHz');
    assert.equal(got.ticks, 21);
    assert.equal(got.arcs[0], got.arcs[1], 'at the end of the travel the value arc is the whole track');
    assert.match(got.arcs[0], / 1 1 /, 'a sweep of 276 degrees takes the large arc');
    assert.equal(got.marker, 'rotate(138deg)');
    assert.equal(got.label, 'Cut');

    await page.evaluate(() => window.k.set(20));
    assert.equal(await page.evaluate(() => window.k.el.querySelectorAll('path')[1].getAttribute('d')), '', 'no arc at the origin');
});

test('the panel knob: drag, wheel, keys and double click', async () => {
    await makeKnob('{"value": 100}');
    const box = await page.locator('.knobBox .knob').boundingBox();
    const x = box.x + box.width / 2, y = box.y + box.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y - 95, { steps: 5 });
    await page.mouse.up();
    assert.ok(Math.abs(position(await knobValue()) - (position(100) + 0.5)) < 1e-9, '190 pixels for the whole travel');

    await page.keyboard.down('Shift');
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y + 190, { steps: 7 });
    await page.mouse.up();
    await page.keyboard.up('Shift');
    let t = position(100) + 0.5 - 0.15;
    await page.mouse.move(x, y);
    assert.ok(Math.abs(position(await knobValue()) - t) < 1e-9, 'with Shift, 0.15 of that');

    const steps = [
        [() => page.mouse.wheel(0, -100), 0.012], [() => page.mouse.wheel(0, 100), -0.012],
        [() => page.keyboard.press('ArrowUp'), 0.01], [() => page.keyboard.press('ArrowLeft'), -0.01],
        [() => page.keyboard.press('Shift+ArrowRight'), 0.001]
    ];
    for (const [act, dt] of steps) {
        await act();
        await page.waitForTimeout(20);
        t += dt;
        assert.ok(Math.abs(position(await knobValue()) - t) < 1e-9, `${act} by ${dt}`);
    }
    await page.keyboard.down('Shift');
    await page.mouse.wheel(0, -100);
    await page.waitForTimeout(20);
    await page.keyboard.up('Shift');
    t += 0.002;
    assert.ok(Math.abs(position(await knobValue()) - t) < 1e-9, 'Shift and the wheel');

    await page.locator('.knobBox .knob').dblclick();
    assert.equal(await knobValue(), 200, 'a double click returns to def');
    await makeKnob('{"def": null}');
    await page.evaluate(() => window.k.set(5000, true));
    await page.locator('.knobBox .knob').dblclick();
    assert.equal(await knobValue(), 1000, 'or, without one, to the starting value');
});

test('the panel knob: typing a value, Escape, and disabled', async () => {
    await makeKnob();
    const field = page.locator('.knobBox .value input');
    await page.locator('.knobBox .value').click();
    assert.equal(await field.inputValue(), '1.00 kHz');
    assert.equal(await field.evaluate((f) => f.selectionStart === 0 && f.selectionEnd === f.value.length), true, 'the text is selected');
    await page.keyboard.type('2.4k');
    await page.keyboard.press('Enter');
    assert.equal(await knobValue(), 2400);
    assert.equal(await page.locator('.knobBox .value').textContent(), '2.40 kHz');

    await page.locator('.knobBox .value').click();
    await page.keyboard.type('300');
    await page.keyboard.press('Escape');
    assert.equal(await knobValue(), 2400, 'Escape cancels');

    await page.locator('.knobBox .value').click();
    await page.keyboard.type('loud');
    await page.locator('body').click({ position: { x: 600, y: 5 } });
    assert.equal(await knobValue(), 2400, 'a text that is not a number changes nothing');
    assert.equal(await page.locator('.knobBox .value').textContent(), '2.40 kHz');

    // The field's keys go no further: Arrow Up in it does not turn the knob.
    await page.locator('.knobBox .value').click();
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Escape');
    assert.equal(await knobValue(), 2400);

    await page.evaluate(() => window.k.setEnabled(false));
    assert.equal(await page.locator('.knobBox').getAttribute('class'), 'knobBox disabled');
    await page.evaluate(() => window.k.setEnabled(true));
    assert.equal(await page.locator('.knobBox').getAttribute('class'), 'knobBox');
});

test('the button row', async () => {
    const got = await page.evaluate(() => {
        const changes = [];
        const s = Marlow.seg({ label: 'Model', options: [['clean', 'Clean'], ['fet', 'FET'], ['opto', 'Opto']], value: 'fet', onChange: (v) => changes.push(v) });
        document.body.appendChild(s.el);
        const on = () => [...s.el.querySelectorAll('button')].filter((b) => b.classList.contains('on')).map((b) => b.textContent);
        const seen = [on()];
        s.el.querySelectorAll('button')[1].click();
        s.el.querySelectorAll('button')[2].click();
        seen.push(on());
        s.set('clean');
        seen.push(on());
        s.setEnabled(false);
        const disabled = s.el.className;
        s.el.remove();
        return { seen, changes, get: s.get(), cap: s.el.querySelector('.cap').textContent, disabled, row: s.el.querySelector('.seg') !== null };
    });
    assert.deepEqual(got, { seen: [['FET'], ['Opto'], ['Clean']], changes: ['opto'], get: 'clean', cap: 'Model', disabled: 'segBox disabled', row: true });
});
