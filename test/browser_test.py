#!/usr/bin/env python3
"""Uses the page, opened from disk in one browser engine, as a person does: by pointer and
keys, typing and choosing, listening to what plays, looking at what it draws and opening the
files it saves; checks all against the native program, in the light scheme and in the dark
with reduced motion, each group of checks on a fresh page.
Usage: STEPWAVE_AXE=axe.min.js browser_test.py chromium|firefox|webkit PAGE STEPWAVE"""
import base64
import json
import math
import os
import re
import statistics
import sys
import tempfile
import time
import wave
from subprocess import run

from harness import CONTROLS, Browser

LOOP = 1 << 21  # the stream's period
MOVES = {"Right": 4096, "Up": 4096, "Left": -4096, "Down": -4096, "PageUp": 65536,
         "PageDown": -65536, "End": LOOP, "Home": -LOOP}  # how far each key moves on the picture


class Checks:
    """The checks of the page, each on a fresh page; each returns the problems it found."""

    def __init__(self, browser, page, native, stepwave, still):
        self.b, self.page, self.native, self.stepwave, self.still = (
            browser, page, native, stepwave, still)

    def fresh(self, fragment=""):
        self.b.wire.navigate("about:blank")  # else a new fragment only scrolls the page
        self.b.open("file://" + os.path.abspath(self.page) + fragment)
        return self.b

    def box(self, rate):  # the sample that the position box names, once the view has drawn
        return sample_at(self.b.js("""new Promise((done) => requestAnimationFrame(() =>
            requestAnimationFrame(() => done($("start").value))))"""), rate)

    def heard(self, volume, first, rate, since):
        """What plays now must be the stream's bytes times volume, at rate, from sample first
        on, no further than the fastest rate goes since the time since; or silence, where
        volume is 0. Returns the problems, where the bytes heard end and when."""
        got, samples = self.b.js(f"t.tap({600 if volume == 0 else 400})")
        if volume == 0:
            return [f"at {rate} Hz: sound after Stop"] * any(samples), first, time.time()
        window = bytes(max(0, min(255, round(v / volume * 128 + 128))) for v in samples)
        off = max(abs(v - (b - 128) / 128 * volume) for v, b in zip(samples, window))
        end = self.native.find(window, first,
                               first + 2048 + round((time.time() - since + 0.5) * 48000))
        return [f"at {rate} Hz from sample {first}: " + why for bad, why in (
            (got != rate, f"plays at {got} Hz"), (off > 1e-6, f"a sample is {off} off the volume"),
            (end < 0, "plays bytes that are not the stream's from there")) if bad], \
            end + 2048, time.time()

    def saved(self, at, rate):
        """The file that Save made, read by Python's wave module once whole: for the moment and
        the length its name gives, the program's bytes at rate; the moment must be at."""
        folder, end = f"{self.b.home}/Downloads", time.time() + 20
        while time.time() < end:
            for name in os.listdir(folder):
                named = re.fullmatch(rf"stepwave-at-([\d.]+)s-for-([\d.]+)s-{rate}Hz\.wav", name)
                count, path = named and round(float(named[2]) * rate), f"{folder}/{name}"
                if named and os.path.getsize(path) >= 44 + count:
                    with wave.open(path) as w:
                        got = w.getnchannels(), w.getsampwidth(), w.getframerate()
                        data, first = w.readframes(count + 1), sample_at(named[1], rate)
                    os.remove(path)
                    return compare(name, data, self.native[first:first + count]) + [
                        f"{name}: {got}, for sample {at}"] * (got != (1, 1, rate) or first != at)
            time.sleep(0.1)
        return [f"no file saved at {rate} Hz"]

    def command(self, line, rate, want):
        """Runs the command line that the page shows, less its player."""
        stream, player = line.rsplit(" | ", 1)
        got = run(["sh", "-c", f"{stream} | head -c {len(want)}"], capture_output=True, env=dict(
            os.environ, PATH=os.path.dirname(self.stepwave) + ":" + os.environ["PATH"])).stdout
        return compare(f"command {stream}", got, want) + (
            [] if player == f"aplay -q -t raw -f U8 -r {rate} -c 1" else [f"played by {player}"])

    def module(self):
        """the module agrees with the program over a whole loop and at the 2^31 wrap; a damaged
        module, a browser without WebAssembly and one without Web Audio are said on the page,
        with what still works"""
        js, native = self.fresh().js, self.native
        start = (1 << 31) - 4096  # byte n is written for counter n + 1, which wraps at 2^31
        got = [base64.b64decode(js(f"""const a = stepwave.bytes({first}, {count}); let s = "";
            for (let i = 0; i < a.length; i += 8192)
              s += String.fromCharCode(...a.subarray(i, i + 8192));
            btoa(s)""")) for first, count in ((1, LOOP), (start + 1, 8192))]
        problems = compare("a whole loop", got[0], native[:LOOP]) + compare(
            "the 2^31 wrap", got[1], bytes(native[(start + i) % LOOP] for i in range(8192)))
        html = open(self.page).read()
        for name, said, enabled, changed in (
                ("damaged", "could not start", [], html.replace(">0061736d", ">0061736e", 1)),
                ("no WebAssembly", "cannot run WebAssembly", [], html.replace(
                    "<head>", "<head><script>delete window.WebAssembly</script>", 1)),
                ("no Web Audio", "no Web Audio", ["copy-command", "copy-link", "wav"],
                 html.replace("<head>", "<head><script>delete window.AudioContext</script>", 1))):
            path = f"{self.b.home}/{name.replace(' ', '-')}.html"
            open(path, "w").write(changed)
            self.b.open("file://" + path)
            text, on = js("""[$("status").hidden ? "" : $("status").textContent, [...document
                .querySelectorAll("button")].filter((e) => !e.disabled).map((e) => e.id)]""")
            if said not in text or on != enabled:
                problems.append(f"{name}: the page says {text!r} and offers {on}")
        return problems

    def keyboard(self):
        """Tab reaches every control in order, each with a focus ring of 3:1 against the page;
        Enter on Play and space elsewhere start and stop the sound"""
        b, problems = self.fresh(), []
        b.click("h1")
        for want in CONTROLS:
            b.press("Tab")
            got, seen, style, width, ratio = b.js("""const e = document.activeElement, s =
                getComputedStyle(e); [e.id, e.matches(":focus-visible"), s.outlineStyle,
                parseFloat(s.outlineWidth), t.contrast(s.outlineColor)]""")
            if got != want or not seen or style == "none" or width < 2 or ratio < 3:
                problems.append(f"Tab reached {got or 'nothing'}, want {want}: visible {seen}, "
                                f"{style} {width}px ring of {ratio:.2f}:1")
        for focus, keys, want in (("h1", ["Tab", "Enter"], "Stop"), (None, [" "], "Play"),
                                  ("h1", [" "], "Stop"), (None, [" "], "Play")):
            b.click(focus) if focus else None  # a space with no control focused is the page's
            b.press(*keys)
            if not b.until(f"$('play').textContent === '{want}'"):
                problems.append(f"{' '.join(keys)!r} left Play at {b.js('$(`play`).textContent')}")
        return problems

    def failures(self):
        """each bad input, a bad link and each way the sound fails say why next to their
        field, with nothing moving, show the value in use and leave every control usable"""
        b, problems = self.fresh("#t=abc&rate=5"), []
        said = b.js('[$("link-note").textContent, $("rate").value, $("start").value]')
        if "t=abc" not in said[0] or "rate=5" not in said[0] or said[1:] != ["8000", "0"]:
            problems.append(f"the link #t=abc&rate=5 gives {said}")
        self.fresh()
        for field, text, shown, why in (
                ("start", "1e305", "0", True), ("start", "abc", "0", True),
                ("start", "", "0", True), ("start", "1,000", "0", True),
                ("start", "1,5", "1.5", False),
                ("start", "-5", "0", True), ("seconds", "0", "1", True),
                ("seconds", "-3", "1", True), ("seconds", "1e9", "600", True),
                ("seconds", "1,000", "600", True), ("seconds", "2.5", "2.5", False),
                ("seconds", "", "2.5", True)):
            before = b.js("t.places()")
            b.fill(field, text)
            got, note, after = b.js(f"""[$("{field}").value, $("{field}-note").textContent,
                t.places()]""")
            moved = [p for p in after if p not in before]
            if got != shown or bool(note) != why or moved:
                problems.append(f"{field} {text!r} shows {got!r}, want {shown!r}, and says "
                                f"{note!r}; moved: {moved[:3]}")
        if " 2.5 s from" not in b.js('$("wav-note").textContent'):
            problems.append(f"Save WAV says {b.js('$(`wav-note`).textContent')!r} for 2.5 s")
        text = b.js("document.body.innerText")
        problems += [f"shows {w}" for w in ("NaN", "Infinity") if w in text]
        for way in ("Promise.reject(new Error('refused'))", "new Promise(() => {})"):
            before = b.js("window.resume ??= AudioContext.prototype.resume; t.places()")
            b.js(f"AudioContext.prototype.resume = () => {way}")
            b.click("#play")
            said = b.until("$('play-note').textContent", 5)
            moved = b.js("t.labels.some(([l]) => l === 'Stop') || t.places()")
            if not said or moved != before:
                problems.append(f"with resume() {way}, Play says {said!r}, labels "
                                f"{b.js('t.labels')}, and moved {set(moved) - set(before)}")
            b.js("AudioContext.prototype.resume = resume")
        off = b.js("[...document.querySelectorAll('button, input, select')].filter((e) => "
                   "e.disabled)")
        return problems + [f"{len(off)} controls disabled"] * bool(off) + [
            f"{b.js('t.shifts')} layout shifts"] * bool(b.js("t.shifts"))

    def playing(self):
        """Play, pressed once it is offered, sounds at the volume set as soon as it says Stop;
        then at each rate, position typed while it plays and volume, chosen as a person does,
        what plays is the stream from there, and Play keeps saying Stop; Stop leaves silence and
        stays where it stopped, where Save WAV saves from, the waveform and the command line
        start, and Play goes on; after the browser suspends the sound, Play plays it once"""
        b = self.fresh()
        b.until("!$('play').disabled")
        problems = b.play()
        found, end, since = self.heard(0.25, 0, 8000, time.time())
        early = b.js("t.labels.filter(([l, past]) => l === 'Stop' && !(past > 0))")
        problems += [f"Play said Stop before the sound: {early}"] * bool(early) + found
        b.fill("seconds", "1")
        drawn, level = [], 0.25
        for rate, seconds, volume in ((11025, "190", 0.5), (48000, "1.5", 0.9), (22050, "300", 1),
                                      (16000, "100", 0.5)):
            start, changed = round(float(seconds) * rate) % LOOP, time.time()
            mark = b.js("t.labels.length")
            b.choose(rate)
            found, end, since = self.heard(level, end - 2048, rate, since)
            level = volume
            b.fill("start", seconds, wait=300)  # as a person pauses after selecting
            said = b.js(f"t.labels.slice({mark}).map(([l]) => l)")
            found += [f"Play said {said}"] * ("Play" in said)
            b.level(volume)
            more, end, since = self.heard(volume, start, rate, changed)
            found += more + b.play("Play")
            at = self.box(rate)
            found += self.heard(0, at, rate, since)[0] + [f"stopped at {at}, from {start}"] * (
                (at - start) % LOOP > end + rate - start)
            b.click("#wav")
            found += self.saved(at, rate)
            want = self.native[at:at + rate]
            line, said, shown, ys = b.js("""[$("command").textContent, $("wav-note").textContent,
                $("volume-value").value, t.ink("wave", 256)]""")
            drawn += zip(self.native[at:at + 256], (centre for _, _, centre in ys))
            found += self.command(line, rate, want[:4096])
            found += [f"Save WAV says {said!r}"] * (f"sample {at:,}" not in said) + [
                f"the volume shows {shown}"] * (shown != f"{round(volume * 100)} %")
            found += b.play()
            more, end, since = self.heard(volume, at, rate, time.time())
            problems += [f"rate {rate}, start {seconds} s, volume {volume}: {f}"
                         for f in found + more]
        b.js("stepwave.player.context.suspend()")  # as the browser may, or the system
        if not b.until("$('play').textContent === 'Play' && $('play-note').innerText"):
            problems.append("after the browser suspended the sound, Play shows Stop")
        at = self.box(16000)
        problems += b.play() + self.heard(0.5, at, 16000, time.time())[0]
        return problems + fits("waveform", drawn, 0.5, b.js("$('wave').clientHeight"))

    def seeking(self):
        """the loop's picture draws each stretch's bytes with its cycles and the time at the
        rate; each of its keys, a click and a drag land where they should, with the playhead
        and the time shown there; it shows the time under the pointer; while playing, the
        playhead and the waveform follow what plays, in colours that stand out"""
        b = self.fresh("#rate=48000")
        b.size(1280)  # where each stretch has a pixel of its own
        # Each stretch's bar, in the ink's colour; in the edge's, the axis, which every column
        # reaches, and its ticks, which reach below it.
        rows, lines, height = b.js("""const c = $("overview");
            [t.ink("overview", 512), t.ink("overview", c.width, "--edge"), c.clientHeight]""")
        axis = statistics.mode(last for _, last, _ in lines)
        ticks = [(i + 0.5) / len(lines) * LOOP / 48000 for i, (_, last, _) in enumerate(lines)
                 if (last or 0) > axis + 2 and i > 0]
        stats = [(statistics.fmean(s), statistics.pstdev(s)) for s in
                 (self.native[k * 4096:(k + 1) * 4096] for k in range(512))]
        problems = [f"stretch {k} is not drawn" for k, (top, _, _) in enumerate(rows)
                    if top is None]
        problems += fits("the picture", [(min(255, max(0, m + d * side)), r[0 if side > 0 else 1])
                                         for (m, d), r in zip(stats, rows) for side in (1, -1)],
                         1.5, height) if not problems else []
        step = round(ticks[0]) if ticks else 1  # seconds at 48 kHz, whole steps from 0 on
        if step not in (1, 2, 5, 10, 15, 30) or [round(t / step, 1) for t in ticks] != list(
                range(1, int(LOOP / 48000 / step) + 1)):
            problems.append(f"the time axis at 48 kHz has ticks at {ticks} s")
        b.fill("start", "10")
        at = 480000
        b.tab("map")
        for key in list(MOVES) + ["End", "Right", "Home", "Left"]:
            b.press(key)
            at = min(LOOP - 1, max(0, at + MOVES[key]))
            problems += self.shown(f"{key} key", at, 48000, label=True)
        b.press("Right", held=40)  # a key held down repeats
        problems += self.shown("a held key", at := min(LOOP - 1, at + 40 * 4096), 48000)
        problems += self.addressed("a held key", at)
        left, width, x = b.click("#map", *(0.2 + i / 100 for i in range(51)))  # a drag
        problems += self.shown("a drag", at := int((x - left) / width * LOOP), 48000)
        problems += self.addressed("a drag", at)
        for what, kind, points in (("a right click", "mouse", [(0.9, 0.5)]),
                                   ("a tap", "touch", [(0.25, 0.5)]),  # then, scrolled, a swipe
                                   ("a swipe up", "touch", [(0.6, 0.9), (0.6, 0.5), (0.61, 0.1)])):
            try:
                left, width, x = b.point("#map", *points, kind=kind, button=2 * (kind == "mouse"))
            except RuntimeError:  # an engine without touch
                continue
            at = int((x - left) / width * LOOP) if what == "a tap" else at
            problems += self.shown(what, at, 48000)
        left, width, x = b.click("#map", 0.4, press=False)
        problems += self.shown("the pointer", int((x - left) / width * LOOP), 48000, moved=False,
                               label=True)
        b.play()
        for _ in range(3):  # the view shows where the sound is, or a moment before
            now = b.js("+$('map').getAttribute('aria-valuenow')")
            problems += self.shown("while playing", now, 48000, moved=None) + self.heard(
                0.25, max(0, now - 24000), 48000, time.time() - 0.5)[0]
        pen = b.js("""const c = $("wave"), p = c.getContext("2d").getImageData(0, 0, c.width,
            c.height).data, i = p.findIndex((v, i) => i % 4 === 3 && v === 255) - 3;
            t.contrast(`rgb(${p.slice(i, i + 3)})`, getComputedStyle(c).backgroundColor)""")
        problems += [f"the waveform stands out from its box by {pen:.2f}:1"] * (pen < 3)
        return problems

    def addressed(self, what, at, rate=48000):
        """The address's t names sample at, at rate, once it has caught up."""
        return [] if self.b.until(f"""(({{ t, rate }}) => Math.round(t * rate) === {at} &&
            +rate === {rate})(Object.fromEntries(new URLSearchParams(location.hash.slice(1))))""") \
            else [f"{what}: the address says {self.b.js('location.hash')}, want sample {at}"]

    def shown(self, what, at, rate, label=False, moved=True):
        """The page shows sample at in the box, the slider's value and text, with its playhead
        there, and the time label if asked; moved None, wherever the slider's value is."""
        box, now, text, head, tip, hidden = self.b.js("""const m = $("map").getBoundingClientRect(),
            h = $("playhead").getBoundingClientRect(), p = $("pointer"); [$("start").value,
            +$("map").getAttribute("aria-valuenow"), $("map").getAttribute("aria-valuetext"),
            (h.left + h.width / 2 - m.left) / m.width, p.textContent, p.hidden]""")
        at = now if moved is None else at
        clock = f"{int(at / rate / 60)}:{int(at / rate) % 60:02}.{int(at * 10 / rate) % 10}"
        problems = [f"shows {now} ({text}), box {box}"] * (moved is not False and (
            now != at or sample_at(box, rate) != at or text != f"{clock}, sample {at:,}")) + [
            f"the playhead at {head:.4f} of the loop"] * (
            moved is not False and abs(head - at / LOOP) > 0.003) + [
            f"the label says {tip!r}, hidden {hidden}"] * (label and (hidden or tip != clock))
        return [f"{what}: {p}, want {at}" for p in problems]

    def linked(self):
        """a link opens at its moment and rate; seeking and Stop move the address with it,
        without filling the history; the media keys do what the page's controls do; Copy puts
        the link and the command line where a paste takes them"""
        b = self.fresh("#t=0:00:30&rate=48000")
        length, session = b.js("[history.length, 'mediaSession' in navigator]")
        found = b.play() + self.heard(0.25, 1440000, 48000, time.time())[0]
        for act, arg, state, goes in (("seekto", {"seekTime": 12}, "playing", lambda _: 576000),
                                      ("pause", None, "paused", None),
                                      ("seekforward", {}, "paused", lambda at: at + 480000),
                                      ("seekbackward", {"seekOffset": 5}, "paused",
                                       lambda at: at - 240000),
                                      ("seekforward", {"seekOffset": 40}, "paused",
                                       lambda at: (at + 1920000) % LOOP),
                                      ("play", None, "playing", lambda at: at),
                                      ("stop", None, "paused", None)):
            before = self.box(48000)
            b.js(f"stepwave.actions.{act}({json.dumps(arg)})")
            label = "Stop" if state == "playing" else "Play"
            found += [] if b.until(f"$('play').textContent === '{label}'") else [f"{act}: {label}?"]
            at = goes(before) if goes else self.box(48000)
            if state == "paused":
                found += [f"{act} went from {before} to {self.box(48000)}"] * (
                    self.box(48000) != at)
                found += self.addressed(act, at)
            found += self.heard(0.25 if state == "playing" else 0, at, 48000, time.time())[0]
            if session and b.js("navigator.mediaSession.playbackState") != state:
                found.append(f"{act}: the media session is not {state}")
        said = session and b.js("""const m = navigator.mediaSession.metadata;
            [m?.title, m?.artist, m?.artwork.length]""")
        found += [f"the media session says {said}"] * (session and said != [
            "stepwave", "stepwave authors", 1])
        found += [f"the history went from {length} to {b.js('history.length')}"] * (
            b.js("history.length") != length)
        for button, want in (("link", b.js("location.href")),
                             ("command", b.js("$('command').textContent"))):
            b.click(f"#copy-{button}")
            if not b.until(f"$('link-note').textContent === 'Copied the {button}.'"):
                found.append(f"{button} says {b.js('$(`link-note`).textContent')!r}")
                continue
            b.fill("start", "", then="Ctrl+v")
            got = b.js("$('start').value")
            b.press("Enter")  # as a person would, rather than leave the box as it is
            found += [f"{button} pasted {got!r}, want {want!r}"] * (got != want)
        return found

    def view(self):
        """while it plays the view follows the sound everywhere, at most once a second with
        reduced motion, and nothing that moves is a live region"""
        b = self.fresh()
        b.choose(48000)
        problems = b.play()
        seen, live = b.js("t.follow()")
        b.play("Play")
        gaps = [b[0] - a[0] for a, b in zip(seen[1:], seen[2:])]  # the first may be Play's
        problems += [f"the view moved {len(seen)} times"] * (len(seen) < 4)
        for _, position, clock, value, left, box in seen:
            if int(position.replace(",", "")) != value or abs(left - value / LOOP) > 1e-5 or \
                    sample_at(box, 48000) != value:
                problems.append(f"the view disagrees: {position}, {clock}, {value}, {left}, {box}")
        return problems + [f"live regions changed: {live}"] * bool(live) + [
            f"with reduced motion the view moved {gaps} ms apart"] * (
            self.still and min(gaps, default=0) < 950)

    def a11y(self):
        """axe-core finds no violation at 390 and 1280 px; the boxes stand out from the page;
        controls are 24 px tall or more and their labels line up; the picture's focus ring
        clears its caption; the canvases draw at the screen's density and the loop's picture
        is tall enough on a phone; the current slope is marked by more than colour; at 320 and
        390 px command lines break only between words, the volume's value and the sample
        number with its word not at all, and nothing scrolls sideways"""
        b, problems = self.fresh(), []
        b.js(open(os.environ["STEPWAVE_AXE"]).read() + "; 1")
        for width, ratio in ((320, 2), (390, 1), (1280, 1)):
            if not b.size(width, ratio):
                b.size(width)
            b.js("new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))")
            problems += [f"{width} px: {p}" for p in b.js("t.layout()") + (
                b.js("t.axe()") if width > 320 else [])]
        return problems

    def quiet(self):
        """no console error or message, no request, no constant in the page, and nothing on
        window but stepwave"""
        b = self.fresh()
        found = re.findall(r"8898a989|2291706249|(?:src|href)=\"(?!data:)|fetch\(", re.sub(
            r'<script id="module".*?</script>', "", open(self.page).read(), flags=re.S), re.I)
        status = b.js('$("status").hidden || $("status").textContent')
        names = b.js("""const blank = document.body.appendChild(document.createElement("iframe"));
            const theirs = new Set(Object.keys(blank.contentWindow)); blank.remove();
            Object.keys(window).filter((k) => !theirs.has(k) && !["$", "t", "errors"].includes(k))
            """)
        errors = getattr(b.wire, "logged", []) + b.js("window.errors ?? []")  # console's, ours
        return [f"the page writes {f}" for f in found] + [str(e)[:300] for e in errors] + (
            [] if status is True else [f"the page says {status}"]) + (
            [] if names == ["stepwave"] else [f"on window: {names}"])


def compare(what, got, want):
    at = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
    return [] if got == want else [f"{what}: {len(got)} bytes, want {len(want)}; first at {at}"]


def fits(what, drawn, most, height):
    """Each byte's place must lie on one line up the picture, from 0 at the bottom, within
    most pixels, and the line must span a third of the picture's height, inside it."""
    slope, bottom = statistics.linear_regression(*zip(*drawn))
    off, top = max(abs(bottom + slope * b - y) for b, y in drawn), bottom + slope * 255
    return [] if top < bottom - height / 3 and off <= most and 2 <= top and bottom <= height - 2 \
        else [f"{what}: {off:.1f} px off a line from {bottom:.1f} for 0 to {top:.1f}"]


def sample_at(seconds, rate):
    """The sample that a time in seconds names, rounded as the page's Math.round does."""
    return math.floor(float(seconds) * rate + 0.5)


def main():
    engine, page, stepwave = sys.argv[1:4]
    native = run(["sh", "-c", f'"$0" | head -c {3 * LOOP}', stepwave], capture_output=True).stdout
    failed = 0
    for scheme, still, names in (("light", False, "module keyboard failures playing seeking "
                                                  "linked view a11y quiet"),
                                 ("dark", True, "keyboard view a11y quiet")):
        with tempfile.TemporaryDirectory() as home:
            browser = None
            try:
                browser = Browser(engine, home, dark=still)
                checks = Checks(browser, page, native, stepwave, still)
                todo = [getattr(checks, name) for name in names.split()]
            except Exception as error:  # a browser that cannot start fails every check
                todo = [lambda e=error: [f"{type(e).__name__}: {e}"]] * len(names.split())
            for check in todo:
                try:
                    problems = check()
                except Exception as error:  # a check that cannot run has failed
                    problems = [f"{type(error).__name__}: {error}"]
                print(f"{'FAIL' if problems else 'ok':6}{engine}, {scheme}: "
                      f"{' '.join((check.__doc__ or 'starts').split())}",
                      *(f"      {problem}" for problem in problems), sep="\n", flush=True)
                failed += bool(problems)
            if browser:
                browser.close()
    print(f"{failed} failed")
    sys.exit(failed > 0)


if __name__ == "__main__":
    main()
