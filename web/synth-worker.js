// The synthesiser's worker (src/web/synth_worker.cpp): renders the game's sound effects beside
// the page and streams its music loops while they play, so that no frame waits for either. It
// answers the game's emscripten_call_worker() calls: {funcName, callbackId, data} in,
// {callbackId, finalResponse, data} out; an effect in slices of [offset u32][total u32][bytes]
// (nothing at all for a broken recipe), a stream's chunk as [id i32][samples].
"use strict";
const WASM = "@SYNTH_WASM@";  // stamped by scripts/web-build: the code's name carries its hash
// Bytes of a clip in one message: the page copies each into the game between two frames, and a
// quarter of a megabyte took a slowed phone's main thread ~18 ms, most of a frame.
const SLICE = 64 * 1024;

let exports = null;
const text = new TextDecoder();
let line = "";
const wasi = {
  // stderr and stdout go to the console, a line at a time
  fd_write(fd, iovs, count, written) {
    const view = new DataView(exports.memory.buffer);
    let n = 0;
    for (let i = 0; i < count; i++) {
      const at = view.getUint32(iovs + i * 8, true), len = view.getUint32(iovs + i * 8 + 4, true);
      line += text.decode(new Uint8Array(exports.memory.buffer, at, len));
      n += len;
    }
    view.setUint32(written, n, true);
    let nl;
    while ((nl = line.indexOf("\n")) >= 0) {
      console.warn(line.slice(0, nl));
      line = line.slice(nl + 1);
    }
    return 0;
  },
  fd_close: () => 0,
  fd_seek: () => 70,  // ESPIPE: nothing here can seek
  environ_sizes_get(count, size) {
    const view = new DataView(exports.memory.buffer);
    view.setUint32(count, 0, true);
    view.setUint32(size, 0, true);
    return 0;
  },
  environ_get: () => 0,
  proc_exit(code) { throw new Error("the synthesiser exited with " + code); },
};
const ready = fetch(WASM, { credentials: "same-origin" })
  .then((res) => {
    if (!res.ok) throw new Error(WASM + ": " + res.status);
    return res.arrayBuffer();
  })
  .then((bytes) => WebAssembly.instantiate(bytes, { wasi_snapshot_preview1: wasi, env: { emscripten_notify_memory_growth() {} } }))
  .then((r) => {
    exports = r.instance.exports;
    exports._initialize();
  });

// The strings and numbers of a call go into the synthesiser's memory; `use` gets their address.
function withBytes(bytes, use) {
  const at = exports.rs_synth_alloc(bytes.length + 4);  // a count first: it wants 4-byte alignment
  new Uint8Array(exports.memory.buffer, at + 4, bytes.length).set(bytes);
  try {
    return use(at + 4, at);
  } finally {
    exports.rs_synth_free(at);
  }
}
// Samples it handed out, copied before the memory changes again (-1: a music loop, streamed).
function samplesAt(samples, countAt) {
  const count = new Int32Array(exports.memory.buffer, countAt, 1)[0];  // a new view: the memory may have grown
  if (count < 0) return null;
  return new Uint8Array(exports.memory.buffer, samples, count * 2).slice();
}

function render(message) {
  return withBytes(message, (at, countAt) => {
    const samples = exports.rs_synth_render(at, message.length, countAt);
    return samplesAt(samples, countAt);
  });
}

// The answer to a call: the clip in slices, each after a header of its offset and the whole
// size (a sound of several seconds is megabytes, and one message of it would hold up the page's
// frame while it is copied in); nothing for a broken recipe; 4 bytes of 0xff for a music loop.
function answerClip(callbackId, out) {
  if (out === null) {
    self.postMessage({ callbackId, finalResponse: true, data: new Uint8Array([255, 255, 255, 255]) });
    return;
  }
  if (!out.length) {
    self.postMessage({ callbackId, finalResponse: true, data: 0 });
    return;
  }
  for (let at = 0; at < out.length; at += SLICE) {
    const part = out.subarray(at, Math.min(out.length, at + SLICE));
    const message = new Uint8Array(8 + part.length);
    new DataView(message.buffer).setUint32(0, at, true);
    new DataView(message.buffer).setUint32(4, out.length, true);
    message.set(part, 8);
    self.postMessage({ callbackId, finalResponse: at + SLICE >= out.length, data: message }, [message.buffer]);
  }
}

const calls = {
  rs_synth_render(callbackId, data) {
    answerClip(callbackId, render(new Uint8Array(data)));
  },
  // "<id>\n<name>\n<recipe>": no answer; the stream's chunks follow on request.
  rs_synth_stream_begin(callbackId, data) {
    const bytes = new Uint8Array(data);
    withBytes(bytes, (at) => exports.rs_synth_stream_begin(at, bytes.length));
  },
  // [id i32][frames i32] in; [id i32][samples] out.
  rs_synth_stream_next(callbackId, data) {
    const ask = new DataView(new Uint8Array(data).buffer);
    const id = ask.getInt32(0, true), frames = ask.getInt32(4, true);
    const out = withBytes(new Uint8Array(4), (at, countAt) => samplesAt(exports.rs_synth_stream_next(id, frames, countAt), countAt));
    const message = new Uint8Array(4 + out.length);
    new DataView(message.buffer).setInt32(0, id, true);
    message.set(out, 4);
    if (callbackId >= 0) self.postMessage({ callbackId, finalResponse: true, data: message }, [message.buffer]);
  },
  rs_synth_stream_end(callbackId, data) {
    exports.rs_synth_stream_end(new DataView(new Uint8Array(data).buffer).getInt32(0, true));
  },
};

// Calls are answered one at a time, the music's before any effect still waiting (an effect is
// rendered whole, the music is heard meanwhile). A synthesiser that could not start answers
// nothing: the game hears silence and renders on its own.
const urgent = [], waiting = [];
let started = false, busy = false;
ready.then(() => { started = true; pump(); }, (e) => console.error("rotorstrike: the synthesiser could not start:", e));
function pump() {
  if (!started || busy || !exports) return;
  const job = urgent.shift() || waiting.shift();
  if (!job) return;
  busy = true;
  try {
    const call = calls[job.funcName];
    if (!call) throw new Error("no such call: " + job.funcName);
    call(job.callbackId, job.data);
  } catch (e) {
    console.error("rotorstrike: the synthesiser failed:", e);
    if (job.funcName === "rs_synth_render") self.postMessage({ callbackId: job.callbackId, finalResponse: true, data: 0 });
  }
  busy = false;
  setTimeout(pump, 0);  // lets calls that came meanwhile in first: a stream's may go ahead
}
self.onmessage = (event) => {
  const job = event.data;
  (job.funcName === "rs_synth_render" ? waiting : urgent).push(job);
  pump();
};
