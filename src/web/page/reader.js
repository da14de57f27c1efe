// The page's reader, for players who cannot see the canvas: the game's transcript as lines of a log
// that is always there, and the answer being typed as the value of a field named after its question.
// Out of sight, except in the large print, which is the reader itself made visible. The game's module
// calls in through velloraReader as the transcript comes.
var velloraReader = (function () {
  // A page left open for game after game keeps only the latest lines.
  const kMostLines = 1000;

  // Out of sight, yet laid out (not display: none), so that screen readers find and read it; and
  // seen again as laid out by the page's style.
  const kUnseen = {position: 'absolute', width: '1px', height: '1px', margin: '-1px', padding: '0', border: '0',
                   overflow: 'hidden', clip: 'rect(0 0 0 0)', clipPath: 'inset(50%)'};
  const kSeen = {position: '', width: '', height: '', margin: '', padding: '', border: '', overflow: '', clip: '',
                 clipPath: ''};

  // The picture has a name of its own; its text is the log's.
  const canvas = document.getElementById('screen');
  canvas.setAttribute('role', 'img');
  canvas.setAttribute('aria-label', 'Vellora, the game\u2019s screen');
  // The hint line says when the game has ended and how to start the next.
  document.getElementById('hint').setAttribute('role', 'status');

  // A box of no size of its own while unseen, so that the page's layout stays the picture and the
  // hint line; the page places it in the picture's stead for the large print.
  const box = document.createElement('div');
  box.id = 'reader-view';
  const kBoxUnseen = {position: 'absolute', left: '0', top: '0', width: '0', height: '0'};
  Object.assign(box.style, kBoxUnseen);
  const log = document.createElement('div');
  Object.assign(log.style, kUnseen);
  log.id = 'reader';
  log.setAttribute('role', 'log');
  log.setAttribute('aria-live', 'polite');
  log.setAttribute('aria-label', 'Game');
  const answer = document.createElement('input');
  Object.assign(answer.style, kUnseen);
  answer.id = 'answer';
  answer.type = 'text';
  answer.readOnly = true;
  answer.tabIndex = -1;
  answer.autocomplete = 'off';
  answer.hidden = true;
  box.appendChild(log);
  box.appendChild(answer);
  document.body.appendChild(box);

  let waitLine = null;  // the line of the wait under way, which its end completes
  let large = false;

  // The large print follows the game: its last line, the question with the answer typed after it,
  // is always in view.
  function follow() {
    if (large) {
      box.scrollTop = box.scrollHeight;
    }
  }

  function add(text) {
    const line = document.createElement('div');
    line.textContent = text;
    log.appendChild(line);
    while (log.childElementCount > kMostLines) {
      log.firstElementChild.remove();
    }
    return line;
  }

  function endWait() {
    if (waitLine !== null) {
      waitLine.classList.remove('asking');
    }
    waitLine = null;
  }

  return {
    line: function (text) {
      // A line while a question waits (the function-key line): the question is asked anew after it.
      endWait();
      add(text);
      follow();
    },
    waitBegins: function (isAnswer, prompt) {
      endWait();
      waitLine = add(prompt);
      waitLine.classList.add('asking');
      answer.value = '';
      answer.setAttribute('aria-label', prompt);
      answer.hidden = !isAnswer;
      follow();
    },
    answerEdited: function (text) {
      answer.value = text;
      follow();
    },
    // The question and its answer as one line ("BET? 25"); a pause's line is its text again.
    waitEnds: function (text) {
      if (waitLine === null) {
        add(text);
      } else if (waitLine.textContent !== text) {
        waitLine.textContent = text;
      }
      endWait();
      answer.hidden = true;
      answer.value = '';
      follow();
    },
    // The large print shows this very log and field rather than a copy of them: a screen reader
    // then has the game's lines once, as it has them without the large print (a copy hidden from it
    // would leave the words on the screen silent under a finger that explores them, and a copy not
    // hidden would be announced twice). Showing it adds and removes nothing in what is read.
    view: box,
    setLarge: function (on) {
      large = on;
      box.classList.toggle('large', on);
      Object.assign(log.style, on ? kSeen : kUnseen);
      Object.assign(answer.style, on ? kSeen : kUnseen);
      if (!on) {
        Object.assign(box.style, kBoxUnseen);
      }
      follow();
    },
    follow: follow,
  };
})();
