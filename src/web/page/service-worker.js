// Offline play: keeps every file of one build of the site in a cache named after that build, and
// answers the page from it before the network. A new build brings a new worker (its cache name
// differs). It fetches the new files while the old build plays on, and takes over once no page of
// the old build is open, so that the next start runs the new build; then it deletes the old cache.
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
