// stepwave's page, part 4: loads the program's formula and turns what the person does into
// calls on the player and the view.

const PIECE = LOOP / 32; // samples computed in one task
let formula = null; // the module's fill(first, count) and ramp_multiplier(t)
let whole = null; // the loop as a Blob, which files slice

// The program's bytes for counters first to first + count - 1.
function bytes(first, count) {
  return new Uint8Array(formula.memory.buffer, formula.fill(first, count), count).slice();
}

function note(id, message) {
  $(`${id}-note`).textContent = message;
}

// The time in box `id`, or NaN with why in its note.
function read(id, what, now) {
  const text = $(id).value.trim();
  const value = seconds(text);
  if (/^[+-]?\d+,\d{3}$/.test(text)) {
    note(id, `“${text}” could be ${text.replace(",", ".")} or ${text.replace(",", "")}; ${now}.`);
  } else if (Number.isNaN(value)) {
    note(id, text ? `“${text}” is not a time; ${now}.` : `Give the ${what}; ${now}.`);
  } else {
    return value;
  }
  return NaN;
}

// Goes to sample `at` and shows it; the address follows.
function seek(at) {
  player.seek(at);
  draw();
  moved();
}

const skip = (by) => seek(wrapped(player.position() + Math.round(by * view.rate)));

// This moment's address: t= as in W3C's media fragments, and the rate.
const address = (from = player.position()) =>
  `${location.href.split("#")[0]}#t=${time(from, view.rate)}&rate=${view.rate}`;

// The address follows the position at most 4 times a second, which every engine allows,
// and always ends at the last one.
let marking = 0;
let marked = 0;
function moved() {
  if (marking) return;
  marking = setTimeout(() => {
    [marking, marked] = [0, performance.now()];
    try {
      history.replaceState(null, "", address());
    } catch {} // the address stays behind; the page goes on
  }, Math.max(0, marked + 250 - performance.now()));
}

// The position box: a time, wrapped into the loop.
function start() {
  const now = `the position stays at ${time(player.position(), view.rate)} s`;
  const asked = Math.round(read("start", "position", now) * view.rate);
  const text = $("start").value.trim();
  if (Number.isNaN(asked)) return shown();
  if (!Number.isSafeInteger(asked)) {
    note("start", `${text} is too far to count in samples; ${now}.`);
    return shown();
  }
  if (asked < 0) note("start", `${text} is before the stream begins; it starts at 0 s.`);
  if (asked >= LOOP) {
    note("start", `${text} is past the end of the ${clock(LOOP, view.rate)} loop, so it ` +
      `starts at ${time(asked % LOOP, view.rate)} s.`);
  }
  seek(Math.max(0, asked) % LOOP);
  shown();
}

// The box shows the position taken, as the person is still in it.
const shown = () => ($("start").value = time(player.position(), view.rate));

// The length box: seconds, from 1 to 600.
function length() {
  const value = read("seconds", "length", `the length stays at ${view.seconds} s`);
  if (!Number.isNaN(value)) {
    view.seconds = Math.min(600, Math.max(1, value));
    if (view.seconds !== value) {
      note("seconds", `A file is 1 to 600 s long; this one is ${view.seconds} s.`);
    }
  }
  $("seconds").value = String(view.seconds);
  draw();
}

// An 8-bit mono WAV file of `count` of the stream's bytes from `from`.
function wav(from, count, rate) {
  const parts = [header(count, rate)];
  for (let at = from, left = count; left > 0; at = 0) {
    const end = Math.min(LOOP, at + left);
    parts.push(whole.slice(at, end));
    left -= end - at;
  }
  return new Blob([...parts, new Uint8Array(count % 2)], { type: "audio/wav" });
}

function save() {
  const { seconds: length, rate } = view;
  const from = player.position();
  const link = document.createElement("a");
  link.href = URL.createObjectURL(wav(from, Math.round(length * rate), rate));
  link.download = `stepwave-at-${time(from, rate)}s-for-${length}s-${rate}Hz.wav`;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

let copied = 0;
async function copy(text, what) {
  try {
    await navigator.clipboard.writeText(text);
    note("link", `Copied the ${what}.`);
  } catch {
    note("link", `The browser would not copy; select the ${what} and copy it.`);
  }
  clearTimeout(copied);
  copied = setTimeout(() => note("link", ""), 5000);
}

// A new rate: the pictures at once, the sound as soon as its context is made.
function rate(hz) {
  $("rate").value = String(hz);
  if (hz === view.rate && player.context) return;
  view.rate = hz;
  overview();
  draw();
  moved();
  if (player.floats) player.retune(hz);
}

// The moment and rate that the address asks for.
function follow() {
  const asked = fragment(location.hash);
  const problems = [];
  if ([...$("rate").options].some((option) => option.value === asked.rate)) {
    rate(Number(asked.rate));
  } else if (asked.rate !== null) {
    problems.push(`The link's rate=${asked.rate} is not one of the rates; it plays at ` +
      `${view.rate} Hz.`);
  }
  const at = seconds(asked.t ?? "");
  if (at >= 0) {
    $("start").value = String(at);
    start();
  } else if (asked.t !== null) {
    problems.push(`The link's t=${asked.t} is not a time; it opens at 0 s.`);
  }
  note("link", problems.join(" "));
}

// What the player says goes to Play, its note, the media session and the view; a stop moves
// the address to where it stopped.
let was = "loading";
player.changed = (state, message) => {
  if (state === "stopped" && (was === "playing" || was === "starting")) moved();
  if (state === "stopped" && was === "loading") performance.mark("stepwave: playable");
  was = state;
  $("play").textContent = state === "playing" ? "Stop" : "Play";
  $("play").disabled = state === "loading" || state === "mute";
  note("play", message);
  if (navigator.mediaSession) {
    navigator.mediaSession.playbackState = state === "playing" ? "playing" : "paused";
  }
  draw();
};

const toggle = () => (player.state === "stopped" ? player.play() : player.stop());

// Media keys, headsets and lock screens do what the page's controls do; their seeks go round
// the loop, as the position box does.
const actions = {
  play: () => player.play(),
  pause: () => player.stop(),
  stop: () => player.stop(),
  seekbackward: (asked) => skip(-(asked?.seekOffset ?? 10)),
  seekforward: (asked) => skip(asked?.seekOffset ?? 10),
  seekto: (asked) => seek(wrapped(Math.round(asked.seekTime * view.rate))),
};

// The picture: the primary button, a tap or a sideways drag seeks; a touch that moves up or
// down scrolls the page instead.
function pointing() {
  const map = $("map");
  const under = (event) => {
    const box = $("overview").getBoundingClientRect();
    return within(Math.floor(((event.clientX - box.left) / box.width) * LOOP));
  };
  let touch = null; // a touch: where it went down, then "drag" or "scroll"
  map.addEventListener("pointerdown", (event) => {
    if (!event.isPrimary || event.button !== 0) return;
    map.setPointerCapture(event.pointerId);
    if (event.pointerType === "touch") touch = [event.clientX, event.clientY];
    else seek(under(event));
  });
  map.addEventListener("pointermove", (event) => {
    if (Array.isArray(touch)) {
      const [x, y] = [event.clientX - touch[0], event.clientY - touch[1]];
      if (Math.hypot(x, y) > 8) touch = Math.abs(x) > Math.abs(y) ? "drag" : "scroll";
    }
    if (map.hasPointerCapture(event.pointerId) && (touch === null || touch === "drag")) {
      seek(under(event));
    }
    if (event.pointerType === "mouse") hover(under(event), "mouse");
  });
  map.addEventListener("pointerup", (event) => Array.isArray(touch) && seek(under(event)));
  map.addEventListener("lostpointercapture", () => (touch = null));
  const away = () => Object.assign($("pointer"), { hidden: true }).removeAttribute("data-by");
  map.addEventListener("pointerleave", () => $("pointer").dataset.by === "mouse" && away());
  map.addEventListener("keydown", key);
  map.addEventListener("focus", () => map.matches(":focus-visible") &&
    hover(player.position(), "keys"));
  map.addEventListener("blur", away);
}

// Arrows move by a 4096-sample stretch, Page keys by a cycle of sixteen slopes.
function key(event) {
  const step = { ArrowLeft: -4096, ArrowDown: -4096, ArrowRight: 4096, ArrowUp: 4096,
    PageDown: -CYCLE, PageUp: CYCLE, Home: -LOOP, End: LOOP }[event.key];
  if (!step) return;
  event.preventDefault();
  $("pointer").dataset.by = "keys";
  seek(within(player.position() + step));
}

function listen() {
  const on = (id, type, act) => $(id).addEventListener(type, act);
  on("play", "click", toggle);
  on("rate", "change", () => rate(Number($("rate").value)));
  on("volume", "input", () => { // ramped, lest it crackle
    const volume = Number($("volume").value);
    const percent = `${Math.round(volume * 100)} %`;
    $("volume-value").textContent = percent;
    $("volume").setAttribute("aria-valuetext", percent);
    player.louder(volume);
  });
  // A box takes what was typed on Enter, or when left, once.
  for (const [id, take] of [["start", start], ["seconds", length]]) {
    const typed = () => {
      if (!$(id).dataset.typing) return;
      delete $(id).dataset.typing;
      take();
    };
    on(id, "change", typed);
    on(id, "keydown", (event) => event.key === "Enter" && typed());
    on(id, "input", () => {
      $(id).dataset.typing = "yes";
      note(id, ""); // it was about what was typed before
    });
  }
  on("start", "blur", draw); // it follows the position again
  pointing();
  on("wav", "click", save);
  on("copy-link", "click", () => copy(address(), "link"));
  on("copy-command", "click", () => copy(view.line, "command"));
  addEventListener("hashchange", follow);
  matchMedia("(prefers-color-scheme: dark)").addEventListener("change", () => {
    paint();
    overview();
    draw();
  });
  document.addEventListener("keydown", (event) => {
    const control = event.target.closest?.("input, select, button, textarea, a");
    const held = event.ctrlKey || event.altKey || event.metaKey || event.repeat;
    if (event.key === " " && !control && !held) {
      event.preventDefault();
      toggle();
    }
  });
}

function density() {
  const query = matchMedia(`(resolution: ${devicePixelRatio}dppx)`);
  query.addEventListener("change", () => density() || fit(), { once: true });
}

// Lets the page's other tasks run: a message, as timers nested this deep wait 4 ms or more.
const turn = () => new Promise((done) => {
  const { port1, port2 } = new MessageChannel();
  port1.onmessage = done;
  port2.postMessage(null);
});

async function load() {
  // Asking for the devices starts the audio service without blocking, as a context would,
  // while the loop is computed.
  const service = navigator.mediaDevices?.enumerateDevices().catch(() => []);
  const other = "open it in a current Firefox, Chrome, Edge or Safari";
  if (typeof WebAssembly !== "object") {
    throw new Error(`This browser cannot run WebAssembly, which computes the samples; ${other}.`);
  }
  try {
    const hex = $("module").textContent.trim().match(/../g) ?? [];
    const code = Uint8Array.from(hex, (byte) => parseInt(byte, 16));
    formula = (await WebAssembly.instantiate(code)).instance.exports;
  } catch (error) {
    throw new Error(`The page's sample code could not start (${error.message}); download ` +
      `the page again, or ${other}.`);
  }
  const loop = (view.loop = new Uint8Array(LOOP));
  const floats = new Float32Array(LOOP);
  for (let at = 0; at < LOOP; at += PIECE) {
    loop.set(bytes(at + 1, PIECE), at); // byte n is for counter n + 1
    for (let i = at; i < at + PIECE; i++) floats[i] = (loop[i] - 128) / 128;
    measure(at, at + PIECE);
    await turn();
  }
  whole = new Blob([loop]);
  paint();
  slopes(Array.from({ length: 16 }, (_, k) => formula.ramp_multiplier(k << 12)));
  follow();
  listen();
  const resized = new ResizeObserver(fit);
  resized.observe($("overview"));
  resized.observe($("wave"));
  fit(); // drawn before the first layout too
  density();
  for (const id of ["wav", "copy-link", "copy-command"]) $(id).disabled = false;
  if (typeof AudioContext !== "function") {
    player.mute();
    throw new Error(`This browser has no Web Audio, so the page draws and saves but cannot ` +
      `play; to hear it, ${other}.`);
  }
  if (typeof MediaMetadata === "function") {
    navigator.mediaSession.metadata = new MediaMetadata({ title: "stepwave",
      artist: "stepwave authors", artwork: [{ src: artwork(), sizes: "256x256",
        type: "image/png" }] });
  }
  for (const [name, act] of Object.entries(actions)) {
    try {
      navigator.mediaSession?.setActionHandler(name, act);
    } catch {} // the others still work
  }
  await service;
  player.floats = floats;
  await player.retune(view.rate);
}

const ready = load().catch((error) => {
  $("status").textContent = error.message;
  $("status").hidden = false;
});

window.stepwave = { ready, bytes, player, actions };
