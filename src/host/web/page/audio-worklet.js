// The speaker's sound on the audio thread: the chunks the page hands over, played in order;
// silence when none is left. Tells the page how many samples it played that were not zero.
'use strict';

class JoxSpeaker extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];
    this.pos = 0;
    this.port.onmessage = (e) => this.chunks.push(e.data);
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    let i = 0;
    let heard = 0;
    while (i < out.length && this.chunks.length > 0) {
      const chunk = this.chunks[0];
      while (i < out.length && this.pos < chunk.length) {
        const v = chunk[this.pos++];
        if (v !== 0) heard++;
        out[i++] = v;
      }
      if (this.pos >= chunk.length) {
        this.chunks.shift();
        this.pos = 0;
      }
    }
    out.fill(0, i);
    if (heard > 0) this.port.postMessage({ heard });
    return true;
  }
}

registerProcessor('jox-speaker', JoxSpeaker);
