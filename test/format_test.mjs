// The page's formatting and parsing, as a table: node --test test/format_test.mjs
import assert from "node:assert/strict";
import test from "node:test";
import { LOOP, clock, command, fragment, header, seconds, time } from "../web/format.mjs";

const RATES = [4000, 8000, 11025, 16000, 22050, 44100, 48000];

test("a time names its sample with the fewest decimals, and reads back to it", () => {
  for (const rate of RATES) {
    for (const n of [0, 1, 2, 4095, 12345, 1000003, LOOP - 1]) {
      const text = time(n, rate);
      assert.equal(Math.round(seconds(text) * rate), n, `${n} at ${rate} Hz: ${text}`);
      const shorter = text.includes(".") ? text.slice(0, -1).replace(/\.$/, "") : null;
      if (shorter !== null) assert.notEqual(Math.round(Number(shorter) * rate), n, text);
    }
  }
});

test("times as people write them", () => {
  for (const [text, want] of [["90", 90], ["2:30", 150], ["0:02:30", 150], ["1:02:03.5", 3723.5],
    ["npt:12.5", 12.5], [" 1,5 ", 1.5], ["2:30,5", 150.5], ["1e3", 1000], ["-5", -5],
    ["2:75", NaN], ["1:2:3", NaN], ["1:60:00", NaN], ["abc", NaN], ["", NaN], ["1.2.3", NaN]]) {
    assert.equal(seconds(text), want, JSON.stringify(text));
  }
});

test("the clock shows minutes, seconds and tenths, never rounding up", () => {
  for (const [n, rate, want] of [[0, 8000, "0:00.0"], [7999, 8000, "0:00.9"],
    [LOOP, 8000, "4:22.1"], [LOOP, 48000, "0:43.6"], [480000, 8000, "1:00.0"]]) {
    assert.equal(clock(n, rate), want);
  }
});

test("the command starts where asked: by arguments up to 100000, then by tail", () => {
  for (const [from, start] of [[0, ""], [1, " $(seq 1)"], [100000, " $(seq 100000)"],
    [100001, " | tail -c +100002"]]) {
    assert.equal(command(from, 8000).join(" "),
      `stepwave${start} | aplay -q -t raw -f U8 -r 8000 -c 1`);
  }
});

test("a link's fragment gives its time and rate", () => {
  for (const [hash, want] of [["#t=30&rate=48000", { t: "30", rate: "48000" }],
    ["#t=npt:10,20", { t: "npt:10", rate: null }], ["", { t: null, rate: null }]]) {
    assert.deepEqual(fragment(hash), want);
  }
});

test("a WAV header's sizes and rate fit the file it begins", () => {
  for (const [count, rate] of [[1, 8000], [8000, 8000], [44101, 44100]]) {
    const head = new DataView(header(count, rate).buffer);
    const file = 44 + count + (count % 2);
    assert.equal(head.getUint32(4, true), file - 8);
    assert.equal(head.getUint32(24, true), rate);
    assert.equal(head.getUint32(40, true), count);
  }
});
