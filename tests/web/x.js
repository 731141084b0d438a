// The X session seen from outside, for the headed tests: windows, the window manager's
// state, keys from xdotool, the screen's pixels.
'use strict';

const { execFileSync } = require('child_process');

function run(cmd, args) {
  try {
    return execFileSync(cmd, args, { encoding: 'utf8', timeout: 20000,
      stdio: ['ignore', 'pipe', 'ignore'] }).trim();
  } catch (e) {
    return '';
  }
}

function xdotool(...args) {
  execFileSync('xdotool', args, { stdio: 'ignore', timeout: 20000 });
}

// The first visible window whose name matches the regular expression, or null.
function windowNamed(regex) {
  const ids = run('xdotool', ['search', '--onlyvisible', '--name', regex]).split('\n').filter(Boolean);
  return ids.length ? ids[0] : null;
}

function activeWindow() {
  return run('xdotool', ['getactivewindow']);
}

function windowName(win) {
  return run('xdotool', ['getwindowname', String(win)]);
}

function state(win) {
  return run('xprop', ['-id', String(win), '_NET_WM_STATE']);
}

// "WIDTHxHEIGHT" of a window and of the screen.
function size(win) {
  const m = /Geometry: (\d+x\d+)/.exec(run('xdotool', ['getwindowgeometry', String(win)]));
  return m ? m[1] : '';
}
function screenSize() {
  return run('xdotool', ['getdisplaygeometry']).replace(' ', 'x');
}

// Full screen as the window manager has it, and covering the whole X screen.
function fullScreen(win) {
  return !!win && state(win).includes('_NET_WM_STATE_FULLSCREEN') && size(win) === screenSize();
}

// Polls fn() (synchronous) until it gives a truthy value, up to ms; that value or null.
async function waitFor(fn, ms) {
  const end = Date.now() + ms;
  for (;;) {
    const v = fn();
    if (v) return v;
    if (Date.now() > end) return null;
    await new Promise((done) => setTimeout(done, 100));
  }
}

// The X screen's pixels as RGB bytes, with its width and height (ImageMagick's import).
function screenshot() {
  const [w, h] = screenSize().split('x').map(Number);
  const rgb = execFileSync('import', ['-window', 'root', '-depth', '8', 'rgb:-'],
    { maxBuffer: 64 << 20, timeout: 20000, stdio: ['ignore', 'pipe', 'ignore'] });
  return { w, h, rgb };
}

// How many of the screen's pixels are not black, and how many colours (sampled).
function census(shot) {
  let lit = 0;
  const colours = new Set();
  for (let i = 0; i + 2 < shot.rgb.length; i += 3) {
    const v = (shot.rgb[i] << 16) | (shot.rgb[i + 1] << 8) | shot.rgb[i + 2];
    if (v !== 0) lit++;
    if (i % 48 === 0) colours.add(v);
  }
  return { lit, colours: colours.size };
}

module.exports = { xdotool, windowNamed, windowName, activeWindow, state, size, screenSize, fullScreen, waitFor,
  screenshot, census };
