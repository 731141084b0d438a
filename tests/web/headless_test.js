// The page in headless Chromium: the same program as jox-sim, real keys, offline.
//   node headless_test.js WEB_DIR JOX_SIM
'use strict';

const fs = require('fs');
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
    const query = '?test-script=' + encodeURIComponent(run.script) + '&test-shots=' +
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

  for (const k of ['KeyV', 'KeyE', 'KeyN', 'KeyR', 'KeyA']) {
    await page.keyboard.press(k);
    await page.waitForTimeout(1100);  // a key inside a sweep is lost, as on the old PC
  }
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
  await page.close();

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
    return (await cache.keys()).length >= 9;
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
    return link && (await (await fetch(link.href)).json()).display;
  });
  results.check('the page has a web app manifest for full screen', manifest === 'fullscreen',
    manifest);
  await context.close();
}

(async () => {
  const server = await serve(webDir);
  const browser = await launch();
  try {
    await sameProgram(browser, server.port);
    await realKeys(browser, server.port);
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
