#!/usr/bin/python3
"""The browser build's figures: the site's size as a server sends it compressed (goal: at most
150 KB gzipped), the time from navigating to the page to the title screen on the canvas, in
headless Chromium on this machine (goal: at most 300 ms), and a first visit's title on an emulated
mid-range phone (a quarter of this machine's speed, DevTools' "Fast 3G" network) beside a page of
the same weight that fetches two files, the HTML and one more (goal: within 1.1 times its time).
Reports; never fails because a goal is missed.

    web_bench.py --site build/web/site [--runs 20] [--slow-runs 5] [--json bench/results.json]
"""

import argparse
import asyncio
import gzip
import json
import os
import random
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import devtools  # noqa: E402

SIZE_GOAL_KB = 150
LOAD_GOAL_MS = 300
SLOW_PHONE_GOAL = 1.1
# DevTools' "Fast 3G", and its "mid-tier mobile" CPU.
SLOW_NETWORK = {"offline": False, "latency": 562.5, "downloadThroughput": 180000, "uploadThroughput": 84375}
SLOW_CPU = {"rate": 4}

# Notes the time of the first frame that shows a picture with anything on it (the title screen),
# counted from the start of the navigation.
RECORD_TITLE = """(() => {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
    put.call(this, image, ...rest);
    if (window.velloraTitleMs === undefined) {
      const d = image.data;
      for (let i = 0; i < d.length; i += 4) {
        if (d[i] | d[i + 1] | d[i + 2]) {
          window.velloraTitleMs = null;
          requestAnimationFrame(() => { window.velloraTitleMs = performance.now(); });
          break;
        }
      }
    }
  };
})();"""


def incompressible(size, rng):
    """Text of `size` bytes that gzip does not shrink below about three quarters."""
    alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
    return "".join(rng.choice(alphabet) for _ in range(size))


def padded_to(make, compressed_bytes, rng):
    """make(padding) with its padding grown until the whole is `compressed_bytes` gzipped."""
    padding = ""
    while True:
        text = make(padding)
        missing = compressed_bytes - len(gzip.compress(text.encode(), 9))
        if missing <= 0:
            return text
        padding += incompressible(max(1, missing * 4 // 3), rng)


# The reference page: its HTML, then one script that draws a picture as soon as it has arrived.
REFERENCE_HTML = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Reference</title><!-- %s --></head>
<body><canvas id="screen" width="640" height="480"></canvas><script src="payload.js"></script></body></html>
"""
REFERENCE_SCRIPT = """const context = document.getElementById('screen').getContext('2d');
const picture = context.createImageData(640, 480);
picture.data.fill(170);
context.putImageData(picture, 0, 0);
/* %s */
"""


def write_reference(directory, html_bytes, script_bytes):
    """A page of the given compressed weights that fetches two files, the HTML and one script."""
    rng = random.Random(0)
    with open(os.path.join(directory, "index.html"), "w") as f:
        f.write(padded_to(lambda padding: REFERENCE_HTML % padding, html_bytes, rng))
    with open(os.path.join(directory, "payload.js"), "w") as f:
        f.write(padded_to(lambda padding: REFERENCE_SCRIPT % padding, script_bytes, rng))


async def slow_first_visit(url):
    """A first visit on the emulated phone, in a browser of its own (nothing kept from an earlier
    visit): the title's time from the start of the navigation, and the bytes received by then."""
    browser = devtools.Browser()
    received = {}
    try:
        await browser.start()
        page = await browser.new_page()

        def count(message):
            if message.get("sessionId") == page.session and message.get("method") == "Network.loadingFinished":
                received[message["params"]["requestId"]] = message["params"]["encodedDataLength"]

        browser.tools.listeners.append(count)
        await page.call("Network.enable")
        await page.call("Network.emulateNetworkConditions", SLOW_NETWORK)
        await page.call("Emulation.setCPUThrottlingRate", SLOW_CPU)
        await page.call("Page.addScriptToEvaluateOnNewDocument", {"source": RECORD_TITLE})
        await page.call("Page.navigate", {"url": url})
        # Seldom asked, so that the asking takes little of the slowed page's time.
        shown = await page.wait_for("window.velloraTitleMs", timeout=60, interval=0.1)
        if not shown:
            raise RuntimeError("the title screen did not show at %s" % url)
        return shown, sum(received.values())
    finally:
        await browser.close()


async def slow_phone(site_dir, runs):
    """The page's first visits and a same-weight reference's, in turns: their times to the title,
    and the weights received."""
    site = devtools.Site(site_dir, compress=True)
    try:
        _, weight = await slow_first_visit(site.url)  # the weight, to make the reference of
        with open(os.path.join(site_dir, "index.html"), "rb") as f:
            html_bytes = len(gzip.compress(f.read(), 9))
        with tempfile.TemporaryDirectory() as directory:
            reference = devtools.Site(directory, compress=True)
            try:
                # The script takes what the HTML leaves; one visit tells what the headers add.
                script_bytes = weight - html_bytes
                write_reference(directory, html_bytes, script_bytes)
                _, reference_weight = await slow_first_visit(reference.url)
                write_reference(directory, html_bytes, script_bytes + weight - reference_weight)
                times = {"page": [], "reference": []}
                weights = {"page": [], "reference": []}
                for _ in range(runs):
                    for name, url in (("page", site.url), ("reference", reference.url)):
                        shown, received = await slow_first_visit(url)
                        times[name].append(shown)
                        weights[name].append(received)
            finally:
                reference.close()
    finally:
        site.close()
    return times, weights


def site_sizes(site):
    files = {}
    for name in sorted(os.listdir(site)):
        with open(os.path.join(site, name), "rb") as f:
            data = f.read()
        files[name] = {"bytes": len(data), "gzip_bytes": len(gzip.compress(data, 9))}
    return files


async def load_times(site_dir, runs):
    site = devtools.Site(site_dir)
    browser = devtools.Browser()
    times = []
    try:
        await browser.start()
        for _ in range(runs):
            page = await browser.new_page()
            await page.call("Page.addScriptToEvaluateOnNewDocument", {"source": RECORD_TITLE})
            await page.call("Page.navigate", {"url": site.url})
            shown = await page.wait_for("window.velloraTitleMs", timeout=20)
            if not shown:
                raise RuntimeError("the title screen did not show")
            times.append(shown)
            await browser.close_page(page)
    finally:
        await browser.close()
        site.close()
    return times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--json", help="a results file to add the figures to, under \"web\"")
    parser.add_argument("--slow-runs", type=int, default=5, help="first visits on the emulated phone, of each page")
    args = parser.parse_args()

    files = site_sizes(args.site)
    total_gzip = sum(f["gzip_bytes"] for f in files.values())
    times = asyncio.run(load_times(args.site, args.runs))
    warm = times[1:] or times
    slow_times, slow_weights = asyncio.run(slow_phone(args.site, args.slow_runs))
    slow = {name: statistics.median(values) for name, values in slow_times.items()}
    slow_weight = {name: statistics.median(values) for name, values in slow_weights.items()}
    slow_ratio = slow["page"] / slow["reference"]

    print("Browser build")
    print("  %-14s %10s %10s" % ("file", "bytes", "gzipped"))
    for name, f in files.items():
        print("  %-14s %10d %10d" % (name, f["bytes"], f["gzip_bytes"]))
    print("  site, gzipped: %.1f KB (goal <= %d KB)" % (total_gzip / 1000, SIZE_GOAL_KB))
    print("  load to title: first %.1f ms, then median %.1f ms, max %.1f ms over %d loads (goal <= %d ms)"
          % (times[0], statistics.median(warm), max(warm), len(warm), LOAD_GOAL_MS))
    print("  first visit's title on a slow phone (4x CPU, Fast 3G), median of %d:" % args.slow_runs)
    print("    page       %7.1f ms, %.1f kB received" % (slow["page"], slow_weight["page"] / 1000))
    print("    reference  %7.1f ms, %.1f kB received in two files" % (slow["reference"],
                                                                    slow_weight["reference"] / 1000))
    print("    page / reference: %.2f (goal <= %.1f)" % (slow_ratio, SLOW_PHONE_GOAL))

    if args.json:
        results = {}
        if os.path.exists(args.json):
            with open(args.json) as f:
                results = json.load(f)
        results["web"] = {
            "files": files,
            "site_gzip_kb": round(total_gzip / 1000, 1),
            "load_to_title_runs": len(times),
            "load_to_title_first_ms": round(times[0], 1),
            "load_to_title_median_ms": round(statistics.median(warm), 1),
            "load_to_title_max_ms": round(max(warm), 1),
            "slow_phone": {
                "cpu_slowdown": SLOW_CPU["rate"],
                "network": SLOW_NETWORK,
                "runs": args.slow_runs,
                "first_title_ms": round(slow["page"], 1),
                "reference_first_title_ms": round(slow["reference"], 1),
                "page_over_reference": round(slow_ratio, 3),
                "received_kb": round(slow_weight["page"] / 1000, 1),
                "reference_received_kb": round(slow_weight["reference"] / 1000, 1),
            },
        }
        with open(args.json, "w") as f:
            json.dump(results, f, indent=2)
            f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
