// The page in headless Chromium: the same program as jox-sim, real keys, offline.
//   node headless_test.js WEB_DIR JOX_SIM
'use strict';

const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { serve, launch, Results, pngRgba, until, canvasCensus } = require('./common');

const [webDir, jsxSim] = process.argv.slice(2).map((p) => path.resolve(p));
const results = new Results();
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'jox-web-'));
const start = '&date=2026-01-01&clock=10:00:00';

// Runs on the same script, shot at the same virtual times: title, typing, the finale's
// sparks, the saver.
const runs = [
  { name: 'title, typing, sparks', script: '4000 key A\n6000 type JOX\n',
    shots: [{ ms: 3000, what: 'title' }, { ms: 5000, what: 'typing' },
      { ms: 12000, what: 'sparks' }, { ms: 14000, what: 'sparks later' }] },
  { name: 'saver', script: '4000 key A\n', words: ['VENRA!'], query: '&name=VENRA!',
    shots: [{ ms: 66000, what: 'saver' }, { ms: 70000, what: 'saver moved' }] },
];

// A German keyboard as the browser reports it (each key's unshifted character): Y and Z
// swapped, the umlauts where US has ; ' [, the sharp s on the minus key.
const german = { KeyY: 'z', KeyZ: 'y', Semicolon: '\u00f6', Quote: '\u00e4', BracketLeft: '\u00fc',
  Minus: '\u00df', IntlBackslash: '<', Backquote: '^' };
for (const c of 'abcdefghijklmnopqrstuvwx') german['Key' + c.toUpperCase()] = german['Key' + c.toUpperCase()] || c;
runs.push({ name: 'German layout', script: '4000 key Q\n6000 key Z\n7500 key Semicolon\n9000 key Minus\n',
  layout: 'de', map: german, shots: [{ ms: 7000, what: 'German Z key (y)' },
    { ms: 10500, what: 'German umlaut and sharp s keys' }] });

async function sameProgram(browser, port) {
  for (const run of runs) {
    const script = path.join(work, 'script.txt');
    fs.writeFileSync(script, run.script);
    const args = ['--script', script, '--date', '2026-01-01', '--clock', '10:00:00',
      '--until', String(run.shots[run.shots.length - 1].ms + 1)];
    for (const s of run.shots) args.push('--shot', s.ms + ':' + path.join(work, s.ms + '.png'));
    if (run.layout) args.push('--layout', run.layout);
    args.push('--', ...(run.words || []));
    try {
      execFileSync(jsxSim, args, { cwd: path.dirname(jsxSim), stdio: 'ignore' });
    } catch (e) {
      if (e.status !== 124) throw e;  // 124: the run ended at --until, as asked
    }
    const page = await browser.newPage();
    if (run.map) {
      await page.addInitScript((map) => {
        navigator.keyboard.getLayoutMap = () => Promise.resolve(new Map(Object.entries(map)));
      }, run.map);
    }
    const query = '?test=1&test-script=' + encodeURIComponent(run.script) + '&test-shots=' +
      run.shots.map((s) => s.ms).join(',') + start + (run.query || '');
    await page.goto('http://127.0.0.1:' + port + '/' + query);
    const done = await until(page, () => window.jox.exitCode !== null, 120000);
    results.check('test run "' + run.name + '" ends at its last shot', done,
      'exit ' + (await page.evaluate(() => window.jox.exitCode)));
    const shots = await page.evaluate(() => window.jox.shots);
    for (const s of run.shots) {
      const got = shots.find((x) => x.ms === s.ms);
      const want = pngRgba(path.join(work, s.ms + '.png'));
      if (!results.check(s.what + ' at ' + s.ms + ' ms is shot', got !== undefined)) continue;
      const pixels = Buffer.from(got.rgba, 'base64');
      let differ = 0;
      for (let i = 0; i < Math.min(pixels.length, want.length); i += 4) {
        if (pixels.readUInt32BE(i) !== want.readUInt32BE(i)) differ++;
      }
      results.check(s.what + ' at ' + s.ms + ' ms equals jox-sim\'s, pixel for pixel',
        pixels.length === want.length && differ === 0,
        got.width + 'x' + got.height + ', ' + differ + ' pixels differ');
    }
    await page.close();
  }
}

async function realKeys(browser, port) {
  const page = await browser.newPage();
  await page.goto('http://127.0.0.1:' + port + '/?name=VENRA!' + start);
  results.check('the title comes', await until(page, () => window.jox.firstPictureMs, 10000));
  const title = await canvasCensus(page);
  await page.keyboard.press('KeyQ');  // leaves the title
  await page.waitForTimeout(1500);
  results.check('while JOX runs the browser asks before the tab closes',
    await leavePageAsks(page), 'no beforeunload dialog');
  const before = await canvasCensus(page);
  await page.keyboard.press('KeyB');
  await page.waitForTimeout(1200);
  const after = await canvasCensus(page);
  results.check('a key leaves the title and a letter appears',
    before.lit !== title.lit && after.lit > before.lit,
    'lit pixels ' + title.lit + ', ' + before.lit + ', ' + after.lit);

  const heard = await page.evaluate(() => window.jox.audioHeard);
  await page.keyboard.press('F5');
  const clicked = await until(page, (h) => window.jox.audioHeard > h, 3000, heard);
  results.check('a grey key clicks: the audio graph gets samples', clicked,
    'samples heard ' + heard + ', pushed ' + (await page.evaluate(() => window.jox.audioPushed)));
  await page.waitForTimeout(1100);

  // Each letter sounds a sweep: the program keeps the sound queued short while it plays.
  await page.evaluate(() => { window.jox.audioMostQueuedMs = 0; });
  const heardBefore = await page.evaluate(() => window.jox.audioHeard);
  for (const k of ['KeyV', 'KeyE', 'KeyN', 'KeyR', 'KeyA']) {
    await page.keyboard.press(k);
    await page.waitForTimeout(1100);  // a key inside a sweep is lost, as on the old PC
  }
  const sound = await page.evaluate(() => ({ most: window.jox.audioMostQueuedMs,
    heard: window.jox.audioHeard }));
  results.check('the letters\' sweeps are played, never more than about 40 ms queued',
    sound.heard > heardBefore && sound.most > 10 && sound.most <= 45,
    'most queued ' + sound.most.toFixed(1) + ' ms, samples heard ' + heardBefore + ' then ' +
    sound.heard);
  await page.keyboard.down('ShiftLeft');
  await page.keyboard.press('Digit1');
  await page.keyboard.up('ShiftLeft');
  const sparks = await until(page, () => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const colours = new Set();
    for (let i = 0; i < d.length; i += 64) colours.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
    return colours.size >= 10;
  }, 15000);
  results.check('the magic name typed earns its finale (sparks)', sparks,
    JSON.stringify(await canvasCensus(page)));

  await page.keyboard.down('ControlLeft');
  await page.waitForTimeout(500);  // Ctrl's own click first: a key inside it is lost
  for (let i = 0; i < 3; i++) {
    await page.keyboard.press('ScrollLock');
    await page.waitForTimeout(600);  // the lights flash between the presses
  }
  const ended = await until(page, () => window.jox.exitCode !== null, 5000);
  await page.keyboard.up('ControlLeft');
  const note = await page.evaluate(() => !document.getElementById('ended').hidden &&
    document.getElementById('ended').textContent);
  results.check('Ctrl+Scroll Lock three times ends JOX: "JOX has ended"',
    ended && note === 'JOX has ended' && (await page.evaluate(() => window.jox.exitCode)) === 0,
    'exit ' + (await page.evaluate(() => window.jox.exitCode)) + ', note ' + note);
  results.check('after the end the tab closes without asking', !(await leavePageAsks(page)));

  // A keyboard without Scroll Lock: exitkey=Pause stands in for it.
  const pause = await browser.newPage();
  await pause.goto('http://127.0.0.1:' + port + '/?exitkey=Pause' + start);
  await until(pause, () => window.jox.firstPictureMs, 10000);
  await pause.keyboard.press('KeyQ');  // leaves the title
  await pause.waitForTimeout(1500);
  await pause.keyboard.down('ControlLeft');
  await pause.waitForTimeout(500);
  for (let i = 0; i < 3; i++) {
    await pause.keyboard.press('Pause');
    await pause.waitForTimeout(600);  // the lights flash between the presses
  }
  results.check('exitkey=Pause: Ctrl+Pause three times ends JOX',
    await until(pause, () => window.jox.exitCode === 0, 5000));
  await pause.keyboard.up('ControlLeft');
  await pause.close();

  // A bad value: one clear line, the default, and JOX still runs.
  const bad = await browser.newPage();
  await bad.goto('http://127.0.0.1:' + port + '/?size=huge' + start);
  const shown = await until(bad, () => window.jox.firstPictureMs !== null &&
    document.getElementById('messages').textContent, 10000);
  results.check('a bad setting gives one line on the page and JOX starts',
    shown && shown.trim().split('\n').length === 1 && shown.includes('size "huge"'), shown);
  await bad.close();
}

// Whether the page asks before it is left: a cancelable beforeunload is cancelled (the
// browser's own dialog is checked headed; headless Chromium shows none).
function leavePageAsks(page) {
  return page.evaluate(() => {
    const e = new Event('beforeunload', { cancelable: true });
    window.dispatchEvent(e);
    return e.defaultPrevented;
  });
}

// The address from a link: test settings refused without test=1 from this computer, exitkey
// only a key that types nothing, and the lines never over the picture, gone after 10 s.
async function address(browser, port) {
  const cases = [
    { query: '?test-until=1', line: 'need test=1' },
    { query: '?test-script=0+type+AAAA&test-shots=10', line: 'need test=1' },
    { query: '?exitkey=A', line: 'exitkey "A" types or shifts' },
    { query: '?exitkey=Space', line: 'exitkey "Space" types or shifts' },
  ];
  for (const c of cases) {
    const page = await browser.newPage();
    await page.goto('http://127.0.0.1:' + port + '/' + c.query + start);
    const shown = await until(page, () => window.jox.firstPictureMs !== null &&
      window.jox.messages.join('\n'), 10000);
    await page.waitForTimeout(1500);
    const state = await page.evaluate(() => ({ exit: window.jox.exitCode, shots: window.jox.shots.length }));
    results.check('address ' + c.query + ': one line, no test run, JOX runs',
      shown && shown.split('\n').length === 1 && shown.includes(c.line) && state.exit === null &&
      state.shots === 0, JSON.stringify({ shown, ...state }));
    await page.close();
  }
  // exitkey=A refused: A types on the typing screen as any letter does.
  const page = await browser.newPage();
  await page.setViewportSize({ width: 1280, height: 720 });
  let unknown = '';
  for (let i = 0; i < 200; i++) unknown += '&x' + i + '=1';
  await page.goto('http://127.0.0.1:' + port + '/?exitkey=A' + unknown + start);
  await until(page, () => window.jox.firstPictureMs, 10000);
  const boxes = await page.evaluate(() => {
    const r = (id) => document.getElementById(id).getBoundingClientRect();
    const c = r('screen');
    const m = r('messages');
    return { lines: window.jox.messages.length, canvasBottom: c.bottom, messagesTop: m.top,
      messagesBottom: m.bottom, height: window.innerHeight };
  });
  results.check('201 lines of the address stay in the row under the picture',
    boxes.lines === 201 && boxes.messagesTop >= boxes.canvasBottom &&
    boxes.messagesBottom <= boxes.height, JSON.stringify(boxes));
  const faded = await until(page, () => {
    const m = document.getElementById('messages');
    return m.classList.contains('faded') && getComputedStyle(m).opacity === '0';
  }, 13000);
  results.check('the lines fade after 10 s', faded);
  await page.keyboard.press('KeyQ');  // leaves the title
  await page.waitForTimeout(1500);
  const before = await canvasCensus(page);
  await page.keyboard.press('KeyA');
  await page.waitForTimeout(1200);
  const after = await canvasCensus(page);
  results.check('exitkey=A refused: A still types', after.lit > before.lit,
    before.lit + ' then ' + after.lit);
  await page.close();
}

// A tablet (touch emulation): taps give keys, portrait letterboxes the picture whole, two
// fingers held 5 s show the parent the way to end JOX.
async function tablet(browser, port) {
  const context = await browser.newContext({ hasTouch: true, isMobile: true,
    viewport: { width: 390, height: 844 }, deviceScaleFactor: 2 });
  const page = await context.newPage();
  await page.goto('http://127.0.0.1:' + port + '/' + start.replace('&', '?'));
  await until(page, () => window.jox.firstPictureMs, 10000);
  await page.waitForTimeout(500);
  const box = await page.evaluate(() => {
    const c = document.getElementById('screen').getBoundingClientRect();
    return { left: c.left, right: c.right, top: c.top, bottom: c.bottom, w: c.width, h: c.height,
      vw: window.innerWidth, vh: window.innerHeight };
  });
  results.check('portrait: the 4:3 picture lies whole inside the screen',
    box.left >= 0 && box.right <= box.vw && box.top >= 0 && box.bottom <= box.vh &&
    Math.abs(box.w / box.h - 4 / 3) < 0.01 && box.w >= box.vw - 1, JSON.stringify(box));
  const title = await canvasCensus(page);
  await page.touchscreen.tap(200, 600);
  await page.waitForTimeout(1500);
  const typing = await canvasCensus(page);
  await page.touchscreen.tap(100, 200);
  await page.waitForTimeout(1200);
  const drawn = await canvasCensus(page);
  results.check('a tap leaves the title and the next tap draws a character',
    typing.lit !== title.lit && drawn.lit > typing.lit &&
    (await page.evaluate(() => window.jox.taps)) === 2,
    'lit pixels ' + title.lit + ', ' + typing.lit + ', ' + drawn.lit);

  // Two fingers down for 5 s, through the browser's own touch input.
  const cdp = await context.newCDPSession(page);
  const points = [{ x: 100, y: 300, id: 1 }, { x: 250, y: 300, id: 2 }];
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: points });
  await page.waitForTimeout(3000);
  const early = await page.evaluate(() => !document.getElementById('parent').hidden);
  await page.waitForTimeout(2500);
  const panel = await page.evaluate(() => !document.getElementById('parent').hidden);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  results.check('two fingers held 5 s (not 3 s) show the parent how to end JOX', !early && panel,
    'at 3 s ' + early + ', at 5.5 s ' + panel);
  await page.tap('#end-jox');
  await page.waitForTimeout(1500);
  const afterOne = await page.evaluate(() => window.jox.exitCode);
  await page.tap('#end-jox');
  const ended = await until(page, () => window.jox.exitCode === 0, 15000);
  results.check('the button ends JOX only at its second press', afterOne === null && ended,
    'after one press ' + afterOne + ', after two ' + ended);
  await context.close();

  // A wide, low window: the picture letterboxed whole, no side cut off.
  const wide = await browser.newPage({ viewport: { width: 1000, height: 300 } });
  await wide.goto('http://127.0.0.1:' + port + '/' + start.replace('&', '?'));
  await until(wide, () => window.jox.firstPictureMs, 10000);
  const wbox = await wide.evaluate(() => {
    const c = document.getElementById('screen').getBoundingClientRect();
    return { left: c.left, right: c.right, top: c.top, bottom: c.bottom, w: c.width, h: c.height,
      vw: window.innerWidth, vh: window.innerHeight };
  });
  results.check('a wide, low window: the 4:3 picture whole, centred',
    wbox.left > 0 && wbox.right < wbox.vw && wbox.top >= 0 && wbox.bottom <= wbox.vh &&
    Math.abs(wbox.w / wbox.h - 4 / 3) < 0.01, JSON.stringify(wbox));
  await wide.close();
}

async function offline(browser) {
  const server = await serve(webDir);
  const context = await browser.newContext();
  const page = await context.newPage();
  const url = 'http://127.0.0.1:' + server.port + '/?name=JO' + start;
  await page.goto(url);
  const kept = await until(page, async () => {
    const reg = await navigator.serviceWorker.ready;
    if (!reg.active) return false;
    const cache = await caches.open((await caches.keys())[0]);
    return (await cache.keys()).length >= 8;
  }, 20000);
  results.check('the service worker keeps the page\'s files', kept);
  // Chromium's own judgement of the manifest and the worker (a test browser's contexts
  // are private windows, which never install: that one reason aside).
  const cdp = await context.newCDPSession(page);
  const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
  const reasons = installabilityErrors.map((e) => e.errorId).filter((id) => id !== 'in-incognito');
  results.check('Chromium finds the page installable as an app', reasons.length === 0,
    reasons.join(', '));
  await server.stop();
  await page.reload();
  const started = await until(page, () => window.jox && window.jox.firstPictureMs, 15000);
  results.check('a second load with the server stopped still starts JOX', started);
  const manifest = await page.evaluate(async () => {
    const link = document.querySelector('link[rel=manifest]');
    const m = link && (await (await fetch(link.href)).json());
    return m && m.display + ' ' + (m.display_override || []).join(',');
  });
  results.check('the page has a web app manifest for full screen',
    manifest === 'fullscreen fullscreen', manifest);

  // A dead network: the server takes the connection and never answers.
  const dead = net.createServer(() => {});
  await new Promise((done) => dead.listen(server.port, '127.0.0.1', done));
  const t0 = Date.now();
  await page.reload({ timeout: 30000 }).catch(() => {});
  const revived = await until(page, () => window.jox && window.jox.firstPictureMs, 20000);
  const took = Date.now() - t0;
  results.check('a network that never answers: the kept copy after 3 s, JOX starts', revived &&
    took >= 2500 && took < 15000, 'started ' + !!revived + ' after ' + took + ' ms');
  await context.close();
  dead.close();
}

(async () => {
  const server = await serve(webDir);
  const browser = await launch();
  try {
    await sameProgram(browser, server.port);
    await realKeys(browser, server.port);
    await address(browser, server.port);
    await tablet(browser, server.port);
    await offline(browser);
  } catch (e) {
    results.check('the headless run', false, e.stack);
  } finally {
    await browser.close();
    await server.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
  results.finish();
})();
