// Runs the converter off the page's thread, so that the page stays responsive on huge
// files. One message in ({bytes, words, megabytes}: the most memory the module may take),
// one out: the result, or {failure} with the message to show. After running out of memory
// the module is made afresh.
import { OutOfMemory, convert, instantiate } from './engine.js';

const compiled = WebAssembly.compileStreaming(fetch(new URL('../mmlify.wasm', import.meta.url)));
let exports = null;

self.onmessage = async ({ data: { bytes, words, megabytes } }) => {
  try {
    exports ??= await instantiate(await compiled, megabytes);
    const result = convert(exports, new Uint8Array(bytes), words);
    const transfer = [result.text, result.lanes, result.notes, result.tempos, result.channels].map((a) => a.buffer);
    self.postMessage(result, transfer);
  } catch (error) {
    exports = null;
    // A failed memory.grow, a JavaScript array that can't be had: all are memory running out.
    const memory = error instanceof OutOfMemory || error instanceof RangeError;
    self.postMessage({ failure: memory ? new OutOfMemory().message : `mmlify failed: ${error}` });
  }
};
