"""A small DevTools-protocol driver for the browser tests: a static server for the site, Debian's
chromium in headless mode, and the calls the tests make on a page (keys, script, the canvas)."""

import asyncio
import base64
import functools
import gzip
import http.server
import io
import json
import os
import re
import shutil
import subprocess
import tempfile
import threading

import websockets

CHROMIUM = os.environ.get("VELLORA_CHROMIUM", "/usr/bin/chromium")
WIDTH, HEIGHT = 640, 480


class Site:
    """The site served from a directory on 127.0.0.1, as any plain static server would; on a port
    of its own, or on `port` (the origin of a site served before, as it is served again). With
    `compress`, as a web server that compresses serves it: gzipped for a browser that takes that,
    so that a slow network carries the bytes it would carry."""

    def __init__(self, root, port=0, compress=False):
        class QuietHandler(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def send_head(self):
                path = self.translate_path(self.path)
                if os.path.isdir(path):
                    path = os.path.join(path, "index.html")
                if (not compress or "gzip" not in self.headers.get("Accept-Encoding", "")
                        or not os.path.isfile(path)):
                    return super().send_head()
                with open(path, "rb") as f:
                    body = gzip.compress(f.read(), 9)
                self.send_response(200)
                self.send_header("Content-Type", self.guess_type(path))
                self.send_header("Content-Encoding", "gzip")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                return io.BytesIO(body)

        handler = functools.partial(QuietHandler, directory=root)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()


class DevTools:
    """One connection to the browser; pages are flat sessions on it."""

    def __init__(self, socket):
        self.socket = socket
        self.next_id = 0
        self.replies = {}
        self.listeners = []
        self.reader = asyncio.get_running_loop().create_task(self._read())

    async def _read(self):
        async for text in self.socket:
            message = json.loads(text)
            if "id" in message:
                future = self.replies.pop(message["id"], None)
                if future is not None and not future.done():
                    future.set_result(message)
            else:
                for listener in list(self.listeners):
                    listener(message)

    async def call(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        future = asyncio.get_running_loop().create_future()
        self.replies[self.next_id] = future
        await self.socket.send(json.dumps(message))
        reply = await asyncio.wait_for(future, 30)
        if "error" in reply:
            raise RuntimeError("%s: %s" % (method, reply["error"]))
        return reply.get("result", {})


class Page:
    def __init__(self, tools, session):
        self.tools = tools
        self.session = session
        self.console = []  # what the page wrote to its log
        tools.listeners.append(self._event)

    def _event(self, message):
        if message.get("sessionId") != self.session:
            return
        if message.get("method") == "Runtime.consoleAPICalled":
            args = message["params"].get("args", [])
            self.console.append(" ".join(str(a.get("value", a.get("description", ""))) for a in args))
        elif message.get("method") == "Runtime.exceptionThrown":
            self.console.append("exception: " + json.dumps(message["params"]["exceptionDetails"]))

    async def call(self, method, params=None):
        return await self.tools.call(method, params, self.session)

    async def evaluate(self, expression, await_promise=False, user_gesture=False):
        """The value of a script run in the page; `user_gesture` runs it as a user's action would
        (what a page needs to start its sound)."""
        result = await self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                      "awaitPromise": await_promise,
                                                      "userGesture": user_gesture})
        if "exceptionDetails" in result:
            raise RuntimeError("page script failed: %s" % json.dumps(result["exceptionDetails"]))
        return result["result"].get("value")

    async def key(self, key):
        """A keydown and its keyup, as the keyboard makes them."""
        params = {"key": key.key, "code": key.code, "modifiers": key.cdp_modifiers(),
                  "windowsVirtualKeyCode": key.virtual_code, "nativeVirtualKeyCode": key.virtual_code}
        down = dict(params, type="keyDown")
        if key.text:
            down["text"] = down["unmodifiedText"] = key.text
        else:
            down["type"] = "rawKeyDown"
        await self.call("Input.dispatchKeyEvent", down)
        await self.call("Input.dispatchKeyEvent", dict(params, type="keyUp"))

    async def canvas_colours(self):
        """The canvas as colour numbers, one byte per pixel: 0-15 for the palette's colours, 254 for
        a pixel that is not opaque and 255 for any other colour."""
        encoded = await self.evaluate(CANVAS_COLOURS)
        return base64.b64decode(encoded)

    async def wait_for_picture(self, expected, timeout=10.0, interval=0.02):
        """Polls the canvas until it shows `expected`; returns what it showed last."""
        deadline = asyncio.get_running_loop().time() + timeout
        while True:
            shown = await self.canvas_colours()
            if shown == expected or asyncio.get_running_loop().time() > deadline:
                return shown
            await asyncio.sleep(interval)

    async def wait_for(self, expression, timeout=10.0, interval=0.02):
        deadline = asyncio.get_running_loop().time() + timeout
        while True:
            value = await self.evaluate(expression)
            if value or asyncio.get_running_loop().time() > deadline:
                return value
            await asyncio.sleep(interval)


def _palette():
    """The screen's 16 colours as 0xRRGGBB, read from their one definition in the source."""
    header = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "screen", "palette.h")
    with open(header, encoding="utf-8") as source:
        text = source.read()
    table = text[text.index("kPalette"):]
    colours = [int(value, 16) for value in re.findall(r"0x[0-9A-Fa-f]{6}\b", table[:table.index("};")])]
    assert len(colours) == 16, header
    return colours


PALETTE = _palette()

CANVAS_COLOURS = """(() => {
  // Not before the page has set up its canvas: this would set it up with other attributes.
  if (typeof velloraPage === 'undefined') {
    return '';
  }
  const canvas = document.getElementById('screen');
  const pixels = canvas.getContext('2d').getImageData(0, 0, %d, %d).data;
  const palette = new Map(%s.map((rgb, index) => [rgb, index]));
  const out = new Uint8Array(pixels.length / 4);
  for (let i = 0; i < out.length; ++i) {
    const rgb = pixels[4 * i] << 16 | pixels[4 * i + 1] << 8 | pixels[4 * i + 2];
    out[i] = pixels[4 * i + 3] !== 255 ? 254 : (palette.has(rgb) ? palette.get(rgb) : 255);
  }
  let text = '';
  for (let i = 0; i < out.length; i += 8192) {
    text += String.fromCharCode.apply(null, out.subarray(i, i + 8192));
  }
  return btoa(text);
})()""" % (WIDTH, HEIGHT, json.dumps(PALETTE))


class Browser:
    """Debian's chromium, headless, with a fresh profile; removed again by close()."""

    def __init__(self, env=None):
        self.env = env
        self.profile = tempfile.mkdtemp(prefix="vellora-chromium-")
        self.process = None
        self.tools = None

    async def start(self):
        arguments = [CHROMIUM, "--headless", "--disable-gpu", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--no-first-run",
                     "--no-default-browser-check", "--user-data-dir=" + self.profile,
                     "--remote-debugging-port=0", "--window-size=1280,1024", "about:blank"]
        if os.geteuid() == 0:
            arguments.insert(1, "--no-sandbox")
        env = dict(os.environ)
        env.update(self.env or {})
        self.process = subprocess.Popen(arguments, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, env=env)
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        for _ in range(300):
            if os.path.exists(port_file):
                lines = open(port_file).read().split("\n")
                if len(lines) >= 2 and lines[1]:
                    break
            if self.process.poll() is not None:
                raise RuntimeError("chromium ended at start with status %d" % self.process.returncode)
            await asyncio.sleep(0.05)
        else:
            raise RuntimeError("chromium did not open its DevTools port")
        url = "ws://127.0.0.1:%s%s" % (lines[0], lines[1])
        socket = await websockets.connect(url, max_size=None, ping_interval=None)
        self.tools = DevTools(socket)

    async def new_page(self):
        target = await self.tools.call("Target.createTarget", {"url": "about:blank"})
        attached = await self.tools.call("Target.attachToTarget", {"targetId": target["targetId"],
                                                                   "flatten": True})
        page = Page(self.tools, attached["sessionId"])
        page.target = target["targetId"]
        await page.call("Runtime.enable")
        await page.call("Page.enable")
        return page

    async def close_page(self, page):
        await self.tools.call("Target.closeTarget", {"targetId": page.target})

    async def close(self):
        if self.tools:
            try:
                await self.tools.call("Browser.close")
            except Exception:
                pass
            await self.tools.socket.close()
        if self.process:
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.tools = self.process = None
        shutil.rmtree(self.profile, ignore_errors=True)
