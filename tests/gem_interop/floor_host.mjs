// One GEM host for a floor of handlers, on the published host library
// secs4js: it connects to every orx-gem of the floor (one HSMS-SS session
// each, all in this one process, as a factory's host fans in), establishes
// communications, defines, links and enables a report on Start, LotEnd and
// Stop on each, then starts a lot on every handler at once (the remote
// command LOTSTART; the handler simulator's floor scenario runs the lot when
// asked) and checks that on every handler Start, LotEnd and Stop arrive, in
// that order, none lost, none twice, each acknowledged. Then it prints a
// summary, says "idle" and stays connected (the floor at rest, for the
// measurement) until SIGTERM, when it closes every session and ends with 0
// when every check held, 1 otherwise.
//
// Usage: node floor_host.mjs PORTS_FILE (one port a line; SECS4JS_DIR names
// the folder holding node_modules/secs4js). The identifiers are
// docs/gem.md's.
import { createRequire } from "module";
import fs from "fs";
import path from "path";

const require = createRequire(import.meta.url);
const lib = await import(
  require.resolve("secs4js", { paths: [path.join(process.env.SECS4JS_DIR, "node_modules")] })
);
const { HsmsActiveCommunicator, L, A, B, U4, BOOLEAN } = lib;

const SV_CONTROL_STATE = 2, SV_HANDLER_LINK = 8;
const DV_LOTEND_DT = 1003, DV_LOTEND_COUNT = 1004, DV_LOTEND_MAX = 1005;
const CE_START = 3001, CE_STOP = 3002, CE_LOTEND = 3003;
const RPT_LOTEND = 1, RPT_STATE = 2;
const EXPECTED = [CE_START, CE_LOTEND, CE_STOP];
const NAMES = { [CE_START]: "Start", [CE_LOTEND]: "LotEnd", [CE_STOP]: "Stop" };

const ports = fs.readFileSync(process.argv[2], "utf8").split(/\s+/).filter(Boolean).map(Number);
const say = (what) => console.log(`floor_host: ${what}`);
const fail = (what) => {
  console.error(`floor_host: ${what}`);
  process.exit(1);
};
// Bounds the lot run; the idle hold afterwards is the script's to end.
const bound = 60 + ports.length / 4;
const deadline = setTimeout(() => report(true), bound * 1000);

const codeOf = (item) => {
  const v = item && item.value;
  return Buffer.isBuffer(v) ? v[0] : Array.isArray(v) ? codeOf(v[0]) : v;
};

// One handler's session and what it received.
const floor = ports.map((port, index) => ({
  index, port, events: [], acked: 0, hcack: null, done: null, doneAt: 0,
  host: new HsmsActiveCommunicator({
    ip: "127.0.0.1", port, deviceId: 0, isEquip: false, name: `floor-host-${index}`,
    timeoutT3: 45, timeoutT5: 2, timeoutT6: 5, timeoutT7: 10, timeoutT8: 5,
    linkTestInterval: 30000, log: { enabled: false },
  }),
}));
let lotStartAt = 0;

for (const h of floor) {
  h.finished = new Promise((resolve) => { h.done = resolve; });
  h.host.on("message", (msg) => {
    if (msg.stream === 1 && msg.func === 13 && msg.wBit) {
      void h.host.reply(msg, 1, 14, L(B(Buffer.from([0])), L()));
    } else if (msg.stream === 6 && msg.func === 11) {
      const ceid = msg.body[1].value;
      void h.host.reply(msg, 6, 12, B(Buffer.from([0]))).then(() => { h.acked += 1; });
      if (EXPECTED.includes(ceid)) {
        h.events.push({ ceid, body: msg.body });
        if (h.events.length === EXPECTED.length) {
          h.doneAt = performance.now();
          h.done();
        }
      }
    } else if (msg.wBit && msg.func % 2 === 1) {
      void h.host.reply(msg, msg.stream, 0);
    }
  });
}

const ack = (reply, h, what) => {
  if (!reply) fail(`handler ${h.index} (port ${h.port}): ${what}: no reply`);
  const code = codeOf(reply.body);
  if (code !== 0) fail(`handler ${h.index} (port ${h.port}): ${what}: acknowledged ${code}`);
};

// Every session up and set, all at once.
const t0 = performance.now();
await Promise.all(floor.map((h) => setUpOne(h).catch((e) => fail(`handler ${h.index}: ${e.message}`))));
async function setUpOne(h) {
  await h.host.open();
  await h.host.untilConnected();
  const s1f14 = await h.host.send(1, 13, true, L());
  if (!s1f14 || s1f14.func !== 14 || codeOf(s1f14.body[0]) !== 0)
    fail(`handler ${h.index}: no S1F14 with COMMACK 0`);
  ack(await h.host.send(2, 33, true, L(U4(1), L(
    L(U4(RPT_LOTEND), L(U4(DV_LOTEND_DT), U4(DV_LOTEND_COUNT), U4(DV_LOTEND_MAX))),
    L(U4(RPT_STATE), L(U4(SV_CONTROL_STATE)))))), h, "S2F33");
  ack(await h.host.send(2, 35, true, L(U4(2), L(
    L(U4(CE_START), L(U4(RPT_STATE))),
    L(U4(CE_LOTEND), L(U4(RPT_LOTEND))),
    L(U4(CE_STOP), L(U4(RPT_STATE)))))), h, "S2F35");
  ack(await h.host.send(2, 37, true, L(BOOLEAN(false), L())), h, "S2F37 (every event off)");
  ack(await h.host.send(2, 37, true, L(BOOLEAN(true), L(U4(CE_START), U4(CE_LOTEND), U4(CE_STOP)))),
      h, "S2F37");
  // The handler announced itself (a lot start before that is refused, HCACK 2).
  for (let tries = 0; ; ++tries) {
    const s1f4 = await h.host.send(1, 3, true, L(U4(SV_HANDLER_LINK)));
    if (s1f4 && s1f4.func === 4 && s1f4.body[0].value === 1) break;
    if (tries === 600) fail(`handler ${h.index}: its link is not up after 60 s`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
const setUp = performance.now() - t0;
say(`${floor.length} handlers selected, communicating, reports linked to Start, LotEnd and Stop ` +
    `and enabled, every handler's link up, in ${(setUp / 1000).toFixed(2)} s`);

// A lot on every handler at once: every LOTSTART goes out before any reply is awaited.
lotStartAt = performance.now();
const replies = floor.map((h) =>
  h.host.send(2, 41, true, L(A("LOTSTART"), L(
    L(A("LOTID"), A(`LOT-${String(h.index).padStart(3, "0")}`)),
    L(A("NUMBER"), U4(h.index))))).catch((e) => fail(`handler ${h.index}: LOTSTART: ${e.message}`)));
(await Promise.all(replies)).forEach((reply, i) => {
  const h = floor[i];
  if (!reply || reply.func !== 42) fail(`handler ${h.index}: no S2F42`);
  h.hcack = codeOf(reply.body[0]);
});
await Promise.all(floor.map((h) => h.finished));
clearTimeout(deadline);
// The last S6F12 of each handler on its way.
await new Promise((resolve) => setTimeout(resolve, 200));
report(false);

// The checks and the summary; on a timeout (late) the handlers still short.
function report(late) {
  let lost = 0, disorder = 0, twice = 0, unacked = 0, badHcack = 0, badValues = 0;
  const lines = [];
  for (const h of floor) {
    const got = h.events.map((e) => e.ceid);
    const missing = EXPECTED.filter((c) => !got.includes(c)).length;
    const extra = got.length - new Set(got).size;
    lost += missing;
    twice += extra;
    if (missing === 0 && extra === 0 && JSON.stringify(got) !== JSON.stringify(EXPECTED)) disorder += 1;
    unacked += got.length - Math.min(h.acked, got.length);
    if (h.hcack !== 0 && h.hcack !== 4) badHcack += 1;
    const lotEnd = h.events.find((e) => e.ceid === CE_LOTEND);
    if (lotEnd) {
      const values = lotEnd.body[2][0][1].value.map((v) => v.value);
      if (JSON.stringify(values) !== JSON.stringify([1, 322, 500])) badValues += 1;
    }
    if (missing || extra || badValues)
      lines.push(`handler ${h.index} (port ${h.port}): ${got.map((c) => NAMES[c]).join(", ") || "nothing"}`);
  }
  const ends = floor.map((h) => h.doneAt).filter(Boolean);
  const runTime = ends.length ? (Math.max(...ends) - lotStartAt) / 1000 : 0;
  for (const l of lines.slice(0, 10)) say(l);
  say(`handlers ${floor.length}, events per handler ${EXPECTED.length} (Start, LotEnd, Stop), ` +
      `received ${floor.reduce((n, h) => n + h.events.length, 0)}, lost ${lost}, ` +
      `out of order ${disorder}, twice ${twice}, unacknowledged ${unacked}, ` +
      `HCACK not 0 ${badHcack}, LotEnd values wrong ${badValues}`);
  say(`lot start to the last Stop: ${runTime.toFixed(2)} s (the handler's lot takes 0.6 s)`);
  const ok = !late && lost === 0 && disorder === 0 && twice === 0 && unacked === 0 &&
             badHcack === 0 && badValues === 0;
  if (!ok) {
    if (late) say(`no end within ${bound} s`);
    process.exit(1);
  }
  say("idle");
  const end = async () => {
    await Promise.all(floor.map((h) => h.host.close().catch(() => {})));
    process.exit(0);
  };
  process.on("SIGTERM", end);
  process.on("SIGINT", end);
}
