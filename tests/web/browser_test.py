#!/usr/bin/python3
"""The browser build in headless Chromium, driven over the DevTools protocol: the canvas holds the
pictures that the native build of the game and its renderer make for the same keys at the same time
of day, the page keeps the game's keys from the browser, and a game ends and starts again.

    browser_test.py --site build/web/site --reference build/asan/tests/web/vellora_web_reference
"""

import argparse
import asyncio
import datetime
import os
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devtools  # noqa: E402
import tones  # noqa: E402


class Key:
    """A key as the keyboard makes it: the DOM's key and code, the character it types, and the
    modifiers held (Ctrl 1, Shift 2, Alt 4, Meta 8, as the page passes them to the game)."""

    def __init__(self, key, code, virtual_code, text="", modifiers=0):
        self.key, self.code, self.virtual_code, self.text, self.modifiers = key, code, virtual_code, text, modifiers

    def cdp_modifiers(self):
        m = self.modifiers
        return (4 if m & 4 else 0) | (2 if m & 1 else 0) | (8 if m & 2 else 0) | (1 if m & 8 else 0)

    def script_line(self):
        return "key %d %s %s" % (self.modifiers, self.code, self.key)


def char(c):
    if c.isdigit():
        return Key(c, "Digit" + c, ord(c), c)
    if c == " ":
        return Key(" ", "Space", 32, " ")
    return Key(c, "Key" + c.upper(), ord(c.upper()), c)


ENTER = Key("Enter", "Enter", 13, "\r")
INSERT = Key("Insert", "Insert", 45)
HOME = Key("Home", "Home", 36)
SPACE = char(" ")
CTRL_C = Key("c", "KeyC", 67, "", 1)


def typed(text):
    return [char(c) for c in text]


class Picture:
    """A picture name in a script: the reference makes it, the page must show it."""

    def __init__(self, name):
        self.name = name


def reference_pictures(tool, time_of_day, script, directory):
    lines = [step.script_line() if isinstance(step, Key) else "picture " + step.name for step in script]
    result = subprocess.run([tool, time_of_day, directory], input="\n".join(lines) + "\n", encoding="latin-1",
                            capture_output=True, check=True)
    pictures = {}
    for step in script:
        if isinstance(step, Picture):
            with open(os.path.join(directory, step.name + ".pic"), "rb") as f:
                pictures[step.name] = f.read()
    return pictures, result.stdout


def write_png(path, colours):
    """A colour-number picture as a PNG, to look at when a comparison fails."""
    rgb = bytearray()
    for y in range(devtools.HEIGHT):
        rgb.append(0)
        for value in colours[y * devtools.WIDTH:(y + 1) * devtools.WIDTH]:
            c = devtools.PALETTE[value] if value < 16 else 0xFF00FF
            rgb += bytes((c >> 16, c >> 8 & 0xFF, c & 0xFF))

    def chunk(kind, data):
        body = kind + data
        return len(data).to_bytes(4, "big") + body + zlib.crc32(body).to_bytes(4, "big")

    header = devtools.WIDTH.to_bytes(4, "big") + devtools.HEIGHT.to_bytes(4, "big") + bytes((8, 2, 0, 0, 0))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rgb)))
                + chunk(b"IEND", b""))


def differing_cells(expected, shown):
    cells = set()
    for i, (a, b) in enumerate(zip(expected, shown)):
        if a != b:
            y, x = divmod(i, devtools.WIDTH)
            cells.add((y // 16 + 1, x // 8 + 1))
    return sorted(cells)


class Failures:
    def __init__(self, out_dir):
        self.out_dir = out_dir
        self.messages = []

    def check(self, condition, message):
        if not condition:
            self.messages.append(message)
            print("FAIL: " + message, flush=True)
        return condition


# The clock the page sees: a zone east of Greenwich and an instant frozen there, so that the game's
# local time of day (and with it the deal) is known, and reading the time in UTC would show.
TIME_ZONE = "Asia/Kolkata"  # UTC+5:30


def freeze_clock(local_time):
    """The script that fixes the page's Date at `local_time` (HH:MM:SS) in TIME_ZONE, 2024-01-15."""
    h, m, s = (int(x) for x in local_time.split(":"))
    local = datetime.datetime(2024, 1, 15, h, m, s, tzinfo=datetime.timezone(datetime.timedelta(hours=5.5)))
    instant_ms = int(local.timestamp() * 1000)
    return """(() => {
  const RealDate = Date;
  class FrozenDate extends RealDate {
    constructor(...args) { if (args.length) { super(...args); } else { super(%d); } }
    static now() { return %d; }
  }
  window.Date = FrozenDate;
})();""" % (instant_ms, instant_ms)


async def open_game(browser, site, local_time):
    page = await browser.new_page()
    await page.call("Emulation.setTimezoneOverride", {"timezoneId": TIME_ZONE})
    await page.call("Page.addScriptToEvaluateOnNewDocument", {"source": freeze_clock(local_time)})
    await page.call("Page.navigate", {"url": site.url})
    return page


async def play_script(page, name, script, pictures, failures):
    """Presses the script's keys in turn; at each picture, waits for the canvas to show it."""
    for step in script:
        if isinstance(step, Key):
            await page.key(step)
            continue
        expected = pictures[step.name]
        shown = await page.wait_for_picture(expected)
        if not failures.check(shown == expected, "%s: the canvas does not show the picture \"%s\"" % (name, step.name)):
            cells = differing_cells(expected, shown)
            print("  %d cells differ, first (row, column): %s" % (len(cells), cells[:12]))
            write_png(os.path.join(failures.out_dir, "%s-%s-expected.png" % (name, step.name)), expected)
            write_png(os.path.join(failures.out_dir, "%s-%s-shown.png" % (name, step.name)), shown)
            print("  written: %s/%s-%s-{expected,shown}.png" % (failures.out_dir, name, step.name))
            return False
    return True


# A round that the player wins: at 12:00:57.00 the player holds 10 and 9 and stands, and the dealer
# shows 8, 6 and 9 and breaks.
ROUND_TIME = "12:00:57"
ROUND = ([Picture("title"), SPACE, Picture("bet")] + typed("0") + [Picture("typed"), HOME, INSERT,
         Picture("insert_cursor")] + typed("1") + [Picture("inserted"), ENTER, Picture("hit_or_stand")]
         + typed("2") + [ENTER, Picture("dealer_hits"), SPACE, Picture("dealer_broke"), SPACE,
                         Picture("next_bet")])


async def test_round(browser, site, tool, failures, scratch):
    pictures, text = reference_pictures(tool, ROUND_TIME + ".00", ROUND, scratch)
    failures.check("DEALER BROKE. YOU WIN." in text and "CREDITS 110" in text,
                   "round: the reference round is not the one this test expects:\n" + text)
    page = await open_game(browser, site, ROUND_TIME)
    await play_script(page, "round", ROUND, pictures, failures)
    failures.check(not page.console, "round: the page wrote to its log: %s" % page.console)
    await browser.close_page(page)


BLANK = bytes(devtools.WIDTH * devtools.HEIGHT)
# The hint line's text; empty while the new page's document has no hint line yet.
HINT = "(document.getElementById('hint') || {textContent: ''}).textContent"


async def check_ended_and_restart(page, name, title, failures):
    """After the closing steps: a blank picture and the page saying so; a key starts a new game."""
    shown = await page.wait_for_picture(BLANK)
    failures.check(shown == BLANK, "%s: the picture is not blank after the game ended" % name)
    hint = await page.wait_for("(%s).includes('ended') && %s" % (HINT, HINT))
    failures.check(hint and "key" in hint, "%s: the page does not say that the game ended and a key starts "
                                           "it again: %r" % (name, await page.evaluate(HINT)))
    await page.key(SPACE)
    shown = await page.wait_for_picture(title)
    failures.check(shown == title, "%s: a key after the end does not start the game again" % name)


# A whole game: at 12:00:40.00 the player bets everything on 5 and 6, stands, and the dealer's 7 and
# 10 win; the closing screen follows.
GAME_TIME = "12:00:40"
GAME = ([Picture("title"), SPACE] + typed("100") + [ENTER] + typed("2") + [ENTER, Picture("dealer_wins"), SPACE,
        Picture("closing")])


async def test_whole_game(browser, site, tool, failures, scratch):
    pictures, text = reference_pictures(tool, GAME_TIME + ".00", GAME + [SPACE], scratch)
    failures.check("THANK YOU FOR PLAYING" in text, "whole game: the reference does not reach the closing "
                                                    "screen:\n" + text)
    page = await open_game(browser, site, GAME_TIME)
    if await play_script(page, "whole_game", GAME, pictures, failures):
        await page.key(SPACE)
        await check_ended_and_restart(page, "whole game", pictures["title"], failures)
    await browser.close_page(page)


# Ctrl-C while the bet is typed: the break's report and the end-of-run prompt.
BREAK = [Picture("title"), SPACE] + typed("12") + [CTRL_C, Picture("break_prompt")]


async def test_break(browser, site, tool, failures, scratch):
    pictures, text = reference_pictures(tool, GAME_TIME + ".00", BREAK, scratch)
    failures.check("*Break*" in text and "Hit any key to return to system" in text,
                   "break: the reference shows no break:\n" + text)
    page = await open_game(browser, site, GAME_TIME)
    if await play_script(page, "break", BREAK, pictures, failures):
        await asyncio.sleep(0.5)  # the prompt drops what is typed in its first moment
        await page.key(SPACE)
        await check_ended_and_restart(page, "break", pictures["title"], failures)
    await browser.close_page(page)


# The keypad at the bet: its digits as the browser names them with Num Lock on, then its 7 as Home
# (Num Lock off) and a 5 over the first digit. The page must show what the main block's digits and
# Home show; the line stays in overwrite mode.
def keypad(digit, key=None):
    return Key(key or digit, "Numpad" + digit, 96 + int(digit), "" if key else digit)


KEYPAD_PAGE = ([Picture("title"), SPACE, Picture("bet")] + [keypad(d) for d in "1234567890"]
               + [Picture("digits"), keypad("7", "Home"), keypad("5"), Picture("home_and_five")])
KEYPAD_REFERENCE = ([Picture("title"), SPACE, Picture("bet")] + typed("1234567890")
                    + [Picture("digits"), HOME] + typed("5") + [Picture("home_and_five")])


async def test_keypad(browser, site, tool, failures, scratch):
    pictures, text = reference_pictures(tool, GAME_TIME + ".00", KEYPAD_REFERENCE, scratch)
    failures.check("BET? 5234567890" in text, "keypad: the reference does not show the line this test "
                                              "expects:\n" + text)
    page = await open_game(browser, site, GAME_TIME)
    await play_script(page, "keypad", KEYPAD_PAGE, pictures, failures)
    await browser.close_page(page)


# The picture on black, scaled by a whole number with pixelated scaling, one hint line under it and
# nothing else; the game's keys kept from the browser, the browser's own left to it.
LAYOUT = """(() => {
  const canvas = document.getElementById('screen');
  const style = getComputedStyle(canvas);
  const box = canvas.getBoundingClientRect();
  const hint = document.getElementById('hint').getBoundingClientRect();
  const shown = Array.from(document.body.children).filter(e => e.getBoundingClientRect().height > 0);
  return {width: canvas.width, height: canvas.height, alpha: canvas.getContext('2d').getContextAttributes().alpha,
          rendering: style.imageRendering, scale: box.width * devicePixelRatio / canvas.width,
          scaleY: box.height * devicePixelRatio / canvas.height, background: getComputedStyle(document.body).backgroundColor,
          hintBelow: hint.top >= box.bottom, hintHeight: hint.height, shown: shown.map(e => e.id),
          window: [innerWidth, innerHeight], fits: box.bottom <= innerHeight && box.right <= innerWidth};
})()"""

KEPT = [(Key("Tab", "Tab", 9), True), (Key("Backspace", "Backspace", 8), True), (Key("F5", "F5", 116), True), (Key("F1", "F1", 112, "", 2), True), (char("7"), True),
        (Key("1", "Digit1", 49, "", 1), False), (Key("Shift", "ShiftLeft", 16, "", 2), False)]


async def test_page(browser, site, tool, failures, scratch):
    pictures, _ = reference_pictures(tool, GAME_TIME + ".00", [Picture("title")], scratch)
    page = await open_game(browser, site, GAME_TIME)
    shown = await page.wait_for_picture(pictures["title"])
    failures.check(shown == pictures["title"], "page: the title screen does not show")
    for size in ((1280, 1024), (700, 520), (1920, 1200)):
        await page.call("Emulation.setDeviceMetricsOverride", {"width": size[0], "height": size[1],
                                                               "deviceScaleFactor": 1, "mobile": False})
        layout = await page.evaluate("new Promise(done => requestAnimationFrame(() => done(%s)))" % LAYOUT, True)
        failures.check(layout["width"] == 640 and layout["height"] == 480 and layout["alpha"] is False,
                       "page: the canvas is not an opaque 640 x 480 picture: %s" % layout)
        failures.check(layout["rendering"] == "pixelated", "page: the picture is not scaled pixelated")
        failures.check(layout["scale"] == layout["scaleY"] and layout["scale"] == int(layout["scale"])
                       and layout["scale"] >= 1 and layout["fits"],
                       "page: in a %d x %d window the picture is not scaled by a whole number to fit: %s"
                       % (size + (layout,)))
        failures.check(layout["background"] == "rgb(0, 0, 0)" and layout["hintBelow"]
                       and layout["shown"] == ["screen", "hint"] and 0 < layout["hintHeight"] <= 24,
                       "page: not the picture on black with one hint line under it: %s" % layout)
    await page.evaluate("window.velloraKept = []; window.addEventListener('keydown', "
                        "e => velloraKept.push([e.key, e.defaultPrevented]))")
    for key, kept in KEPT:
        await page.key(key)
    seen = await page.evaluate("velloraKept")
    failures.check(seen == [[k.key, kept] for k, kept in KEPT],
                   "page: the keys kept from the browser (key, kept) are %s, not %s"
                   % (seen, [[k.key, kept] for k, kept in KEPT]))
    await browser.close_page(page)


async def test_missing(browser, site, tool, failures, scratch):
    """A browser without Web Audio: the page says so and the game plays silently. One without
    WebAssembly: the page says that the game cannot run there."""
    pictures, _ = reference_pictures(tool, GAME_TIME + ".00", [Picture("title"), SPACE, Picture("bet")], scratch)
    page = await browser.new_page()
    await page.call("Page.addScriptToEvaluateOnNewDocument",
                    {"source": "delete window.AudioContext; delete window.webkitAudioContext;"})
    await page.call("Emulation.setTimezoneOverride", {"timezoneId": TIME_ZONE})
    await page.call("Page.addScriptToEvaluateOnNewDocument", {"source": freeze_clock(GAME_TIME)})
    await page.call("Page.navigate", {"url": site.url})
    if await play_script(page, "no_audio", [Picture("title"), SPACE, Picture("bet")], pictures, failures):
        hint = await page.wait_for("(%s).startsWith('No sound') && %s" % (HINT, HINT))
        failures.check(hint and "Web Audio" in hint, "no audio: the page does not say that there is no sound: %r"
                       % await page.evaluate(HINT))
    await browser.close_page(page)

    page = await browser.new_page()
    await page.call("Page.addScriptToEvaluateOnNewDocument", {"source": "delete window.WebAssembly;"})
    await page.call("Page.navigate", {"url": site.url})
    hint = await page.wait_for("(%s).includes('WebAssembly') && %s" % (HINT, HINT))
    failures.check(hint and "cannot" in hint, "no WebAssembly: the page does not say that the game cannot run: %r"
                   % await page.evaluate(HINT))
    await browser.close_page(page)


# The jingle that follows the title screen's key: (frequency, ticks), each tone at the timer clock
# over its divisor.
JINGLE = [(1193182 / 1193, 165), (1193182 / 1325, 165), (1193182 / 1193, 66), (1193182 / 1325, 66),
          (1193182 / 2386, 165)]
FIRST_TONE_LIMIT_S = 0.200


# Runs the browser's sound output for a moment, with silence, as a user's action on a blank page.
OPEN_SOUND_OUTPUT = """new Promise(done => {
  const context = new AudioContext();
  const check = () => context.currentTime > 0.2 ? context.close().then(() => done(true)) : setTimeout(check, 20);
  check();
})"""


async def open_sound_output(browser):
    """Starts the browser's sound output, which it keeps open for its next pages: the first start
    of an output takes over a second here, which a page that plays after it is spared."""
    page = await browser.new_page()
    await page.evaluate(OPEN_SOUND_OUTPUT, await_promise=True, user_gesture=True)
    await browser.close_page(page)


async def test_jingle(browser, site, tool, failures, scratch, server):
    """The jingle as the page plays it, recorded from the sound server's null sink. The browser and
    the server must be new, with nothing but silence played before: a browser keeps its sound output
    open from one page to the next, and the sound server's resampler of that output still holds the
    last few samples that the last page played, which it plays when the output starts again, a
    click of an earlier page's tone at the key."""
    pictures, _ = reference_pictures(tool, ROUND_TIME + ".00", [Picture("title")], scratch)
    await open_sound_output(browser)
    page = await open_game(browser, site, ROUND_TIME)
    shown = await page.wait_for_picture(pictures["title"])
    failures.check(shown == pictures["title"], "jingle: the title screen does not show")
    recording = tones.Recording(server)
    await asyncio.sleep(0.5)  # the recording under way
    key_at = time.monotonic()
    await page.key(SPACE)
    await asyncio.sleep(1.6)
    samples, recording_at = recording.stop()
    await browser.close_page(page)

    frequencies = [f for f, _ in JINGLE]
    rough = tones.tone_edges(samples, frequencies)
    if not failures.check(rough is not None, "jingle: the five tones are not heard in order (%.2f s recorded, "
                                             "peak %d)" % (len(samples) / tones.RATE, max(map(abs, samples), default=0))):
        return
    edges = tones.refine_edges(samples, rough)
    first_s = recording_at + edges[0] / tones.RATE - key_at
    print("  first tone %.1f ms after the key" % (first_s * 1000))
    failures.check(0 <= first_s <= FIRST_TONE_LIMIT_S, "jingle: the first tone starts %.1f ms after the key, "
                                                      "not within %d ms" % (first_s * 1000, FIRST_TONE_LIMIT_S * 1000))
    margin = int(0.004 * tones.RATE)
    for k, ((frequency, ticks), start, end) in enumerate(zip(JINGLE, edges, edges[1:])):
        length_ms = (end - start) / tones.RATE * 1000
        expected_ms = ticks * tones.TICK_S * 1000
        pitch, breaks = tones.pitch_and_breaks(samples, start + margin, end - margin, 100)
        print("  tone %d: %.2f Hz (%.2f), %.2f ms (%.2f)" % (k + 1, pitch, frequency, length_ms, expected_ms))
        failures.check(abs(pitch - frequency) <= 0.005 * frequency,
                       "jingle: tone %d sounds at %.2f Hz, not within 0.5 %% of %.2f Hz" % (k + 1, pitch, frequency))
        failures.check(abs(length_ms - expected_ms) <= 2.0, "jingle: tone %d lasts %.2f ms, not within 2 ms of "
                                                           "its %d ticks (%.2f ms)" % (k + 1, length_ms, ticks,
                                                                                      expected_ms))
        failures.check(not breaks, "jingle: tone %d has a gap or a jump in its wave at %s"
                                   % (k + 1, ["%.1f ms" % (t * 1000) for t, _ in breaks[:5]]))
    # Nothing but the jingle: no sound before it, and silence once it has faded.
    loud = max(abs(v) for v in samples)
    before = max((abs(v) for v in samples[:max(0, int(edges[0]) - margin)]), default=0)
    after = max((abs(v) for v in samples[int(edges[-1]) + margin:]), default=0)
    failures.check(before < loud / 50 and after < loud / 50,
                   "jingle: sound outside the jingle (peak %d before it, %d after it, %d in it)" % (before, after, loud))



def page_test_main(name, run):
    """The command line of a page test (--site, --reference, --out): serves the site, starts Chromium,
    awaits run(browser, site, reference, failures, scratch) and gives the exit status, 1 when any
    check failed."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--reference", required=True)
    parser.add_argument("--out", default=tempfile.gettempdir())
    args = parser.parse_args()

    async def main():
        failures = Failures(args.out)
        site = devtools.Site(args.site)
        browser = devtools.Browser()
        try:
            await browser.start()
            with tempfile.TemporaryDirectory() as scratch:
                await run(browser, site, args.reference, failures, scratch)
        finally:
            await browser.close()
            site.close()
        if failures.messages:
            print("%d check(s) failed" % len(failures.messages))
            return 1
        print("all %s checks passed" % name)
        return 0

    return asyncio.run(main())

async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--reference", required=True)
    parser.add_argument("--out", default=tempfile.gettempdir())
    parser.add_argument("--no-sound", action="store_true", help="leave out the recording of the jingle")
    args = parser.parse_args()

    failures = Failures(args.out)
    site = devtools.Site(args.site)
    # The pages' sound goes to a private server's null sink, never to the machine's speakers.
    servers = []
    browsers = []

    async def start_browser():
        server = None if args.no_sound else tones.SoundServer()
        if server:
            servers.append(server)
        browsers.append(devtools.Browser(env=server.env if server else None))
        await browsers[-1].start()
        return browsers[-1], server

    try:
        browser, _ = await start_browser()
        with tempfile.TemporaryDirectory() as scratch:
            for test in (test_page, test_round, test_whole_game, test_break, test_keypad, test_missing):
                print("--", test.__name__, flush=True)
                await test(browser, site, args.reference, failures, scratch)
            if not args.no_sound:
                print("-- test_jingle", flush=True)
                await browser.close()
                browser, server = await start_browser()
                await test_jingle(browser, site, args.reference, failures, scratch, server)
    finally:
        for browser in browsers:
            await browser.close()
        site.close()
        for server in servers:
            server.close()
    if failures.messages:
        print("%d check(s) failed" % len(failures.messages))
        return 1
    print("all browser checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(asyncio.run(main()))
