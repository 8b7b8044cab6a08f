// A GEM host on the published host library secs4js, driving orx-gem on the
// handler simulator: it connects and selects, establishes communications,
// reads status variables, defines, links and enables reports, has the
// handler run a lot (statements written to the simulator's input) and takes
// its events (S6F11 Start, LotEnd, Stop with the linked reports, each
// acknowledged), and sends a remote command.
//
// Usage: node gem_host.mjs PORT [SIMULATOR_INPUT] (SECS4JS_DIR names the
// folder holding node_modules/secs4js). Without SIMULATOR_INPUT it waits for
// the lot run to be played by hand (at the simulator's prompt: load
// sim/scenarios/lot-run.sml, then announce). The identifiers are
// docs/gem.md's.
//
// node gem_host.mjs PORT - hold: selects, establishes communications and
// sends the remote command START without waiting for its answer, then stays
// connected (60 s at most): with the handler's answer withheld, the caller
// stops orx-gem while the control's member waits.
//
// node gem_host.mjs PORT SIMULATOR_INPUT terminal: after the lot run's
// events, instead of the remote command, sends the operator a terminal text
// (S10F3) and stays connected, quiet (no link tests), until the equipment
// closes the connection: the console's tour (OrxConsole --tour-gem-wait)
// pictures its GEM window with the text waiting for the operator.
import { createRequire } from "module";
import fs from "fs";
import path from "path";

const require = createRequire(import.meta.url);
const lib = await import(
  require.resolve("secs4js", { paths: [path.join(process.env.SECS4JS_DIR, "node_modules")] })
);
const { HsmsActiveCommunicator, L, A, B, U4, BOOLEAN } = lib;

const SV_CONTROL_STATE = 2, SV_HANDLER_LINK = 8, SV_MDLN = 23;
const DV_LOTEND_DT = 1003, DV_LOTEND_COUNT = 1004, DV_LOTEND_MAX = 1005;
const CE_START = 3001, CE_STOP = 3002, CE_LOTEND = 3003;
const RPT_LOTEND = 1, RPT_STATE = 2;

const port = Number(process.argv[2]);
const hold = process.argv[4] === "hold";
const terminal = process.argv[4] === "terminal";
const simulator = hold || process.argv[3] === "-" ? undefined : process.argv[3];
const fail = (what) => {
  console.error(`gem_host: ${what}`);
  process.exit(1);
};
const bound = simulator || hold ? 60 : 600;
const deadline = setTimeout(() => fail(`no end within ${bound} s`), bound * 1000);
const step = (what) => console.log(`gem_host: ${what}`);

const host = new HsmsActiveCommunicator({
  ip: "127.0.0.1", port, deviceId: 0, isEquip: false, name: "gem-host",
  timeoutT3: 20, timeoutT5: 1, timeoutT6: 5, linkTestInterval: terminal ? 600000 : 2000,
  log: { enabled: false },
});
const events = [];
let eventWaiter = null;
host.on("message", (msg) => {
  if (msg.stream === 1 && msg.func === 13 && msg.wBit) {
    void host.reply(msg, 1, 14, L(B(Buffer.from([0])), L()));
  } else if (msg.stream === 6 && msg.func === 11) {
    void host.reply(msg, 6, 12, B(Buffer.from([0])));
    if ([CE_START, CE_LOTEND, CE_STOP].includes(msg.body[1].value)) events.push(msg);
    else step(`event ${msg.body[1].value} (not asked for)`);
    if (eventWaiter) eventWaiter();
  } else if (msg.wBit && msg.func % 2 === 1) {
    void host.reply(msg, msg.stream, 0);
  }
});
const ack = (reply, what) => {
  if (!reply) fail(`${what}: no reply`);
  const v = reply.body && reply.body.value;
  const code = Buffer.isBuffer(v) ? v[0] : Array.isArray(v) ? v[0] : v;
  if (code !== 0) fail(`${what}: acknowledged ${code}`);
};

await host.open();
await host.untilConnected();
step("selected");

const s1f14 = await host.send(1, 13, true, L());
if (!s1f14 || s1f14.func !== 14) fail("no S1F14");
const commack = s1f14.body[0].value;
if ((Buffer.isBuffer(commack) ? commack[0] : commack) !== 0) fail(`COMMACK ${commack}`);
step("communicating (S1F13/S1F14)");

if (hold) {
  host.send(2, 41, true, L(A("START"), L())).catch(() => {});
  step("remote command START sent, not waiting for its answer");
  await new Promise(() => {});
}

const s1f4 = await host.send(1, 3, true, L(U4(SV_CONTROL_STATE), U4(SV_HANDLER_LINK), U4(SV_MDLN)));
if (!s1f4 || s1f4.func !== 4 || s1f4.body.value.length !== 3) fail("no S1F4 of three values");
const controlState = s1f4.body[0].value;
if (controlState !== 5) fail(`ControlState ${controlState}, not 5 (online remote)`);
step(`status variables: ControlState ${controlState}, HandlerLink ${s1f4.body[1].value}, ` +
     `MDLN "${s1f4.body[2].value}"`);

ack(await host.send(2, 33, true, L(U4(1), L(
  L(U4(RPT_LOTEND), L(U4(DV_LOTEND_DT), U4(DV_LOTEND_COUNT), U4(DV_LOTEND_MAX))),
  L(U4(RPT_STATE), L(U4(SV_CONTROL_STATE)))))), "S2F33");
ack(await host.send(2, 35, true, L(U4(2), L(
  L(U4(CE_START), L(U4(RPT_STATE))),
  L(U4(CE_LOTEND), L(U4(RPT_LOTEND))),
  L(U4(CE_STOP), L(U4(RPT_STATE)))))), "S2F35");
ack(await host.send(2, 37, true, L(BOOLEAN(false), L())), "S2F37 (every event off)");
ack(await host.send(2, 37, true, L(BOOLEAN(true), L(U4(CE_START), U4(CE_LOTEND), U4(CE_STOP)))),
    "S2F37");
step("reports defined, linked to Start, LotEnd and Stop, enabled");

// The lot run, as the handler reports it.
if (simulator) {
  fs.appendFileSync(simulator,
    "send S2F105 W <B 1>.\n" +
    "send S2F117 W <L[3] <B 1> <U2 322> <U2 500>>.\n" +
    "send S2F107 W <B 1>.\n");
} else {
  step("waiting for a lot run (at the simulator's prompt: load sim/scenarios/lot-run.sml, " +
       "then announce)");
}
while (events.length < 3) {
  await new Promise((resolve) => { eventWaiter = resolve; });
  eventWaiter = null;
}
const ceids = events.map((m) => m.body[1].value);
if (JSON.stringify(ceids) !== JSON.stringify([CE_START, CE_LOTEND, CE_STOP]))
  fail(`events ${JSON.stringify(ceids)}`);
const lotEnd = events[1].body[2][0];
if (lotEnd[0].value !== RPT_LOTEND) fail(`LotEnd's report ${lotEnd[0].value}`);
const values = lotEnd[1].value.map((v) => v.value);
if (JSON.stringify(values) !== JSON.stringify([1, 322, 500])) fail(`LotEnd's values ${values}`);
step(`events: Start, LotEnd (${values.join(", ")}), Stop, each acknowledged`);

if (terminal) {
  const closed = new Promise((resolve) => host.once("disconnected", resolve));
  const s10f4 = await host.send(10, 3, true,
    L(B(Buffer.from([0])), A("Lot ended. Load the next lot, then acknowledge.")));
  if (!s10f4 || s10f4.func !== 4) fail("no S10F4");
  ack(s10f4, "S10F3");
  step("terminal text sent (S10F3), waiting for the operator's acknowledge");
  await closed;
  clearTimeout(deadline);
  step("the equipment closed the connection");
  process.exit(0);
}

const s2f42 = await host.send(2, 41, true, L(A("START"), L()));
if (!s2f42 || s2f42.func !== 42) fail("no S2F42");
const hcack = s2f42.body[0].value;
const hc = Buffer.isBuffer(hcack) ? hcack[0] : hcack;
if (hc !== 0 && hc !== 4) fail(`HCACK ${hc}`);
step(`remote command START: HCACK ${hc}`);

clearTimeout(deadline);
await host.close();
step("done");
process.exit(0);
