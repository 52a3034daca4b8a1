// What the face's page tests share: Chromium through playwright-core, the page files served
// from the source tree under one made-up origin, a stand-in for the program's bridge, and a
// clock the test drives (animation frames, performance.now and Date).
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { chromium } = require('playwright-core');

const ROOT = path.resolve(__dirname, '..', '..');
// The assembled page folder of the build tree (the files the deliverables embed), served under a
// made-up secure origin, as the program's own is: audio worklets exist only in secure contexts.
const PAGE_DIR = process.env.OB_PAGE_DIR || path.join(ROOT, 'build', 'release', 'page');
const SHOT_DIR = process.env.OB_SHOT_DIR || path.join(PAGE_DIR, '..', 'page-shots');
const ORIGIN = 'https://ruva.test';

const MIME = { '.html': 'text/html', '.css': 'text/css', '.js': 'text/javascript', '.woff2': 'font/woff2' };

function pageFile(name) {
    const file = path.join(PAGE_DIR, path.basename(name));
    return fs.existsSync(file) && fs.statSync(file).isFile() ? file : null;
}

async function launch() {
    return chromium.launch({
        executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
        args: [
            '--no-sandbox',
            '--autoplay-policy=no-user-gesture-required',
            '--use-fake-device-for-media-stream',
            '--use-fake-ui-for-media-stream',
            '--font-render-hinting=none'
        ]
    });
}

// Runs in the page before its scripts: every animation frame waits for the test's clock.
function clockStub() {
    let now = 0;
    let queue = [];
    const epoch = Date.UTC(2026, 0, 1);
    performance.now = () => now;
    Date.now = () => epoch + now;
    window.requestAnimationFrame = (cb) => { queue.push(cb); return queue.length; };
    window.cancelAnimationFrame = () => {};
    window.__clock = {
        get now() { return now; },
        // Advances by ms in display frames of step ms, calling back after each one.
        run(ms, step, each) {
            const frames = Math.round(ms / step);
            const seen = [];
            for (let i = 0; i < frames; i++) {
                now += step;
                const due = queue;
                queue = [];
                due.forEach((cb) => cb(now));
                if (each) seen.push(each());
            }
            return seen;
        },
        // Moves the clock without a display frame, as when only messages arrive.
        skip(ms) { now += ms; }
    };
}

// Runs in the page before its scripts: the program's side of the bridge.
function bridgeStub() {
    const listeners = {};
    window.__sent = [];
    window.__JUCE__ = {
        backend: {
            emitEvent(id, v) { window.__sent.push({ id, v: JSON.parse(JSON.stringify(v)) }); },
            addEventListener(id, fn) { (listeners[id] = listeners[id] || []).push(fn); }
        }
    };
    window.__program = (d) => (listeners.obState || []).forEach((fn) => fn(d));
}

// Runs in the page before its scripts: the scene draws every frame whole, without its shortcuts.
function wholeRedraw() {
    document.addEventListener('DOMContentLoaded', () => { document.getElementById('scene').dataset.redraw = 'whole'; });
}

// Opens the face. Options: hosted, query (the address's query part), stored (the size menu's
// stored choice), clock (stub the clock), viewport, scale (device pixels a pixel), routes ({name: body} served instead of the
// file), init (a further script run before the page's own), whole (the scene draws every frame
// whole).
async function openFace(browser, o = {}) {
    const context = await browser.newContext({ viewport: o.viewport || { width: 1000, height: 700 }, deviceScaleFactor: o.scale || 1 });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    page.errors = errors;
    if (o.clock !== false) await page.addInitScript(clockStub);
    if (o.hosted) await page.addInitScript(bridgeStub);
    if (o.stored) await page.addInitScript((v) => localStorage.setItem('obwin2.ob-ruva-vesk', v), o.stored);
    if (o.init) await page.addInitScript(o.init);
    if (o.whole) await page.addInitScript(wholeRedraw);
    const routes = o.routes || {};
    await page.route(ORIGIN + '/**', async (route) => {
        const name = new URL(route.request().url()).pathname.slice(1) || 'index.html';
        if (Object.prototype.hasOwnProperty.call(routes, name)) {
            return route.fulfill({ status: 200, contentType: MIME[path.extname(name)], body: routes[name] });
        }
        const file = pageFile(name);
        if (!file) return route.fulfill({ status: 404, body: '' });
        return route.fulfill({ status: 200, contentType: MIME[path.extname(name)] || 'application/octet-stream', body: fs.readFileSync(file) });
    });
    await page.goto(ORIGIN + '/' + (o.page || 'index.html') + (o.query || ''));
    return page;
}

// Frames of the clock: ms in steps of step ms (60 a second unless told).
function frames(page, ms, step = 1000 / 60) {
    return page.evaluate(([ms, step]) => window.__clock.run(ms, step), [ms, step]);
}

// A state message from the program, as the editor builds it.
function program(page, d) {
    return page.evaluate((d) => window.__program(d), d);
}

function sent(page) {
    return page.evaluate(() => window.__sent.filter((e) => e.id === 'ob').map((e) => e.v));
}

function text(page, selector) {
    return page.locator(selector).first().textContent();
}

// A knob of the face by its label, and its value text.
function knob(page, label) {
    return page.locator('.veskKnob', { has: page.locator('i', { hasText: label }) });
}
function knobText(page, label) {
    return knob(page, label).locator('b').textContent();
}

// The preview's status text, and a wait for it to match a pattern that names what it saw instead.
function status(page) {
    return page.locator('#status').textContent();
}
async function waitStatus(page, pattern) {
    try {
        await page.waitForFunction((p) => new RegExp(p).test(document.getElementById('status').textContent), pattern.source, { timeout: 5000 });
    } catch (e) {
        throw new Error(`status "${await status(page)}" never matched ${pattern}`);
    }
}

// The dB level as an engine's meter frame carries it, linear.
function amp(db) {
    return Math.pow(10, db / 20);
}

module.exports = { ROOT, PAGE_DIR, SHOT_DIR, ORIGIN, launch, openFace, frames, program, sent, text, knob, knobText, status, waitStatus, amp, pageFile };
