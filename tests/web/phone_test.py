#!/usr/bin/python3
"""The page on a phone, in headless Chromium over the DevTools protocol: with touch emulated, in
portrait and in landscape, a whole game is played by tapping the on-screen keypad alone, the layout
fits the screen (and a smaller visual viewport, as a system keyboard leaves), the canvas holds the
native reference pictures throughout, and the hint line speaks of tapping and fits its line. A whole
game in large print, by taps: lines of large text that are the reader's and the native transcript's.
On a desktop-sized page with a keyboard there is no keypad and the page is as it was; in a narrow
desktop window the picture is scaled down to fit.

    phone_test.py --site build/web/site --reference build/asan/tests/web/vellora_web_reference [--out DIR]

Screenshots of both orientations and of the desktop go to DIR (the system's temporary directory).
"""

import base64
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devtools  # noqa: E402
from browser_test import (ENTER, GAME_TIME, SPACE, TIME_ZONE, Key, Picture, char,  # noqa: E402
                          differing_cells, freeze_clock, page_test_main, reference_pictures, typed,
                          write_png)
from reader_test import ax_texts, ax_value  # noqa: E402

PERIOD = Key(".", "Period", 190, ".")
MINUS = Key("-", "Minus", 189, "-")
BACKSPACE = Key("Backspace", "Backspace", 8)

# A whole game at 12:00:40.00 (everything bet on 5 and 6, a stand, the dealer's 7 and 10 win, the
# closing screen), with every key of the keypad used on the way: "7.-" typed and rubbed out again.
GAME = ([Picture("title"), SPACE, Picture("bet"), char("7"), PERIOD, MINUS, Picture("signs"), BACKSPACE,
         BACKSPACE, BACKSPACE, Picture("rubbed_out")] + typed("100") + [ENTER, Picture("hit_or_stand")]
        + typed("2") + [ENTER, Picture("dealer_wins"), SPACE, Picture("closing"), SPACE])

ANSWER_NAMES = sorted([str(d) for d in range(10)] + ["-", ".", "Backspace", "Enter"])
PAUSE_NAMES = ["Continue"]
TOGGLE_NAME = "Keypad"
LARGE_PRINT_NAME = "Large print"
CORNER_NAMES = (TOGGLE_NAME, LARGE_PRINT_NAME)
LARGE_PRINT_MIN_PX = 16
MIN_BUTTON_PX = 44
LANDSCAPE_MIN_SCALE = 0.7

PHONES = [("portrait", 390, 844), ("landscape", 844, 390)]
PHONE_PIXEL_RATIO = 3


def button_name(key):
    """The keypad button that sends `key`: its accessible name."""
    return "Continue" if key.code == "Space" else key.key


# Where everything is, in CSS px of the layout viewport: the canvas, the hint, the keypad, the
# toggle and every button shown, and whether the document is larger than its window.
LAYOUT = """(() => {
  const rect = e => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
  const shown = e => e.getClientRects().length > 0;
  const canvas = document.getElementById('screen');
  const root = document.documentElement;
  return {
    window: [innerWidth, innerHeight], ratio: devicePixelRatio,
    canvasSize: [canvas.width, canvas.height], rendering: getComputedStyle(canvas).imageRendering,
    canvas: rect(canvas), hint: rect(document.getElementById('hint')),
    keypad: shown(document.getElementById('keypad')) ? rect(document.getElementById('keypad')) : null,
    buttons: Array.from(document.querySelectorAll('button')).filter(shown).map(
        b => ({name: b.getAttribute('aria-label') || b.textContent, rect: rect(b),
               touchAction: getComputedStyle(b).touchAction})),
    overflow: [root.scrollWidth - root.clientWidth, root.scrollHeight - root.clientHeight],
    bodyShown: Array.from(document.body.children).filter(e => e.getBoundingClientRect().height > 0).map(e => e.id),
  };
})()"""

TAP_TARGET = """(() => {
  const button = Array.from(document.querySelectorAll('button')).find(
      b => b.getClientRects().length > 0 && (b.getAttribute('aria-label') || b.textContent) === %s);
  if (!button) {
    return null;
  }
  const r = button.getBoundingClientRect();
  return [r.left + r.width / 2, r.top + r.height / 2];
})()"""


async def layout(page):
    return await page.evaluate("new Promise(done => requestAnimationFrame(() => done(%s)))" % LAYOUT, True)


async def button_names(page):
    """The names of the buttons in the page's accessibility tree, the toggle's left out."""
    tree = await page.call("Accessibility.getFullAXTree")
    names = [n.get("name", {}).get("value") for n in tree["nodes"]
             if not n.get("ignored") and n.get("role", {}).get("value") == "button"]
    return sorted(name for name in names if name not in CORNER_NAMES)


# The hint line: its text, whether it is one line and shows all of it, and where it is.
HINT = """(() => {
  const hint = document.getElementById('hint');
  const range = document.createRange();
  range.selectNodeContents(hint);
  const r = hint.getBoundingClientRect();
  return {text: hint.textContent, lines: new Set(Array.from(range.getClientRects(), b => Math.round(b.top))).size,
          cut: hint.scrollWidth > hint.clientWidth, rect: [r.left, r.top, r.right, r.bottom]};
})()"""
TAPPING = re.compile(r"\btap\b", re.IGNORECASE)
NOT_ON_A_PHONE = re.compile(r"click|keyboard|\bkeys?\b|\bpress|\bIns\b|Ctrl|Esc", re.IGNORECASE)


async def check_touch_hint(page, label, failures, wanted=None, one_line=True):
    """The hint of a touch screen: of tapping, without a keyboard's words or keys, on one line that
    shows all of it (the large print's may wrap), in view; `wanted` a word it must have."""
    found = await page.wait_for("(%s).text && %s" % (HINT, HINT))
    if not failures.check(found, "%s: no hint" % label):
        return
    width, height = await page.evaluate("[innerWidth, innerHeight]")
    failures.check(TAPPING.search(found["text"]) and not NOT_ON_A_PHONE.search(found["text"])
                   and (wanted is None or wanted in found["text"]),
                   "%s: the hint %r does not speak of tapping alone%s"
                   % (label, found["text"], "" if wanted is None else " (and of %s)" % wanted))
    failures.check((found["lines"] == 1 or not one_line) and not found["cut"] and inside(found["rect"], width, height),
                   "%s: the hint %r does not fit its line in view: %s" % (label, found["text"], found))


async def target(page, name):
    """The middle of the button named `name`, once it is shown, where the next frame draws it: a
    change of the screen's size (a turn of the phone) is laid out in that frame."""
    await page.evaluate("new Promise(done => requestAnimationFrame(() => done(true)))", True)
    return await page.wait_for(TAP_TARGET % json.dumps(name))


async def tap(page, name):
    """A finger's tap in the middle of the button named `name`, once it is shown."""
    centre = await target(page, name)
    if not centre:
        return False
    point = {"x": centre[0], "y": centre[1], "radiusX": 4, "radiusY": 4}
    await page.call("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [point]})
    await page.call("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
    return True


def inside(rect, width, height, top=0):
    return rect[0] >= -0.5 and rect[1] >= top - 0.5 and rect[2] <= width + 0.5 and rect[3] <= height + 0.5


def check_fits(name, shape, found, failures, view_height=None):
    """The picture and the keypad in view, nothing overflowing, every button big enough to tap, and
    the picture placed as the orientation asks; scaled as it asks too when the whole screen is the
    page's (no `view_height` of a system keyboard's)."""
    width, height = found["window"]
    whole_screen = view_height is None
    view_height = view_height or height
    failures.check(found["canvasSize"] == [640, 480] and found["rendering"] == "pixelated",
                   "%s: the canvas is not a 640 x 480 picture scaled pixelated: %s" % (name, found))
    failures.check(found["overflow"][0] <= 0 and found["overflow"][1] <= 0,
                   "%s: the page overflows its window by %s CSS px" % (name, found["overflow"]))
    if not failures.check(found["keypad"] is not None, "%s: no keypad shows" % name):
        return
    for part in ("canvas", "hint", "keypad"):
        failures.check(inside(found[part], width, view_height), "%s: the %s (%s) is not inside the %d x %d view"
                       % (name, part, found[part], width, view_height))
    for button in found["buttons"]:
        r = button["rect"]
        failures.check(r[2] - r[0] >= MIN_BUTTON_PX and r[3] - r[1] >= MIN_BUTTON_PX,
                       "%s: the button \"%s\" is %.1f x %.1f CSS px" % (name, button["name"], r[2] - r[0], r[3] - r[1]))
        failures.check(inside(r, width, view_height), "%s: the button \"%s\" (%s) is not in view"
                       % (name, button["name"], r))
        failures.check(button["touchAction"] == "manipulation", "%s: the button \"%s\" lets a double tap zoom"
                       % (name, button["name"]))
    canvas, keypad = found["canvas"], found["keypad"]
    scale = (canvas[2] - canvas[0]) / 640
    failures.check(abs((canvas[3] - canvas[1]) / 480 - scale) < 0.01,
                   "%s: the picture is not scaled alike both ways: %s" % (name, canvas))
    if shape == "portrait":
        failures.check(abs(canvas[2] - canvas[0] - width) < 0.5 or not whole_screen,
                       "%s: the picture (%s) is not as wide as the screen (%d)" % (name, canvas, width))
        failures.check(keypad[1] >= canvas[3], "%s: the keypad (%s) is not below the picture (%s)"
                       % (name, keypad, canvas))
    else:
        failures.check(keypad[0] >= canvas[2], "%s: the keypad (%s) is not beside the picture (%s)"
                       % (name, keypad, canvas))
        failures.check(scale >= LANDSCAPE_MIN_SCALE or not whole_screen,
                       "%s: the picture gets %.3f CSS px per pixel, not at least %.1f"
                       % (name, scale, LANDSCAPE_MIN_SCALE))


async def check_picture(page, name, expected, failures):
    shown = await page.wait_for_picture(expected)
    if failures.check(shown == expected, "%s: the canvas does not show the reference picture" % name):
        return True
    cells = differing_cells(expected, shown)
    print("  %d cells differ, first (row, column): %s" % (len(cells), cells[:12]))
    write_png(os.path.join(failures.out_dir, "phone-%s-expected.png" % name.replace(" ", "_")), expected)
    write_png(os.path.join(failures.out_dir, "phone-%s-shown.png" % name.replace(" ", "_")), shown)
    return False


async def screenshot(page, failures, name):
    shot = await page.call("Page.captureScreenshot", {"format": "png"})
    path = os.path.join(failures.out_dir, "vellora-%s.png" % name)
    with open(path, "wb") as f:
        f.write(base64.b64decode(shot["data"]))
    print("  screenshot: " + path)


# A smaller visual viewport, the layout viewport as it was: what a system keyboard over the page
# leaves on a browser that does not resize the page for it. The protocol has no such keyboard, so
# the viewport reports the height and tells the page, as the browser would.
SHRINK_VISUAL_VIEWPORT = """(() => {
  window.velloraViewportHeight = Object.getOwnPropertyDescriptor(VisualViewport.prototype, 'height');
  Object.defineProperty(VisualViewport.prototype, 'height', {configurable: true, get: () => %d});
  visualViewport.dispatchEvent(new Event('resize'));
})()"""
RESTORE_VISUAL_VIEWPORT = """(() => {
  Object.defineProperty(VisualViewport.prototype, 'height', velloraViewportHeight);
  visualViewport.dispatchEvent(new Event('resize'));
})()"""


async def check_keyboard_shown(page, name, shape, size, question_row, failures):
    """With a system keyboard over the lower part of the screen, the question row and the keypad
    stay in view: on a browser that resizes the page for the keyboard, and on one that leaves it."""
    width, height = size
    shown_height = height * 6 // 10
    metrics = {"width": width, "deviceScaleFactor": PHONE_PIXEL_RATIO, "mobile": True}
    ways = [("the page resized", lambda: page.call("Emulation.setDeviceMetricsOverride",
                                                    dict(metrics, height=shown_height)),
             lambda: page.call("Emulation.setDeviceMetricsOverride", dict(metrics, height=height))),
            ("the visual viewport alone", lambda: page.evaluate(SHRINK_VISUAL_VIEWPORT % shown_height),
             lambda: page.evaluate(RESTORE_VISUAL_VIEWPORT))]
    for way, shrink, restore in ways:
        await shrink()
        found = await layout(page)
        label = "%s, a keyboard shown (%s)" % (name, way)
        check_fits(label, shape, found, failures, view_height=shown_height)
        canvas = found["canvas"]
        row_height = (canvas[3] - canvas[1]) / 30
        row = [canvas[0], canvas[1] + (question_row - 1) * row_height, canvas[2],
               canvas[1] + question_row * row_height]
        failures.check(inside(row, width, shown_height), "%s: the question row (%s) is not in the %d x %d view"
                       % (label, row, width, shown_height))
        await restore()
    check_fits(name + ", the keyboard gone again", shape, await layout(page), failures)


def question_row(screen_text):
    """The row of the question the screen ends with (1-based), as the reference's text shows it."""
    rows = screen_text.split("\n")[:30]
    return max(i + 1 for i, line in enumerate(rows) if line.strip())


async def open_game(browser, site, metrics, touch):
    page = await browser.new_page()
    await page.call("Emulation.setDeviceMetricsOverride", metrics)
    if touch:
        await page.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
    await page.call("Emulation.setTimezoneOverride", {"timezoneId": TIME_ZONE})
    await page.call("Page.addScriptToEvaluateOnNewDocument", {"source": freeze_clock(GAME_TIME)})
    await page.call("Page.navigate", {"url": site.url})
    await page.call("Accessibility.enable")
    return page


async def test_phone(browser, site, references, failures, shape, width, height):
    name = "phone %s" % shape
    pictures, bet_text, _ = references
    page = await open_game(browser, site, {"width": width, "height": height, "deviceScaleFactor": PHONE_PIXEL_RATIO,
                                           "mobile": True}, True)
    try:
        for step in GAME:
            if isinstance(step, Picture):
                label = "%s, %s" % (name, step.name)
                if not await check_picture(page, label, pictures[step.name], failures):
                    return
                names = await button_names(page)
                expected = PAUSE_NAMES if step.name in ("title", "dealer_wins", "closing") else ANSWER_NAMES
                failures.check(names == expected, "%s: the keypad's buttons are %s, not %s" % (label, names, expected))
                if step.name in ("title", "hit_or_stand"):
                    check_fits(label, shape, await layout(page), failures)
                if step.name == "title":
                    await check_touch_hint(page, label, failures)
                    # Without the focus, which the keypad does not need, the hint stays.
                    await page.evaluate("document.hasFocus = () => false; dispatchEvent(new Event('blur'))")
                    await check_touch_hint(page, label + ", the page unfocused", failures)
                    await page.evaluate("delete document.hasFocus; dispatchEvent(new Event('focus'))")
                if step.name == "hit_or_stand":
                    await screenshot(page, failures, "phone-" + shape)
                if step.name == "bet":
                    await check_keyboard_shown(page, label, shape, (width, height), question_row(bet_text), failures)
                continue
            if not failures.check(await tap(page, button_name(step)), "%s: no button \"%s\" to tap"
                                  % (name, button_name(step))):
                return
        # The closing steps: a blank picture, and Continue starts the game again.
        if not await check_picture(page, name + ", the ended game", bytes(devtools.WIDTH * devtools.HEIGHT),
                                   failures):
            return
        failures.check(await button_names(page) == PAUSE_NAMES, "%s: no Continue once the game ended" % name)
        await check_touch_hint(page, name + ", the ended game", failures, "Continue")
        await tap(page, "Continue")
        await check_picture(page, name + ", the game again", pictures["title"], failures)
        # Turned the other way round, the page follows.
        turned = "landscape" if shape == "portrait" else "portrait"
        await page.call("Emulation.setDeviceMetricsOverride", {"width": height, "height": width, "mobile": True,
                                                               "deviceScaleFactor": PHONE_PIXEL_RATIO})
        check_fits("%s, turned to %s" % (name, turned), turned, await layout(page), failures)
        await check_toggle(page, name, failures)
        failures.check(not page.console, "%s: the page wrote to its log: %s" % (name, page.console))
    finally:
        await browser.close_page(page)


def check_scaled_to_fit(label, found, failures):
    """The picture in the window with the hint under it and nothing cut off, alike both ways and as
    large as fits: at a whole number of device pixels per pixel where that is at least one CSS
    pixel, else touching the window's sides, or its top (or the corner's buttons) and, with the
    hint, its bottom."""
    width, height = found["window"]
    canvas, hint = found["canvas"], found["hint"]
    scale = (canvas[2] - canvas[0]) / 640
    failures.check(abs((canvas[3] - canvas[1]) / 480 - scale) < 0.01 and found["rendering"] == "pixelated",
                   "%s: the picture is not scaled alike both ways, pixelated: %s" % (label, found))
    failures.check(found["overflow"][0] <= 0 and found["overflow"][1] <= 0 and inside(canvas, width, height)
                   and inside(hint, width, height) and hint[1] >= canvas[3] - 0.5,
                   "%s: the picture and the hint under it are not inside the %d x %d window: %s"
                   % (label, width, height, found))
    device = scale * found["ratio"]
    corner = max([b["rect"][3] for b in found["buttons"] if b["name"] in CORNER_NAMES] + [0])
    sharp = scale >= 1 and abs(device - round(device)) < 0.001
    fills = (abs(canvas[2] - canvas[0] - width) < 0.5
             or (canvas[1] <= corner + 0.5 and abs(hint[3] - height) < 0.5))
    failures.check(sharp or fills, "%s: the picture (%.3f CSS px per pixel) is not as large as fits: %s"
                   % (label, scale, found))


async def check_toggle(page, name, failures):
    """The toggle takes the keypad away (the picture alone, scaled to fit) and brings it back."""
    if not failures.check(await tap(page, TOGGLE_NAME), "%s: no keypad toggle" % name):
        return
    found = await layout(page)
    failures.check(found["keypad"] is None and found["bodyShown"] == ["screen", "hint", "keypad-toggle", "large-print"],
                   "%s: the toggle does not take the keypad away: %s" % (name, found))
    check_scaled_to_fit(name + ", the keypad taken away", found, failures)
    await tap(page, TOGGLE_NAME)
    failures.check((await layout(page))["keypad"] is not None, "%s: the toggle does not bring the keypad back" % name)


KEYPAD_PARTS = """(() => {
  for (const id of ['keypad', 'keypad-toggle']) {
    document.getElementById(id).remove();
  }
  for (const style of document.querySelectorAll('style')) {
    if (style.textContent.includes('keypad')) {
      style.remove();
    }
  }
  dispatchEvent(new Event('resize'));
})()"""


async def test_desktop(browser, site, references, failures):
    """A desktop-sized page with a mouse and a keyboard: no keypad and no toggle, the picture at a
    whole-number scale, and the same pixels as the page with the keypad's parts taken out."""
    name = "desktop"
    pictures = references[0]
    page = await open_game(browser, site, {"width": 1280, "height": 1024, "deviceScaleFactor": 1, "mobile": False},
                           False)
    try:
        if not await check_picture(page, name + ", title", pictures["title"], failures):
            return
        found = await layout(page)
        scale = (found["canvas"][2] - found["canvas"][0]) / 640
        failures.check(found["keypad"] is None and found["buttons"] == [] and await button_names(page) == [],
                       "%s: keypad buttons show: %s" % (name, found["buttons"]))
        failures.check(found["bodyShown"] == ["screen", "hint"] and scale == 2,
                       "%s: not the picture at twice its size with the hint under it: %s" % (name, found))
        await screenshot(page, failures, name)
        with_keypad = await page.call("Page.captureScreenshot", {"format": "png"})
        await page.evaluate(KEYPAD_PARTS)
        await page.evaluate("new Promise(done => requestAnimationFrame(() => done(true)))", True)
        without = await page.call("Page.captureScreenshot", {"format": "png"})
        failures.check(with_keypad["data"] == without["data"], "%s: the page's pixels differ from the page "
                                                               "without the keypad" % name)
        await page.key(SPACE)
        await check_picture(page, name + ", the key's picture", pictures["bet"], failures)
    finally:
        await browser.close_page(page)


# Narrow and short desktop windows, with a mouse and a keyboard: (width, height, device pixels per
# CSS pixel).
NARROW_WINDOWS = [(390, 844, 1), (390, 844, 2), (1000, 400, 1)]


async def click(page, name):
    """A mouse's click in the middle of the button named `name`."""
    centre = await target(page, name)
    if not centre:
        return False
    for kind in ("mousePressed", "mouseReleased"):
        await page.call("Input.dispatchMouseEvent", {"type": kind, "x": centre[0], "y": centre[1], "button": "left",
                                                     "clickCount": 1})
    return True


async def test_narrow_desktop(browser, site, references, failures):
    """A desktop window narrower or lower than the picture: the picture scaled down to fit, and the
    large print offered, shown by a click, played by the keyboard, and gone again at the next."""
    pictures = references[0]
    for width, height, ratio in NARROW_WINDOWS:
        name = "narrow desktop %d x %d at %d" % (width, height, ratio)
        page = await open_game(browser, site, {"width": width, "height": height, "deviceScaleFactor": ratio,
                                               "mobile": False}, False)
        try:
            if not await check_picture(page, name + ", title", pictures["title"], failures):
                continue
            found = await layout(page)
            failures.check(found["keypad"] is None and [b["name"] for b in found["buttons"]] == [LARGE_PRINT_NAME],
                           "%s: not the large print's button alone: %s" % (name, found["buttons"]))
            check_scaled_to_fit(name, found, failures)
            if (width, height, ratio) != NARROW_WINDOWS[0]:
                continue
            await screenshot(page, failures, "narrow-desktop")
            if not failures.check(await click(page, LARGE_PRINT_NAME), "%s: no large print to click" % name):
                continue
            await page.key(SPACE)
            await check_picture(page, name + ", bet", pictures["bet"], failures)
            await check_large_print(page, name + ", large print", failures, answer="")
            await click(page, LARGE_PRINT_NAME)
            found = await layout(page)
            failures.check(not (await large_print(page))["shown"], "%s: the large print stays" % name)
            check_scaled_to_fit(name + ", the picture again", found, failures)
        finally:
            await browser.close_page(page)


# The large print as the player sees it: the picture's place, the view's lines as drawn and their
# smallest letters, the last line's last row and the answer field, and where the keypad is.
LARGE_PRINT = """(() => {
  const rect = e => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
  const view = document.getElementById('reader-view');
  const log = document.getElementById('reader');
  const answer = document.getElementById('answer');
  const keypad = document.getElementById('keypad');
  const lines = Array.from(log.children);
  const last = lines.length ? Array.from(lines[lines.length - 1].getClientRects()).pop() : null;
  return {
    shown: view.getClientRects().length > 0 && view.getBoundingClientRect().height > 1,
    canvasShown: document.getElementById('screen').getClientRects().length > 0,
    view: rect(view), seen: view.innerText.split('\\n').filter(line => line !== ''),
    reader: lines.map(line => line.textContent),
    smallestPx: Math.min(...lines.map(line => parseFloat(getComputedStyle(line).fontSize))),
    last: last && [last.left, last.top, last.right, last.bottom],
    answer: answer.getClientRects().length ? {value: answer.value, rect: rect(answer)} : null,
    keypad: keypad.getClientRects().length ? rect(keypad) : null,
    window: [innerWidth, innerHeight],
  };
})()"""


async def large_print(page):
    return await page.evaluate("new Promise(done => requestAnimationFrame(() => done(%s)))" % LARGE_PRINT, True)


async def check_large_print(page, label, failures, answer=None, shape="portrait"):
    """The large print in the picture's stead: the reader's lines, drawn as they are, in letters of at
    least LARGE_PRINT_MIN_PX; its last row in view, with the answer typed so far (`answer`, None at a
    pause) after the question on that row; the keypad clear of it; and every line of the game in the
    accessibility tree once, in one log."""
    if answer is not None:
        await page.wait_for("(answer => answer && !answer.hidden && answer.value === %s)"
                            "(document.getElementById('answer'))" % json.dumps(answer))
    found = await large_print(page)
    width, height = found["window"]
    if not failures.check(found["shown"] and not found["canvasShown"], "%s: not the large print in the picture's "
                                                                      "stead: %s" % (label, found)):
        return
    view = found["view"]
    failures.check(inside(view, width, height), "%s: the large print (%s) is not inside the window" % (label, view))
    failures.check(found["seen"] == found["reader"] and found["smallestPx"] >= LARGE_PRINT_MIN_PX,
                   "%s: the large print shows %s in %.1f px letters, not the reader's lines %s in at least %d px"
                   % (label, found["seen"], found["smallestPx"], found["reader"], LARGE_PRINT_MIN_PX))
    last = found["last"]
    failures.check(last and last[1] >= view[1] - 0.5 and last[3] <= view[3] + 0.5,
                   "%s: the last line (%s) is not in the large print's view (%s)" % (label, last, view))
    if answer is None:
        failures.check(found["answer"] is None, "%s: an answer field shows at a pause" % label)
    elif failures.check(found["answer"] is not None, "%s: no answer field" % label):
        field = found["answer"]["rect"]
        row = (last[1] + last[3]) / 2
        failures.check(found["answer"]["value"] == answer and field[0] >= last[2] and field[1] <= row <= field[3]
                       and inside(field, view[2], view[3]),
                       "%s: the answer %r (%s) is not %r after the question's row (%s) in view"
                       % (label, found["answer"]["value"], field, answer, last))
    keypad = found["keypad"]
    if keypad:
        clear = keypad[1] >= view[3] if shape == "portrait" else keypad[0] >= view[2]
        failures.check(clear and inside(keypad, width, height), "%s: the keypad (%s) is not clear of the large "
                                                                "print (%s) in the window" % (label, keypad, view))
    tree = await page.call("Accessibility.getFullAXTree")
    nodes = {n["nodeId"]: n for n in tree["nodes"] if not n.get("ignored")}
    logs = [n for n in nodes.values() if ax_value(n, "role") == "log"]
    everywhere = [ax_value(n, "name") for n in nodes.values() if ax_value(n, "role") == "StaticText"]
    read_twice = [line for line in set(found["reader"]) if everywhere.count(line) != found["reader"].count(line)]
    failures.check(len(logs) == 1 and ax_texts(nodes, logs[0]["nodeId"]) == found["reader"] and not read_twice,
                   "%s: the game's lines are not read once, in one log: %d logs, read other than once: %s"
                   % (label, len(logs), read_twice))


# What the large print's last row holds at each picture of the game: the answer typed so far, or
# None at a pause.
LARGE_PRINT_ANSWERS = {"title": None, "bet": "", "signs": "7.-", "rubbed_out": "", "hit_or_stand": "",
                       "dealer_wins": None, "closing": None}


async def test_large_print(browser, site, references, failures):
    """A whole game in large print on a phone held upright, by taps alone: at every step the large
    print is the game's lines as the reader has them, and at the end they are the native game's
    transcript; turned sideways it sits beside the keypad; the same button brings the picture back."""
    name = "large print"
    pictures, _, heard = references
    page = await open_game(browser, site, {"width": 390, "height": 844, "deviceScaleFactor": PHONE_PIXEL_RATIO,
                                           "mobile": True}, True)
    try:
        if not failures.check(await tap(page, LARGE_PRINT_NAME), "%s: no large print to tap" % name):
            return
        for step in GAME:
            if isinstance(step, Picture):
                label = "%s, %s" % (name, step.name)
                # The picture is drawn, unseen, as the game goes on.
                if not await check_picture(page, label, pictures[step.name], failures):
                    return
                await check_large_print(page, label, failures, LARGE_PRINT_ANSWERS[step.name])
                if step.name == "hit_or_stand":
                    await screenshot(page, failures, "phone-portrait-large-print")
                continue
            if not failures.check(await tap(page, button_name(step)), "%s: no button \"%s\" to tap"
                                  % (name, button_name(step))):
                return
        await check_picture(page, name + ", the ended game", bytes(devtools.WIDTH * devtools.HEIGHT), failures)
        found = await large_print(page)
        failures.check(found["seen"] == heard, "%s: the lines of the whole game are not the transcript's:\n  %s\n  %s"
                       % (name, found["seen"], heard))
        await check_touch_hint(page, name + ", the ended game", failures, "Continue", one_line=False)
        await page.call("Emulation.setDeviceMetricsOverride", {"width": 844, "height": 390, "mobile": True,
                                                               "deviceScaleFactor": PHONE_PIXEL_RATIO})
        await check_large_print(page, name + ", turned to landscape", failures, shape="landscape")
        await screenshot(page, failures, "phone-landscape-large-print")
        await page.call("Emulation.setDeviceMetricsOverride", {"width": 390, "height": 844, "mobile": True,
                                                               "deviceScaleFactor": PHONE_PIXEL_RATIO})
        await tap(page, LARGE_PRINT_NAME)
        failures.check(not (await large_print(page))["shown"], "%s: the button does not take the large print away"
                       % name)
        await tap(page, "Continue")
        if await check_picture(page, name + ", the game again", pictures["title"], failures):
            check_fits(name + ", the picture again", "portrait", await layout(page), failures)
        failures.check(not page.console, "%s: the page wrote to its log: %s" % (name, page.console))
    finally:
        await browser.close_page(page)


async def test_no_sound_hint(browser, site, references, failures):
    """A phone's browser without Web Audio: the hint says so, still of tapping, on its one line."""
    page = await browser.new_page()
    await page.call("Emulation.setDeviceMetricsOverride", {"width": 390, "height": 844, "mobile": True,
                                                           "deviceScaleFactor": PHONE_PIXEL_RATIO})
    await page.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
    await page.call("Page.addScriptToEvaluateOnNewDocument",
                    {"source": "delete window.AudioContext; delete window.webkitAudioContext;"})
    await page.call("Page.navigate", {"url": site.url})
    try:
        if await tap(page, "Continue"):
            await page.wait_for("document.getElementById('hint').textContent.startsWith('No sound')")
        await check_touch_hint(page, "no sound", failures, "No sound")
    finally:
        await browser.close_page(page)


async def run(browser, site, reference, failures, scratch):
    # The native reference of the whole game and its transcript, and the text of its screen at the
    # first bet.
    pictures, text = reference_pictures(reference, GAME_TIME + ".00", GAME, scratch)
    failures.check("THANK YOU FOR PLAYING" in text, "the reference does not reach the closing screen:\n%s" % text)
    with open(os.path.join(scratch, "transcript.txt"), encoding="utf-8") as f:
        heard = f.read().splitlines()
    _, bet_text = reference_pictures(reference, GAME_TIME + ".00", GAME[:3], scratch)
    references = (pictures, bet_text, heard)
    for shape, width, height in PHONES:
        print("-- test_phone (%s)" % shape, flush=True)
        await test_phone(browser, site, references, failures, shape, width, height)
    for test in (test_large_print, test_no_sound_hint, test_desktop, test_narrow_desktop):
        print("--", test.__name__, flush=True)
        await test(browser, site, references, failures)


if __name__ == "__main__":
    sys.exit(page_test_main("phone", run))
