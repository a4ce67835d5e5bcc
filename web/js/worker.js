// Runs the converter off the page's thread, so that the page stays responsive on huge
// files. One message in ({bytes, words, megabytes, asked, edited}: the bytes or the file that
// holds them, the most memory the module may take, what else is asked of the conversion, as
// engine.js's convert and read take it, and whether the bytes are an edited MML text to read
// back), one out: the result, or {failure} with the message to show (and `unreadable` when
// the file could not be read); either way with `messages`, the command line's texts for
// memory running out and an unreadable file. After running out of memory the module is made
// afresh.
import { OutOfMemory, convert, instantiate, messages, read } from './engine.js';
import { warmUp } from './warmup.js';

// The page in one file hands the module's bytes over itself.
const compiled = self.mmlifyWasm
  ? WebAssembly.compile(self.mmlifyWasm)
  : WebAssembly.compileStreaming(fetch(new URL('../mmlify.wasm', import.meta.url)));
// Read once from an instance of its own, so that they can be shown whatever happened to the
// instance that converts.
const texts = compiled.then(async (module) => messages(await instantiate(module, 0)));
// Made fast before the first file (warmup.js); one that comes meanwhile waits for it, while
// the check of the options alone, as the page starts, does not.
const warm = compiled.then(warmUp).catch(() => {});
let exports = null;

self.onmessage = async ({ data: { bytes, words, megabytes, asked, edited } }) => {
  try {
    if (bytes instanceof Blob || bytes.byteLength > 0) await warm;
    exports ??= await instantiate(await compiled, megabytes);
    // A file is read here, off the page's thread: the page never reads it.
    if (bytes instanceof Blob) {
      try {
        bytes = await bytes.arrayBuffer();
      } catch {
        self.postMessage({ failure: (await texts).read, unreadable: true, messages: await texts });
        return;
      }
    }
    // An edited text is read back as MML; a file is converted.
    const result = edited ? read(exports, new Uint8Array(bytes), asked) : convert(exports, new Uint8Array(bytes), words, asked);
    const transfer = [result.text, result.lanes, result.notes, result.lines, result.tempos, result.channels, result.meters, result.fit, result.chosen, result.grid, result.gridChart, ...(result.midi ? [result.midi] : [])].map(
      (a) => a.buffer,
    );
    self.postMessage({ ...result, messages: await texts }, transfer);
  } catch (error) {
    exports = null;
    // A failed memory.grow, a JavaScript array that can't be had: all are memory running out.
    const memory = error instanceof OutOfMemory || error instanceof RangeError;
    const known = await texts;
    self.postMessage({ failure: memory ? known.memory : `mmlify failed: ${error}`, messages: known });
  }
};
