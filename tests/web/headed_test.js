// The page in a headed Chromium under the X session run.sh started, keys from xdotool (the
// keyboard lock works only in a headed window, and only real key events meet it).
//   node headed_test.js WEB_DIR
'use strict';

const path = require('path');
const { execFileSync } = require('child_process');
const { serve, launch, Results, until } = require('./common');

const webDir = path.resolve(process.argv[2]);
const results = new Results();

function xdotool(...args) {
  execFileSync('xdotool', args, { stdio: 'ignore', timeout: 20000 });
}
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

(async () => {
  const server = await serve(webDir);
  const browser = await launch({ headless: false });
  try {
    const context = await browser.newContext({ viewport: null });
    const page = await context.newPage();
    await page.goto('http://127.0.0.1:' + server.port + '/?date=2026-01-01&clock=10:00:00');
    await until(page, () => window.jox.firstPictureMs, 15000);
    // The keys go to the page, not to the address bar (a click would be a gesture itself).
    await page.bringToFront();
    await page.focus('body');
    const full = () => page.evaluate(() => document.fullscreenElement !== null);
    const alive = async () => !page.isClosed() && (await page.evaluate(() => window.jox.exitCode)) === null;

    xdotool('key', 'q');
    results.check('after the first key the page is full screen',
      await until(page, () => document.fullscreenElement !== null, 5000));
    await sleep(1000);

    for (const [keys, name] of [[['ctrl+w'], 'Ctrl+W'], [['alt+F4'], 'Alt+F4'],
      [['Escape'], 'Esc'], [['ctrl+t'], 'Ctrl+T'], [['F11'], 'F11']]) {
      xdotool('key', ...keys);
      await sleep(1500);
      results.check(name + ' leaves the page open and full screen',
        (await alive()) && (await full()) && context.pages().length === 1,
        'pages ' + context.pages().length + ', full screen ' + (await full()));
    }

    xdotool('keydown', 'Escape');
    await sleep(2500);
    xdotool('keyup', 'Escape');
    const lost = await until(page, () => document.fullscreenElement === null &&
      !document.getElementById('cover').hidden, 3000);
    results.check('Esc held 2.5 s leaves full screen; JOX runs on behind "press a key"',
      lost && (await alive()));

    xdotool('key', 'b');
    results.check('the next letter key regains full screen',
      await until(page, () => document.fullscreenElement !== null &&
        document.getElementById('cover').hidden, 5000));
    await sleep(1500);

    xdotool('keydown', 'Control_L');
    await sleep(500);
    for (let i = 0; i < 3; i++) {
      xdotool('key', 'Scroll_Lock');
      await sleep(600);
    }
    const ended = await until(page, () => window.jox.exitCode === 0, 5000);
    xdotool('keyup', 'Control_L');
    results.check('Ctrl+Scroll Lock three times ends JOX and leaves full screen', ended &&
      (await until(page, () => document.fullscreenElement === null, 3000)) &&
      (await page.evaluate(() => !document.getElementById('ended').hidden)));
  } catch (e) {
    results.check('the headed run', false, e.stack);
  } finally {
    await browser.close();
    await server.stop();
  }
  results.finish();
})();
