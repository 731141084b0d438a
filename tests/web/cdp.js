// A headed Chromium of our own, watched through the DevTools protocol with as little as
// possible: a page driven by Playwright fills only its window when it asks for full screen,
// so the headed test starts the browser itself, reads the page with Runtime.evaluate and
// sees the leave-page dialog with Page.enable.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn } = require('child_process');
const { ws: WebSocket } = require('playwright-core/lib/utilsBundle');
const { chromiumPath } = require('./common');

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

async function readPort(profile, ms) {
  const file = path.join(profile, 'DevToolsActivePort');
  const end = Date.now() + ms;
  while (Date.now() < end) {
    try {
      const port = Number(fs.readFileSync(file, 'utf8').split('\n')[0]);
      if (port > 0) return port;
    } catch (e) { /* not yet */ }
    await sleep(100);
  }
  throw new Error('chromium did not open its DevTools port');
}

class OwnChromium {
  // Starts Chromium on `url` in a fresh profile.
  static async start(url) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'jox-chromium-'));
    const args = ['--remote-debugging-port=0', '--user-data-dir=' + profile, '--no-first-run',
      '--no-default-browser-check', '--disable-gpu', '--password-store=basic',
      '--autoplay-policy=no-user-gesture-required', url];
    if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
    const child = spawn(chromiumPath, args, { stdio: 'ignore' });
    const self = new OwnChromium(child, profile);
    self.port = await readPort(profile, 20000);
    await self.attach();
    return self;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.dialogs = [];
    this.pending = new Map();
    this.nextId = 1;
  }

  // The page targets (tabs) open now.
  async pages() {
    const list = await (await fetch('http://127.0.0.1:' + this.port + '/json/list')).json();
    return list.filter((t) => t.type === 'page');
  }

  async attach() {
    const [target] = await this.pages();
    this.socket = new WebSocket(target.webSocketDebuggerUrl);
    await new Promise((done, fail) => { this.socket.once('open', done); this.socket.once('error', fail); });
    this.socket.on('message', (data) => {
      const m = JSON.parse(data.toString());
      if (m.id && this.pending.has(m.id)) {
        this.pending.get(m.id)(m);
        this.pending.delete(m.id);
      } else if (m.method === 'Page.loadEventFired') {
        if (this.onLoad) this.onLoad();
      } else if (m.method === 'Page.javascriptDialogOpening') {
        this.dialogs.push(m.params.type);
        // Stay on the page.
        this.send('Page.handleJavaScriptDialog', { accept: false }).catch(() => {});
      }
    });
    this.socket.on('close', () => {
      for (const done of this.pending.values()) done({ error: { message: 'the page is closed' } });
      this.pending.clear();
      this.closed = true;
    });
    await this.send('Page.enable');
  }

  send(method, params = {}) {
    if (this.closed) return Promise.reject(new Error('the page is closed'));
    const id = this.nextId++;
    return new Promise((done, fail) => {
      this.pending.set(id, (m) => (m.error ? fail(new Error(m.error.message)) : done(m.result)));
      this.socket.send(JSON.stringify({ id, method, params }));
    });
  }

  // Loads url in the page and waits for its load event.
  async navigate(url) {
    const loaded = new Promise((done) => { this.onLoad = done; setTimeout(done, 20000); });
    await this.send('Page.navigate', { url });
    await loaded;
  }

  // The value of a function of no arguments run in the page.
  async evaluate(fn) {
    const r = await this.send('Runtime.evaluate', { expression: '(' + fn.toString() + ')()',
      returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error(r.exceptionDetails.text);
    return r.result.value;
  }

  // Polls fn in the page until it gives a truthy value, up to ms; that value or null.
  async until(fn, ms) {
    const end = Date.now() + ms;
    for (;;) {
      try {
        const v = await this.evaluate(fn);
        if (v) return v;
      } catch (e) { /* navigating */ }
      if (Date.now() > end) return null;
      await sleep(100);
    }
  }

  async stop() {
    if (this.socket) this.socket.close();
    this.child.kill();
    await new Promise((done) => {
      if (this.child.exitCode !== null) return done();
      this.child.once('exit', done);
      setTimeout(done, 5000);
    });
    try {
      fs.rmSync(this.profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    } catch (e) { /* its last processes still write: left in the temporary folder */ }
  }
}

module.exports = { OwnChromium };
