// The web page: load to the title's first frame in headless Chromium (5 loads, fresh
// contexts), then, in a headed Chromium of our own under the X session run.sh started, the
// page full screen (a click: no key, so the title stays): the CPU of all of Chromium's
// processes on an empty page (Chromium's own share), idle on the title, idle on the typing
// screen and at 10 keys a second (xdotool), and their memory (PSS); the page's pictures,
// waits and sound buffers a second in each phase. Prints one JSON line.
//   node bench.js WEB_DIR SECONDS
'use strict';

const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const { serve, launch } = require('../../tests/web/common');
const { OwnChromium } = require('../../tests/web/cdp');
const x = require('../../tests/web/x');

const webDir = path.resolve(process.argv[2]);
const seconds = Number(process.argv[3] || 10);
const hz = 100;  // USER_HZ of /proc/PID/stat on Linux
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// A process and all its descendants (children of any of its threads).
function descendants(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; i++) {
    let tasks = [];
    try {
      tasks = fs.readdirSync('/proc/' + all[i] + '/task');
    } catch (e) { /* gone */ }
    for (const t of tasks) {
      let children = '';
      try {
        children = fs.readFileSync('/proc/' + all[i] + '/task/' + t + '/children', 'utf8');
      } catch (e) { /* gone */ }
      for (const c of children.split(' ').filter(Boolean)) {
        if (!all.includes(Number(c))) all.push(Number(c));
      }
    }
  }
  return all;
}

function ticks(pids) {
  let sum = 0;
  for (const pid of pids) {
    try {
      const stat = fs.readFileSync('/proc/' + pid + '/stat', 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      sum += Number(fields[11]) + Number(fields[12]);  // utime, stime
    } catch (e) { /* gone */ }
  }
  return sum;
}

// Proportional memory of the processes, MB.
function pssMB(pids) {
  let kb = 0;
  for (const pid of pids) {
    try {
      const m = /^Pss:\s+(\d+)/m.exec(fs.readFileSync('/proc/' + pid + '/smaps_rollup', 'utf8'));
      if (m) kb += Number(m[1]);
    } catch (e) { /* gone */ }
  }
  return kb / 1024;
}

// A Chromium process's kind: browser, renderer, gpu-process, utility (audio, network...).
function kind(pid) {
  try {
    const args = fs.readFileSync('/proc/' + pid + '/cmdline', 'utf8').split(/[\0 ]/);
    const type = args.find((a) => a.startsWith('--type='));
    if (!type) return 'browser';
    const sub = args.find((a) => a.startsWith('--utility-sub-type='));
    return type.slice(7) + (sub ? ':' + sub.slice(20).split('.').pop() : '');
  } catch (e) {
    return 'gone';
  }
}

// Each thread's ticks of the renderer processes, by the thread's name.
function rendererThreads(pids) {
  const out = new Map();
  for (const pid of pids.filter((p) => kind(p) === 'renderer')) {
    let tasks = [];
    try {
      tasks = fs.readdirSync('/proc/' + pid + '/task');
    } catch (e) { /* gone */ }
    for (const t of tasks) {
      try {
        const stat = fs.readFileSync('/proc/' + pid + '/task/' + t + '/stat', 'utf8');
        const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        out.set(pid + '/' + t + ' ' + name, Number(fields[11]) + Number(fields[12]));
      } catch (e) { /* gone */ }
    }
  }
  return out;
}

// % of a core used by the processes while `during` runs; `by` gets each kind's share and,
// with BENCH_THREADS set, each renderer thread's (by the thread's name).
async function cpu(pids, during, by) {
  const threads0 = rendererThreads(pids);
  const before = pids.map((p) => ticks([p]));
  const w0 = process.hrtime.bigint();
  await during();
  const after = pids.map((p) => ticks([p]));
  const w1 = process.hrtime.bigint();
  const wallS = Number(w1 - w0) / 1e9;
  if (by && process.env.BENCH_THREADS) {
    for (const [id, t1] of rendererThreads(pids)) {
      const share = (100 * (t1 - (threads0.get(id) || 0)) / hz) / wallS;
      const name = 'renderer:' + id.slice(id.indexOf(' ') + 1);
      if (share > 0) by[name] = Number(((by[name] || 0) + share).toFixed(2));
    }
  }
  let sum = 0;
  pids.forEach((p, i) => {
    const share = (100 * (after[i] - before[i]) / hz) / wallS;
    sum += share;
    if (by && share > 0) {
      const k = kind(p);
      by[k] = Number(((by[k] || 0) + share).toFixed(2));
    }
  });
  return sum;
}

const step = (what) => { if (process.env.BENCH_VERBOSE) console.error(what); };

// BENCH_PROFILE=1: where the page's main thread spends a phase (the JavaScript profiler's
// samples, self time by function, the largest first), on stderr.
async function profiled(browser, what, during) {
  if (!process.env.BENCH_PROFILE) return during();
  await browser.send('Profiler.enable');
  await browser.send('Profiler.setSamplingInterval', { interval: 1000 });
  await browser.send('Profiler.start');
  const value = await during();
  const { profile } = await browser.send('Profiler.stop');
  const self = new Map();
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  let total = 0;
  profile.samples.forEach((id, i) => {
    const f = byId.get(id).callFrame;
    const name = (f.functionName || '(anonymous)') + ' ' + path.basename(f.url || '') +
      (f.url ? ':' + (f.lineNumber + 1) : '');
    const dt = profile.timeDeltas[i] || 0;
    self.set(name, (self.get(name) || 0) + dt);
    total += dt;
  });
  console.error('-- profile of ' + what + ' (' + (total / 1000).toFixed(0) + ' ms sampled)');
  for (const [name, us] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 25)) {
    console.error('  ' + (100 * us / total).toFixed(2).padStart(6) + ' %  ' + name);
  }
  return value;
}

async function loadTimes(url) {
  const browser = await launch();
  const loads = [];
  try {
    for (let i = 0; i < 5; i++) {
      // A fresh context each time: nothing kept from the load before (the first has no
      // compiled module in the browser's cache either).
      const context = await browser.newContext();
      const page = await context.newPage();
      await page.goto(url);
      const h = await page.waitForFunction(() => window.jox.firstPictureMs, null,
        { timeout: 20000, polling: 10 });
      loads.push(Math.round(await h.jsonValue()));
      await context.close();
      step('load ' + loads[loads.length - 1]);
    }
  } finally {
    await browser.close();
  }
  return loads;
}

// A click on the window: the page fills the screen (the click is no key for JOX).
async function fillScreen(browser, name) {
  const win = await x.waitFor(() => x.windowNamed(name), 10000);
  if (!win) throw new Error('no window named ' + name);
  x.xdotool('windowactivate', '--sync', win);
  x.xdotool('mousemove', '--window', win, '200', '200', 'click', '1');
  if (!(await x.waitFor(() => x.fullScreen(win), 5000))) throw new Error('the page is not full screen');
  await sleep(2000);
  return win;
}

(async () => {
  const server = await serve(webDir);
  step('served');
  const url = 'http://127.0.0.1:' + server.port + '/?date=2026-01-01&clock=10:00:00' +
    (process.env.BENCH_QUERY || '');
  const result = { loads: process.env.BENCH_NO_LOADS ? [] : await loadTimes(url) };
  // An empty page, full screen on a click, for Chromium's own share.
  const blank = 'data:text/html,<title>blank</title><body style="background:%23000" ' +
    'onmousedown="document.documentElement.requestFullscreen()">';
  const browser = await OwnChromium.start(blank);
  try {
    const pids = () => descendants(browser.child.pid);
    await fillScreen(browser, '^blank');
    result.blankBy = {};
    result.blank = (await cpu(pids(), () => sleep(seconds * 1000), result.blankBy)).toFixed(2);
    result.blankPssMB = pssMB(pids()).toFixed(1);
    step('blank ' + result.blank);

    await browser.navigate(url);
    await browser.until(() => window.jox && window.jox.firstPictureMs, 20000);
    await fillScreen(browser, '^JOX');
    const frames0 = await browser.evaluate(() => window.jox.frames);
    const titleWaits0 = await browser.evaluate(() => window.jox.waits);
    const buffers0 = await browser.evaluate(() => window.jox.audioBuffers);
    await browser.evaluate(() => { window.jox.audioMostQueuedMs = 0; });
    result.idleBy = {};
    result.idle = (await profiled(browser, 'the title',
      () => cpu(pids(), () => sleep(seconds * 1000), result.idleBy))).toFixed(2);
    result.titleFramesPerS = (((await browser.evaluate(() => window.jox.frames)) - frames0) / seconds).toFixed(1);
    result.titleWaitsPerS = (((await browser.evaluate(() => window.jox.waits)) - titleWaits0) / seconds).toFixed(1);
    result.titleBuffersPerS = (((await browser.evaluate(() => window.jox.audioBuffers)) - buffers0) / seconds).toFixed(1);
    result.titleMostQueuedMs = Number(await browser.evaluate(() => window.jox.audioMostQueuedMs)).toFixed(1);
    result.waitsPerS = null;
    step('title ' + result.idle);

    // A key leaves the title; the typing screen is quiet (no tune pushed for a second).
    let left = false;
    for (let i = 0; i < 5 && !left; i++) {
      x.xdotool('key', 'space');
      await sleep(3000);
      const pushed = await browser.evaluate(() => window.jox.audioPushed);
      await sleep(1000);
      left = (await browser.evaluate(() => window.jox.audioPushed)) === pushed;
    }
    if (!left) throw new Error('the page stays on the title');
    const waits0 = await browser.evaluate(() => window.jox.waits);
    const typingIdleFrames0 = await browser.evaluate(() => window.jox.frames);
    result.typingIdleBy = {};
    result.typingIdle = (await profiled(browser, 'the typing screen',
      () => cpu(pids(), () => sleep(seconds * 1000), result.typingIdleBy))).toFixed(2);
    result.waitsPerS = (((await browser.evaluate(() => window.jox.waits)) - waits0) / seconds).toFixed(1);
    result.typingIdleFramesPerS = (((await browser.evaluate(() => window.jox.frames)) - typingIdleFrames0) / seconds).toFixed(1);
    step('typing idle ' + result.typingIdle);

    const letters = 'abcdefghklmnprsvwyz';
    const keys = [];
    for (let i = 0; i < seconds * 10; i++) keys.push(letters[i % letters.length]);
    const typingFrames0 = await browser.evaluate(() => window.jox.frames);
    const typingWaits0 = await browser.evaluate(() => window.jox.waits);
    await browser.evaluate(() => { window.jox.audioMostQueuedMs = 0; });
    result.typingBy = {};
    result.typing = (await profiled(browser, '10 keys a second', () => cpu(pids(), async () => {
      execFileSync('xdotool', ['key', '--delay', '100', ...keys], { stdio: 'ignore' });
    }, result.typingBy))).toFixed(2);
    result.typingFramesPerS = (((await browser.evaluate(() => window.jox.frames)) - typingFrames0) / seconds).toFixed(1);
    result.typingWaitsPerS = (((await browser.evaluate(() => window.jox.waits)) - typingWaits0) / seconds).toFixed(1);
    result.typingMostQueuedMs = Number(await browser.evaluate(() => window.jox.audioMostQueuedMs)).toFixed(1);
    result.pssMB = pssMB(pids()).toFixed(1);
    result.fullScreen = !!(await browser.evaluate(() => document.fullscreenElement !== null));
    step('typing ' + result.typing);
    console.log(JSON.stringify(result));
  } finally {
    await browser.stop();
    await server.stop();
  }
})();
