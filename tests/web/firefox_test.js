// A smoke test of the page in Firefox (no Keyboard Lock there): under the X session run.sh
// started, keys from xdotool, everything judged from outside: the window's title (the page
// puts "press a key" and "JOX has ended" there), the window manager's full-screen state and
// the X screen's pixels.
//   node firefox_test.js WEB_DIR FIREFOX
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn } = require('child_process');
const { serve, Results } = require('./common');
const x = require('./x');

const webDir = path.resolve(process.argv[2]);
const firefox = process.argv[3] || '/usr/bin/firefox-esr';
const results = new Results();
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// A fresh profile that opens the page and nothing else, full screen without its animation.
function profile() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'jox-firefox-'));
  const prefs = {
    'browser.shell.checkDefaultBrowser': false,
    'browser.startup.homepage_override.mstone': '"ignore"',
    'browser.aboutwelcome.enabled': false,
    'datareporting.policy.dataSubmissionEnabled': false,
    'toolkit.telemetry.reportingpolicy.firstRun': false,
    'browser.tabs.warnOnClose': false,
    'full-screen-api.transition-duration.enter': '"0 0"',
    'full-screen-api.transition-duration.leave': '"0 0"',
    'full-screen-api.warning.timeout': 0,
    'media.autoplay.default': 0,
  };
  fs.writeFileSync(path.join(dir, 'user.js'), Object.entries(prefs)
    .map(([k, v]) => 'user_pref("' + k + '", ' + v + ');').join('\n') + '\n');
  return dir;
}

(async () => {
  const server = await serve(webDir);
  const dir = profile();
  const child = spawn(firefox, ['--no-remote', '--profile', dir,
    'http://127.0.0.1:' + server.port + '/?date=2026-01-01&clock=10:00:00'], { stdio: 'ignore' });
  try {
    const win = await x.waitFor(() => x.windowNamed('^JOX'), 40000);
    if (!results.check('Firefox shows the page (a window named JOX)', win)) return;
    const title = () => x.windowName(win);
    await sleep(4000);  // the title screen comes
    x.xdotool('windowactivate', '--sync', win);
    const first = x.census(x.screenshot());
    results.check('the picture: the title in colour', first.colours >= 8, JSON.stringify(first));

    x.xdotool('key', 'q');
    results.check('the first key fills the screen', await x.waitFor(() => x.fullScreen(win), 5000),
      x.state(win));
    await sleep(1500);
    const typing = x.census(x.screenshot());
    x.xdotool('key', 'b');
    await sleep(1500);
    const letter = x.census(x.screenshot());
    results.check('keys: the first leaves the title, the next draws a character',
      typing.lit !== first.lit && letter.lit > typing.lit,
      'lit ' + first.lit + ', ' + typing.lit + ', ' + letter.lit);

    // No Keyboard Lock: Esc leaves full screen at once; the cover shows, JOX runs on.
    x.xdotool('key', 'Escape');
    const covered = await x.waitFor(() => !x.fullScreen(win) && /^JOX: press a key/.test(title()), 5000);
    results.check('Esc leaves full screen: "press a key" covers the picture', covered, title());
    await sleep(500);
    x.xdotool('key', 'c');
    results.check('the next key fills the screen again and uncovers the picture',
      await x.waitFor(() => x.fullScreen(win) && /^JOX [^:]/.test(title() + ' '), 5000),
      title() + ', ' + x.state(win));
    await sleep(1500);

    x.xdotool('keydown', 'Control_L');
    await sleep(1000);
    for (let i = 0; i < 3; i++) {
      x.xdotool('key', 'Scroll_Lock');
      await sleep(1200);  // Firefox's picture and lights are slower to follow
    }
    x.xdotool('keyup', 'Control_L');
    results.check('Ctrl+Scroll Lock three times ends JOX and gives the screen back',
      await x.waitFor(() => /^JOX has ended/.test(title()) && !x.fullScreen(win), 5000), title() + ', ' + x.state(win));
  } catch (e) {
    results.check('the Firefox run', false, e.stack);
  } finally {
    child.kill();
    await new Promise((done) => { child.once('exit', done); setTimeout(done, 5000); });
    fs.rmSync(dir, { recursive: true, force: true });
    await server.stop();
  }
  results.finish();
})();
