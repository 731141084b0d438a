// Offline: every file of the page is kept at the first visit; later loads take the network
// when it answers (so an update arrives) and the kept copy when it does not.
'use strict';

const CACHE = 'jox-@JOX_WEB_VERSION@';
const FILES = ['./', 'index.html', 'page.js', 'audio-worklet.js', 'jox.js', 'jox.wasm', 'jox.data',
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
  event.respondWith(fetch(request).then((response) => {
    if (response.ok) {
      const copy = response.clone();
      const url = new URL(request.url);
      url.search = '';
      caches.open(CACHE).then((c) => c.put(url.href, copy));
    }
    return response;
  }).catch(() => caches.match(request, { ignoreSearch: true }).then((kept) =>
    kept || Response.error())));
});
