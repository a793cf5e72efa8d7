// stepwave's page, part 1: pure functions that format and read times, samples, command
// lines, addresses and WAV headers. They touch neither the page nor the sound.

export const LOOP = 2097152; // the stream's period
export const CYCLE = 65536; // the sixteen slopes' cycle

export const grouped = (n) => String(n).replace(/\B(?=(\d{3})+$)/g, ","); // as 1,234,567
export const within = (n) => Math.min(LOOP - 1, Math.max(0, n)); // held at the loop's ends
export const wrapped = (n) => ((n % LOOP) + LOOP) % LOOP; // taken round the loop

// Sample n's time in seconds, with the fewest decimals that name it.
export function time(n, rate) {
  for (let digits = 0; ; digits++) {
    const text = (n / rate).toFixed(digits);
    if (Math.round(Number(text) * rate) === n) return text;
  }
}

// Sample n's time as minutes, seconds and tenths.
export function clock(n, rate) {
  const tenths = Math.floor((10 * n) / rate);
  const seconds = String(Math.floor(tenths / 10) % 60).padStart(2, "0");
  return `${Math.floor(tenths / 600)}:${seconds}.${tenths % 10}`;
}

// A time as people write it, and as W3C media fragments' npt has it: seconds, m:ss or
// h:mm:ss, each with a fraction, a decimal comma allowed; NaN for anything else.
export function seconds(text) {
  const t = text.trim().replace(/^npt:/, "").replace(",", ".");
  const parts = /^(?:(\d+):([0-5]\d)|(\d+)):([0-5]\d(?:\.\d*)?)$/.exec(t);
  if (parts) {
    const [, hours, minutes, alone, rest] = parts;
    return Number(hours ?? 0) * 3600 + Number(minutes ?? alone) * 60 + Number(rest);
  }
  return /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i.test(t) ? Number(t) : NaN;
}

// The command line that plays from sample `from`, as words kept whole.
export function command(from, rate) {
  const start = from === 0 ? [] : from <= 100000 ? [`$(seq ${from})`] :
    ["|", "tail", `-c +${from + 1}`];
  return ["stepwave", ...start, "|", "aplay", "-q", "-t raw", "-f U8", `-r ${rate}`, "-c 1"];
}

// An address's fragment, #t=TIME&rate=RATE, as the strings it gives (null where absent);
// a range's end, after the comma of t=START,END, is left out.
export function fragment(hash) {
  const asked = new URLSearchParams(hash.replace(/^#/, ""));
  return { t: asked.get("t")?.split(",")[0] ?? null, rate: asked.get("rate") };
}

// The 44 bytes that begin an 8-bit mono WAV file of `count` samples at `rate`.
export function header(count, rate) {
  const head = new DataView(new ArrayBuffer(44));
  // RIFF's size (chunks have even length); the format's size, PCM and one channel, samples
  // and bytes a second, one byte and 8 bits a sample; the data's size.
  [[4, 36 + count + (count % 2)], [16, 16], [20, 1 + (1 << 16)], [24, rate], [28, rate],
    [32, 1 + (8 << 16)], [40, count]].forEach(([at, v]) => head.setUint32(at, v, true));
  [[0, "RIFF"], [8, "WAVEfmt "], [36, "data"]].forEach(([at, word]) =>
    [...word].forEach((c, i) => head.setUint8(at + i, c.charCodeAt(0))));
  return new Uint8Array(head.buffer);
}
