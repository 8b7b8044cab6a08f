// A host on the published host library secs4js against hsms_peer: select,
// linktests, S1F13, the equipment's S6F11 acknowledged, S1F1 and S1F3.
// Usage: node hsms_host.mjs PORT (NODE_PATH names the folder holding secs4js).
import { createRequire } from "module";
import path from "path";

const require = createRequire(import.meta.url);
const lib = await import(
  require.resolve("secs4js", { paths: [path.join(process.env.SECS4JS_DIR, "node_modules")] })
);
const { HsmsActiveCommunicator, L, A, U4, Secs2ItemList } = lib;

const port = Number(process.argv[2]);
const fail = (what) => {
  console.error(`hsms_host: ${what}`);
  process.exit(1);
};
const timer = setTimeout(() => fail("no end within 30 s"), 30000);

const host = new HsmsActiveCommunicator({
  ip: "127.0.0.1", port, deviceId: 0, isEquip: false, name: "interop-host",
  timeoutT3: 5, timeoutT5: 1, timeoutT6: 5, linkTestInterval: 100,
  log: { enabled: false },
});
let acknowledgedEvent = null;
host.on("message", (msg) => {
  if (msg.stream === 6 && msg.func === 11) {
    acknowledgedEvent = host.reply(msg, 6, 12, lib.B(Buffer.from([0])));
  }
});
await host.open();
await host.untilConnected();

const s1f14 = await host.send(1, 13, true, L());
if (!s1f14 || s1f14.func !== 14) fail("no S1F14");
const s1f2 = await host.send(1, 1, true);
if (!s1f2 || s1f2.func !== 2) fail("no S1F2");
const mdln = s1f2.body[0].value;
if (mdln !== "ORX-PEER") fail(`MDLN ${mdln}`);
// Linktests at 100 ms go on meanwhile.
await new Promise((r) => setTimeout(r, 350));
while (acknowledgedEvent === null) await new Promise((r) => setTimeout(r, 10));
await acknowledgedEvent;
const s1f4 = await host.send(1, 3, true, L());
if (!s1f4 || s1f4.func !== 4) fail("no S1F4");
const count = s1f4.body[0].value;
if (count !== 1) fail(`the equipment saw ${count} S6F12`);
clearTimeout(timer);
await host.close();
console.log("hsms_host: select, linktest, S1F13, S6F11/S6F12, S1F1, S1F3 with secs4js: ok");
process.exit(0);
