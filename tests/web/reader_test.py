#!/usr/bin/python3
"""The page's reader in headless Chromium, over the DevTools protocol: the accessibility tree holds a
polite log of the game's lines, a named picture and the answer being typed under its question; and a
player who reads nothing but the reader plays a whole game at a known deal, ending where a player who
reads the screen ends.

    reader_test.py --site build/web/site --reference build/asan/tests/web/vellora_web_reference
"""

import asyncio
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_test import (ENTER, SPACE, open_game, page_test_main, reference_pictures,  # noqa: E402
                          typed)

# The reader's lines; none before the page has made it.
READER_LINES = ("(reader => reader ? Array.from(reader.children, line => line.textContent) : [])"
                "(document.getElementById('reader'))")
PAUSE = "Press any key to continue . . ."


def ax_value(node, field):
    return node.get(field, {}).get("value")


def ax_properties(node):
    return {p["name"]: p["value"].get("value") for p in node.get("properties", [])}


def ax_texts(nodes, node_id):
    """The static texts under a node, in order."""
    texts = []
    node = nodes[node_id]
    if ax_value(node, "role") == "StaticText":
        texts.append(ax_value(node, "name"))
        return texts
    for child in node.get("childIds", []):
        if child in nodes:
            texts += ax_texts(nodes, child)
    return texts


async def wait_for_lines(page, wanted, timeout=10.0):
    """Waits until the reader's last lines are `wanted`; returns all its lines."""
    deadline = asyncio.get_running_loop().time() + timeout
    while True:
        lines = await page.evaluate(READER_LINES) or []
        if lines[-len(wanted):] == wanted or asyncio.get_running_loop().time() > deadline:
            return lines
        await asyncio.sleep(0.02)


async def test_accessibility_tree(browser, site, tool, failures, scratch):
    """At the first question with "25" typed: the log, the picture, the labelled answer."""
    script = [SPACE] + typed("25")
    _, _ = reference_pictures(tool, "00:01:46.00", script, scratch)
    with open(os.path.join(scratch, "transcript.txt"), encoding="utf-8") as f:
        heard = f.read().splitlines()
    page = await open_game(browser, site, "00:01:46")
    await wait_for_lines(page, [PAUSE])
    for key in script:
        await page.key(key)
    # The reference is stopped inside the question, which ends it there; the page has it open.
    lines = await wait_for_lines(page, ["CREDITS 100", "BET?"])
    failures.check(heard[-1:] == ["BET? 25"] and lines == heard[:-1] + ["BET?"],
                   "tree: the reader's lines are %s, not the transcript's %s" % (lines, heard))
    await page.wait_for("document.getElementById('answer').value === '25'")

    tree = await page.call("Accessibility.getFullAXTree")
    nodes = {n["nodeId"]: n for n in tree["nodes"] if not n.get("ignored")}
    logs = [n for n in nodes.values() if ax_value(n, "role") == "log"]
    failures.check(len(logs) == 1 and ax_properties(logs[0]).get("live") == "polite",
                   "tree: no one log that is live and polite: %s" % logs)
    if logs:
        failures.check(ax_texts(nodes, logs[0]["nodeId"]) == lines,
                       "tree: the log holds %s, not the reader's lines" % ax_texts(nodes, logs[0]["nodeId"]))
    # The game's lines are read once: in the log and nowhere else.
    everywhere = [ax_value(n, "name") for n in nodes.values() if ax_value(n, "role") == "StaticText"]
    for line in set(lines):
        failures.check(everywhere.count(line) == lines.count(line),
                       "tree: %r is read %d times, not %d" % (line, everywhere.count(line), lines.count(line)))
    images = [n for n in nodes.values() if ax_value(n, "role") == "image"]
    failures.check(len(images) == 1 and ax_value(images[0], "name") and not images[0].get("childIds"),
                   "tree: the picture is not one named image with nothing in it: %s" % images)
    if images:
        described = await page.call("DOM.describeNode", {"backendNodeId": images[0]["backendDOMNodeId"]})
        failures.check(described["node"]["nodeName"] == "CANVAS", "tree: the named image is not the canvas")
    answers = [n for n in nodes.values() if ax_value(n, "role") == "textbox"]
    failures.check([(ax_value(n, "name"), ax_value(n, "value")) for n in answers] == [("BET?", "25")],
                   "tree: the answer is not one field named BET? holding 25: %s" % answers)
    await browser.close_page(page)


# The deals at 00:01:46, as the terminal's end-to-end test of a whole game has them: the player's
# cards 5 3 5 1 2, the dealer's 7 7 10 7 1; then 2 6 9 9 8 against 7 6 7 6 6. A player who bets all
# the credits, hits below 17 and counts an ace 11 when that keeps the hand at 21 or under, wins the
# first round with five cards (the last total shown is that of four) and loses the second to the
# dealer's 20.
GAME_TIME = "00:01:46"
ROUNDS = [
    {"credits": 100, "bet": 100, "cards": [5, 3, 5, 1, 2], "total": 14, "dealer": None,
     "end": "FIVE CARDS. AUTOMATIC WIN"},
    {"credits": 200, "bet": 200, "cards": [2, 6, 9], "total": 17, "dealer": ([7, 6, 7], 20), "end": "DEALER WINS."},
]
WINS = ("YOU WIN", "DEALER BROKE. YOU WIN.", "FIVE CARDS. AUTOMATIC WIN")
NUMBERS = re.compile(r"^-?\d+( -?\d+)*$")


class ReaderPlayer:
    """Plays by the reader alone: waits for each question or pause it reads, answers from the lines
    read so far, and keeps its own account of the credits."""

    def __init__(self, page):
        self.page = page
        self.read = 0  # lines read so far
        self.keys = []  # every key pressed, for the reference
        self.rounds = []
        self.ledger = None
        self.last_label = None
        self.closing = False

    async def press(self, keys):
        for key in keys:
            self.keys.append(key)
            await self.page.key(key)

    async def next_wait(self, timeout=20.0):
        """The lines since the last wait, up to and including the next question or pause."""
        deadline = asyncio.get_running_loop().time() + timeout
        while True:
            lines = await self.page.evaluate(READER_LINES) or []
            if len(lines) > self.read and (lines[-1].endswith("?") or lines[-1] == PAUSE):
                new, self.read = lines[self.read:], len(lines)
                return new
            if asyncio.get_running_loop().time() > deadline:
                raise RuntimeError("the reader shows no question: %s" % lines[self.read:])
            await asyncio.sleep(0.02)

    def hear(self, line):
        round_ = self.rounds[-1] if self.rounds else None
        if line.startswith("CREDITS "):
            credits = int(line.split()[1])
            self.ledger = credits if self.ledger is None else self.ledger
            self.rounds.append({"credits": credits, "ledger": self.ledger, "cards": [], "total": None,
                                "dealer": None, "end": None})
        elif line in ("YOUR CARDS", "DEALER'S CARDS"):
            self.last_label = line
        elif NUMBERS.match(line) and self.last_label and round_:
            cards = [int(v) for v in line.split()]
            if self.last_label == "YOUR CARDS":
                round_["cards"] = cards
            else:
                round_["dealer"] = (cards, None)
        elif line.startswith("TOTAL ") and round_:
            total = int(line.split()[1])
            if self.last_label == "YOUR CARDS":
                round_["total"] = total
            elif round_["dealer"]:
                round_["dealer"] = (round_["dealer"][0], total)
        elif line in WINS + ("DEALER WINS.", "DEALER WINS", "YOU BROKE. DEALER WINS",
                             "PUSH. DEALER WINS BY DEFAULT.") and round_:
            round_["end"] = line
            if line in WINS:
                self.ledger += 2 * round_["bet"]
        elif line == "THANK YOU FOR PLAYING":
            self.closing = True

    def answer(self, question):
        round_ = self.rounds[-1]
        if question == "BET?":
            round_["bet"] = round_["credits"]
            self.ledger -= round_["bet"]
            return str(round_["bet"])
        if question.startswith("YOU HAVE AN ACE"):
            others = sum(round_["cards"]) - 1
            return "11" if others + 11 <= 21 else "1"
        if question.startswith("1.HIT"):
            return "1" if round_["total"] < 17 else "2"
        raise RuntimeError("a question the player does not know: %r" % question)

    async def play(self):
        while True:
            lines = await self.next_wait()
            for line in lines[:-1]:
                self.hear(line)
            wait = lines[-1]
            if wait == PAUSE:
                await self.press([SPACE])
                if self.closing:
                    return
            else:
                await self.press(typed(self.answer(wait)) + [ENTER])


async def test_whole_game(browser, site, tool, failures, scratch):
    page = await open_game(browser, site, GAME_TIME)
    player = ReaderPlayer(page)
    try:
        await asyncio.wait_for(player.play(), 60)
    except (RuntimeError, asyncio.TimeoutError) as error:
        failures.check(False, "whole game: the player could not go on: %s" % error)
        await browser.close_page(page)
        return
    played = [{k: r.get(k) for k in ("credits", "bet", "cards", "total", "dealer", "end")} for r in player.rounds]
    failures.check(played == ROUNDS, "whole game: the rounds read are %s, not %s" % (played, ROUNDS))
    failures.check(all(r["credits"] == r["ledger"] for r in player.rounds) and player.ledger == 0,
                   "whole game: the player's own account (%s, at the end %s) is not the credits read"
                   % ([r["ledger"] for r in player.rounds], player.ledger))

    # The same keys on the native game: its screen ends on the closing screen, and the reader's lines
    # are its transcript, as the terminal's line mode writes it.
    _, screen = reference_pictures(tool, GAME_TIME + ".00", player.keys, scratch)
    failures.check("THANK YOU FOR PLAYING" in screen, "whole game: a player reading the screen with the same "
                                                      "keys does not reach the closing screen:\n" + screen)
    with open(os.path.join(scratch, "transcript.txt"), encoding="utf-8") as f:
        heard = f.read().splitlines()
    lines = await page.evaluate(READER_LINES)
    failures.check(lines == heard, "whole game: the reader's lines differ from the transcript:\n  %s\n  %s"
                   % (lines, heard))
    failures.check(not page.console, "whole game: the page wrote to its log: %s" % page.console)
    await browser.close_page(page)


async def run(browser, site, reference, failures, scratch):
    for test in (test_accessibility_tree, test_whole_game):
        print("--", test.__name__, flush=True)
        await test(browser, site, reference, failures, scratch)


if __name__ == "__main__":
    sys.exit(page_test_main("reader", run))
