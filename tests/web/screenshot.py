#!/usr/bin/python3
"""Makes docs/web.png: the page in headless Chromium at its title screen, as a player sees it in a
1360 x 1024 window (the picture at twice its size, the hint line under it).

    screenshot.py --site build/web/site [--out docs/web.png]
"""

import argparse
import asyncio
import base64
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devtools  # noqa: E402


async def shoot(site_dir, out):
    site = devtools.Site(site_dir)
    browser = devtools.Browser()
    try:
        await browser.start()
        page = await browser.new_page()
        await page.call("Emulation.setDeviceMetricsOverride", {"width": 1360, "height": 1024,
                                                               "deviceScaleFactor": 1, "mobile": False})
        await page.call("Page.navigate", {"url": site.url})
        if not await page.wait_for("(document.getElementById('hint') || {textContent: ''}).textContent.startsWith('Type')"):
            raise RuntimeError("the game did not start")
        await asyncio.sleep(0.3)  # the frame after the title was drawn
        shot = await page.call("Page.captureScreenshot", {"format": "png"})
        with open(out, "wb") as f:
            f.write(base64.b64decode(shot["data"]))
    finally:
        await browser.close()
        site.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "..", "..", "docs", "web.png"))
    args = parser.parse_args()
    asyncio.run(shoot(args.site, args.out))
    print("written: " + os.path.normpath(args.out))


if __name__ == "__main__":
    sys.exit(main())
