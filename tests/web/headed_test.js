// The page in a headed Chromium under the X session run.sh started, keys from xdotool (the
// keyboard lock works only in a headed window, and only real key events meet it). Full
// screen is judged from outside: the window manager's state of the browser's window and its
// size against the X screen's. The browser is our own, not Playwright's (see cdp.js).
//   node headed_test.js WEB_DIR
'use strict';

const path = require('path');
const { spawn } = require('child_process');
const { serve, Results } = require('./common');
const { OwnChromium } = require('./cdp');
const x = require('./x');

const webDir = path.resolve(process.argv[2]);
const results = new Results();
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

(async () => {
  const server = await serve(webDir);
  let browser = null;
  let other = null;
  try {
    browser = await OwnChromium.start('http://127.0.0.1:' + server.port +
      '/?date=2026-01-01&clock=10:00:00');
    const page = browser;
    const until = (p, fn, ms) => p.until(fn, ms);
    await until(page, () => window.jox && window.jox.firstPictureMs, 15000);
    const win = await x.waitFor(() => x.windowNamed('^JOX'), 5000);
    // The keys go to the page, not to the address bar (a click would be a gesture itself).
    if (win) x.xdotool('windowactivate', '--sync', win);
    await sleep(500);
    const tabs = async () => (await browser.pages()).length;
    const alive = async () => !browser.closed && (await page.evaluate(() => window.jox.exitCode)) === null;
    const covered = () => page.evaluate(() => window.jox.covered);
    // Full screen as the window manager and the X screen see it, and as the page does.
    const filled = async () => x.fullScreen(win) && (await page.evaluate(() => document.fullscreenElement !== null));

    results.check('before a key the window is not full screen', win && !x.fullScreen(win),
      'window ' + win + ', state ' + (win && x.state(win)));
    x.xdotool('key', 'q');
    results.check('after the first key the window fills the X screen (window manager\'s state)',
      await x.waitFor(() => x.fullScreen(win), 5000), x.state(win) + ' ' + x.size(win));
    await sleep(1000);

    for (const [keys, name] of [[['ctrl+w'], 'Ctrl+W'], [['alt+F4'], 'Alt+F4'],
      [['Escape'], 'Esc'], [['ctrl+t'], 'Ctrl+T'], [['F11'], 'F11'], [['ctrl+plus'], 'Ctrl+plus']]) {
      x.xdotool('key', ...keys);
      await sleep(1500);
      results.check(name + ' leaves the page open and full screen',
        (await alive()) && (await filled()) && (await tabs()) === 1,
        'tabs ' + (await tabs()) + ', ' + x.state(win));
    }

    // Ctrl+wheel: no zoom (the zoom bubble would take the focus).
    const ratio = await page.evaluate(() => window.devicePixelRatio);
    x.xdotool('keydown', 'Control_L');
    for (let i = 0; i < 3; i++) x.xdotool('click', '4');
    x.xdotool('keyup', 'Control_L');
    await sleep(1000);
    results.check('Ctrl+wheel does not zoom; the page stays full screen and uncovered',
      (await page.evaluate(() => window.devicePixelRatio)) === ratio && (await filled()) &&
      !(await covered()), 'pixel ratio ' + ratio + ' then ' +
      (await page.evaluate(() => window.devicePixelRatio)));

    // Another window takes the focus (the system's Print dialog, a bubble): the cover shows,
    // and once the browser has the focus back the next key takes full screen and the lock.
    other = spawn('xlogo', ['-geometry', '300x200+100+100'], { stdio: 'ignore' });
    const logo = await x.waitFor(() => x.windowNamed('^xlogo$'), 5000);
    if (logo) x.xdotool('windowactivate', logo);
    results.check('another window takes the focus: "press a key" covers the picture',
      logo && await until(page, () => window.jox.covered && document.title === 'JOX: press a key', 5000));
    other.kill();
    other = null;
    await sleep(1000);
    x.xdotool('windowactivate', win);
    await sleep(500);
    x.xdotool('key', 'c');
    await sleep(1500);
    results.check('the next key takes back full screen and uncovers the picture',
      (await filled()) && !(await covered()), x.state(win) + ', covered ' + (await covered()));
    x.xdotool('key', 'ctrl+t');
    await sleep(1500);
    results.check('... and the keyboard lock: Ctrl+T opens no tab',
      (await alive()) && (await filled()) && (await tabs()) === 1, 'tabs ' + (await tabs()));

    x.xdotool('keydown', 'Escape');
    await sleep(2500);
    x.xdotool('keyup', 'Escape');
    const lost = await until(page, () => document.fullscreenElement === null &&
      !document.getElementById('cover').hidden, 3000);
    results.check('Esc held 2.5 s leaves full screen; JOX runs on behind "press a key"',
      lost && !x.fullScreen(win) && (await alive()));

    // Outside full screen the browser asks before Ctrl+W closes the tab.
    await sleep(1000);
    x.xdotool('key', 'ctrl+w');
    await sleep(2000);
    results.check('outside full screen Ctrl+W brings the leave-page dialog; the page stays',
      browser.dialogs.join() === 'beforeunload' && (await alive()), 'dialogs ' + browser.dialogs +
      ', active window ' + x.activeWindow() + ' (the page\'s ' + win + ')');
    x.xdotool('windowactivate', '--sync', win);

    x.xdotool('key', 'b');
    results.check('the next letter key regains full screen',
      await x.waitFor(() => x.fullScreen(win), 5000) &&
      (await until(page, () => document.getElementById('cover').hidden, 3000)));
    await sleep(1500);

    x.xdotool('keydown', 'Control_L');
    await sleep(500);
    for (let i = 0; i < 3; i++) {
      x.xdotool('key', 'Scroll_Lock');
      await sleep(600);
    }
    const ended = await until(page, () => window.jox.exitCode === 0, 5000);
    x.xdotool('keyup', 'Control_L');
    results.check('Ctrl+Scroll Lock three times ends JOX and gives the screen back', ended &&
      (await x.waitFor(() => !x.fullScreen(win), 3000)) &&
      (await page.evaluate(() => !document.getElementById('ended').hidden)));
    await sleep(1000);
    x.xdotool('key', 'ctrl+w');
    await sleep(2000);
    results.check('after the end Ctrl+W closes the tab without asking',
      browser.dialogs.length === 1 && browser.closed, 'dialogs ' + browser.dialogs);
  } catch (e) {
    results.check('the headed run', false, e.stack);
  } finally {
    if (other) other.kill();
    if (browser) await browser.stop();
    await server.stop();
  }
  results.finish();
})();
