#!/usr/bin/python3
"""A tap starts the page's sound: headless Chromium, which keeps a page's audio suspended until a user
gesture, loads the audio probe; while it is suspended the output mixes nothing ahead; then a tap
(a touch pressed and released, sent as trusted input through the DevTools protocol) and the stream
runs. Chromium is driven over --remote-debugging-pipe (file descriptors 3 and 4, one JSON message
per NUL), so no package is needed.

Usage: audio_gesture.py CHROMIUM URL PROFILE_DIR   (URL: audio_probe.html?frames=N, N large enough)
Exit 0 when the stream ran after the tap, 1 otherwise; every wait is bounded.
"""

import json
import os
import re
import select
import subprocess
import sys
import time

STATUS = re.compile(r"ringfire-audio-status frame=(\d+) mixed=(\d+)")
FINAL = re.compile(r"ringfire-audio output=(\S+) mixed=(\d+)")
WAIT_S = 60  # a bound for a stuck browser, not a measure


class Browser:
    def __init__(self, chromium, profile):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        flags = ["--headless=new", "--no-sandbox", "--no-first-run", "--no-default-browser-check",
                 "--disable-extensions", "--remote-debugging-pipe", f"--user-data-dir={profile}",
                 "--autoplay-policy=document-user-activation-required", "about:blank"]
        self.proc = subprocess.Popen(
            ["bash", "-c", f'exec "$0" "$@" 3<&{to_browser_r} 4>&{from_browser_w}', chromium, *flags],
            pass_fds=(to_browser_r, from_browser_w), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.session = None

    def send(self, method, params=None, session=True):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        return self.next_id

    def messages(self, deadline):
        while time.monotonic() < deadline:
            while b"\0" in self.buffer:
                raw, self.buffer = self.buffer.split(b"\0", 1)
                yield json.loads(raw)
            ready, _, _ = select.select([self.from_browser], [], [], 0.5)
            if ready:
                chunk = os.read(self.from_browser, 1 << 16)
                if not chunk:
                    return
                self.buffer += chunk

    def call(self, method, params=None, session=True, deadline=None):
        wanted = self.send(method, params, session)
        for m in self.messages(deadline or time.monotonic() + WAIT_S):
            if m.get("id") == wanted:
                if "error" in m:
                    sys.exit(f"FAIL: {method}: {m['error']}")
                return m.get("result", {})
        sys.exit(f"FAIL: no answer to {method}")

    def close(self):
        self.proc.kill()
        self.proc.wait()


def console_lines(browser, deadline):
    for m in browser.messages(deadline):
        if m.get("method") == "Runtime.consoleAPICalled":
            yield " ".join(str(a.get("value", "")) for a in m["params"].get("args", []))


def main():
    chromium, url, profile = sys.argv[1:4]
    b = Browser(chromium, profile)
    try:
        target = b.call("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
        b.session = b.call("Target.attachToTarget", {"targetId": target, "flatten": True}, session=False)["sessionId"]
        b.call("Runtime.enable")
        b.send("Page.navigate", {"url": url})
        deadline = time.monotonic() + WAIT_S
        before = None
        for line in console_lines(b, deadline):
            if FINAL.search(line):
                sys.exit(f"FAIL: the probe ended before the tap took effect: {line}")
            m = STATUS.search(line)
            if not m:
                continue
            frame, mixed = int(m.group(1)), int(m.group(2))
            if before is None:
                print(f"suspended: frame {frame}, {mixed} buffers mixed")
                if mixed > 4:
                    sys.exit("FAIL: the output mixed ahead of a suspended context")
                before = mixed
                # A tap in the page: the end of a touch is what lets a page start its sound.
                b.send("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": 50, "y": 50}]})
                b.send("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
            elif mixed > before + 8:
                print(f"after the tap: frame {frame}, {mixed} buffers mixed")
                return
        sys.exit("FAIL: the stream did not start after the tap")
    finally:
        b.close()


if __name__ == "__main__":
    main()
