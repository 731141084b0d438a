// The page around JOX: the canvas at 4:3, the lamps, full screen and the keyboard lock, the
// cover when full screen is lost, Web Audio, the end. The program (jox.js, jox.wasm) calls
// Module.page; keys reach it through emscripten's html5 callbacks.
'use strict';

(function () {
  const canvas = document.getElementById('screen');
  const ctx = canvas.getContext('2d', { alpha: false });
  const lamps = document.getElementById('lamps');
  const cover = document.getElementById('cover');
  const endedNote = document.getElementById('ended');
  const hint = document.getElementById('hint');
  const messages = document.getElementById('messages');
  const kLampRowPx = 22;

  let waker = null;
  let hadFullScreen = false;
  let actx = null;
  let speaker = null;
  let audioEnd = 0;
  let quietTimer = null;

  // What the tests and the benchmark read.
  const state = {
    frames: 0,
    waits: 0,  // times the program gave the browser back
    firstPictureMs: null,  // since the page's load began: the first graphics frame with a picture
    shots: [],
    messages: [],
    exitCode: null,
    audioPushed: 0,
    audioHeard: 0,
    lights: 0,
  };
  window.jox = state;

  // The picture at 4:3 in the largest box the window holds above the lamps, black around.
  function layout() {
    const vw = window.innerWidth;
    const vh = Math.max(1, window.innerHeight - kLampRowPx);
    const w = Math.floor(Math.min(vw, vh * 4 / 3));
    const h = Math.floor(w * 3 / 4);
    const left = Math.floor((vw - w) / 2);
    const top = Math.floor((vh - h) / 2);
    Object.assign(canvas.style, { left: left + 'px', top: top + 'px', width: w + 'px',
      height: h + 'px' });
    Object.assign(lamps.style, { left: left + w - 70 + 'px', top: top + h + 6 + 'px' });
  }
  window.addEventListener('resize', layout);
  layout();

  function base64(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(s);
  }

  // --- full screen and the keyboard lock ---

  async function holdTheChild() {
    if (state.exitCode !== null) return;
    try {
      if (!document.fullscreenElement) {
        await document.documentElement.requestFullscreen({ navigationUI: 'hide' });
      }
    } catch (e) { /* refused (no gesture): the next key or click tries again */ }
    try {
      if (navigator.keyboard && navigator.keyboard.lock) await navigator.keyboard.lock();
    } catch (e) { /* not offered here: the browser keeps its own keys */ }
  }

  function gesture(event) {
    startAudio();
    if (state.exitCode !== null || document.fullscreenElement) return;
    // Chromium does not count Esc as a gesture: it cannot bring full screen back.
    if (event.type === 'keydown' && event.code === 'Escape') return;
    holdTheChild();
  }
  window.addEventListener('keydown', gesture, true);
  window.addEventListener('mousedown', gesture, true);
  window.addEventListener('touchstart', gesture, true);
  window.addEventListener('contextmenu', (e) => e.preventDefault());

  document.addEventListener('fullscreenchange', () => {
    if (document.fullscreenElement) {
      hadFullScreen = true;
      hint.hidden = true;
    }
    cover.hidden = !hadFullScreen || !!document.fullscreenElement || state.exitCode !== null;
  });

  // --- sound ---

  function startAudio() {
    if (!actx) {
      try {
        actx = new AudioContext({ sampleRate: 48000, latencyHint: 'interactive' });
      } catch (e) {
        return;
      }
      actx.audioWorklet.addModule('audio-worklet.js').then(() => {
        speaker = new AudioWorkletNode(actx, 'jox-speaker', { outputChannelCount: [1] });
        speaker.connect(actx.destination);
        speaker.port.onmessage = (e) => { state.audioHeard += e.data.heard; };
      }).catch(() => { speaker = null; });
    }
    if (actx.state === 'suspended') actx.resume();
  }

  // --- what the program calls ---

  const page = {
    // The box x, y, w, h of the picture (width x height) changed: its pixels, RGBA.
    present(bytes, width, height, x, y, w, h) {
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
      }
      ctx.putImageData(new ImageData(new Uint8ClampedArray(bytes), w, h), x, y);
      state.frames++;
      if (state.firstPictureMs === null && !(width === 720 && height === 400) &&
          bytes.some((b, i) => (i & 3) !== 3 && b !== 0)) {
        state.firstPictureMs = performance.now();
      }
    },

    lights(pattern) {
      state.lights = pattern;
      for (const lamp of lamps.children) {
        lamp.classList.toggle('on', (pattern >> Number(lamp.dataset.bit) & 1) === 1);
      }
    },

    // Called through ASYNCIFY: the program sleeps until `ms` has passed or a key came.
    wait(ms, wakeUp) {
      state.waits++;
      let done = false;
      const fire = (keyCame) => {
        if (done) return;
        done = true;
        clearTimeout(timer);
        waker = null;
        wakeUp(keyCame);
      };
      const timer = setTimeout(() => fire(0), ms);
      waker = () => fire(1);
    },

    // A key came (from inside the key handler): the sleeping program wakes after it.
    wake() {
      if (waker) queueMicrotask(waker);
    },

    audioRunning() {
      return speaker !== null && actx.state !== 'closed';
    },

    audioQueuedMs() {
      return speaker ? Math.max(0, audioEnd - actx.currentTime) * 1000 : 0;
    },

    audioPush(samples) {
      if (!speaker) return;
      const chunk = new Float32Array(samples.length);
      for (let i = 0; i < samples.length; i++) chunk[i] = samples[i] / 32768;
      const now = actx.currentTime;
      if (audioEnd < now) audioEnd = now;
      audioEnd += chunk.length / actx.sampleRate;
      speaker.port.postMessage(chunk, [chunk.buffer]);
      state.audioPushed += samples.length;
      // Quiet for a while, the audio thread is let go; the next sound takes it back.
      if (actx.state === 'suspended') actx.resume();
      clearTimeout(quietTimer);
      quietTimer = setTimeout(() => { if (actx.state === 'running') actx.suspend(); }, 500);
    },

    message(line) {
      state.messages.push(line);
      messages.textContent += line + '\n';
    },

    // Test runs: the canvas's own pixels at a shot's virtual time.
    shot(ms) {
      const d = ctx.getImageData(0, 0, canvas.width, canvas.height);
      state.shots.push({ ms, width: d.width, height: d.height, rgba: base64(d.data) });
    },

    ended(code) {
      state.exitCode = code;
      cover.hidden = true;
      hint.hidden = true;
      endedNote.hidden = false;
      if (navigator.keyboard && navigator.keyboard.unlock) navigator.keyboard.unlock();
      if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
      if (actx) actx.close();
      speaker = null;
    },
  };

  // The local time as a PC's clock shows it: seconds since 1970, the zone's offset added.
  const now = new Date();
  const localSeconds = Math.floor(now.getTime() / 1000) - now.getTimezoneOffset() * 60;

  // The keyboard's own layout where the browser tells it: each key's unshifted character,
  // as "KeyQ:97,KeyW:122,..." (code points). Nothing (US) where it does not.
  function layoutWord() {
    if (!navigator.keyboard || !navigator.keyboard.getLayoutMap) return Promise.resolve('');
    const asked = navigator.keyboard.getLayoutMap().then((map) => {
      const keys = [];
      map.forEach((key, code) => {
        const c = key.codePointAt(0);
        if (/^[A-Za-z0-9]+$/.test(code) && c !== undefined && String.fromCodePoint(c) === key) {
          keys.push(code + ':' + c);
        }
      });
      return keys.join(',');
    }).catch(() => '');
    // A browser that never answers does not hold JOX back.
    return Promise.race([asked, new Promise((done) => setTimeout(() => done(''), 500))]);
  }

  layoutWord().then((layout) => {
    window.Module = {
      page,
      arguments: [location.search, String(localSeconds), layout],
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
    };
    const program = document.createElement('script');
    program.src = 'jox.js';
    document.body.appendChild(program);
  });

  if ('serviceWorker' in navigator && location.protocol !== 'file:') {
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }
})();
