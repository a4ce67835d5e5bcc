// The page's side of the worker: one conversion at a time, and a newer request ends an
// older one that is still running (its worker is dropped for a fresh one).
export class Converter {
  #worker = null;
  #pending = null;
  // `megabytes`: the most memory the converter may take, 4096 (all it can address) at most.
  constructor(megabytes) {
    this.megabytes = megabytes;
  }

  // Resolves with the worker's result, or with null when a newer conversion superseded it.
  // `bytes`: a Uint8Array, or a Blob (the file) that the worker reads itself. `asked`: what
  // else the conversion is asked for ({chartGrids}).
  convert(bytes, words, asked = {}) {
    return this.#run({ bytes, words, asked });
  }

  // Every note of the file as it plays (see engine.js's convert with `fileNotes`), under the
  // options among `words`; resolves as convert.
  fileNotes(bytes, words) {
    return this.#run({ bytes, words, asked: { fileNotes: true } });
  }

  // Reads an edited MML text back (`asked`: {midi} for its MIDI file too); resolves as convert.
  read(bytes, asked = {}) {
    return this.#run({ bytes, words: [], asked, edited: true });
  }

  #run(message) {
    if (this.#pending) {
      this.#worker.terminate();
      this.#worker = null;
      this.#pending(null);
    }
    // The page in one file makes its worker from a blob (a classic worker: a file:// page
    // may start no module worker).
    const carried = globalThis.mmlifyWorker;
    this.#worker ??= carried ? new Worker(carried) : new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
    return new Promise((resolve) => {
      this.#pending = resolve;
      this.#worker.onmessage = ({ data }) => {
        this.#pending = null;
        resolve(data);
      };
      this.#worker.onerror = (event) => {
        this.#pending = null;
        this.#worker = null;
        resolve({ failure: `mmlify failed: ${event.message}` });
      };
      this.#worker.postMessage({ ...message, megabytes: this.megabytes });
    });
  }
}
