// Shared by the page's tests and its benchmark: the static server, the browser, results.
'use strict';

const { spawn, execFileSync } = require('child_process');
const { chromium } = require('playwright-core');

const chromiumPath = process.env.JOX_CHROMIUM || '/usr/bin/chromium';

// python3's static server on a free port of its own choosing; resolves to {port, stop}.
// `port` given: that port again (the offline test's second load keeps the origin).
function serve(dir, port = 0) {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', ['-u', '-m', 'http.server', String(port), '--bind', '127.0.0.1',
      '--directory', dir], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    const timer = setTimeout(() => reject(new Error('the static server did not start: ' + out)), 10000);
    const look = (chunk) => {
      out += chunk;
      const m = /port (\d+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve({
          port: Number(m[1]),
          stop: () => new Promise((done) => { server.once('exit', done); server.kill(); }),
        });
      }
    };
    server.stdout.on('data', look);
    server.stderr.on('data', look);
    server.once('exit', (code) => reject(new Error('the static server ended (' + code + '): ' + out)));
  });
}

// Chromium needs --no-sandbox only when it runs as root.
function browserArgs() {
  const args = ['--autoplay-policy=no-user-gesture-required', '--disable-gpu'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return args;
}

function launch(options = {}) {
  return chromium.launch({ executablePath: chromiumPath, args: browserArgs(), headless: true,
    timeout: 60000, ...options });
}

// PASS / FAIL lines and the closing count.
class Results {
  constructor() { this.passed = 0; this.failed = 0; }
  check(name, ok, detail) {
    if (ok) {
      this.passed++;
      console.log('PASS ' + name);
    } else {
      this.failed++;
      console.log('FAIL ' + name + (detail ? ': ' + detail : ''));
    }
    return ok;
  }
  finish() {
    console.log(this.passed + ' passed, ' + this.failed + ' failed');
    process.exit(this.failed === 0 ? 0 : 1);
  }
}

// A PNG as raw RGBA bytes (ImageMagick).
function pngRgba(file) {
  return execFileSync('/usr/bin/convert', [file, '-depth', '8', 'rgba:-'], { maxBuffer: 64 << 20 });
}

// Wait until fn() (in the page) gives a truthy value, up to ms; that value or null.
async function until(page, fn, ms, arg) {
  try {
    const handle = await page.waitForFunction(fn, arg, { timeout: ms, polling: 50 });
    return await handle.jsonValue();
  } catch (e) {
    return null;
  }
}

// The canvas's own pixels: how many are not black, and how many colours there are.
function canvasCensus(page) {
  return page.evaluate(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let lit = 0;
    const colours = new Set();
    for (let i = 0; i < d.length; i += 4) {
      const v = (d[i] << 16) | (d[i + 1] << 8) | d[i + 2];
      if (v !== 0) lit++;
      colours.add(v);
    }
    return { lit, colours: colours.size, width: c.width, height: c.height };
  });
}

module.exports = { serve, launch, Results, pngRgba, until, canvasCensus, chromiumPath, browserArgs };
