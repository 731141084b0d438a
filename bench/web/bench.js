// The web page in headless Chromium: load to the title's first frame, then the CPU of all
// of Chromium's processes on an empty page (Chromium's own share), idle on the title and
// at 10 keys a second. Prints one JSON line.
//   node bench.js WEB_DIR SECONDS
'use strict';

const fs = require('fs');
const path = require('path');
const { serve, launch } = require('../../tests/web/common');

const webDir = path.resolve(process.argv[2]);
const seconds = Number(process.argv[3] || 10);
const hz = 100;  // USER_HZ of /proc/PID/stat on Linux
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

function descendants(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; i++) {
    let children = '';
    try {
      children = fs.readFileSync('/proc/' + all[i] + '/task/' + all[i] + '/children', 'utf8');
    } catch (e) { /* gone */ }
    for (const c of children.split(' ').filter(Boolean)) all.push(Number(c));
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

// Chromium's processes: everything this script started but the static server.
function chromiumPids() {
  return descendants(process.pid).filter((pid) => {
    try {
      return pid !== process.pid && !fs.readFileSync('/proc/' + pid + '/comm', 'utf8').startsWith('python');
    } catch (e) {
      return false;
    }
  });
}

// % of a core used by Chromium while `during` runs.
async function cpu(during) {
  const pids = chromiumPids();
  const t0 = ticks(pids);
  const w0 = process.hrtime.bigint();
  await during();
  const t1 = ticks(pids);
  const w1 = process.hrtime.bigint();
  return (100 * (t1 - t0) / hz) / (Number(w1 - w0) / 1e9);
}

const step = (what) => { if (process.env.BENCH_VERBOSE) console.error(what); };

(async () => {
  const server = await serve(webDir);
  step('served');
  const browser = await launch();
  step('launched');
  const url = 'http://127.0.0.1:' + server.port + '/?date=2026-01-01&clock=10:00:00';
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
    const context = await browser.newContext();
    const page = await context.newPage();
    // Chromium's own cost with an empty page, for scale.
    await page.goto('about:blank');
    await sleep(2000);
    const blank = await cpu(() => sleep(seconds * 1000));
    await page.goto(url);
    await page.waitForFunction(() => window.jox.firstPictureMs, null, { timeout: 20000 });
    await sleep(3000);
    const idle = await cpu(() => sleep(seconds * 1000));
    await page.keyboard.press('Space');  // leaves the title
    await sleep(2000);
    const letters = 'abcdefghklmnprsvwyz';
    const typing = await cpu(async () => {
      const t0 = Date.now();
      for (let i = 0; i < seconds * 10; i++) {
        await page.keyboard.press('Key' + letters[i % letters.length].toUpperCase());
        const next = t0 + (i + 1) * 100;
        await sleep(Math.max(0, next - Date.now()));
      }
    });
    const frames = await page.evaluate(() => window.jox.frames);
    console.log(JSON.stringify({ loads, blank: blank.toFixed(2), idle: idle.toFixed(2),
      typing: typing.toFixed(2), frames }));
  } finally {
    await browser.close();
    await server.stop();
  }
})();
