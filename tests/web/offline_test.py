#!/usr/bin/python3
"""The page as an installed, offline game in headless Chromium: Chromium finds it installable, its
service worker keeps the site, the title screen shows on a reload and at a start with the server
stopped, and a changed build served later is played at the next start.

    offline_test.py --site build/web/site --reference build/asan/tests/web/vellora_web_reference
"""

import argparse
import asyncio
import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser_test  # noqa: E402
import devtools  # noqa: E402

WORKER = """navigator.serviceWorker.getRegistration().then(r => r ? {
  active: r.active && r.active.state, waiting: r.waiting && r.waiting.state,
  controlled: navigator.serviceWorker.controller !== null} : null)"""
CACHES = "caches.keys()"
# Every icon of the manifest, as the browser decodes it: [declared sizes, decoded size, purpose].
ICONS = """fetch('manifest.webmanifest').then(r => r.json()).then(m => Promise.all(m.icons.map(i =>
  fetch(i.src).then(r => r.blob()).then(createImageBitmap).then(b => [i.sizes, b.width + 'x' + b.height,
                                                                       i.purpose]))))"""


async def wait_until(page, expression, done, timeout=20.0):
    """Evaluates `expression` (a promise) until `done` accepts its value; returns the last value."""
    deadline = asyncio.get_running_loop().time() + timeout
    while True:
        value = await page.evaluate(expression, True)
        if done(value) or asyncio.get_running_loop().time() > deadline:
            return value
        await asyncio.sleep(0.05)


async def start(browser, site, failures, name, title):
    """One start of the game: a new page at the site's address, showing the title screen. The
    browser's HTTP cache is off, so that what is kept is what the service worker keeps."""
    page = await browser.new_page()
    await page.call("Network.enable")
    await page.call("Network.setCacheDisabled", {"cacheDisabled": True})
    await page.call("Emulation.setTimezoneOverride", {"timezoneId": browser_test.TIME_ZONE})
    await page.call("Page.addScriptToEvaluateOnNewDocument",
                    {"source": browser_test.freeze_clock(browser_test.GAME_TIME)})
    await page.call("Page.navigate", {"url": site.url})
    shown = await page.wait_for_picture(title)
    if not failures.check(shown == title, "%s: the title screen does not show" % name):
        browser_test.write_png(os.path.join(failures.out_dir, "offline-%s-shown.png" % name), shown)
    return page


async def test_offline(browser, site_dir, title, failures, scratch):
    site = devtools.Site(site_dir)
    port = site.server.server_address[1]
    try:
        page = await start(browser, site, failures, "first visit", title)
        errors = (await page.call("Page.getInstallabilityErrors"))["installabilityErrors"]
        failures.check(errors == [], "first visit: Chromium finds the page not installable: %s" % errors)
        worker = await wait_until(page, WORKER, lambda w: w and w.get("active") == "activated" and w["controlled"])
        failures.check(worker and worker["active"] == "activated" and worker["controlled"],
                       "first visit: no active service worker controls the page: %s" % worker)
        icons = await page.evaluate(ICONS, True)
        failures.check(sorted(icons) == [["192x192", "192x192", "maskable"], ["512x512", "512x512", "any"]],
                       "first visit: the manifest's icons (declared, decoded, purpose) are %s" % icons)
        failures.check(not page.console, "first visit: the page wrote to its log: %s" % page.console)
    finally:
        site.close()

    # With the server stopped, a reload and a new start show the game from what the worker kept.
    await page.evaluate("window.velloraOldDocument = true")
    await page.call("Page.reload")
    reloaded = await page.wait_for("typeof velloraOldDocument === 'undefined'")
    shown = await page.wait_for_picture(title)
    failures.check(reloaded and shown == title, "offline: a reload does not show the title screen")
    await browser.close_page(page)
    page = await start(browser, site, failures, "offline", title)
    failures.check(not page.console, "offline: the page wrote to its log: %s" % page.console)
    await browser.close_page(page)

    # A changed build: its page differs, and so does its worker's cache name.
    changed = os.path.join(scratch, "changed-site")
    shutil.copytree(site_dir, changed)
    with open(os.path.join(changed, "index.html"), encoding="utf-8") as f:
        html = f.read()
    with open(os.path.join(changed, "index.html"), "w", encoding="utf-8") as f:
        f.write(html.replace("<title>Vellora</title>", "<title>Vellora, changed</title>"))
    with open(os.path.join(changed, "service-worker.js"), encoding="utf-8") as f:
        worker_script = f.read()
    old_cache = re.search(r"'(vellora-[0-9a-f]+)'", worker_script).group(1)
    new_cache = old_cache + "1"
    with open(os.path.join(changed, "service-worker.js"), "w", encoding="utf-8") as f:
        f.write(worker_script.replace(old_cache, new_cache))

    site = devtools.Site(changed, port)
    try:
        # The next start after the new build is served fetches it whole, hands over to it and plays
        # it, and the old build's cache is gone.
        page = await start(browser, site, failures, "new build served", title)
        shown_title = await wait_until(page, "Promise.resolve(document.title)",
                                       lambda t: t == "Vellora, changed")
        failures.check(shown_title == "Vellora, changed", "new build served: the next start does not play "
                       "the new build: %r" % shown_title)
        shown = await page.wait_for_picture(title)
        failures.check(shown == title, "new build served: the title screen does not show after the hand-over")
        kept = await wait_until(page, CACHES, lambda names: names == [new_cache])
        failures.check(kept == [new_cache], "new build served: the caches are %s, not the new build's %s alone"
                       % (kept, new_cache))
        failures.check(not page.console, "new build served: the page wrote to its log: %s" % page.console)
        await browser.close_page(page)

        # A start after that plays the new build straight away, with no second hand-over.
        page = await start(browser, site, failures, "start after", title)
        await page.evaluate("window.velloraFirstDocument = true")
        await asyncio.sleep(0.5)
        stayed = await page.evaluate("typeof velloraFirstDocument !== 'undefined' && document.title")
        failures.check(stayed == "Vellora, changed", "start after: the page started again or is not the new "
                       "build's: %r" % stayed)
        await browser.close_page(page)
    finally:
        site.close()


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--reference", required=True)
    parser.add_argument("--out", default=tempfile.gettempdir())
    args = parser.parse_args()

    failures = browser_test.Failures(args.out)
    browser = devtools.Browser()
    try:
        await browser.start()
        with tempfile.TemporaryDirectory() as scratch:
            pictures, _ = browser_test.reference_pictures(args.reference, browser_test.GAME_TIME + ".00",
                                                          [browser_test.Picture("title")], scratch)
            await test_offline(browser, args.site, pictures["title"], failures, scratch)
    finally:
        await browser.close()
    if failures.messages:
        print("%d check(s) failed" % len(failures.messages))
        return 1
    print("all offline checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(asyncio.run(main()))
