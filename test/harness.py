"""Drives one browser engine, headless, as a person would: a page opened from disk, keys,
pointer, touch and typing, with the page's own JavaScript run in it. Used by the browser test
and bench/page."""
import json
import os
import signal
import socket
import time
import urllib.request
from subprocess import DEVNULL, Popen, run

import websocket

CONTROLS = "play rate volume start map copy-command copy-link seconds wav".split()  # Tab order
KEYS = {"Tab": "\ue004", "Enter": "\ue007", "Back": "\ue003", "Home": "\ue011", "End": "\ue010",
        "Left": "\ue012", "Up": "\ue013", "Right": "\ue014", "Down": "\ue015",
        "PageUp": "\ue00e", "PageDown": "\ue00f"}
AWAITED = "(async () => JSON.stringify([await eval({})]))()"  # [the code's value] as JSON


def http(method, address, **body):
    request = urllib.request.Request(address, method=method, data=json.dumps(body).encode(),
                                     headers={"Content-Type": "application/json"})
    try:
        return json.load(urllib.request.urlopen(request, timeout=300))["value"]
    except urllib.error.HTTPError as error:
        raise RuntimeError(f"{method} {address}: {json.load(error)['value']}") from None


class Bidi:
    """WebDriver BiDi on a websocket: Firefox's own, or Chromium's through chromedriver."""

    def __init__(self, driver, new_session, downloads):
        # Firefox refuses a handshake that carries an Origin header.
        self.socket = websocket.create_connection(driver, suppress_origin=True, timeout=300)
        self.last, self.logged = 0, []
        if new_session:
            self.call("session.new", capabilities={})
        self.call("session.subscribe", events=["log.entryAdded"])
        self.call("browser.setDownloadBehavior", downloadBehavior={
            "type": "allowed", "destinationFolder": downloads})
        # A window of its own, which has the focus, as the first one may not; the first goes,
        # lest a download give it the focus back.
        first = self.call("browsingContext.getTree")["contexts"][0]["context"]
        self.context = self.call("browsingContext.create", type="window")["context"]
        self.call("browsingContext.close", context=first)

    def call(self, method, **params):
        self.last += 1
        self.socket.send(json.dumps({"id": self.last, "method": method, "params": params}))
        while (message := json.loads(self.socket.recv())).get("id") != self.last:
            if message.get("method") == "log.entryAdded" and message["params"]["level"] == "error":
                self.logged.append(message["params"]["text"])
        if message["type"] == "error":
            raise RuntimeError(f"{method}: {message['message']}")
        return message["result"]

    def navigate(self, url):
        self.call("browsingContext.navigate", context=self.context, url=url, wait="complete")

    def js(self, code):
        result = self.call("script.evaluate", expression=AWAITED.format(json.dumps(code)),
                           awaitPromise=True, target={"context": self.context})
        if result["type"] == "exception":
            raise RuntimeError(result["exceptionDetails"]["text"])
        return json.loads(result["result"]["value"])[0]

    def act(self, actions):
        self.call("input.performActions", context=self.context, actions=actions)

    def size(self, width, ratio=1):
        self.call("browsingContext.setViewport", context=self.context, devicePixelRatio=ratio,
                  viewport={"width": width, "height": 800})
        return True


class Classic:
    """W3C WebDriver over HTTP, for WebKitWebDriver, which has no BiDi."""

    def __init__(self, driver):
        session = http("POST", driver + "/session", capabilities={})["sessionId"]
        self.url = f"{driver}/session/{session}"
        http("POST", f"{self.url}/timeouts", script=300000)

    def navigate(self, url):
        http("POST", f"{self.url}/url", url=url)
        # It cannot report the console, so the page's own errors are gathered from now on.
        self.js("""window.errors = []; addEventListener("error", (e) => errors.push(e.message));
            addEventListener("unhandledrejection", (e) => errors.push(String(e.reason)))""")

    def js(self, code):
        value = http("POST", f"{self.url}/execute/async", args=[],
                     script=AWAITED.format(json.dumps(code)) +
                     ".then(arguments[0], e => arguments[0](String(e)))")
        if not value.startswith("["):
            raise RuntimeError(value)
        return json.loads(value)[0]

    def act(self, actions):
        http("POST", f"{self.url}/actions", actions=actions)

    def size(self, width, ratio=1):  # the window, less what its frame takes from the page
        for _ in range(2):
            http("POST", f"{self.url}/window/rect", height=800,
                 width=width + self.js("outerWidth - innerWidth"))
        return ratio == 1  # it cannot set the pixel ratio


class Browser:
    """One engine, headless, with its downloads in home/Downloads; dark also asks for the dark
    scheme and reduced motion. A pulseaudio server, at self.pulse, plays into sink."""

    def __init__(self, engine, home, dark=False, sink="module-null-sink"):
        self.started, self.home = [], home  # every process group started, which close() ends
        env = dict(os.environ, HOME=home)
        for folder in ("/Downloads", "/.config/gtk-3.0"):
            os.makedirs(home + folder, exist_ok=True)
        self.pulse = env["PULSE_SERVER"] = "127.0.0.1:%d" % self.serve(
            env, "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", f"--load={sink}",
            "--load=module-native-protocol-tcp auth-anonymous=1 listen=127.0.0.1 port={}")
        if engine == "chromium":
            args = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                    "--hide-scrollbars"] + (
                ["--force-dark-mode", "--force-prefers-reduced-motion"] if dark else [])
            driver = f"http://127.0.0.1:{self.serve(env, 'chromedriver', '--port={}')}"
            self.driver = self.started[-1].pid  # which starts the browser
            session = http("POST", driver + "/session", capabilities={"alwaysMatch": {
                "webSocketUrl": True,
                "goog:chromeOptions": {"binary": "/usr/bin/chromium", "args": args}}})
            self.wire = Bidi(session["capabilities"]["webSocketUrl"], False, home + "/Downloads")
        elif engine == "firefox":
            # Automation turns off the first; a page opened from disk must work with it on.
            prefs = {"security.fileuri.strict_origin_policy": True,
                     "ui.systemUsesDarkTheme": int(dark), "ui.prefersReducedMotion": int(dark)}
            with open(home + "/user.js", "w") as file:
                file.writelines(f"user_pref({json.dumps(k)}, {json.dumps(v)});\n"
                                for k, v in prefs.items())
            port = self.serve(env, "firefox-esr", "--headless", "--no-remote", "--profile", home,
                              "--remote-debugging-port={}", "about:blank")
            self.wire = Bidi(f"ws://127.0.0.1:{port}/session", True, home + "/Downloads")
        else:  # WebKitGTK takes its settings from GTK and its download folder from GLib.
            with open(home + "/.config/user-dirs.dirs", "w") as file:
                file.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
            with open(home + "/.config/gtk-3.0/settings.ini", "w") as file:
                file.write(f"[Settings]\ngtk-enable-animations={int(not dark)}\n")
            env["GTK_THEME"] = "Adwaita:dark" if dark else "Adwaita"
            port = self.serve(env, "xvfb-run", "-a", "WebKitWebDriver", "--port={}")
            self.wire = Classic(f"http://127.0.0.1:{port}")
        self.js, self.size = self.wire.js, self.wire.size

    def serve(self, env, *command):
        """Starts command with a free port in place of {}; returns the port once it listens."""
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        self.started.append(Popen([w.format(port) for w in command], env=env, stdout=DEVNULL,
                                  stderr=DEVNULL, start_new_session=True))
        while socket.socket().connect_ex(("127.0.0.1", port)) and self.started[-1].poll() is None:
            time.sleep(0.05)
        return port

    def close(self):
        for process in reversed(self.started):  # each, and all it started, gone before HOME
            os.killpg(process.pid, signal.SIGTERM)
            while process.poll() is None or run(["pgrep", "-g", str(process.pid)],
                                                stdout=DEVNULL).returncode == 0:
                time.sleep(0.05)

    def open(self, url):
        """A fresh page at url, once it is ready, with the helpers in it."""
        self.wire.navigate(url)
        self.js("window.stepwave?.ready")
        self.js(open(os.path.join(os.path.dirname(__file__), "helpers.js")).read())

    def act(self, actions):
        """Performs the actions, then waits for the page to draw what they did."""
        self.wire.act(actions)
        self.js("new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))")

    def press(self, *keys, held=1):
        """Presses and releases each key in turn: a character, a name in KEYS, or Ctrl+x; a
        number is a pause of so many ms. Held, a key goes down so many times before it is let
        go, as a key held down repeats."""
        steps = [[{"type": "pause", "duration": k}] if isinstance(k, int) else
                 [{"type": "keyDown", "value": "\ue009"}, {"type": "keyDown", "value": k[-1]},
                  {"type": "keyUp", "value": k[-1]}, {"type": "keyUp", "value": "\ue009"}]
                 if k.startswith("Ctrl+") else
                 self.held(KEYS.get(k, k), held) for k in keys]
        self.act([{"type": "key", "id": "keys", "actions": sum(steps, [])}])

    def held(self, key, times):
        """A key that goes down so many times, as it repeats when held, then up; WebKitWebDriver
        lets go of a key before it goes down again, so there it is pressed so many times."""
        down, up = {"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}
        return [down, up] * times if isinstance(self.wire, Classic) else [down] * times + [up]

    def click(self, selector, *fractions, press=True, button=0):
        """A mouse press at the middle of the element, or a drag across it from and to these
        fractions of its width; returns the element's left edge, its width and the last x."""
        return self.point(selector, *[(f, 0.5) for f in fractions], press=press, button=button)

    def point(self, selector, *points, press=True, button=0, kind="mouse"):
        """A pointer of that kind pressed at the first point, fractions (x, y) of the element's
        box, moved through the others and let go at the last; returns as click() does.
        WebKitWebDriver has no touch."""
        if kind == "touch" and isinstance(self.wire, Classic):
            raise RuntimeError("no touch")
        # Scrolled to until it stays in view and still: Firefox may scroll the box that has
        # the focus back into view a frame later, and a swipe's fling goes on a while.
        left, top, width, height = self.js(f"""const e = document.querySelector({json.dumps(
            selector)}); new Promise((done) => (function look(tries, was, still) {{
              e.scrollIntoView({{ block: "center" }});
              requestAnimationFrame(() => requestAnimationFrame(() => {{
                const r = e.getBoundingClientRect(), now = r.top === was ? still + 1 : 0;
                r.top >= 0 && r.bottom <= innerHeight && now > 2 || !tries ?
                  done([r.left, r.top, r.width, r.height]) : look(tries - 1, r.top, now); }}));
            }})(60, null, 0))""")
        move = [{"type": "pointerMove", "x": round(left + width * x), "y": round(top + height * y)}
                for x, y in points or [(0.5, 0.5)]]
        buttons = [{"type": "pointerDown", "button": button},
                   {"type": "pointerUp", "button": button}]
        self.act([{"type": "pointer", "id": kind, "parameters": {"pointerType": kind},
                   "actions": move[:1] + buttons[:press] + move[1:] + buttons[1:press + 1]}])
        return left, width, move[-1]["x"]

    def fill(self, box, text, then="Enter", wait=0):
        """Types text into the box, in place of what it held, after selecting it and waiting
        so many ms, and presses Enter, once the click has put the caret there: Firefox may still
        send keys to what had the focus."""
        self.click(f"#{box}")
        self.until(f"document.activeElement.id === '{box}'", 2)
        self.press("Ctrl+a", wait, "Back", *text, then)

    def tab(self, control, *keys):
        """Goes to the control with Tab from the top, then presses keys."""
        self.click("h1")
        self.press(*["Tab"] * (CONTROLS.index(control) + 1), *keys)

    def choose(self, rate):
        """Chooses the rate from the closed menu with arrow keys, as every engine takes them."""
        rates, now = self.js('[[...$("rate").options].map((o) => +o.value), +$("rate").value]')
        moves = rates.index(rate) - rates.index(now)
        self.tab("rate", *["Down" if moves > 0 else "Up"] * abs(moves))

    def level(self, volume):  # the slider, moved by its arrow keys from the bottom
        self.tab("volume", "Home", *["Right"] * round(volume / 0.05))

    def play(self, want="Stop"):
        """Clicks Play, or Stop, and waits for the label to say want, as a person waits."""
        self.click("#play")
        return [] if self.until(f"$('play').textContent === '{want}'") else [
            f"Play never shows {want}"]

    def until(self, condition, seconds=5):
        """The condition's value once it holds, or after so many seconds."""
        return self.js(f"""new Promise(done => {{ const end = performance.now() + {seconds * 1000};
            (function poll() {{ const v = {condition};
              v || performance.now() > end ? done(v) : setTimeout(poll, 50); }})(); }})""")
