// The synthesiser's worker (src/web/synth_worker.cpp): renders the game's sounds beside the
// page, so that no frame waits for a music loop. It answers the game's emscripten_call_worker()
// calls: {funcName, callbackId, data} in, {callbackId, finalResponse, data} out, the clip in
// slices of [offset u32][total u32][bytes] (nothing at all for a broken recipe).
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

function render(message) {
  const at = exports.rs_synth_alloc(message.length + 4);  // the count first: it wants 4-byte alignment
  new Uint8Array(exports.memory.buffer, at + 4, message.length).set(message);
  const samples = exports.rs_synth_render(at + 4, message.length, at);
  const count = new Int32Array(exports.memory.buffer, at, 1)[0];  // a new view: the memory may have grown
  exports.rs_synth_free(at);
  return new Uint8Array(exports.memory.buffer, samples, count * 2).slice();
}

// Calls are answered in the order they came, each once its clip is rendered. A synthesiser
// that could not start answers nothing: the game hears silence and renders on its own.
let queue = ready.catch((e) => console.error("rotorstrike: the synthesiser could not start:", e));
self.onmessage = (event) => {
  const { funcName, callbackId, data } = event.data;
  queue = queue.then(() => {
    if (!exports) return;
    let out = null;
    try {
      if (funcName !== "rs_synth_render") throw new Error("no such call: " + funcName);
      out = render(new Uint8Array(data));
    } catch (e) {
      console.error("rotorstrike: the synthesiser failed:", e);
    }
    if (!out || !out.length) {
      self.postMessage({ callbackId, finalResponse: true, data: 0 });
      return;
    }
    // In slices, each after a header of its offset and the whole size: a music loop is several
    // megabytes, and one message of it would hold up the page's frame while it is copied in.
    for (let at = 0; at < out.length; at += SLICE) {
      const part = out.subarray(at, Math.min(out.length, at + SLICE));
      const message = new Uint8Array(8 + part.length);
      new DataView(message.buffer).setUint32(0, at, true);
      new DataView(message.buffer).setUint32(4, out.length, true);
      message.set(part, 8);
      self.postMessage({ callbackId, finalResponse: at + SLICE >= out.length, data: message }, [message.buffer]);
    }
  });
};
