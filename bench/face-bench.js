// The face's cost on the browser's main thread, in headless Chromium through playwright-core:
// for each page (hosted with moving meters, hosted with nothing playing, the preview playing
// its drum loop) and size (100 %, 150 %, Fit on a 1920 x 1080 screen), the main-thread time per
// animation frame (mean and 95th percentile), frames per second and frames that took over 25 ms,
// with the scene's shortcuts and beside it the same run drawing every frame whole.
//
//   node bench/face-bench.js [build-folder] [seconds per run]
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { chromium } = require('playwright-core');

const build = path.resolve(process.argv[2] || path.join(__dirname, '..', 'build', 'release'));
const SECONDS = Number(process.argv[3]) || 5;
const PAGE_DIR = path.join(build, 'page');
const ORIGIN = 'https://ruva.test';
const MIME = { '.html': 'text/html', '.css': 'text/css', '.js': 'text/javascript', '.woff2': 'font/woff2' };

// Runs in the page before its scripts: a stand-in for the program's bridge sending 30 state
// messages a second, with six meter frames each whose level and reduction move all the time
// when `meters` is set.
function bridge(meters) {
    const listeners = {};
    window.__JUCE__ = {
        backend: {
            emitEvent() {},
            addEventListener(id, fn) { (listeners[id] = listeners[id] || []).push(fn); }
        }
    };
    let n = 0;
    setInterval(() => {
        n++;
        const post = [];
        for (let i = 0; meters && i < 6; i++) {
            const t = (6 * n + i) / 180;
            const inDb = -14 + 8 * Math.sin(2 * Math.PI * 0.7 * t), gr = -6 - 5 * Math.sin(2 * Math.PI * 0.43 * t);
            post.push({ type: 'meter', inPk: Math.pow(10, inDb / 20), outPk: Math.pow(10, (inDb + gr) / 20), gr });
        }
        const d = { p: { thr: -18, ratio: 3, att: 10, rel: 120, out: 0, bypass: false }, x: { live: meters, sr: 48000, post } };
        (listeners.obState || []).forEach((fn) => fn(d));
    }, 1000 / 30);
}

// Runs in the page before its scripts: times every animation frame from the start of its
// callbacks to the end of the frame's own work (style, layout, paint), which a message posted
// from the callbacks sees end, and counts the frames.
function frameTimer(whole) {
    if (whole) document.addEventListener('DOMContentLoaded', () => { document.getElementById('scene').dataset.redraw = 'whole'; });
    const times = [], gaps = [];
    let last = null;
    const channel = new MessageChannel();
    let started = 0;
    channel.port1.onmessage = () => times.push(performance.now() - started);
    const raf = window.requestAnimationFrame.bind(window);
    function tick(now) {
        started = performance.now();
        if (last !== null) gaps.push(now - last);
        last = now;
        channel.port2.postMessage(0);
        raf(tick);
    }
    // Ahead of the face's own callback, so that it is timed too.
    raf(tick);
    window.__frames = { times, gaps, reset() { times.length = 0; gaps.length = 0; } };
}

const SIZES = [
    { name: '100 %', hosted: { width: 900, height: 560 }, preview: { width: 916, height: 576 }, menu: '1' },
    { name: '150 %', hosted: { width: 1350, height: 840 }, preview: { width: 1920, height: 1080 }, menu: '1.5' },
    { name: 'Fit on 1920 x 1080', hosted: { width: 1920, height: 1080 }, preview: { width: 1920, height: 1080 }, menu: 'fit' }
];
const PAGES = [
    { name: 'hosted, meters moving', hosted: true, meters: true },
    { name: 'hosted, nothing playing', hosted: true, meters: false },
    { name: 'preview, drum loop', hosted: false }
];

async function measure(browser, page, size, whole) {
    const context = await browser.newContext({ viewport: page.hosted ? size.hosted : size.preview });
    await context.route(ORIGIN + '/**', (route) => {
        const name = path.basename(new URL(route.request().url()).pathname) || 'index.html';
        const file = path.join(PAGE_DIR, name);
        if (!fs.existsSync(file)) return route.fulfill({ status: 404, body: '' });
        return route.fulfill({ status: 200, contentType: MIME[path.extname(name)] || 'application/octet-stream', body: fs.readFileSync(file) });
    });
    const tab = await context.newPage();
    await tab.addInitScript(frameTimer, whole);
    if (page.hosted) await tab.addInitScript(bridge, page.meters);
    else await tab.addInitScript((menu) => localStorage.setItem('obwin2.ob-ruva-vesk', menu), size.menu);
    await tab.goto(ORIGIN + '/index.html' + (page.hosted ? '' : '?play'));
    await tab.evaluate(() => document.fonts.ready);
    // Settle: the preview starts its sound, the meters begin to move.
    await tab.waitForTimeout(1500);
    if (!page.hosted) {
        const playing = await tab.evaluate(() => document.getElementById('play').textContent === 'Stop');
        if (!playing) throw new Error('the preview did not play: ' + await tab.evaluate(() => document.getElementById('status').textContent));
    }
    await tab.evaluate(() => window.__frames.reset());
    await tab.waitForTimeout(SECONDS * 1000);
    const { times, gaps } = await tab.evaluate(() => ({ times: window.__frames.times.slice(), gaps: window.__frames.gaps.slice() }));
    await context.close();
    const sorted = times.slice().sort((a, b) => a - b);
    const span = gaps.reduce((a, b) => a + b, 0) / 1000;
    return {
        mean: times.reduce((a, b) => a + b, 0) / times.length,
        p95: sorted[Math.floor(0.95 * (sorted.length - 1))],
        fps: gaps.length / span,
        long: gaps.filter((g) => g > 25).length
    };
}

(async () => {
    const browser = await chromium.launch({
        executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
        args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required']
    });
    console.log(`Main-thread time per animation frame in ms (mean, 95th percentile), frames per second and frames over 25 ms, ${SECONDS} s a run; "whole" draws every frame whole.`);
    console.log(['page', 'size', 'mean', 'p95', 'fps', '>25ms', 'whole mean', 'whole p95', 'whole fps', 'whole >25ms', 'whole / mended'].join(' | '));
    for (const page of PAGES) {
        for (const size of SIZES) {
            const fast = await measure(browser, page, size, false);
            const whole = await measure(browser, page, size, true);
            const f = (v) => v.toFixed(2);
            console.log([page.name, size.name, f(fast.mean), f(fast.p95), fast.fps.toFixed(1), fast.long,
                         f(whole.mean), f(whole.p95), whole.fps.toFixed(1), whole.long, (whole.mean / fast.mean).toFixed(2)].join(' | '));
        }
    }
    await browser.close();
})().catch((e) => {
    console.error(e);
    process.exit(1);
});
