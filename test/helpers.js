// What the browser test runs in the page: a tap on the sound's last node, which gives the
// rate and the last 2048 samples played after `ms` more of playing; contrast ratios; where
// every element is, and how many layout shifts the browser saw; Play's labels, with how far
// the audio clock had passed the sound's first sample at each.
window.$ = (id) => document.getElementById(id); window.t = {
  async tap(ms) {
    for (const p = stepwave.player, until = performance.now() + 5000; ;) {  // again if the
      // page opens another context meanwhile; at most 5 s, if the sound does not run
      const c = p.context, end = c.currentTime + ms / 1000, data = new Float32Array(2048);
      if (p.tapped !== c) {
        [p.tapped, p.tap] = [c, new AnalyserNode(c, { fftSize: 2048 })];
        p.gain.connect(p.tap).connect(new GainNode(c, { gain: 0 })).connect(c.destination);
      }
      while (c.currentTime < end && c === p.context && performance.now() < until) {
        await new Promise((go) => setTimeout(go, 20));
      }
      p.tap.getFloatTimeDomainData(data);
      if (c === p.context || performance.now() > until) return [c.sampleRate, Array.from(data)];
    }
  },
  contrast(a, b = getComputedStyle(document.body).backgroundColor) {  // against the page
    const l = (c) => c.match(/[\d.]+/g).slice(0, 3).map((v) => v / 255).map((v) =>
      v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4).reduce((s, v, i) =>
      s + v * [0.2126, 0.7152, 0.0722][i], 0.05);
    return Math.max(l(a), l(b)) / Math.min(l(a), l(b));
  },
  rgb(name) {  // a colour of the page's scheme
    const e = document.body.appendChild(document.createElement("i"));
    e.style.color = `var(${name})`;
    const v = getComputedStyle(e).color.match(/\d+/g).map(Number);
    return e.remove() ?? v;
  },
  ink(id, n, name = "--ink") {  // for each of n columns of a canvas, its rows in the colour
    const c = $(id), w = c.width, h = c.height, s = w / c.clientWidth, want = t.rgb(name),  // at
      p = c.getContext("2d").getImageData(0, 0, w, h).data, at = (x, y) => (y * w + x) * 4;
    return Array.from({ length: n }, (_, i) => Math.floor(((i + 0.5) * w) / n)).map((x) => {
      const a = Array.from({ length: h }, (_, y) =>  // half its column's most: the first, the
        want.every((v, k) => Math.abs(p[at(x, y) + k] - v) < 40) ? p[at(x, y) + 3] : 0);  // last
      const rows = a.map((v, y) => [v, y]).filter(([v]) => v && v >= Math.max(...a) / 2);
      const sum = rows.reduce((m, [v]) => m + v, 0);  // and their centre, in CSS pixels
      return [rows[0]?.[1] / s, rows.at(-1)?.[1] / s,
        rows.reduce((m, [v, y]) => m + v * (y + 0.5), 0) / sum / s];
    });
  },
  places: () => [...document.body.querySelectorAll("*")].map((e) => [e, e.getBoundingClientRect()])
    .filter(([e, r]) => r.width && !e.closest("code span, #playhead, #pointer, .note"))
    .map(([e, r]) => `${e.id || e.tagName} at ${r.left | 0},${(r.top + scrollY) | 0}`),
  follow() {  // the view's first 4 moves, and the live regions that change meanwhile
    return new Promise((done) => { const seen = [], live = [], region =
      '[aria-live]:not([aria-live="off"]), [role=status], [role=alert], output';
    const watch = new MutationObserver((records) => { records.forEach(({ target: t }) =>
      (t.closest ? t : t.parentElement).closest(region) && live.push(t.id || t.data));
      const now = [performance.now(), $("position").textContent, $("clock").textContent,
        +$("map").ariaValueNow, +$("playhead").style.getPropertyValue("--at"),
        $("start").value];
      if (now[1] !== seen.at(-1)?.[1]) seen.push(now);
      if (seen.length === 4) { watch.disconnect(); done([seen, live]); } });
    setTimeout(() => done([seen, live]), 20000);  // a view that never moves
    watch.observe(document.body, { subtree: true, childList: true, characterData: true,
      attributes: true }); });
  },
  layout() {  // what axe-core does not check of the layout at this width
    const problems = [], style = getComputedStyle, top = (e) => e.getBoundingClientRect().top;
    for (const e of document.querySelectorAll("button, input, select, #map"))
      if (e.getBoundingClientRect().height < 24) problems.push(`${e.id} is short`);
    for (const e of document.querySelectorAll("canvas, #slopes"))
      if (t.contrast(style(e).borderTopColor) < 3) problems.push(`${e.id} fades`);
    for (const e of document.querySelectorAll("canvas"))
      if (e.width !== Math.round(e.clientWidth * devicePixelRatio))
        problems.push(`${e.id}: ${e.width} pixels, ${e.clientWidth} shown`);
    if ($("overview").clientHeight < 100) problems.push("the loop's picture is flat");
    if (innerWidth === 390 && $("map").getBoundingClientRect().bottom + scrollY > 800)
      problems.push("the loop's picture is off a phone's first screen");
    const ring = $("map").getBoundingClientRect().bottom + 5;
    if (ring > top($("map").nextElementSibling)) problems.push("the ring hides text");
    const row = [...document.querySelectorAll(".controls")[0].children].map((e) =>
      top(e.firstElementChild)).filter((y, i, all) => Math.abs(y - all[0]) < 20);
    if (innerWidth > 1000 && (row.length < 4 || Math.max(...row) > row[0] + 1 ||
      Math.min(...row) < row[0] - 1)) problems.push(`labels at ${row}`);
    for (const e of document.querySelectorAll("code span, output"))
      if (e.getClientRects().length > 1) problems.push(`"${e.textContent}" breaks`);
    const word = $("position").previousSibling, r = document.createRange();  // "sample "
    r.setStart(word, word.length - 7), r.setEnd(word, word.length - 1);
    if (Math.abs(top(r) - top($("position"))) > 10) problems.push("sample breaks from its number");
    if (document.documentElement.scrollWidth > innerWidth) problems.push("it scrolls");
    const [on, off] = ["[aria-current]", ":not([aria-current])"].map((s) =>
      style($("slopes").querySelector(s)));
    if (on.fontWeight === off.fontWeight && on.borderBottomStyle === off.borderBottomStyle)
      problems.push("the current slope differs by colour only");
    return problems;
  },
  axe: () => axe.run(document, { resultTypes: ["violations"] }).then((r) =>
    r.violations.map((v) => `axe: ${v.id}: ${v.nodes.map((n) => n.target)}`)),
  shifts: 0, labels: [],
};
if (PerformanceObserver.supportedEntryTypes.includes("layout-shift"))
  new PerformanceObserver((list) => (t.shifts += list.getEntries().length))
    .observe({ type: "layout-shift" });
new MutationObserver(() => { const p = window.stepwave?.player;
  t.labels.push([$("play").textContent, p?.context?.currentTime - p?.began]); })
  .observe($("play"), { childList: true, characterData: true, subtree: true }); true
