// The browser preview's sound: a Web Audio graph around the product's worklet processor, fed by
// the drum loop, pink noise, an audio file or the live input. Adds Marlow.preview and
// Marlow.sounds to the controls kit's global; publishes none of its own. Text beyond ASCII is
// written as \u escapes: the program serves scripts without a character set.
(function (M) {
    'use strict';

    var HOSTED = typeof OBHost !== 'undefined' && !!OBHost && !!OBHost.active;

    function rms(data) {
        var sum = 0;
        for (var i = 0; i < data.length; i++) sum += data[i] * data[i];
        return Math.sqrt(sum / data.length);
    }

    // Equal energy per octave, each channel scaled to -18 dB RMS.
    function pinkNoise(ctx) {
        var rate = ctx.sampleRate, n = Math.round(8 * rate);
        var buffer = ctx.createBuffer(2, n, rate);
        for (var ch = 0; ch < 2; ch++) {
            var out = new Float64Array(n);
            var b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
            for (var i = 0; i < n; i++) {
                var w = Math.random() * 2 - 1;
                b0 = 0.99886 * b0 + 0.0555179 * w;
                b1 = 0.99332 * b1 + 0.0750759 * w;
                b2 = 0.969 * b2 + 0.153852 * w;
                b3 = 0.8665 * b3 + 0.3104856 * w;
                b4 = 0.55 * b4 + 0.5329522 * w;
                b5 = -0.7616 * b5 - 0.016898 * w;
                out[i] = b0 + b1 + b2 + b3 + b4 + b5 + b6 + 0.5362 * w;
                b6 = 0.115926 * w;
            }
            var scale = Math.pow(10, -18 / 20) / rms(out);
            var data = buffer.getChannelData(ch);
            for (var j = 0; j < n; j++) data[j] = out[j] * scale;
        }
        return buffer;
    }

    // Two bars of 4/4 at 104 beats per minute, the same sample for sample on every run at one
    // rate: every noise comes from one generator, drawn in the order the sounds are rendered.
    function drumLoop(ctx) {
        var rate = ctx.sampleRate, beat = 60 / 104;
        var n = Math.round(8 * beat * rate);
        var L = new Float64Array(n), R = new Float64Array(n);

        var seed = 7;
        function draw() {
            // The product is taken exactly to 32 bits before keeping the low 31.
            seed = (Math.imul(seed, 1103515245) + 12345) & 0x7fffffff;
            return seed / 1073741823 - 1;
        }

        function add(at, dur, fn, pan) {
            var p = pan || 0, gl = Math.min(1, 1 - p), gr = Math.min(1, 1 + p);
            var start = Math.round(at * rate), count = Math.round(dur * rate);
            for (var i = 0; i < count && start + i < n; i++) {
                var v = fn(i / rate);
                L[start + i] += v * gl;
                R[start + i] += v * gr;
            }
        }

        var TAU = 2 * Math.PI;
        function kick(t) {
            var v = Math.sin(TAU * (45 * t + 3.6 * (1 - Math.exp(-t / 0.03)))) * Math.exp(-t / 0.2) * 0.95;
            return t < 0.004 ? v + 0.3 * draw() : v;
        }
        function snare(t) {
            return 0.5 * draw() * Math.exp(-t / 0.085) + 0.4 * Math.sin(TAU * 190 * t) * Math.exp(-t / 0.05);
        }
        var lastHat = 0;
        function hat(a) {
            return function (t) {
                var w = draw(), v = w - lastHat;
                lastHat = w;
                return v * a * Math.exp(-t / 0.028);
            };
        }
        var noteLength = 2 * beat - 0.02;
        function bass(f) {
            return function (t) {
                return (Math.sin(TAU * f * t) + 0.3 * Math.sin(2 * TAU * f * t) + 0.12 * Math.sin(3 * TAU * f * t))
                    * 0.3 * Math.min(1, t / 0.006) * (0.45 + 0.55 * Math.exp(-t / 0.25))
                    * Math.min(1, (noteLength - t) / 0.02);
            };
        }

        [0, 1.5, 2, 4, 5.5, 6, 6.75].forEach(function (b) { add(b * beat, 0.6, kick); });
        [1, 3, 5, 7].forEach(function (b) { add(b * beat, 0.4, snare, 0.1); });
        add(7.5 * beat, 0.3, function (t) { return 0.5 * snare(t); }, -0.1);
        for (var h = 0; h < 16; h++) {
            var off = h % 2 === 1;
            add(h / 2 * beat, 0.15, hat(off ? 0.2 : 0.11), off ? 0.35 : -0.35);
        }
        [[0, 55], [2, 55], [4, 65.41], [6, 49]].forEach(function (note) {
            add(note[0] * beat, noteLength, bass(note[1]));
        });

        var peak = 0;
        for (var i = 0; i < n; i++) peak = Math.max(peak, Math.abs(L[i]), Math.abs(R[i]));
        var scale = peak > 0 ? 0.7 / peak : 0;
        var buffer = ctx.createBuffer(2, n, rate);
        var left = buffer.getChannelData(0), right = buffer.getChannelData(1);
        for (var j = 0; j < n; j++) {
            left[j] = L[j] * scale;
            right[j] = R[j] * scale;
        }
        return buffer;
    }

    function gainOf(db) {
        return db <= -60 ? 0 : Math.pow(10, db / 20);
    }

    function errorText(e) {
        return e && e.message ? e.message : String(e);
    }

    // The rate asked for in the address, when it is one an audio context can run at.
    function queryRate() {
        var r = Number(new URLSearchParams(location.search).get('rate'));
        return r >= 8000 && r <= 192000 ? r : 0;
    }

    function substitute(o) {
        var a = {
            host: true,
            ctx: { sampleRate: 48000, currentTime: 0, state: 'running' },
            node: {}, mon: null, src: null, playing: false, buffers: {},
            ensure: function () { return Promise.resolve(); },
            start: function () { return Promise.resolve(); },
            loadFile: function () { return Promise.resolve(); },
            stop: function () {},
            post: function (msg) {
                var onState = typeof a.onState === 'function' ? a.onState : o.onState;
                if (msg && msg.type === 'state') {
                    if (typeof onState === 'function') onState(msg.state);
                } else if (msg && typeof msg === 'object') {
                    OBHost.msg(msg);
                }
            },
            feed: function (d) { if (o.onMessage) o.onMessage(d); }
        };
        if (o.onReady) setTimeout(function () { o.onReady(a); }, 0);
        return a;
    }

    function preview(o) {
        if (HOSTED) return substitute(o);
        var els = o.els || {};
        var custom = o.custom || {};
        var building = null;

        var a = {
            ctx: null, node: null, mon: null, sideIn: null,
            src: null, sideSrc: null, stream: null,
            file: null, fileName: '',
            playing: false,
            buffers: {},
            ensure: ensure, start: start, stop: stop, post: post, loadFile: loadFile
        };

        function status(text) {
            if (els.status) els.status.textContent = text;
        }

        function monitorDb() {
            var v = els.monitor ? Number(els.monitor.value) : -10;
            return isFinite(v) ? v : -10;
        }

        function build() {
            var options = { latencyHint: 'interactive' };
            var rate = queryRate();
            if (rate) options.sampleRate = rate;
            var ctx = new AudioContext(options);
            a.ctx = ctx;
            var url = 'data:application/javascript;charset=utf-8,' + encodeURIComponent(o.code);
            return ctx.audioWorklet.addModule(url).then(function () {
                var inputs = o.inputs === 2 ? 2 : 1;
                var node = new AudioWorkletNode(ctx, o.name, {
                    numberOfInputs: inputs, numberOfOutputs: 1, outputChannelCount: [2],
                    channelCount: 2, channelCountMode: 'explicit'
                });
                if (inputs === 2) {
                    a.sideIn = ctx.createGain();
                    a.sideIn.connect(node, 0, 1);
                }
                a.mon = ctx.createGain();
                a.mon.gain.value = gainOf(monitorDb());
                node.connect(a.mon);
                a.mon.connect(ctx.destination);
                node.port.onmessage = function (e) { if (o.onMessage) o.onMessage(e.data); };
                a.node = node;
                if (o.onReady) o.onReady(a);
            });
        }

        // Builds the graph once; a failed build is torn down so that the next attempt starts afresh.
        function ensure() {
            if (!building) {
                building = Promise.resolve().then(build).catch(function (e) {
                    building = null;
                    if (a.ctx) a.ctx.close().catch(function () {});
                    a.ctx = a.node = a.mon = a.sideIn = null;
                    throw e;
                });
            }
            return building;
        }

        function post(msg, transfer) {
            if (a.node) a.node.port.postMessage(msg, transfer || []);
        }

        function kindOf(value) {
            if (value === 'pink' || value === 'file' || value === 'input') return value;
            if (Object.prototype.hasOwnProperty.call(custom, value)) return value;
            return 'loop';
        }

        function generated(kind) {
            if (!a.buffers[kind]) a.buffers[kind] = kind === 'pink' ? pinkNoise(a.ctx) : drumLoop(a.ctx);
            return a.buffers[kind];
        }

        function looping(buffer) {
            var s = a.ctx.createBufferSource();
            s.buffer = buffer;
            s.loop = true;
            return s;
        }

        function optionText(select) {
            var option = select && select.options[select.selectedIndex];
            return option ? option.text : '';
        }

        function chooseFile() {
            if (els.file) els.file.click();
        }

        function fail(e) {
            stop();
            status('Audio could not start: ' + errorText(e));
        }

        function start() {
            return ensure().then(function () {
                var ctx = a.ctx;
                var kind = kindOf(els.source ? els.source.value : 'loop');
                // Resuming waits for the user's first gesture in some browsers; the graph is made anyway.
                ctx.resume().catch(function () {});
                stop();
                if (kind === 'input') {
                    if (els.monitor) els.monitor.value = '-60';
                    // A microphone must not feed back through the speakers: silent before it opens.
                    a.mon.gain.cancelScheduledValues(0);
                    a.mon.gain.value = 0;
                    return navigator.mediaDevices.getUserMedia({
                        audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false }
                    }).then(function (stream) {
                        a.stream = stream;
                        a.src = ctx.createMediaStreamSource(stream);
                        return 'Live input \u00b7 monitor muted';
                    });
                }
                if (kind === 'file' && !a.file) {
                    chooseFile();
                    return null;
                }
                var main, side = null, label;
                if (custom[kind]) {
                    var made = custom[kind](ctx) || {};
                    main = made.main || made;
                    side = made.side || null;
                    label = optionText(els.source);
                } else if (kind === 'file') {
                    main = a.file;
                    label = a.fileName;
                } else {
                    main = generated(kind);
                    label = kind === 'pink' ? 'Pink noise' : 'Drum loop';
                }
                var when = ctx.currentTime + 0.05;
                a.src = looping(main);
                a.src.start(when);
                if (side && a.sideIn) {
                    a.sideSrc = looping(side);
                    a.sideSrc.connect(a.sideIn);
                    a.sideSrc.start(when);
                }
                return label;
            }).then(function (label) {
                if (label === null) return;
                a.src.connect(a.node);
                if (o.tap) o.tap(a);
                a.playing = true;
                post({ type: 'host', playing: true, ppq: 0 });
                if (els.play) {
                    els.play.textContent = 'Stop';
                    els.play.classList.add('on');
                }
                status(label + ' \u00b7 ' + (a.ctx.sampleRate / 1000).toFixed(1) + ' kHz');
            }).catch(fail);
        }

        function stop() {
            [a.src, a.sideSrc].forEach(function (s) {
                if (!s) return;
                try { s.disconnect(); } catch (e) { /* already disconnected */ }
                try { if (s.stop) s.stop(); } catch (e) { /* already stopped */ }
            });
            a.src = a.sideSrc = null;
            if (a.stream) a.stream.getTracks().forEach(function (t) { t.stop(); });
            a.stream = null;
            a.playing = false;
            post({ type: 'host', playing: false });
            if (els.play) {
                els.play.textContent = 'Play';
                els.play.classList.remove('on');
            }
        }

        function loadFile(file) {
            return ensure().then(function () {
                status('Reading ' + file.name + '\u2026');
                return file.arrayBuffer().then(function (bytes) {
                    return a.ctx.decodeAudioData(bytes);
                }).then(function (decoded) {
                    a.file = decoded;
                    a.fileName = file.name;
                    if (els.source) els.source.value = 'file';
                    return start();
                }, function () {
                    status('That file could not be read as audio');
                });
            }, fail);
        }

        if (els.play) {
            els.play.addEventListener('click', function () {
                if (a.playing) {
                    stop();
                    status('Audio idle');
                } else {
                    start();
                }
            });
        }
        if (els.source) {
            els.source.addEventListener('change', function () {
                if (els.source.value === 'file') chooseFile();
                else if (a.playing) start();
            });
        }
        if (els.file) {
            els.file.addEventListener('change', function () {
                var chosen = els.file.files && els.file.files[0];
                if (chosen) loadFile(chosen);
                els.file.value = ''; // so that the same file can be chosen again
            });
        }
        if (els.monitor) {
            els.monitor.addEventListener('input', function () {
                if (a.mon) a.mon.gain.setTargetAtTime(gainOf(monitorDb()), a.ctx.currentTime, 0.02);
            });
        }
        return a;
    }

    M.sounds = { pinkNoise: pinkNoise, drumLoop: drumLoop };
    M.preview = preview;
})(Marlow);
