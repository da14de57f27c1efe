// The page around the game: the canvas, the hint line and the keyboard. The game's module calls in
// through velloraPage; the keys go to the game through its exported functions.
var velloraPage = (function () {
  const kWidth = 640;
  const kHeight = 480;
  const kBlurredHint = 'Click the picture to give the game the keyboard.';
  const kNoSound = 'No sound: this browser has no Web Audio.  ';
  // How far ahead of the audio clock a playback's first samples go, so that the ticks after them,
  // which the page lets the game run a few milliseconds late, are always there in time.
  const kSoundLeadS = 0.05;

  const canvas = document.getElementById('screen');
  const hintLine = document.getElementById('hint');
  const context = canvas.getContext('2d', {alpha: false});
  let hint = '';
  let ready = false;
  const early = [];  // keys pressed before the game's module was ready
  const kKeyTextBytes = 64;
  let keyText = 0;
  let codeText = 0;
  let wakeUp = null;
  let wakeTimer = 0;
  let audio = null;  // the AudioContext, made on the first key; false where there is none
  const soundAt = [0, 0];  // where each stream's next samples go on the audio clock

  // The largest whole number of device pixels per picture pixel that fits the window with the hint.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const room = hintLine.getBoundingClientRect().height + 8;
    const scale = Math.max(1, Math.floor(Math.min(window.innerWidth * ratio / kWidth,
                                                  (window.innerHeight - room) * ratio / kHeight)));
    canvas.style.width = kWidth * scale / ratio + 'px';
    canvas.style.height = kHeight * scale / ratio + 'px';
  }

  function showHint() {
    const text = document.hasFocus() || !ready ? hint : kBlurredHint;
    hintLine.textContent = (audio === false ? kNoSound : '') + text;
  }

  // Browsers let a page start its sound only in answer to the user; the first key comes before the
  // first tone (the title screen waits for it), so the sound starts there.
  function startSound() {
    if (audio !== null) {
      return;
    }
    const Context = window.AudioContext || window.webkitAudioContext;
    try {
      audio = Context ? new Context({latencyHint: 'interactive'}) : false;
    } catch (error) {
      audio = false;
    }
    if (audio === false) {
      showHint();
    }
  }

  function modifiers(event) {
    return (event.ctrlKey ? 1 : 0) | (event.shiftKey ? 2 : 0) | (event.altKey ? 4 : 0) |
        (event.metaKey ? 8 : 0) | (event.getModifierState('AltGraph') ? 16 : 0);
  }

  function wake() {
    if (wakeUp) {
      const resolve = wakeUp;
      wakeUp = null;
      clearTimeout(wakeTimer);
      resolve();
    }
  }

  // Straight to the game's functions, not through ccall: while the game waits, ccall would hand back
  // a promise of the game's own wait instead of the answer.
  function deliver(type, key, code, mods) {
    Module.stringToUTF8(key, keyText, kKeyTextBytes);
    Module.stringToUTF8(code, codeText, kKeyTextBytes);
    const handled = type === 'keydown' ? Module._vellora_key_down(mods) : Module._vellora_key_up(mods);
    wake();
    return handled;
  }

  function onKey(event) {
    if (event.isComposing) {
      return;
    }
    if (event.type === 'keydown') {
      startSound();
    }
    if (!ready) {
      early.push([event.type, event.key, event.code, modifiers(event)]);
      if (!event.metaKey) {
        event.preventDefault();
      }
      return;
    }
    if (deliver(event.type, event.key, event.code, modifiers(event))) {
      event.preventDefault();
    }
  }

  window.addEventListener('keydown', onKey);
  window.addEventListener('keyup', onKey);
  window.addEventListener('blur', function () {
    if (ready) {
      Module._vellora_keyboard_lost();
    }
    showHint();
  });
  window.addEventListener('focus', showHint);
  window.addEventListener('resize', fit);
  canvas.addEventListener('mousedown', function () {
    window.focus();
  });
  fit();

  Module.onRuntimeInitialized = function () {
    keyText = Module._vellora_key_text();
    codeText = Module._vellora_code_text();
    ready = true;
    // The toolchain's script optimiser reads no destructuring: plain indexes.
    const keys = early.splice(0);
    for (let i = 0; i < keys.length; ++i) {
      deliver(keys[i][0], keys[i][1], keys[i][2], keys[i][3]);
    }
  };
  const kNoWebAssembly = 'This browser cannot run WebAssembly, which the game needs.';
  Module.onAbort = function (what) {
    velloraPage.setHint(typeof WebAssembly !== 'object' ? kNoWebAssembly : 'The game stopped: ' + what);
  };
  if (typeof WebAssembly !== 'object') {
    hintLine.textContent = kNoWebAssembly;
  }

  return {
    showPicture: function (address) {
      const pixels = new Uint8ClampedArray(HEAPU8.buffer, address, kWidth * kHeight * 4);
      context.putImageData(new ImageData(pixels, kWidth, kHeight), 0, 0);
    },
    setHint: function (text) {
      hint = text;
      showHint();
      fit();
    },
    // Resolves when a key has arrived (wake) or after `timeoutMs`; never by itself when negative.
    sleep: function (timeoutMs) {
      return new Promise(function (resolve) {
        wakeUp = resolve;
        if (timeoutMs >= 0) {
          wakeTimer = setTimeout(wake, timeoutMs);
        }
      });
    },
    soundRate: function () {
      return audio ? audio.sampleRate : 0;
    },
    // One buffer per call, placed straight after the stream's one before: the samples come out as
    // one stream (0: the tones, 1: the bell, which sounds over them).
    playSound: function (address, count, starts, stream) {
      if (!audio || audio.state === 'closed') {
        return;
      }
      const now = audio.currentTime;
      if (starts || soundAt[stream] < now) {
        soundAt[stream] = Math.max(soundAt[stream], now + kSoundLeadS);
      }
      const buffer = audio.createBuffer(1, count, audio.sampleRate);
      buffer.getChannelData(0).set(HEAPF32.subarray(address >> 2, (address >> 2) + count));
      const source = audio.createBufferSource();
      source.buffer = buffer;
      source.connect(audio.destination);
      source.start(soundAt[stream]);
      soundAt[stream] += count / audio.sampleRate;
    },
  };
})();
