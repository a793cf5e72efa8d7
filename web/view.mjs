// stepwave's page, part 3: the view, which shows the position everywhere and draws the
// pictures, on animation frames. It never writes into a box that the person is in.

const $ = (id) => document.getElementById(id);
const still = matchMedia("(prefers-reduced-motion: reduce)");
const view = {
  loop: null, // one loop: byte n of `stepwave` run with no arguments
  rate: 8000,
  seconds: 10, // of the file that Save WAV makes
  colors: {},
  line: "", // the command line shown
  frame: 0,
  next: 0,
  stretches: new Float64Array(2 * (LOOP / 4096)), // each one's mean and deviation
};

// Asks for the view to be drawn at the next frame, once however often it is asked.
function draw() {
  if (!view.frame) view.frame = requestAnimationFrame(show);
}

// Shows the position everywhere; while playing, 4 times a second, or once with less motion.
function show() {
  view.frame = 0;
  clearTimeout(view.next);
  const from = player.position();
  const { rate } = view;
  const at = `${clock(from, rate)}, sample ${grouped(from)}`;
  $("clock").textContent = clock(from, rate);
  $("loop").textContent = clock(LOOP, rate);
  $("position").textContent = grouped(from);
  $("playhead").style.setProperty("--at", String(from / LOOP));
  $("map").setAttribute("aria-valuenow", String(from));
  $("map").setAttribute("aria-valuetext", at);
  if ($("pointer").dataset.by === "keys") hover(from, "keys");
  if (document.activeElement !== $("start")) $("start").value = time(from, rate);
  const line = command(from, rate);
  if (line.join(" ") !== view.line) { // its words hold no markup
    view.line = line.join(" ");
    $("command").innerHTML = line.map((word) => `<span>${word}</span>`).join(" ");
  }
  const count = Math.round(view.seconds * rate);
  const rounded = count === view.seconds * rate ? "" : `, rounded to ${grouped(count)} samples`;
  const where = player.state === "playing" ? "the moment you press it" : at;
  $("wav-note").textContent = `An 8-bit mono WAV of the program's bytes: ${view.seconds} s` +
    `${rounded} from ${where}, at ${rate} Hz.`;
  if (view.loop) wave(from);
  for (const [k, item] of [...$("slopes").children].entries()) {
    item.toggleAttribute("aria-current", k === (((from + 1) >>> 12) & 15));
  }
  if (navigator.mediaSession?.setPositionState) {
    navigator.mediaSession.setPositionState({ duration: LOOP / rate, position: from / rate });
  }
  if (player.state === "playing") view.next = setTimeout(draw, still.matches ? 1000 : 250);
}

// A canvas, cleared, drawing in CSS pixels at the screen's density; and its size.
function pen(canvas) {
  const g = canvas.getContext("2d");
  const scale = canvas.width / (canvas.clientWidth || canvas.width);
  g.setTransform(scale, 0, 0, scale, 0, 0);
  const [width, height] = [canvas.width / scale, canvas.height / scale];
  g.clearRect(0, 0, width, height);
  return [g, width, height];
}

// The next 256 samples, each a step from 0 (bottom) to 255 (top).
function wave(from, canvas = $("wave")) {
  const [g, width, height] = pen(canvas);
  g.strokeStyle = view.colors.ink;
  g.lineWidth = 1.5;
  g.beginPath();
  for (let i = 0; i < 256; i++) {
    const y = 4 + ((255 - view.loop[(from + i) % LOOP]) * (height - 8)) / 255;
    g.lineTo((i * width) / 256, y);
    g.lineTo(((i + 1) * width) / 256, y);
  }
  g.stroke();
}

// Each 4096-sample stretch's mean and deviation, for the loop's picture.
function measure(from, to) {
  const { loop, stretches } = view;
  for (let k = from / 4096; k < to / 4096; k++) {
    let sum = 0;
    let squares = 0;
    for (let n = k * 4096; n < (k + 1) * 4096; n++) {
      sum += loop[n];
      squares += loop[n] * loop[n];
    }
    stretches[2 * k] = sum / 4096;
    stretches[2 * k + 1] = Math.sqrt(squares / 4096 - (sum / 4096) ** 2);
  }
}

// The first step that puts `count` marks across `width` `room` apart.
const spacing = (steps, count, width, room) =>
  steps.find((step) => (width * step) / count >= room) ?? steps.at(-1);

// The whole loop: for each 4096-sample stretch a bar over its bytes' mean give or take
// their deviation; the 32 cycles of sixteen slopes numbered above their lines, and the time.
function overview() {
  const [g, width, height] = pen($("overview"));
  const [top, bottom] = [18, height - 22]; // room for numbers and time
  const x = (n) => Math.round((n / LOOP) * width) + 0.5;
  const y = (v) => top + ((255 - Math.min(255, Math.max(0, v))) * (bottom - top)) / 255;
  g.font = `12px ${view.colors.font}`;
  g.textBaseline = "top";
  g.fillStyle = view.colors.text;
  g.strokeStyle = view.colors.edge;
  g.beginPath();
  g.moveTo(0, bottom + 0.5);
  g.lineTo(width, bottom + 0.5);
  const every = spacing([1, 2, 4, 8], LOOP / CYCLE, width, 24);
  g.textAlign = "center";
  for (let c = 0; c < LOOP / CYCLE; c++) {
    g.moveTo(x(c * CYCLE), top);
    g.lineTo(x(c * CYCLE), bottom);
    if (c % every === 0) g.fillText(String(c + 1), x((c + 0.5) * CYCLE), 3);
  }
  const span = LOOP / view.rate;
  const step = spacing([1, 2, 5, 10, 15, 30, 60, 120], span, width, 64);
  for (let s = 0; s < span; s += step) {
    g.moveTo(x(s * view.rate), bottom);
    g.lineTo(x(s * view.rate), bottom + 5);
    g.textAlign = s === 0 ? "left" : "center";
    const label = `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`;
    g.fillText(label, x(s * view.rate) + (s === 0 ? 3 : 0), bottom + 7);
  }
  g.stroke();
  g.fillStyle = view.colors.ink;
  for (let k = 0; k < LOOP / 4096; k++) {
    const [mean, spread] = view.stretches.subarray(2 * k, 2 * k + 2);
    const [left, right, high] = [x(k * 4096), x((k + 1) * 4096), y(mean + spread)];
    g.fillRect(left - 0.5, high, Math.max(1, right - left), Math.max(1, y(mean - spread) - high));
  }
}

// The time of sample n over the picture, for the pointer or the keys.
function hover(n, by) {
  const label = $("pointer");
  label.hidden = false;
  label.dataset.by = by;
  label.textContent = clock(n, view.rate);
  const [half, width] = [label.offsetWidth / 2, $("map").clientWidth];
  label.style.left = `${Math.min(width - half, Math.max(half, (n / LOOP) * width))}px`;
}

// The sixteen slopes, as the module gives them.
function slopes(values) {
  $("slopes").innerHTML = values.map((m) =>
    `<li style="--height: ${(100 * m) / Math.max(...values)}%">${m}</li>`).join("");
}

// The scheme's colours and font, read once and again when the scheme changes.
function paint() {
  const style = getComputedStyle(document.documentElement);
  view.colors = Object.fromEntries(["ink", "text", "edge"].map((name) =>
    [name, style.getPropertyValue(`--${name}`).trim()]));
  view.colors.font = style.fontFamily;
}

// Each canvas holds as many pixels as the screen shows of it, drawn again at once, as a
// new size clears it; so the page is whole, notes too, once it has loaded.
function fit() {
  for (const canvas of [$("overview"), $("wave")]) {
    canvas.width = Math.round(canvas.clientWidth * devicePixelRatio);
    canvas.height = Math.round(canvas.clientHeight * devicePixelRatio);
  }
  overview();
  show();
}

// A square picture of the waveform, for the media session's artwork.
function artwork() {
  const canvas = Object.assign(document.createElement("canvas"), { width: 256, height: 256 });
  wave(0, canvas);
  return canvas.toDataURL("image/png");
}
