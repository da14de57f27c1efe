#!/usr/bin/python3
"""The page on a phone, in headless Chromium over the DevTools protocol: with touch emulated, in
portrait and in landscape, a whole game is played by tapping the on-screen keypad alone, the layout
fits the screen (and a smaller visual viewport, as a system keyboard leaves), and the canvas holds the
native reference pictures throughout. On a desktop-sized page with a keyboard there is no keypad and
the page is as it was.

    phone_test.py --site build/web/site --reference build/asan/tests/web/vellora_web_reference [--out DIR]

Screenshots of both orientations and of the desktop go to DIR (the system's temporary directory).
"""

import base64
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devtools  # noqa: E402
from browser_test import (ENTER, GAME_TIME, SPACE, TIME_ZONE, Key, Picture, char,  # noqa: E402
                          differing_cells, freeze_clock, page_test_main, reference_pictures, typed,
                          write_png)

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
    return sorted(name for name in names if name != TOGGLE_NAME)


async def tap(page, name):
    """A finger's tap in the middle of the button named `name`, once it is shown."""
    centre = await page.wait_for(TAP_TARGET % json.dumps(name))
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
    pictures, bet_text = references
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


async def check_toggle(page, name, failures):
    """The toggle takes the keypad away (the desktop's layout, whole-number scale) and brings it back."""
    if not failures.check(await tap(page, TOGGLE_NAME), "%s: no keypad toggle" % name):
        return
    found = await layout(page)
    scale = (found["canvas"][2] - found["canvas"][0]) * found["ratio"] / 640
    failures.check(found["keypad"] is None and abs(scale - round(scale)) < 0.001 and found["bodyShown"] == ["screen", "hint",
                                                                                              "keypad-toggle"],
                   "%s: the toggle does not take the keypad away: %s" % (name, found))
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
    pictures, _ = references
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


async def run(browser, site, reference, failures, scratch):
    # The native reference of the whole game, and the text of its screen at the first bet.
    pictures, text = reference_pictures(reference, GAME_TIME + ".00", GAME, scratch)
    failures.check("THANK YOU FOR PLAYING" in text, "the reference does not reach the closing screen:\n%s" % text)
    _, bet_text = reference_pictures(reference, GAME_TIME + ".00", GAME[:3], scratch)
    references = (pictures, bet_text)
    for shape, width, height in PHONES:
        print("-- test_phone (%s)" % shape, flush=True)
        await test_phone(browser, site, references, failures, shape, width, height)
    print("-- test_desktop", flush=True)
    await test_desktop(browser, site, references, failures)


if __name__ == "__main__":
    sys.exit(page_test_main("phone", run))
