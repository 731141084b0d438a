// Offline: every file of the page is kept at the first visit; later loads take the network
// when it answers (so an update arrives) and the kept copy when it fails or has not answered
// within 3 s (a network that takes the request and never answers).
'use strict';

const CACHE = 'jox-@JOX_WEB_VERSION@';
const kNetworkWaitMs = 3000;
// After a request the network left unanswered, the next ones take the kept copy at once for
// a while (a page of eight files would wait 3 s for each).
const kDeadNetworkMs = 30000;
let networkDeadUntil = 0;
const FILES = ['./', 'index.html', 'page.js', 'jox.js', 'jox.wasm', 'jox.data',
  'manifest.webmanifest', 'jox.svg'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((c) => c.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  const kept = () => caches.match(request, { ignoreSearch: true });
  const fromNetwork = fetch(request).then((response) => {
    if (response.ok) {
      const copy = response.clone();
      const url = new URL(request.url);
      url.search = '';
      caches.open(CACHE).then((c) => c.put(url.href, copy));
    }
    return response;
  });
  event.respondWith(new Promise((resolve) => {
    let answered = false;
    const wait = Date.now() < networkDeadUntil ? 0 : kNetworkWaitMs;
    const answer = (response) => {
      if (answered) return;
      answered = true;
      clearTimeout(timer);
      resolve(response);
    };
    // No answer yet: the kept copy, where there is one (else the network's, when it comes).
    const timer = setTimeout(() => {
      networkDeadUntil = Date.now() + kDeadNetworkMs;
      kept().then((k) => { if (k) answer(k); });
    }, wait);
    fromNetwork.then((response) => {
      networkDeadUntil = 0;
      answer(response);
    }, () => kept().then((k) => answer(k || Response.error())));
  }));
});
