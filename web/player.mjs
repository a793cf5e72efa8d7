// stepwave's page, part 2: the player, which plays the loop through Web Audio. It touches no
// page element: it holds one state, changed only by go(), which reports each change to
// player.changed(state, message), and one position. Every sound it starts, it stops.

const FADE = 0.008; // seconds that sound takes to start, stop or change volume
const HELD = 0.5; // seconds of sound that an output may still hold
const REST = 2000; // ms that a stopped context runs on, so that Play again is instant
const pause = (ms = 0) => new Promise((done) => setTimeout(done, ms));
const late = (ms) => new Promise((_, fail) => setTimeout(fail, ms));

// The states: loading, stopped, starting (Play pressed, no sound yet), playing, and mute
// (cannot play).
const player = {
  state: "loading",
  at: 0, // where it stands, or where the sound began
  began: 0, // the context's time of sample `at`
  rate: 0,
  volume: 0.25,
  floats: null, // the loop from -1 to 1, which each context's buffer copies
  context: null,
  buffer: null,
  gain: null,
  source: null, // while sound is scheduled
  lead: 0.005, // how far ahead of the audio clock a change is scheduled: its largest step
  tries: 0, // Play presses; the last counts
  rest: 0,
  clock: [0, 0], // the audio clock when it last moved, and the time then
  delay: 0, // seconds from the audio clock to the ear
  changed() {},
  // The sample being heard: the clock less the output's delay, run on between the clock's
  // steps, which some engines take only now and then.
  position() {
    if (this.state !== "playing") return this.at;
    const time = this.context.currentTime;
    const now = performance.now();
    if (time !== this.clock[0]) this.clock = [time, now];
    const since = Math.min(2000, now - this.clock[1]) / 1000;
    const played = this.clock[0] + since - this.delay - this.began;
    return (this.at + Math.max(0, Math.floor(played * this.rate))) % LOOP;
  },
};

function go(state, message = "") {
  player.state = state;
  player.changed(state, message);
}

// A context at `rate` with the loop and a silent gain.
function make(rate) {
  let context;
  try {
    context = new AudioContext({ sampleRate: rate });
  } catch {
    context = new AudioContext(); // the device's rate: the browser resamples
  }
  const buffer = new AudioBuffer({ length: player.floats.length, sampleRate: rate });
  buffer.copyToChannel(player.floats, 0);
  const gain = new GainNode(context, { gain: 0 });
  gain.connect(context.destination);
  // The browser may suspend the sound (another program takes the device, a call comes in):
  // what played is dropped, and Play starts it again, once. A context whose sound has not
  // yet begun is only starting.
  context.onstatechange = () => {
    if (context !== player.context || context.state === "running") return;
    if (context.currentTime <= player.began) return;
    if (player.state !== "playing") return;
    player.at = player.position();
    drop();
    go("stopped", "The browser paused the sound; press Play to go on.");
  };
  return { context, buffer, gain, rate };
}

// Ramps the gain through each value from a moment the audio clock has not yet reached;
// returns when the first ramp ends, on a sample of the context, where a source starts
// without resampling.
function ramp(...values) {
  const { gain } = player.gain;
  const { currentTime, sampleRate } = player.context;
  const step = (seconds) => Math.ceil(seconds * sampleRate) / sampleRate;
  const [now, fade] = [currentTime + step(player.lead), step(FADE)];
  gain.cancelScheduledValues(now);
  gain.setValueAtTime(gain.value, now);
  values.forEach((value, i) => gain.linearRampToValueAtTime(value, now + (i + 1) * fade));
  return now + fade;
}

// Stops the source at `when`, or at once, and lets it go once it has ended.
function drop(when = 0) {
  const { source } = player;
  player.source = null;
  if (!source) return;
  source.onended = () => source.disconnect();
  source.stop(when);
}

// Sound from sample `from`: what played fades out, this fades in.
function sound(from) {
  const when = ramp(0, player.volume);
  drop(when);
  player.source = new AudioBufferSourceNode(player.context, { buffer: player.buffer, loop: true });
  player.source.connect(player.gain);
  player.source.start(when, from / player.rate);
  Object.assign(player, { at: from, began: when });
}

// Fades out; the context runs on a while, so that Play again is instant.
function hush() {
  if (player.source) drop(ramp(0));
  const { context } = player;
  clearTimeout(player.rest);
  player.rest = setTimeout(() => context.state === "running" && context.suspend(), REST);
}

// Resolves once the context's clock has passed `began`; fails after 3 s, as when a browser
// that may not play leaves it pending. Then measures the clock's steps for a while.
async function running(context, began) {
  await Promise.race([context.resume(), late(3000)]);
  const end = performance.now() + 3000;
  while (context.currentTime <= began) {
    if (performance.now() > end) throw new Error("the clock stands still");
    await pause(4);
  }
  if (context === player.context) player.delay = delay(context);
  steps(context);
}

// Seconds from the clock to the ear, read once the clock runs. Firefox's outputLatency is not
// read: its first read asks the audio service while holding the lock that the sound's own
// callback waits for, and the tab can hang for good.
function delay(context) {
  const output = / Firefox\//.test(navigator.userAgent) ? 0 : context.outputLatency;
  return (output || 0) + (context.baseLatency || 0);
}

// Changes are scheduled ahead of the audio clock by its largest step, which differs between
// engines (Firefox's is near 20 ms), lest they come late and click.
async function steps(context, seen = 8) {
  for (let last = context.currentTime; seen > 0 && context.state === "running"; await pause(2)) {
    const step = context.currentTime - last;
    if (step > 0 && step < 0.1) [player.lead, seen] = [Math.max(player.lead, step), seen - 1];
    last = context.currentTime;
  }
}

// Play says Stop once the audio clock has passed the sound's first sample.
async function play() {
  if (player.state !== "stopped") return;
  const { context } = player;
  clearTimeout(player.rest);
  sound(player.at); // before the clock runs, which starts first of all
  go("starting");
  const mine = ++player.tries; // newer ones, and a new context, win
  const current = () => player.state === "starting" && context === player.context &&
    mine === player.tries;
  try {
    await running(context, player.began);
    if (current()) go("playing");
  } catch {
    if (!current()) return;
    hush();
    go("stopped", "The browser did not start the sound; allow sound here, then press Play.");
  }
}

// Stop is a pause: Play goes on from the sample heard.
function stop() {
  if (player.state !== "playing" && player.state !== "starting") return;
  player.at = player.position();
  hush();
  go("stopped");
}

// Goes to sample `at`, and plays from there if it plays.
function place(at) {
  if (player.source) sound(at);
  else player.at = at;
}

function louder(volume) {
  player.volume = volume;
  if (player.source) ramp(volume);
}

// A new rate needs a new context. Changes are made one at a time, the newest asked for next,
// as an engine may not run contexts of several rates at once; the rate in use changes nothing.
let wanted = 0;
let tuning = false;
async function retune(rate) {
  wanted = rate;
  if (tuning) return;
  tuning = true;
  try {
    while (player.rate !== wanted) await change(wanted);
  } finally {
    tuning = false;
  }
}

// While it plays, the old sound fades out and a new context starts from the sample then
// heard; Play says Stop throughout. The new context does not wait for the old to close,
// which would leave two seconds of silence in Firefox.
async function change(rate) {
  const { context } = player;
  const at = player.position();
  const faded = player.source ? ramp(0) : 0;
  drop(faded);
  const fresh = make(rate);
  if (context) {
    context.onstatechange = null; // closing is no pause
    // Closed once its fade has left the output, which may hold more than it says: cut off
    // sooner, the sound clicks.
    const left = Math.max(0, faded - context.currentTime) + HELD;
    setTimeout(() => context.close(), left * 1000);
  }
  const was = player.state;
  Object.assign(player, fresh, { at, source: null, clock: [0, 0] });
  if (was !== "playing") {
    if (was === "stopped") hush();
    if (was !== "mute") go("stopped");
    if (was === "starting") play();
    return;
  }
  sound(at);
  try {
    await running(fresh.context, player.began);
  } catch {
    if (player.context === fresh.context) stop();
  }
}

Object.assign(player, { play, stop, seek: place, louder, retune, mute: () => go("mute") });
