// The face kit with controls this product's face does not use: a toggle, a choice menu and a
// knob with a unit and no text function, built by a face script of the tests' own on the real
// markup and styles.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { launch, openFace, program, sent, knobText } = require('./face-page.js');

let browser;
test.before(async () => { browser = await launch(); });
test.after(async () => { await browser.close(); });

const FACE = `
window.changes = [];
window.kit = OBVesk.init({
    id: 'kit-test', name: 'Test', params: [
        { id: 'side', label: 'Side', toggle: true, on: 'Ext' },
        { id: 'model', label: 'Model', choices: ['Clean', 'VCA', 'FET'], def: 1 },
        { id: 'mix', label: 'Mix', min: 0, max: 100, def: 100, unit: '%' },
        { id: 'drive', label: 'Drive', min: 0, max: 10 }
    ],
    onChange: (id, v) => window.changes.push([id, v])
});`;

const openKit = (hosted) => openFace(browser, { hosted, routes: { 'ruva-vesk.js': FACE } });

test('defaults, texts and the chassis without a tagline or description', async () => {
    const page = await openKit(false);
    const got = await page.evaluate(() => ({
        v: Object.assign({}, window.kit.v), HOST: window.kit.HOST,
        tagline: document.querySelector('.veskName span').textContent,
        title: document.querySelector('.veskGet').hasAttribute('title'),
        status: document.getElementById('veskStatus').textContent,
        switches: [...document.querySelectorAll('.veskSwitch')].map((s) => [s.firstElementChild.tagName, s.firstElementChild.className, s.querySelector('i').textContent]),
        button: document.querySelector('.veskSwitch button').textContent,
        options: [...document.querySelectorAll('.veskSwitch option')].map((o) => [o.value, o.text]),
        select: [document.querySelector('.veskSwitch select').value, document.querySelector('.veskSwitch select').getAttribute('aria-label')]
    }));
    assert.deepEqual(got, {
        v: { side: 0, model: 1, mix: 100, drive: 0, bypass: 0 }, HOST: false,
        tagline: 'Vesk', title: false, status: 'Preview: a sound to hear it with, in the browser',
        switches: [['BUTTON', 'veskBtn', 'Side'], ['SELECT', 'veskBtn', 'Model']],
        button: 'Ext', options: [['0', 'Clean'], ['1', 'VCA'], ['2', 'FET']], select: ['1', 'Model']
    });
    assert.equal(await knobText(page, 'Mix'), '100 %');
    assert.equal(await knobText(page, 'Drive'), '0');
    await page.evaluate(() => window.kit.set('drive', 2.54));
    assert.equal(await knobText(page, 'Drive'), '2.5');
    await page.evaluate(() => window.kit.set('drive', 20));
    assert.equal(await knobText(page, 'Drive'), '10', 'the user is clamped to the range');

    await page.evaluate(() => {
        const box = document.getElementById('mIn');
        window.kit.meter(box, 0.25);
        window.kit.meter(box, 3);
    });
    assert.equal(await page.evaluate(() => document.querySelector('#mIn i').style.height), '100%');
    assert.deepEqual(page.errors, []);
    await page.context().close();
});

test('hosted: the toggle sends a bool, the choice its index, and both follow the program', async () => {
    const page = await openKit(true);
    await program(page, { p: { side: false, model: 1, mix: 100, drive: 0, bypass: false } });
    const button = page.locator('.veskSwitch button'), select = page.locator('.veskSwitch select');
    await button.click();
    assert.equal(await button.getAttribute('aria-pressed'), 'true');
    await select.selectOption('2');
    await button.click();
    assert.deepEqual((await sent(page)).filter((e) => e.t === 'set'),
                     [{ t: 'set', id: 'side', v: true }, { t: 'set', id: 'model', v: 2 }, { t: 'set', id: 'side', v: false }]);

    await page.evaluate(() => window.__clock.skip(300));
    await page.locator('.veskKnob').first().focus();
    await program(page, { p: { side: true, model: 0 } });
    assert.equal(await button.getAttribute('aria-pressed'), 'true', 'true from the program becomes 1');
    assert.equal(await select.inputValue(), '0');
    await select.focus();
    await program(page, { p: { model: 1 } });
    assert.equal(await select.inputValue(), '0', 'a focused menu is left alone while the user is in it');
    assert.equal(await page.evaluate(() => window.kit.v.model), 1);
    const changes = await page.evaluate(() => window.changes);
    assert.deepEqual(changes.slice(-3), [['side', 1], ['model', 0], ['model', 1]]);
    await page.context().close();
});

test('waiting: more than a second without a state message', async () => {
    const page = await openKit(true);
    const waiting = () => page.evaluate(() => window.kit.waiting());
    assert.equal(await waiting(), false);
    await page.evaluate(() => window.__clock.skip(1001));
    assert.equal(await waiting(), true, 'before the first message, reckoned from the page clock');
    await program(page, { p: {} });
    assert.equal(await waiting(), false);
    await page.evaluate(() => window.__clock.skip(1000));
    assert.equal(await waiting(), false);
    await page.evaluate(() => window.__clock.skip(2));
    assert.equal(await waiting(), true);
    await page.context().close();
    const preview = await openKit(false);
    await preview.evaluate(() => window.__clock.skip(5000));
    assert.equal(await preview.evaluate(() => window.kit.waiting()), false, 'never in a browser');
    await preview.context().close();
});
