// The preview engine and its two sounds, on a test page of the tests' own that loads only the
// controls kit and the preview audio, with a small worklet processor of the tests' own.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { launch, openFace, sent, status, waitStatus } = require('./face-page.js');
const { workletCode } = require('./test-worklet.js');

let browser;
test.before(async () => { browser = await launch(); });
test.after(async () => { await browser.close(); });

// The page's elements as the preview expects them, with the live input and a custom sound on
// the list; window.preview(options) makes the engine and records what the processor posts.
const PAGE = `<!doctype html><meta charset="utf-8"><body>
<button id="play">Play</button>
<select id="source"><option value="loop">Drum loop</option><option value="pink">Pink noise</option>
<option value="file">Audio file…</option><option value="input">Live input</option><option value="tone">Test tone</option></select>
<span id="status">Press Play</span><input id="monitor" type="range" min="-60" max="0" value="-10"><input id="audioFile" type="file" accept="audio/*">
<script src="marlow.js"></script><script src="ob-host.js"></script><script src="marlow-audio.js"></script>
<script>
window.heard = [];
window.readies = 0;
window.preview = (extra) => {
    const $ = (id) => document.getElementById(id);
    window.engine = Marlow.preview(Object.assign({
        code: window.CODE, name: 'test-proc',
        els: { source: $('source'), play: $('play'), monitor: $('monitor'), status: $('status'), file: $('audioFile') },
        onMessage: (d) => window.heard.push(d),
        onReady: () => { window.readies++; },
        custom: { tone: (ctx) => { const b = ctx.createBuffer(2, ctx.sampleRate, ctx.sampleRate); b.getChannelData(0).fill(0.25); return b; } }
    }, extra || {}));
    return true;
};
</script></body>`;

async function openTestPage(o = {}) {
    const page = await openFace(browser, {
        ...o,
        clock: false,
        page: 'audio-test.html',
        routes: { 'audio-test.html': PAGE },
        init: `window.CODE = ${JSON.stringify(o.code || workletCode('test-proc'))};
               ${o.init || ''}`
    });
    await page.evaluate(() => window.preview());
    return page;
}


// A 16-bit PCM WAV file of a short stereo sine.
function wav(seconds = 0.25, rate = 48000) {
    const n = Math.round(seconds * rate), data = Buffer.alloc(44 + n * 4);
    data.write('RIFF', 0); data.writeUInt32LE(36 + n * 4, 4); data.write('WAVEfmt ', 8);
    data.writeUInt32LE(16, 16); data.writeUInt16LE(1, 20); data.writeUInt16LE(2, 22); data.writeUInt32LE(rate, 24);
    data.writeUInt32LE(rate * 4, 28); data.writeUInt16LE(4, 32); data.writeUInt16LE(16, 34); data.write('data', 36); data.writeUInt32LE(n * 4, 40);
    for (let i = 0; i < n; i++) {
        const v = Math.round(8000 * Math.sin(2 * Math.PI * 440 * i / rate));
        data.writeInt16LE(v, 44 + i * 4); data.writeInt16LE(v, 46 + i * 4);
    }
    return data;
}

test('the drum loop is the same sample for sample, 0.7 at its peak, two bars at 104 bpm', async () => {
    const measure = () => (() => {
        const out = {};
        for (const rate of [48000, 44100]) {
            const b = Marlow.sounds.drumLoop(new OfflineAudioContext(2, 1, rate));
            let hash = 2166136261, peak = 0;
            for (let ch = 0; ch < 2; ch++) {
                const bits = new Uint32Array(b.getChannelData(ch).slice().buffer);
                for (let i = 0; i < bits.length; i++) hash = Math.imul(hash ^ bits[i], 16777619) >>> 0;
                for (const v of b.getChannelData(ch)) peak = Math.max(peak, Math.abs(v));
            }
            out[rate] = { length: b.length, channels: b.numberOfChannels, rate: b.sampleRate, peak, hash,
                          again: Marlow.sounds.drumLoop(new OfflineAudioContext(2, 1, rate)).getChannelData(1).slice(0, 4096).join() ===
                                 b.getChannelData(1).slice(0, 4096).join() };
        }
        return out;
    })();
    const first = await openTestPage(), second = await openTestPage();
    const a = await first.evaluate(measure), b = await second.evaluate(measure);
    assert.deepEqual(a, b, 'two page loads make the same loop');
    assert.equal(a[48000].length, Math.round(8 * 60 / 104 * 48000));
    assert.equal(a[44100].length, Math.round(8 * 60 / 104 * 44100));
    for (const rate of [48000, 44100]) {
        assert.equal(a[rate].channels, 2);
        assert.equal(a[rate].rate, rate);
        assert.equal(a[rate].peak, Math.fround(0.7));
        assert.ok(a[rate].again);
    }
    await first.context().close();
    await second.context().close();
});

// The loop's generator, kept exactly to 31 bits: the n-th draw.
function draws(count) {
    let seed = 7n;
    const out = [];
    for (let i = 0; i < count; i++) {
        seed = (seed * 1103515245n + 12345n) & 0x7fffffffn;
        out.push(Number(seed) / 1073741823 - 1);
    }
    return out;
}

test('the loop draws its noise from the 31-bit generator, in the order the sounds are rendered', async () => {
    const page = await openTestPage();
    const rate = 48000;
    const diff = await page.evaluate((rate) => {
        const b = Marlow.sounds.drumLoop(new OfflineAudioContext(2, 1, rate));
        const L = b.getChannelData(0), R = b.getChannelData(1);
        return Array.from({ length: 40 }, (_, i) => L[i] - R[i]);
    }, rate);
    // In its first 4 ms only the first kick, the first hat and the first bass note sound; only the
    // hat is panned, so left minus right is 0.35 of the hat. Before the hat's draws come the seven
    // kicks' 4 ms of noise, the four snares and the quiet snare, which the loop's end cuts short.
    const beat = 60 / 104, length = Math.round(8 * beat * rate);
    const before = 7 * Math.round(0.004 * rate) + 4 * Math.round(0.4 * rate) + (length - Math.round(7.5 * beat * rate));
    const w = draws(before + 40).slice(before);
    const hat = w.map((x, i) => (x - (i ? w[i - 1] : 0)) * 0.11 * Math.exp(-i / rate / 0.028));
    const scale = diff[0] / (0.35 * hat[0]);
    for (let i = 0; i < 40; i++) assert.ok(Math.abs(diff[i] - 0.35 * hat[i] * scale) < 2e-6, `sample ${i}: ${diff[i]} against ${0.35 * hat[i] * scale}`);
    await page.context().close();
});

test('each pink-noise channel is -18 dB RMS over its 8 seconds', async () => {
    const page = await openTestPage();
    const got = await page.evaluate(() => {
        const b = Marlow.sounds.pinkNoise(new OfflineAudioContext(2, 1, 48000));
        const db = [0, 1].map((ch) => {
            const d = b.getChannelData(ch);
            let sum = 0;
            for (const v of d) sum += v * v;
            return 20 * Math.log10(Math.sqrt(sum / d.length));
        });
        const same = b.getChannelData(0).slice(0, 64).join() === b.getChannelData(1).slice(0, 64).join();
        return { length: b.length, db, same };
    });
    assert.equal(got.length, 8 * 48000);
    for (const db of got.db) assert.ok(Math.abs(db + 18) < 0.001, `${db} dB`);
    assert.equal(got.same, false, 'the channels are generated independently');
    await page.context().close();
});

test('starting, switching and stopping sources', async () => {
    const page = await openTestPage({ query: '?rate=44100' });
    assert.equal(await page.evaluate(() => window.engine.ctx), null, 'no audio graph before the first Play');
    await page.selectOption('#source', 'pink');
    assert.equal(await status(page), 'Press Play', 'a change of source while stopped starts nothing');
    assert.equal(await page.evaluate(() => window.engine.ctx), null);

    await page.click('#play');
    await waitStatus(page, /^Pink noise · 44\.1 kHz$/);
    assert.equal(await page.evaluate(() => window.engine.ctx.sampleRate), 44100);
    assert.equal(await page.locator('#play').textContent(), 'Stop');
    assert.equal(await page.locator('#play').getAttribute('class'), 'on');
    assert.equal(await page.evaluate(() => window.readies), 1);
    assert.ok(await page.evaluate(() => Math.abs(window.engine.mon.gain.value - Math.pow(10, -10 / 20)) < 1e-6));

    await page.selectOption('#source', 'loop');
    await waitStatus(page, /^Drum loop · 44\.1 kHz$/);
    await page.selectOption('#source', 'tone');
    await waitStatus(page, /^Test tone · 44\.1 kHz$/);
    await page.waitForFunction(() => window.heard.some((d) => d.type === 'meter' && Math.abs(d.inPk - 0.25) < 1e-6));

    await page.click('#play');
    assert.equal(await status(page), 'Audio idle');
    assert.equal(await page.locator('#play').textContent(), 'Play');
    assert.equal(await page.locator('#play').getAttribute('class'), '');
    assert.equal(await page.evaluate(() => window.engine.playing), false);
    await page.waitForFunction(() => window.heard.filter((d) => d.type === 'echo' && d.msg.type === 'host').length >= 4);
    const host = await page.evaluate(() => window.heard.filter((d) => d.type === 'echo' && d.msg.type === 'host').map((d) => d.msg));
    assert.deepEqual(host.filter((m) => m.playing), [1, 2, 3].map(() => ({ type: 'host', playing: true, ppq: 0 })));
    assert.deepEqual(host[host.length - 1], { type: 'host', playing: false });
    assert.equal(await page.evaluate(() => window.readies), 1, 'the graph is built once');

    // The monitor glides to its new level; at or below -60 dB it is silent.
    await page.evaluate(() => { const m = document.getElementById('monitor'); m.value = '-60'; m.dispatchEvent(new Event('input')); });
    await page.waitForFunction(() => window.engine.mon.gain.value < 1e-3);
    await page.context().close();
});

test('the rate from the address is used only from 8000 to 192000', async () => {
    const device = await (await openTestPage()).evaluate(() => new AudioContext().sampleRate);
    for (const [query, rate] of [['?rate=8000', 8000], ['?rate=192000', 192000], ['?rate=200000', device], ['?rate=7999', device], ['?rate=fast', device], ['', device]]) {
        const page = await openTestPage({ query });
        await page.click('#play');
        await waitStatus(page, / kHz$/);
        assert.equal(await page.evaluate(() => window.engine.ctx.sampleRate), rate, query);
        assert.equal(await status(page), 'Drum loop · ' + (rate / 1000).toFixed(1) + ' kHz');
        await page.context().close();
    }
});

test('audio files: the chooser, the same file twice, and a file that is not audio', async () => {
    const page = await openTestPage({
        query: '?rate=48000',
        init: `const decode = BaseAudioContext.prototype.decodeAudioData;
               window.decodes = 0;
               BaseAudioContext.prototype.decodeAudioData = function (...a) { window.decodes++; return decode.apply(this, a); };`
    });
    const choose = async (act, file) => {
        const [chooser] = await Promise.all([page.waitForEvent('filechooser'), act()]);
        await chooser.setFiles(file);
    };
    const tone = { name: 'tone.wav', mimeType: 'audio/wav', buffer: wav() };
    await choose(() => page.selectOption('#source', 'file'), tone);
    await waitStatus(page, /^tone\.wav · 48\.0 kHz$/);
    await choose(() => page.selectOption('#source', 'file'), tone);
    await page.waitForFunction(() => window.decodes === 2);
    await waitStatus(page, /^tone\.wav · 48\.0 kHz$/);

    await choose(() => page.selectOption('#source', 'file'), { name: 'notes.txt', mimeType: 'audio/wav', buffer: Buffer.from('not a sound') });
    await waitStatus(page, /^That file could not be read as audio$/);
    assert.equal(await page.evaluate(() => window.engine.fileName), 'tone.wav', 'the previous file stays');
    assert.equal(await page.evaluate(() => window.engine.playing), true, 'and keeps playing');
    await page.click('#play');
    await page.click('#play');
    await waitStatus(page, /^tone\.wav · 48\.0 kHz$/);
    await page.context().close();
});

test('Play with the file source and no file opens the chooser and plays nothing', async () => {
    const page = await openTestPage();
    await page.evaluate(() => { document.getElementById('source').value = 'file'; });
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#play')]);
    assert.ok(chooser);
    assert.equal(await page.evaluate(() => window.engine.playing), false);
    assert.equal(await status(page), 'Press Play');
    await page.context().close();
});

test('the live input: monitor muted first, processing off, the fake device heard', async () => {
    const page = await openTestPage({
        query: '?rate=48000',
        init: `const gum = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
               navigator.mediaDevices.getUserMedia = (c) => {
                   window.asked = { constraints: c, monitor: document.getElementById('monitor').value, gain: window.engine.mon.gain.value };
                   return gum(c);
               };`
    });
    await page.selectOption('#source', 'input');
    await page.click('#play');
    await waitStatus(page, /^Live input · monitor muted · 48\.0 kHz$/);
    const asked = await page.evaluate(() => window.asked);
    assert.deepEqual(asked.constraints, { audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false } });
    assert.equal(asked.monitor, '-60');
    assert.equal(asked.gain, 0);
    await page.waitForFunction(() => window.heard.some((d) => d.type === 'meter' && d.inPk > 0.01));
    assert.equal(await page.evaluate(() => window.engine.stream.getAudioTracks()[0].readyState), 'live');
    await page.click('#play');
    assert.equal(await page.evaluate(() => window.engine.stream), null);
    await page.context().close();
});

test('failures to start show why and stop everything', async () => {
    const cases = [
        ['a refused live input', {
            init: `navigator.mediaDevices.getUserMedia = () => Promise.reject(new DOMException('Permission denied', 'NotAllowedError'));`
        }, 'input', 'Audio could not start: Permission denied'],
        ['a processor that is not registered', { code: '/* registers nothing */' }, 'loop', /^Audio could not start: .+/],
        ['a module that throws', { code: 'throw new Error("broken")' }, 'loop', /^Audio could not start: .+/]
    ];
    for (const [name, o, source, expected] of cases) {
        const page = await openTestPage(o);
        await page.selectOption('#source', source);
        await page.click('#play');
        await waitStatus(page, /^Audio could not start/);
        if (typeof expected === 'string') assert.equal(await status(page), expected, name);
        else assert.match(await status(page), expected, name);
        assert.equal(await page.evaluate(() => window.engine.playing), false, name);
        assert.equal(await page.locator('#play').textContent(), 'Play', name);
        await page.context().close();
    }
});

test('hosted, the preview is a silent substitute', async () => {
    const page = await openFace(browser, {
        clock: false, hosted: true, page: 'audio-test.html', routes: { 'audio-test.html': PAGE },
        init: `window.CODE = ''; window.contexts = 0;
               const Real = window.AudioContext;
               window.AudioContext = function (...a) { window.contexts++; return new Real(...a); };`
    });
    await page.evaluate(() => {
        window.states = [];
        window.preview({ onState: (s) => window.states.push(s) });
    });
    await page.waitForFunction(() => window.readies === 1);
    const seen = await page.evaluate(async () => {
        const a = window.engine;
        await a.start();
        await a.ensure();
        a.post({ type: 'state', state: { thr: -20 } });
        a.post({ type: 'listen', on: true });
        a.feed({ type: 'meter', inPk: 1 });
        return { host: a.host, rate: a.ctx.sampleRate, time: a.ctx.currentTime, state: a.ctx.state, playing: a.playing,
                 mon: a.mon, src: a.src, buffers: a.buffers, states: window.states, heard: window.heard, contexts: window.contexts };
    });
    assert.deepEqual(seen, {
        host: true, rate: 48000, time: 0, state: 'running', playing: false, mon: null, src: null, buffers: {},
        states: [{ thr: -20 }], heard: [{ type: 'meter', inPk: 1 }], contexts: 0
    });
    await page.click('#play');
    assert.equal(await page.evaluate(() => window.contexts), 0);
    assert.deepEqual((await sent(page)).filter((e) => e.t === 'msg'), [{ t: 'msg', v: { type: 'listen', on: true } }]);
    assert.equal(await page.evaluate(() => window.readies), 1);
    await page.context().close();
});
