// secs4js's own equipment side (HsmsPassiveCommunicator) answering S1F1 with
// S1F2 <L <A "ORX"> <A "1.0.0.1">>, for gem_bench to compare against.
// Usage: SECS4JS_DIR=DIR node secs4js_equipment.mjs; prints "port N" once
// it listens, ends when its standard input ends.
import { createRequire } from "module";
import path from "path";

const require = createRequire(import.meta.url);
const lib = await import(
  require.resolve("secs4js", { paths: [path.join(process.env.SECS4JS_DIR, "node_modules")] })
);
const { HsmsPassiveCommunicator, L, A } = lib;

const equip = new HsmsPassiveCommunicator({
  ip: "127.0.0.1", port: 0, deviceId: 0, isEquip: true, name: "secs4js-equipment",
  log: { enabled: false },
});
equip.on("message", (msg) => {
  if (msg.stream === 1 && msg.func === 1) void equip.reply(msg, 1, 2, L(A("ORX"), A("1.0.0.1")));
});
equip.on("error", () => {});
await equip.open();
console.log(`port ${equip.server.address().port}`);
process.stdin.on("end", () => process.exit(0));
process.stdin.resume();
