// A small worklet processor of the tests' own: it passes its input through, reports a meter
// frame every 256 samples with a fixed reduction, answers every message with an echo, and reports
// a fault when a settings message turns the output above 20 dB.
'use strict';

function testProcessor(name, gr) {
    class TestProcessor extends AudioWorkletProcessor {
        constructor() {
            super();
            this.count = 0;
            this.peak = 0;
            this.port.onmessage = (e) => {
                this.port.postMessage({ type: 'echo', msg: e.data });
                const s = e.data && e.data.state;
                if (e.data && e.data.type === 'state' && s && s.out > 20) this.port.postMessage({ type: 'fault', message: 'output was not a number' });
            };
        }
        process(inputs, outputs) {
            const input = inputs[0], output = outputs[0];
            for (let ch = 0; ch < output.length; ch++) {
                const from = input[ch] || input[0];
                if (!from) continue;
                output[ch].set(from);
                for (let i = 0; i < from.length; i++) this.peak = Math.max(this.peak, Math.abs(from[i]));
            }
            this.count += output[0] ? output[0].length : 128;
            if (this.count >= 256) {
                this.port.postMessage({ type: 'meter', inPk: this.peak, outPk: this.peak, gr, latency: 0, load: 0, overruns: 0, span: this.count });
                this.count = 0;
                this.peak = 0;
            }
            return true;
        }
    }
    registerProcessor(name, TestProcessor);
}

// The module text for a processor registered under name.
function workletCode(name, gr = -6) {
    return '(' + testProcessor.toString() + ')(' + JSON.stringify(name) + ',' + gr + ');';
}

// Stands in for the script compressor file while the page is tested without it: the maths
// gives a make-up that names its inputs, and the worklet is the test processor above.
const SCRIPT_COMPRESSOR = `
function marlowRuvaMath() {
    return { autoMakeup: function (id, thr, ratio, knee, range) { return -thr * (1 - 1 / ratio) / 2 + knee / 1000 + range / 100000; } };
}
function marlowRuvaWorklet(M) {
    (${testProcessor.toString()})('marlow-comp', -6);
}
`;

module.exports = { workletCode, SCRIPT_COMPRESSOR };
