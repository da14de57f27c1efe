// Offline play: keeps every file of one build of the site in a cache named after that build, and
// answers the page from it before the network. A new build brings a new worker (its cache name
// differs). The browser finds it when the game starts; it fetches the new build's files whole, then
// the page hands over to it and starts again, from the new build's files only, and the old cache is
// deleted. So one page never mixes the files of two builds.
'use strict';
const kCache = '@VELLORA_CACHE@';
const kFiles = [@VELLORA_FILES@];

self.addEventListener('install', function (event) {
  // Past the browser's HTTP cache, so that the cache never mixes the files of two builds.
  event.waitUntil(caches.open(kCache).then(function (cache) {
    return cache.addAll(kFiles.map(function (file) {
      return new Request(file, {cache: 'reload'});
    }));
  }));
});

// The page of the build that found this one asks it to take over at once.
self.addEventListener('message', function (event) {
  if (event.data === 'take-over') {
    self.skipWaiting();
  }
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (name) {
      return name !== kCache && name.startsWith('vellora-');
    }).map(function (name) {
      return caches.delete(name);
    }));
  }).then(function () {
    // The page of a first visit plays from the cache too, without a reload.
    return self.clients.claim();
  }));
});

self.addEventListener('fetch', function (event) {
  if (event.request.method !== 'GET') {
    return;
  }
  event.respondWith(caches.open(kCache).then(function (cache) {
    return cache.match(event.request, {ignoreSearch: true});
  }).then(function (cached) {
    return cached || fetch(event.request);
  }));
});
