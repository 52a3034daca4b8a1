"use strict";
// A worklet scope for Node: the few globals of the browser's audio-worklet scope that the page's
// worklet code uses (sampleRate, currentTime, AudioWorkletProcessor with its message port,
// registerProcessor), so that a module text built exactly as the face builds it runs under
// `node --test`. The module is evaluated as a real module where Node offers one to its vm.

const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");

const root = path.resolve(__dirname, "../..");

/** Loads page scripts into one fresh scope as the page does (plain scripts) and returns it; the
    files are named from the repository's root, or by an absolute path. */
function pageScope(...files) {
  const scope = vm.createContext({});
  for (const file of files) vm.runInContext(fs.readFileSync(path.resolve(root, file), "utf8"), scope, { filename: file });
  return scope;
}

/** The script compressor's module text, as the face builds it (from another copy of the file
    when one is named, such as the assembled page's). */
function ruvaModuleText(file = "Source/web/ruva-dsp.js") {
  const page = pageScope(file);
  return "const M=(" + String(page.marlowRuvaMath) + ")();(" + String(page.marlowRuvaWorklet) + ")(M);";
}

/** The worklet frame's module text: the frame made once, as globalThis.base. */
function frameModuleText() {
  const page = pageScope("Shared/web/marlow-worklet.js");
  return "globalThis.base=(" + String(page.marlowWorkletBase) + ")();";
}

/** One side of a worklet's message port: what the processor posts is kept, structured-cloned as
    the browser would; deliver() hands the processor a message the same way. */
class Port {
  constructor() {
    this.onmessage = null;
    this.sent = [];
  }
  postMessage(message) {
    this.sent.push(structuredClone(message));
  }
  deliver(data) {
    if (this.onmessage) this.onmessage({ data: structuredClone(data) });
  }
  take(type) {
    const all = this.sent;
    this.sent = [];
    return type === undefined ? all : all.filter((m) => m.type === type);
  }
}

/** Evaluates module text in a scope (Node's own when none is given): as a module where Node offers
    modules to its vm (behind --experimental-vm-modules), otherwise as strict script code, which
    the page's worklet texts, importing and exporting nothing, run alike. */
async function evaluate(code, context) {
  if (typeof vm.SourceTextModule === "function") {
    const module = new vm.SourceTextModule(code, { context, identifier: "worklet-module.js" });
    await module.link(() => {
      throw new Error("a worklet module of the page imports nothing");
    });
    await module.evaluate();
  } else {
    const script = new vm.Script('"use strict";' + code, { filename: "worklet-module.js" });
    if (context) script.runInContext(context);
    else script.runInThisContext();
  }
}

/** Evaluates a module text in a new worklet scope. clock: a function giving whole milliseconds in
    place of Date.now, or null for a scope without a clock. Resolves to { processors, scope, create }. */
async function workletScope(code, { rate = 48000, clock } = {}) {
  const processors = new Map();
  class AudioWorkletProcessor {
    constructor() {
      this.port = new Port();
    }
  }
  const scope = vm.createContext({
    sampleRate: rate,
    currentTime: 0,
    currentFrame: 0,
    AudioWorkletProcessor,
    registerProcessor: (name, cls) => processors.set(name, cls),
  });
  if (clock === null) vm.runInContext("globalThis.Date = undefined;", scope);
  else if (clock) scope.Date = Object.assign(function Date() {}, { now: clock });
  await evaluate(code, scope);
  return { processors, scope, create: (name) => new (processors.get(name))() };
}

/** The same module evaluated in Node's own scope, for timing: in a separate context every global
    the code reads (Math, Number) goes through the context's property interceptor, which costs
    more than the code itself, where a browser's worklet scope reads its globals directly. Sets
    the worklet globals on Node's own global object; one such scope per process. */
async function mainScope(code, { rate = 48000 } = {}) {
  const processors = new Map();
  Object.assign(globalThis, {
    sampleRate: rate,
    currentTime: 0,
    currentFrame: 0,
    AudioWorkletProcessor: class AudioWorkletProcessor {
      constructor() {
        this.port = new Port();
      }
    },
    registerProcessor: (name, cls) => processors.set(name, cls),
  });
  await evaluate(code);
  return { processors, create: (name) => new (processors.get(name))() };
}

/** Runs a processor over whole channels in blocks, as the browser's render calls do. Messages in
    `at` (sample index -> list) are delivered before the block that starts there. Returns the
    output channels and everything the processor posted, each with the sample count after it. */
function renderThrough(proc, input, { block = 128, outChannels = 2, at = {} } = {}) {
  const frames = input.length ? input[0].length : 0;
  const output = Array.from({ length: outChannels }, () => new Float32Array(frames));
  const posted = [];
  const inBlock = input.map(() => new Float32Array(block));
  const outBlock = output.map(() => new Float32Array(block));
  for (let pos = 0; pos < frames; pos += block) {
    for (const message of at[pos] || []) proc.port.deliver(message);
    const n = Math.min(block, frames - pos);
    const ins = n === block ? inBlock : input.map(() => new Float32Array(n));
    const outs = n === block ? outBlock : output.map(() => new Float32Array(n));
    ins.forEach((ch, c) => ch.set(input[c].subarray(pos, pos + n)));
    proc.process([ins], [outs], {});
    outs.forEach((ch, c) => output[c].set(ch, pos));
    for (const m of proc.port.take()) posted.push({ ...m, after: pos + n });
  }
  return { output, posted };
}

module.exports = { root, pageScope, ruvaModuleText, frameModuleText, workletScope, mainScope, renderThrough, Port };
