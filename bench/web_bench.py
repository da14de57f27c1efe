#!/usr/bin/python3
"""The browser build's figures: the site's size as a server sends it compressed (goal: at most
150 KB gzipped), and the time from navigating to the page to the title screen on the canvas, in
headless Chromium on this machine (goal: at most 300 ms). Reports; never fails because a goal is
missed.

    web_bench.py --site build/web/site [--runs 20] [--json bench/results.json]
"""

import argparse
import asyncio
import gzip
import json
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import devtools  # noqa: E402

SIZE_GOAL_KB = 150
LOAD_GOAL_MS = 300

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
    args = parser.parse_args()

    files = site_sizes(args.site)
    total_gzip = sum(f["gzip_bytes"] for f in files.values())
    times = asyncio.run(load_times(args.site, args.runs))
    warm = times[1:] or times

    print("Browser build")
    print("  %-14s %10s %10s" % ("file", "bytes", "gzipped"))
    for name, f in files.items():
        print("  %-14s %10d %10d" % (name, f["bytes"], f["gzip_bytes"]))
    print("  site, gzipped: %.1f KB (goal <= %d KB)" % (total_gzip / 1000, SIZE_GOAL_KB))
    print("  load to title: first %.1f ms, then median %.1f ms, max %.1f ms over %d loads (goal <= %d ms)"
          % (times[0], statistics.median(warm), max(warm), len(warm), LOAD_GOAL_MS))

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
        }
        with open(args.json, "w") as f:
            json.dump(results, f, indent=2)
            f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
