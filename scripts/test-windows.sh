#!/usr/bin/env bash
# The Windows module: builds ORX.ocx for x64 and x86 with mingw-w64, checks
# the x86 module's exports and resources (these machines cannot run 32-bit
# programs), and runs under Wine (x64, headless: a private prefix with the
# null graphics driver):
#   - the core suites (link, panel, dialogue, notify, control) and the
#     conformance client against the in-process simulated board (ctest);
#   - the conformance client over TCP against the handler simulator running
#     natively beside Wine (orx-handler-server of the Linux build);
#   - the poll period the link's pacer delivers (printed).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
scripts/setup-windows-deps.sh
scripts/setup-deps.sh

step() { echo "== test-windows: $*"; }

step "x64 build"
cmake --preset windows-x64 >/dev/null
cmake --build --preset windows-x64 -j2
step "x86 build (ORX.ocx and what it loads)"
cmake --preset windows-x86 >/dev/null
cmake --build --preset windows-x86 -j2 --target ORX orx-conformance

step "x86 module: exports and resources"
ocx32="build/windows-x86/bin/ORX.ocx"
i686-w64-mingw32-objdump -f "$ocx32" | grep -q "file format pei-i386" || {
  echo "test-windows: $ocx32 is not a 32-bit module" >&2; exit 1; }
exports="$(i686-w64-mingw32-objdump -p "$ocx32" |
  sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/^\t\[ *[0-9]+\]/ {print $NF}' | sort |
  tr '\n' ' ')"
expected="DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer "
if [ "$exports" != "$expected" ]; then
  echo "test-windows: $ocx32 exports '$exports', expected '$expected'" >&2; exit 1
fi
resources="$(i686-w64-mingw32-windres -i "$ocx32" -O rc)"
for want in '1 "TYPELIB"' '1 2 /* RT_BITMAP */' '1 3 /* RT_ICON */' \
            '1 DIALOGEX 0, 0, 260, 55' 'CAPTION "About Orx Control"' '100 DIALOGEX 0, 0, 250, 62' \
            'STRINGTABLE' '1 VERSIONINFO' 'FILEVERSION 1, 0, 0, 1'; do
  grep -qF "$want" <<<"$resources" || { echo "test-windows: $ocx32 lacks $want" >&2; exit 1; }
done
echo "x86 ORX.ocx: exports $exports; type library, dialogs 1 and 100, strings, version 1.0.0.1"

step "Wine prefix"
export WINEPREFIX="$root/build/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no runtime installers in a headless prefix
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1 || true
fi
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
wineserver -w

step "x64 suites and the conformance client (simulated board) under Wine"
ctest --preset windows-x64 -j2

step "conformance client over TCP, handler simulator beside Wine"
cmake --preset debug >/dev/null
cmake --build --preset debug -j2 --target orx-handler-server
log="$(mktemp)"
build/debug/bin/orx-handler-server 0 >"$log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$log"' EXIT
port=""
for _ in $(seq 1 100); do
  port="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log")"
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "test-windows: the handler server did not start" >&2; cat "$log"; exit 1; }
(cd build/windows-x64/bin &&
  ORX_BOARD="tcp:127.0.0.1:$port" timeout 120 wine orx-conformance.exe "regsvr32 /s" ORX.ocx)

step "the link's poll period under Wine"
(cd build/windows-x64/bin && wine orx-pacer-probe.exe 1000)
wineserver -k || true
