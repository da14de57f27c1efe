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
    if (keypadShown()) {
      fitAroundKeypad();
      return;
    }
    clearKeypadLayout();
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

  // The keypad: the keys a game needs, on the screen, for a touch screen. It shows where the main
  // pointer is a finger, or when its toggle (offered wherever there is a touch screen) asks for it;
  // the page then places the picture, the hint and the keypad itself, to fit the room there is.
  const keypad = document.getElementById('keypad');
  const answerKeys = document.getElementById('answer-keys');
  const continueKey = document.getElementById('continue');
  const keypadToggle = document.getElementById('keypad-toggle');
  const coarsePointer = window.matchMedia ? window.matchMedia('(pointer: coarse)') : null;
  const anyCoarsePointer = window.matchMedia ? window.matchMedia('(any-pointer: coarse)') : null;
  const kKeyGapPx = 6;  // as in the page's style
  const kKeyMinPx = 44;  // the smallest a finger hits reliably
  const kKeyWidestPx = 76;
  const kKeyTallestPx = 64;
  const kKeypadMarginPx = 8;
  let keypadChoice = null;  // the toggle's choice; null follows the pointer
  let pressedKey = null;  // the button a pointer went down on
  let tappedKey = false;  // a pointer has sent the key of the click that follows

  function keypadShown() {
    return keypadChoice !== null ? keypadChoice : !!(coarsePointer && coarsePointer.matches);
  }

  function showKeypad() {
    const shown = keypadShown();
    document.body.classList.toggle('keypad', shown);
    keypad.hidden = !shown;
    keypadToggle.hidden = !shown && !(anyCoarsePointer && anyCoarsePointer.matches);
    keypadToggle.setAttribute('aria-pressed', shown ? 'true' : 'false');
    fit();
  }

  // What the game's wait takes: 'answer' (digits, a sign, a point, Backspace and Enter) or 'key'
  // (any one key: Continue).
  function setWaitKind(kind) {
    answerKeys.hidden = kind !== 'answer';
    continueKey.hidden = kind === 'answer';
  }

  // The room the page has on the screen. A system keyboard over the page shrinks the visual
  // viewport while its scale stays 1; a pinch zoom scales it, and that view is the reader's own.
  function room() {
    const view = window.visualViewport;
    if (view && Math.abs(view.scale - 1) < 0.01) {
      return {left: view.offsetLeft, top: view.offsetTop, width: Math.min(window.innerWidth, view.width),
              height: Math.min(window.innerHeight, view.height)};
    }
    return {left: 0, top: 0, width: window.innerWidth, height: window.innerHeight};
  }

  function place(element, left, top, width, height) {
    element.style.left = left + 'px';
    element.style.top = top + 'px';
    element.style.width = width + 'px';
    if (height !== undefined) {
      element.style.height = height + 'px';
    }
  }

  function clearKeypadLayout() {
    const placed = [hintLine, keypad, keypadToggle];
    for (let i = 0; i < placed.length; ++i) {
      placed[i].style.left = placed[i].style.top = placed[i].style.width = placed[i].style.height = '';
    }
    canvas.style.left = canvas.style.top = '';
  }

  function clamp(value, low, high) {
    return Math.max(low, Math.min(high, value));
  }

  // Beside the picture where the room is wider than tall, under it otherwise. The picture gets all
  // the room the keypad leaves: by a whole number of device pixels where that is at least one CSS
  // pixel per picture pixel, as on the desktop, and scaled to fit below that. The toggle sits in
  // the top right corner; beside a keypad that has no room under it, at its right.
  function fitAroundKeypad() {
    const ratio = window.devicePixelRatio || 1;
    const area = room();
    const hintHeight = hintLine.getBoundingClientRect().height;
    const toggle = keypadToggle.getBoundingClientRect();
    const margin = kKeypadMarginPx;
    const keysLeast = 4 * kKeyMinPx + 3 * kKeyGapPx;
    const keysWidest = 4 * kKeyWidestPx + 3 * kKeyGapPx;
    const keysTallest = 4 * kKeyTallestPx + 3 * kKeyGapPx;
    const beside = area.width > area.height;
    const toggleAbove = !beside || area.height >= toggle.height + margin + keysLeast;
    const toggleWidth = toggleAbove ? 0 : toggle.width + margin;
    let scale = beside ? Math.min((area.width - keysLeast - toggleWidth - 3 * margin) / kWidth,
                                  (area.height - hintHeight) / kHeight) :
                         Math.min(area.width / kWidth,
                                  (area.height - toggle.height - hintHeight - keysLeast - margin) / kHeight);
    const whole = Math.floor(scale * ratio);
    scale = whole >= ratio ? whole / ratio : Math.max(scale, 1 / ratio);
    const width = kWidth * scale;
    const height = kHeight * scale;
    canvas.style.width = width + 'px';
    canvas.style.height = height + 'px';
    let left, top, keysLeft, keysTop, keysWidth, keysHeight;
    if (beside) {
      const above = toggleAbove ? toggle.height + margin : 0;
      keysWidth = clamp(area.width - width - toggleWidth - 3 * margin, keysLeast, keysWidest);
      keysHeight = clamp(area.height - above, keysLeast, keysTallest);
      left = area.left + Math.max(0, (area.width - width - margin - keysWidth - toggleWidth) / 2);
      top = area.top + Math.max(0, (area.height - height - hintHeight) / 2);
      keysLeft = left + width + margin;
      keysTop = area.top + above + Math.max(0, (area.height - above - keysHeight) / 2);
    } else {
      keysWidth = Math.min(area.width - 2 * margin, keysWidest);
      keysHeight = clamp(area.height - toggle.height - height - hintHeight - margin, keysLeast, keysTallest);
      left = area.left + (area.width - width) / 2;
      top = area.top + toggle.height +
          Math.max(0, (area.height - toggle.height - height - hintHeight - margin - keysHeight) / 2);
      keysLeft = area.left + (area.width - keysWidth) / 2;
      keysTop = top + height + hintHeight + margin;
    }
    canvas.style.left = left + 'px';
    canvas.style.top = top + 'px';
    place(hintLine, left, top + height, width);
    place(keypad, keysLeft, keysTop, keysWidth, keysHeight);
    keypadToggle.style.top = area.top + 'px';
    keypadToggle.style.left = (toggleAbove ? area.left + area.width - toggle.width : keysLeft + keysWidth + margin) + 'px';
  }

  // A key of the keypad goes to the game as the keyboard's own would: a keydown and its keyup.
  function pressKey(button) {
    const key = button.dataset.key || button.textContent;
    const code = button.dataset.code;
    startSound();
    const types = ['keydown', 'keyup'];
    for (let i = 0; i < types.length; ++i) {
      if (ready) {
        deliver(types[i], key, code, 0);
      } else {
        early.push([types[i], key, code, 0]);
      }
    }
  }

  function keyOf(event) {
    return event.target.closest ? event.target.closest('button') : null;
  }

  // A key is sent when the finger lifts over the button it went down on. The focus stays where it
  // was, so that a keyboard's keys still go to the game and never press a focused button.
  function releaseKey() {
    const button = pressedKey;
    if (button) {
      button.classList.remove('down');
    }
    pressedKey = null;
    return button;
  }

  keypad.addEventListener('pointerdown', function (event) {
    releaseKey();
    pressedKey = keyOf(event);
    tappedKey = false;
    if (pressedKey) {
      pressedKey.classList.add('down');
      event.preventDefault();
    }
  });
  keypad.addEventListener('pointerup', function (event) {
    const button = releaseKey();
    if (!button || event.button > 0) {
      return;
    }
    const box = button.getBoundingClientRect();
    if (event.clientX >= box.left && event.clientX <= box.right && event.clientY >= box.top &&
        event.clientY <= box.bottom) {
      tappedKey = true;
      pressKey(button);
    }
  });
  keypad.addEventListener('pointercancel', releaseKey);
  // A press without a pointer (a screen reader's, a switch's) arrives as a click alone.
  keypad.addEventListener('click', function (event) {
    const button = keyOf(event);
    if (tappedKey || !button) {
      tappedKey = false;
      return;
    }
    pressKey(button);
  });
  keypadToggle.addEventListener('pointerdown', function (event) {
    event.preventDefault();
  });
  keypadToggle.addEventListener('click', function () {
    keypadChoice = !keypadShown();
    showKeypad();
  });
  const pointerQueries = [coarsePointer, anyCoarsePointer];
  for (let i = 0; i < pointerQueries.length; ++i) {
    if (pointerQueries[i] && pointerQueries[i].addEventListener) {
      pointerQueries[i].addEventListener('change', showKeypad);
    }
  }
  if (window.visualViewport) {
    window.visualViewport.addEventListener('resize', fit);
    window.visualViewport.addEventListener('scroll', fit);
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
  showKeypad();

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
    setWaitKind: setWaitKind,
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
