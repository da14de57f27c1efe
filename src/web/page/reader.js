// The page's reader, for players who cannot see the canvas: the game's transcript as lines of a log
// that is always there and never seen, and the answer being typed as the value of a field named
// after its question. The game's module calls in through velloraReader as the transcript comes.
var velloraReader = (function () {
  // A page left open for game after game keeps only the latest lines.
  const kMostLines = 1000;

  // Out of sight, yet laid out (not display: none), so that screen readers find and read it.
  function unseen(element) {
    Object.assign(element.style, {position: 'absolute', width: '1px', height: '1px', margin: '-1px',
                                  padding: '0', border: '0', overflow: 'hidden', clip: 'rect(0 0 0 0)',
                                  clipPath: 'inset(50%)'});
    return element;
  }

  // The picture has a name of its own; its text is the log's.
  const canvas = document.getElementById('screen');
  canvas.setAttribute('role', 'img');
  canvas.setAttribute('aria-label', 'Vellora, the game\u2019s screen');
  // The hint line says when the game has ended and how to start the next.
  document.getElementById('hint').setAttribute('role', 'status');

  // A box of no size of its own, so that the page's layout stays the picture and the hint line.
  const box = document.createElement('div');
  Object.assign(box.style, {position: 'absolute', left: '0', top: '0', width: '0', height: '0'});
  const log = unseen(document.createElement('div'));
  log.id = 'reader';
  log.setAttribute('role', 'log');
  log.setAttribute('aria-live', 'polite');
  log.setAttribute('aria-label', 'Game');
  const answer = unseen(document.createElement('input'));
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

  function add(text) {
    const line = document.createElement('div');
    line.textContent = text;
    log.appendChild(line);
    while (log.childElementCount > kMostLines) {
      log.firstElementChild.remove();
    }
    return line;
  }

  return {
    line: function (text) {
      // A line while a question waits (the function-key line): the question is asked anew after it.
      waitLine = null;
      add(text);
    },
    waitBegins: function (isAnswer, prompt) {
      waitLine = add(prompt);
      answer.value = '';
      answer.setAttribute('aria-label', prompt);
      answer.hidden = !isAnswer;
    },
    answerEdited: function (text) {
      answer.value = text;
    },
    // The question and its answer as one line ("BET? 25"); a pause's line is its text again.
    waitEnds: function (text) {
      if (waitLine === null) {
        add(text);
      } else if (waitLine.textContent !== text) {
        waitLine.textContent = text;
      }
      waitLine = null;
      answer.hidden = true;
      answer.value = '';
    },
  };
})();
