// The page around the game: the canvas, the hint line and the keyboard. The game's module calls in
// through velloraPage; the keys go to the game through its exported functions.
var velloraPage = (function () {
  const kWidth = 640;
  const kHeight = 480;
  const kBlurredHint = 'Click the picture to give the game the keyboard.';
  const kNoSound = 'No sound: this browser has no Web Audio.  ';
  // With the keypad, the hint line is as narrow as a phone's screen.
  const kNoSoundTouch = 'No sound. ';
  // How far ahead of the audio clock a playback's first samples go, so that the ticks after them,
  // which the page lets the game run a few milliseconds late, are always there in time.
  const kSoundLeadS = 0.05;

  const canvas = document.getElementById('screen');
  const hintLine = document.getElementById('hint');
  const context = canvas.getContext('2d', {alpha: false});
  let hint = null;  // the game's, for a keyboard and for the keypad; none while it loads
  let ready = false;
  const early = [];  // keys pressed before the game's module was ready
  const kKeyTextBytes = 64;
  let keyText = 0;
  let codeText = 0;
  let wakeUp = null;
  let wakeTimer = 0;
  let audio = null;  // the AudioContext, made on the first key; false where there is none
  const soundAt = [0, 0];  // where each stream's next samples go on the audio clock

  // The CSS pixels per picture pixel for a picture that may take up to `fits`: the largest whole
  // number of device pixels where that is at least one CSS pixel, which keeps it sharp; all of
  // `fits` below that, so that it is never cut off.
  function pictureScale(fits) {
    const ratio = window.devicePixelRatio || 1;
    const whole = Math.floor(fits * ratio);
    return whole >= ratio ? whole / ratio : Math.max(fits, 1 / 64);
  }

  // What the picture may take with the hint line under it and nothing else, in CSS pixels per pixel.
  function pictureFits() {
    const kHintRoomPx = 28;  // the hint line and the margin above it, as the page's style has them
    return Math.min(window.innerWidth / kWidth, (window.innerHeight - kHintRoomPx) / kHeight);
  }

  // The picture (or the large print in its stead) with the hint under it; where there is more to
  // show, the keypad and the buttons of the corner, the page places each part itself.
  function fit() {
    const touchScreen = !!(anyCoarsePointer && anyCoarsePointer.matches);
    const keys = keypadShown();
    document.body.classList.toggle('large-print', largePrint);
    canvas.style.display = largePrint ? 'none' : '';
    keypadToggle.hidden = !keys && !touchScreen;
    // Offered where a finger plays, and wherever the picture is smaller than its own size: in a
    // narrow window, or on a page zoomed in, whose picture stays as large as the window allows.
    largePrintButton.hidden = !largePrint && !touchScreen && pictureFits() >= 1;
    const placed = keys || !keypadToggle.hidden || !largePrintButton.hidden;
    document.body.classList.toggle('placed', placed);
    if (placed) {
      fitPlaced(keys);
      return;
    }
    clearPlacement();
    const scale = pictureScale(pictureFits());
    canvas.style.width = kWidth * scale + 'px';
    canvas.style.height = kHeight * scale + 'px';
  }

  // The hint for the keys there are: the keypad's, tapped, or a keyboard's, which needs the focus.
  function showHint() {
    if (hint !== null && keypadShown()) {
      hintLine.textContent = (audio === false ? kNoSoundTouch : '') + hint.touch;
    } else if (hint !== null) {
      const text = document.hasFocus() || !ready ? hint.keys : kBlurredHint;
      hintLine.textContent = (audio === false ? kNoSound : '') + text;
    }
    // A hint of another length may wrap to other lines, and the parts placed around it move.
    fit();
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
  const largePrintButton = document.getElementById('large-print');
  const largePrintView = velloraReader.view;
  const coarsePointer = window.matchMedia ? window.matchMedia('(pointer: coarse)') : null;
  const anyCoarsePointer = window.matchMedia ? window.matchMedia('(any-pointer: coarse)') : null;
  const kKeyGapPx = 6;  // as in the page's style
  const kKeyMinPx = 44;  // the smallest a finger hits reliably
  const kKeyWidestPx = 76;
  const kKeyTallestPx = 64;
  const kKeypadMarginPx = 8;
  const kCornerGapPx = 6;
  // The large print's letters: about this many to a line, within these sizes.
  const kLargePrintColumns = 26;
  const kLargePrintLeastPx = 18;
  const kLargePrintMostPx = 36;
  let keypadChoice = null;  // the toggle's choice; null follows the pointer
  let largePrint = false;
  let pressedKey = null;  // the button a pointer went down on
  let tappedKey = false;  // a pointer has sent the key of the click that follows

  function keypadShown() {
    return keypadChoice !== null ? keypadChoice : !!(coarsePointer && coarsePointer.matches);
  }

  function showKeypad() {
    const shown = keypadShown();
    keypad.hidden = !shown;
    keypadToggle.setAttribute('aria-pressed', shown ? 'true' : 'false');
    showHint();
  }

  // The large print: the game as lines of large text, the reader's (reader.js), in the picture's
  // stead; for a small screen, and for a player who cannot read the picture's small letters.
  function showLargePrint(shown) {
    largePrint = shown;
    largePrintButton.setAttribute('aria-pressed', shown ? 'true' : 'false');
    velloraReader.setLarge(shown);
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

  function clearPlacement() {
    const placed = [hintLine, keypad, keypadToggle, largePrintButton];
    for (let i = 0; i < placed.length; ++i) {
      placed[i].style.left = placed[i].style.top = placed[i].style.width = placed[i].style.height = '';
    }
    canvas.style.left = canvas.style.top = '';
    hintLine.classList.remove('wraps');
  }

  function clamp(value, low, high) {
    return Math.max(low, Math.min(high, value));
  }

  // The keypad beside the picture where the room is wider than tall, under it otherwise; without a
  // keypad, the picture alone. The picture gets all the room the rest leaves, scaled as
  // pictureScale says; the large print takes all of it. The buttons of the corner sit in its top
  // right, with the room under them kept where the picture would reach into it; beside a keypad
  // that has no room under them, they sit in a column at its right. The hint under the picture
  // spans the window and wraps, except beside the keypad, where it is one line as wide as the picture.
  function fitPlaced(keys) {
    const area = room();
    const margin = kKeypadMarginPx;
    const keysLeast = 4 * kKeyMinPx + 3 * kKeyGapPx;
    const keysWidest = 4 * kKeyWidestPx + 3 * kKeyGapPx;
    const keysTallest = 4 * kKeyTallestPx + 3 * kKeyGapPx;
    const corner = [];
    let rowWidth = 0;
    let rowHeight = 0;
    let columnWidth = 0;
    const cornerButtons = [largePrintButton, keypadToggle];
    for (let i = 0; i < cornerButtons.length; ++i) {
      if (!cornerButtons[i].hidden) {
        const box = cornerButtons[i].getBoundingClientRect();
        corner.push({button: cornerButtons[i], width: box.width, height: box.height});
        rowWidth += (corner.length > 1 ? kCornerGapPx : 0) + box.width;
        rowHeight = Math.max(rowHeight, box.height);
        columnWidth = Math.max(columnWidth, box.width);
      }
    }
    const beside = keys && area.width > area.height;
    const cornerAbove = !beside || area.height >= rowHeight + margin + keysLeast;
    const cornerWidth = cornerAbove ? 0 : columnWidth + margin;
    hintLine.classList.toggle('wraps', !beside || largePrint);
    let left, top, width, height, hintHeight, keysLeft, keysTop;
    let keysWidth = 0;
    let keysHeight = 0;
    if (beside) {
      const above = cornerAbove ? rowHeight + margin : 0;
      keysHeight = clamp(area.height - above, keysLeast, keysTallest);
      if (largePrint) {
        keysWidth = clamp(area.width * 0.4, keysLeast, keysWidest);
        width = area.width - keysWidth - cornerWidth - 3 * margin;
        hintLine.style.width = width + 'px';  // the height it wraps to
        hintHeight = hintLine.getBoundingClientRect().height;
        height = area.height - hintHeight;
        left = area.left + margin;
        top = area.top;
      } else {
        hintHeight = hintLine.getBoundingClientRect().height;
        const scale = pictureScale(Math.min((area.width - keysLeast - cornerWidth - 3 * margin) / kWidth,
                                            (area.height - hintHeight) / kHeight));
        width = kWidth * scale;
        height = kHeight * scale;
        keysWidth = clamp(area.width - width - cornerWidth - 3 * margin, keysLeast, keysWidest);
        left = area.left + Math.max(0, (area.width - width - margin - keysWidth - cornerWidth) / 2);
        top = area.top + Math.max(0, (area.height - height - hintHeight) / 2);
      }
      hintLine.style.width = width + 'px';
      keysLeft = left + width + margin;
      keysTop = area.top + above + Math.max(0, (area.height - above - keysHeight) / 2);
    } else {
      hintLine.style.width = area.width + 'px';
      hintHeight = hintLine.getBoundingClientRect().height;
      if (keys) {
        keysWidth = Math.min(area.width - 2 * margin, keysWidest);
      }
      const below = hintHeight + (keys ? margin : 0);
      let above = rowHeight;
      if (largePrint) {
        keysHeight = keys ? clamp(area.height * 0.4, keysLeast, keysTallest) : 0;
        width = area.width;
        height = area.height - above - below - keysHeight - (keys ? margin : 0);
        left = area.left;
        top = area.top + above;
      } else {
        // Without a keypad, the picture takes the corner's room too where it stays clear of it.
        for (let pass = keys ? 1 : 0; pass < 2; ++pass) {
          above = pass === 0 ? 0 : rowHeight;
          const scale = pictureScale(Math.min(area.width / kWidth,
                                              (area.height - above - below - (keys ? keysLeast : 0)) / kHeight));
          width = kWidth * scale;
          height = kHeight * scale;
          keysHeight = keys ? clamp(area.height - above - height - below, keysLeast, keysTallest) : 0;
          left = area.left + (area.width - width) / 2;
          top = area.top + above + Math.max(0, (area.height - above - height - below - keysHeight) / 2);
          if (top >= area.top + rowHeight || left + width <= area.left + area.width - rowWidth) {
            break;
          }
        }
      }
      keysLeft = area.left + (area.width - keysWidth) / 2;
      keysTop = top + height + hintHeight + margin;
    }
    if (largePrint) {
      place(largePrintView, left, top, width, height);
      // A monospace letter is about 0.6 of its size wide; the view's padding is a margin each side.
      largePrintView.style.fontSize = clamp(Math.floor((width - 2 * margin) / (0.6 * kLargePrintColumns)),
                                            kLargePrintLeastPx, kLargePrintMostPx) + 'px';
      velloraReader.follow();
    } else {
      place(canvas, left, top, width, height);
    }
    hintLine.style.left = (beside ? left : area.left) + 'px';
    hintLine.style.top = top + height + 'px';
    if (keys) {
      place(keypad, keysLeft, keysTop, keysWidth, keysHeight);
    }
    let x = area.left + area.width;
    let y = area.top;
    for (let i = corner.length - 1; i >= 0; --i) {
      const button = corner[i].button;
      if (cornerAbove) {
        x -= corner[i].width;
        button.style.left = x + 'px';
        button.style.top = area.top + 'px';
        x -= kCornerGapPx;
      } else {
        button.style.left = keysLeft + keysWidth + margin + 'px';
        button.style.top = y + 'px';
        y += corner[i].height + kCornerGapPx;
      }
    }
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
  largePrintButton.addEventListener('pointerdown', function (event) {
    event.preventDefault();
  });
  largePrintButton.addEventListener('click', function () {
    showLargePrint(!largePrint);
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
    // The hint for a keyboard, and for the keypad (the same when left out).
    setHint: function (keys, touch) {
      hint = {keys: keys, touch: touch === undefined ? keys : touch};
      showHint();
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
