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
  let quietTimer = null;
  let lastPushMs = 0;
  const kQuietMs = 500;
  let audioWorks = false;
  let messagesTimer = null;
  const kMessagesMs = 10000;

  // What the tests and the benchmark read.
  const state = {
    frames: 0,
    waits: 0,  // times the program gave the browser back
    firstPictureMs: null,  // since the page's load began: the first graphics frame with a picture
    shots: [],
    messages: [],
    exitCode: null,
    audioPushed: 0,
    audioHeard: 0,  // samples not zero the audio context has played
    audioBuffers: 0,  // buffers handed to the audio context
    audioMostQueuedMs: 0,  // the most sound queued after a push (the benchmark resets it)
    lights: 0,
    locks: 0,  // keyboard locks the browser granted
    covered: false,  // "press a key" shows
    taps: 0,  // keys sent for taps
  };
  window.jox = state;

  // The picture at 4:3 in the largest box the window holds above the lamps, black around
  // (a portrait or odd-shaped screen letterboxes it whole). The settings' lines go in the
  // row under the picture, left of the lamps: never over it.
  function viewport() {
    const d = document.documentElement;
    let w = Math.min(window.innerWidth, d.clientWidth || Infinity);
    let h = Math.min(window.innerHeight, d.clientHeight || Infinity);
    if (window.visualViewport) {
      w = Math.min(w, window.visualViewport.width);
      h = Math.min(h, window.visualViewport.height);
    }
    return { w: Math.max(1, Math.floor(w)), h: Math.max(1, Math.floor(h)) };
  }

  function layout() {
    const view = viewport();
    const vw = view.w;
    const vh = Math.max(1, view.h - kLampRowPx);
    const w = Math.floor(Math.min(vw, vh * 4 / 3));
    const h = Math.floor(w * 3 / 4);
    const left = Math.floor((vw - w) / 2);
    const top = Math.floor((vh - h) / 2);
    Object.assign(canvas.style, { left: left + 'px', top: top + 'px', width: w + 'px',
      height: h + 'px' });
    const lampsLeft = Math.max(0, left + w - 70);
    Object.assign(lamps.style, { left: lampsLeft + 'px', top: top + h + 6 + 'px' });
    Object.assign(messages.style, { left: left + 4 + 'px', top: top + h + 2 + 'px',
      width: Math.max(0, lampsLeft - left - 14) + 'px',
      height: Math.max(kLampRowPx - 4, view.h - (top + h) - 4) + 'px' });
  }
  window.addEventListener('resize', layout);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', layout);
  layout();

  function base64(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(s);
  }

  // --- full screen, focus and the keyboard lock ---

  // Lost: the child may have left the page (full screen gone, another window took the focus,
  // the tab hidden); the cover stays until a key or a click takes all back.
  let lost = false;

  function running() { return state.exitCode === null; }

  // The window's title says it too (a parent sees it in the task bar).
  function showCover() {
    cover.hidden = !(hadFullScreen && lost && running());
    state.covered = !cover.hidden;
    if (running()) document.title = state.covered ? 'JOX: press a key' : 'JOX';
  }

  async function holdTheChild() {
    if (!running()) return;
    try {
      window.focus();
      if (!document.fullscreenElement) {
        await document.documentElement.requestFullscreen({ navigationUI: 'hide' });
      }
    } catch (e) { /* refused (no gesture): the next key or click tries again */ }
    try {
      if (navigator.keyboard && navigator.keyboard.lock) {
        await navigator.keyboard.lock();
        state.locks++;
      }
    } catch (e) { /* not offered here (Firefox, Safari): the browser keeps its own keys */ }
    if (document.fullscreenElement && document.hasFocus()) {
      hadFullScreen = true;
      lost = false;
      hint.hidden = true;
    }
    showCover();
  }

  function gesture(event) {
    if (!event.isTrusted) return;  // a tap's key: the tap itself is the gesture
    startAudio();
    if (!running() || (document.fullscreenElement && !lost)) return;
    // Chromium does not count Esc as a gesture: it cannot bring full screen back.
    if (event.type === 'keydown' && event.code === 'Escape') return;
    holdTheChild();
  }
  window.addEventListener('keydown', gesture, true);
  window.addEventListener('mousedown', gesture, true);
  // A touch grants full screen only when it ends.
  window.addEventListener('touchend', gesture, true);
  window.addEventListener('contextmenu', (e) => e.preventDefault());

  function lose() {
    if (!running() || !hadFullScreen) return;
    lost = true;
    showCover();
  }
  document.addEventListener('fullscreenchange', () => {
    if (document.fullscreenElement) {
      hadFullScreen = true;
      hint.hidden = true;
    } else {
      lose();
    }
  });
  // The zoom bubble, the system's Print dialog, another window: the keys go elsewhere.
  window.addEventListener('blur', lose);
  document.addEventListener('visibilitychange', () => { if (document.hidden) lose(); });

  // No wheel zoom (Ctrl+wheel) nor scrolling; no browser shortcut where the page can stop it.
  window.addEventListener('wheel', (e) => e.preventDefault(), { passive: false, capture: true });
  window.addEventListener('keydown', (e) => {
    if (running() && (e.ctrlKey || e.altKey || e.metaKey)) e.preventDefault();
  }, true);

  // Outside full screen the browser asks before the tab closes (Ctrl+W, Alt+F4, the close
  // button) while JOX runs.
  function askBeforeLeaving(e) {
    e.preventDefault();
    e.returnValue = '';
  }
  window.addEventListener('beforeunload', askBeforeLeaving);

  // --- a tablet ---

  // Each finger that touches sends the emulated keyboard one random letter or digit key,
  // down and (a moment later) up: the program draws a character as for any key. Two fingers
  // held 5 s show the parent how to end JOX.
  const tapKeys = [];
  for (const c of 'ABCDEFGHIJKLMNOPQRSTUVWXYZ') tapKeys.push('Key' + c);
  for (const c of '0123456789') tapKeys.push('Digit' + c);
  const kTapUpMs = 80;
  const kTwoFingerMs = 5000;
  let twoFingers = null;

  function sendKey(type, code) {
    window.dispatchEvent(new KeyboardEvent(type, { code, key: '', bubbles: true }));
  }

  window.addEventListener('touchstart', (e) => {
    if (parentPanel.contains(e.target)) return;
    e.preventDefault();  // no mouse events after it, no zoom, no scrolling
    if (!running()) return;
    for (let i = 0; i < e.changedTouches.length; i++) {
      const code = tapKeys[Math.floor(Math.random() * tapKeys.length)];
      sendKey('keydown', code);
      setTimeout(() => sendKey('keyup', code), kTapUpMs);
      state.taps++;
    }
    if (e.touches.length >= 2 && twoFingers === null) {
      twoFingers = setTimeout(showParentPanel, kTwoFingerMs);
    }
  }, { passive: false, capture: true });
  const fingerUp = (e) => {
    if (e.touches.length < 2 && twoFingers !== null) {
      clearTimeout(twoFingers);
      twoFingers = null;
    }
  };
  window.addEventListener('touchend', fingerUp, true);
  window.addEventListener('touchcancel', fingerUp, true);

  const parentPanel = document.getElementById('parent');
  const endButton = document.getElementById('end-jox');
  const playOnButton = document.getElementById('play-on');
  const parentText = document.getElementById('parent-text');
  let parentTimer = null;
  let confirmed = false;

  function hideParentPanel() {
    parentPanel.hidden = true;
    clearTimeout(parentTimer);
  }
  function showParentPanel() {
    twoFingers = null;
    if (!running()) return;
    confirmed = false;
    parentText.textContent = 'To end JOX, press the button and then press it once more.';
    endButton.textContent = 'End JOX';
    parentPanel.hidden = false;
    clearTimeout(parentTimer);
    parentTimer = setTimeout(hideParentPanel, 20000);
  }
  endButton.addEventListener('click', () => {
    if (!confirmed) {
      confirmed = true;
      parentText.textContent = 'Sure? Press once more and JOX ends.';
      endButton.textContent = 'Yes, end JOX';
      return;
    }
    hideParentPanel();
    endByTheProgramsWay();
  });
  playOnButton.addEventListener('click', hideParentPanel);

  // Ctrl+Scroll Lock three times, as on a keyboard, until the program has ended.
  async function endByTheProgramsWay() {
    const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
    for (let attempt = 0; attempt < 5 && running(); attempt++) {
      sendKey('keydown', 'ControlLeft');
      await sleep(500);  // Ctrl's own click first
      for (let i = 0; i < 3 && running(); i++) {
        sendKey('keydown', 'ScrollLock');
        await sleep(50);
        sendKey('keyup', 'ScrollLock');
        await sleep(600);  // the lights flash between the presses
      }
      sendKey('keyup', 'ControlLeft');
      await sleep(1000);
    }
  }

  // --- sound ---

  // The program's samples (48 kHz) are laid end to end on the audio context's timeline, in
  // buffers of a few milliseconds each started at their own frame: no audio thread of our
  // own and no messages to and from one. What the program pushes between two of its waits
  // goes in one buffer, handed over when it waits (or when 10 ms are waiting); silence takes
  // no buffer at all.
  const kRate = 48000;
  const kFlushFrames = kRate / 100;
  let audioEndFrame = 0;  // where the next sample goes, in frames of the context's time
  let pending = [];  // samples not yet handed over, from frame pendingFrame on
  let pendingFrames = 0;
  let pendingFrame = 0;
  let pendingHeard = 0;
  let playing = [];  // buffers handed over and not yet played: { endFrame, heard }

  function startAudio() {
    if (!actx) {
      try {
        actx = new AudioContext({ sampleRate: kRate, latencyHint: 'interactive' });
      } catch (e) {
        return;
      }
      // A browser with no sound device (Firefox on a machine without one) never runs its
      // context: until it has run once, the page has no sound and its clock paces.
      actx.addEventListener('statechange', () => {
        if (actx.state !== 'running') return;
        audioWorks = true;
        letGoWhenQuiet();
      });
    }
    // Browsers start sound only on a gesture; once it has run, a sound resumes it.
    if (actx.state === 'suspended' && !audioWorks) actx.resume();
    lastPushMs = performance.now();
    letGoWhenQuiet();
  }

  // The context's time now: currentTime moves a device's block at a time; between its
  // steps the page's clock since the step was seen is added (at most 10 ms, never past
  // where the context really is). The sound queue then falls smoothly and the program's
  // waits for it end when they should, not at the next step.
  let seenTime = -1;
  let seenAtMs = 0;
  function audioNow() {
    const t = actx.currentTime;
    const ms = performance.now();
    if (t !== seenTime || actx.state !== 'running') {
      seenTime = t;
      seenAtMs = ms;
      return t;
    }
    return t + Math.min(ms - seenAtMs, 10) / 1000;
  }

  function handOver() {
    if (pendingFrames === 0) return;
    const frames = pendingFrames;
    const heard = pendingHeard;
    const at = pendingFrame;
    const parts = pending;
    pending = [];
    pendingFrames = 0;
    pendingHeard = 0;
    if (heard === 0 || !actx || actx.state === 'closed') return;
    // Late (the program fell behind): what is past is skipped, the rest stays in step.
    const late = Math.max(0, actx.currentTime - at / kRate);
    if (late >= frames / kRate) return;
    const buffer = actx.createBuffer(1, frames, kRate);
    const data = buffer.getChannelData(0);
    let o = 0;
    for (const part of parts) {
      for (let i = 0; i < part.length; i++) data[o++] = part[i] / 32768;
    }
    const source = actx.createBufferSource();
    source.buffer = buffer;
    source.connect(actx.destination);
    source.start(at / kRate + late, late);
    playing.push({ endFrame: at + frames, heard });
    state.audioBuffers++;
  }

  // The buffers played by now are counted as heard (no event per buffer: a wake-up each).
  function countHeard() {
    const now = actx.currentTime * kRate;
    while (playing.length > 0 && playing[0].endFrame <= now) {
      state.audioHeard += playing.shift().heard;
    }
  }

  // Quiet for a while (or no sound at all: sound=0), the audio thread is let go; the next
  // sound takes it back. One timer, not one per chunk.
  function letGoWhenQuiet() {
    if (quietTimer !== null) return;
    const check = () => {
      const quietFor = performance.now() - lastPushMs;
      if (quietFor < kQuietMs) {
        quietTimer = setTimeout(check, kQuietMs - quietFor);
        return;
      }
      quietTimer = null;
      if (actx) countHeard();
      if (actx && actx.state === 'running') actx.suspend();
    };
    quietTimer = setTimeout(check, kQuietMs);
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
      handOver();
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
      return actx !== null && audioWorks && actx.state !== 'closed';
    },

    audioQueuedMs() {
      if (!actx) return 0;
      countHeard();
      return Math.max(0, audioEndFrame / kRate - audioNow()) * 1000;
    },

    audioPush(samples) {
      if (!actx) return;
      const now = Math.ceil(actx.currentTime * kRate);
      if (audioEndFrame < now) {
        handOver();
        audioEndFrame = now;
      }
      if (pendingFrames === 0) pendingFrame = audioEndFrame;
      const part = samples.slice();
      for (let i = 0; i < part.length; i++) if (part[i] !== 0) pendingHeard++;
      pending.push(part);
      pendingFrames += part.length;
      audioEndFrame += part.length;
      const queuedMs = (audioEndFrame / kRate - audioNow()) * 1000;
      if (queuedMs > state.audioMostQueuedMs) state.audioMostQueuedMs = queuedMs;
      if (pendingFrames >= kFlushFrames) handOver();
      state.audioPushed += samples.length;
      if (actx.state === 'suspended') actx.resume();
      lastPushMs = performance.now();
      letGoWhenQuiet();
    },

    // A setting's line: under the picture, gone after a while.
    message(line) {
      state.messages.push(line);
      messages.textContent += line + '\n';
      messages.title = messages.textContent;
      messages.classList.remove('faded');
      clearTimeout(messagesTimer);
      messagesTimer = setTimeout(() => messages.classList.add('faded'), kMessagesMs);
    },

    // Test runs: the canvas's own pixels at a shot's virtual time.
    shot(ms) {
      const d = ctx.getImageData(0, 0, canvas.width, canvas.height);
      state.shots.push({ ms, width: d.width, height: d.height, rgba: base64(d.data) });
    },

    ended(code) {
      state.exitCode = code;
      window.removeEventListener('beforeunload', askBeforeLeaving);
      cover.hidden = true;
      state.covered = false;
      document.title = 'JOX has ended';
      hint.hidden = true;
      hideParentPanel();
      endedNote.hidden = false;
      if (navigator.keyboard && navigator.keyboard.unlock) navigator.keyboard.unlock();
      if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
      if (actx) actx.close();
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

  // Served from this computer: the one place the address's test settings are taken from.
  const fromThisComputer = ['localhost', '127.0.0.1', '[::1]'].includes(location.hostname);

  layoutWord().then((layout) => {
    window.Module = {
      page,
      arguments: [location.search, String(localSeconds), layout, fromThisComputer ? '1' : '0'],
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
