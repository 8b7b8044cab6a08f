#!/usr/bin/env bash
# The Windows module: builds ORX.ocx for x64 and x86 with mingw-w64 (with
# libsodium and SQLite built from Debian's source packages,
# scripts/setup-windows-deps.sh),
# checks both modules are one file importing system DLLs only, checks the x86
# module's exports and resources (these machines cannot run 32-bit
# programs), and runs under Wine (x64, headless: a private prefix made once
# per run, with the null graphics driver):
#   - the core suites (link, panel, dialogue, notify, control), the
#     conformance client and the live hosts (orx-live-host: a host that links
#     nothing of ours meets the module's own handler, then releases, frees,
#     uninitialises and exits with the link running), and what a form shows
#     where the control sits, read from its pixels at run time and at design
#     time in a plain container of our own (control_paint_test) (ctest);
#   - the module copied alone into another folder, registered there with
#     regsvr32 from a third one, and used by a live host;
#   - the password digest tool, and the shipped ORX.passwords;
#   - the installers (makensis): the x64 one installed silently (every
#     relative link of its README and documents resolves in its folder), the
#     control created by ProgID from a script host (cscript), uninstalled
#     silently, the registry and Program Files as before;
#   - on Windows alone: the module over tcp: against orx-handler-server.exe
#     and against orx-handler-sim.exe playing the lot-run scenario, the
#     latter's arguments and its prompt fed from a pipe;
#   - the samples (samples/): the C++ host's lot run against the module's own
#     handler and against the handler simulator playing the lot run, beside
#     Wine and as orx-handler-sim.exe under Wine (the scenario's reports
#     reach the host while it is connected: its events and the trace
#     checked), and the VBScript host through cscript;
#   - the conformance client over TCP against the handler simulator running
#     natively beside Wine (orx-handler-server of the Linux build);
#   - figures (printed): the poll period the link's pacer delivers, and a
#     request's round trip over tcp: from Windows (Wine) and from Linux
#     against the same server in one run.
# Each step prints its time.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
scripts/setup-windows-deps.sh
scripts/setup-deps.sh

last=$SECONDS
step() {
  echo "== test-windows: $* (previous step $((SECONDS - last)) s)"
  last=$SECONDS
}
fail() { echo "test-windows: $*" >&2; exit 1; }

step "x64 build"
cmake --preset windows-x64 >/dev/null
nice cmake --build --preset windows-x64 -j2
nice cmake --build --preset windows-x64 -j2 --target installer
step "x86 build (ORX.ocx, the live host, the digest tool, orx-gem.exe, the installer)"
cmake --preset windows-x86 >/dev/null
nice cmake --build --preset windows-x86 -j2 --target ORX orx-conformance orx-live-host \
  orx-password-digest orx-handler-server orx-handler-sim orx-board-server installer OrxConsole \
  orx-gem

step "both modules and both orx-gem.exe: one file, system DLLs only"
system_dlls=" advapi32.dll gdi32.dll kernel32.dll msvcrt.dll mswsock.dll ole32.dll oleaut32.dll user32.dll winmm.dll ws2_32.dll "
for arch in x64:x86_64 x86:i686; do
  for file in ORX.ocx orx-gem.exe; do
    binary="build/windows-${arch%%:*}/bin/$file"
    imports="$("${arch##*:}-w64-mingw32-objdump" -p "$binary" | sed -n 's/^\tDLL Name: //p')"
    for dll in $imports; do
      [[ "$system_dlls" == *" ${dll,,} "* ]] || fail "$binary imports $dll, not a system DLL"
    done
    echo "$binary imports:" $imports
  done
done
i686-w64-mingw32-objdump -f build/windows-x86/bin/orx-gem.exe | grep -q "file format pei-i386" ||
  fail "build/windows-x86/bin/orx-gem.exe is not a 32-bit program"

step "x86 module: exports and resources"
ocx32="build/windows-x86/bin/ORX.ocx"
i686-w64-mingw32-objdump -f "$ocx32" | grep -q "file format pei-i386" ||
  fail "$ocx32 is not a 32-bit module"
exports="$(i686-w64-mingw32-objdump -p "$ocx32" |
  sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/^\t\[ *[0-9]+\]/ {print $NF}' | sort |
  tr '\n' ' ')"
expected="DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer "
[ "$exports" = "$expected" ] || fail "$ocx32 exports '$exports', expected '$expected'"
resources="$(i686-w64-mingw32-windres -i "$ocx32" -O rc)"
for want in '1 "TYPELIB"' '1 2 /* RT_BITMAP */' '1 3 /* RT_ICON */' \
            '1 DIALOGEX 0, 0, 260, 55' 'CAPTION "About Orx Control"' '100 DIALOGEX 0, 0, 250, 62' \
            'STRINGTABLE' '1 VERSIONINFO' 'FILEVERSION 1, 0, 0, 1'; do
  grep -qF "$want" <<<"$resources" || fail "$ocx32 lacks $want"
done
echo "x86 ORX.ocx: exports $exports; type library, dialogs 1 and 100, strings, version 1.0.0.1"

step "Wine prefix (made once per run)"
export WINEPREFIX="$root/build/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no runtime installers in a headless prefix
rm -rf "$WINEPREFIX"
wineboot -i >/dev/null 2>&1 || true
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
wineserver -w

step "x64 suites, the conformance client, the live hosts (simulated board) and the form's pixels under Wine"
ctest --preset windows-x64 -j2

step "the module alone in another folder, registered from a third one"
alone="$root/build/windows-x64/alone"
rm -rf "$alone" && mkdir -p "$alone"
cp build/windows-x64/bin/ORX.ocx build/windows-x64/bin/ORX.passwords "$alone/"
alone_win="$(winepath -w "$alone/ORX.ocx")"
(cd / && timeout 60 wine regsvr32 /s "$alone_win") || fail "regsvr32 $alone_win"
(cd build/windows-x64/bin && ORX_BOARD=sim timeout 60 wine orx-live-host.exe requests) ||
  fail "the live host against the module registered alone"
(cd / && timeout 60 wine regsvr32 /s /u "$alone_win") || fail "regsvr32 /u $alone_win"

step "the password digest tool and the shipped ORX.passwords under Wine"
(cd build/windows-x64/bin &&
  line="$(echo ABCDEF | timeout 60 wine orx-password-digest.exe 3 | tr -d '\r')" &&
  [[ "$line" == 'slot 3 $argon2id$v=19$m=2048,t=3,p=1$'* ]] &&
  echo "orx-password-digest.exe 3: ${line:0:40}..." &&
  timeout 60 wine orx-password-digest.exe --check ORX.passwords) ||
  fail "orx-password-digest.exe"

step "the x64 installer: silent install, a script host, silent uninstall"
version="$(sed -n 's/^project(ORX VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
setup="build/windows-x64/ORX-$version-x64-setup.exe"
[ -f "build/windows-x86/ORX-$version-x86-setup.exe" ] || fail "no x86 installer"
installed="$WINEPREFIX/drive_c/Program Files/ORX"
clsid='HKCR\CLSID\{6BDFA6D3-BEC4-11D1-BB16-0000E206C757}'
registered() { wine reg query "$clsid\InprocServer32" >/dev/null 2>&1; }
(cd build/windows-x64/bin && timeout 60 wine regsvr32 /s /u ORX.ocx) || true  # the tests' own
registered && fail "ORX is still registered before the installer runs"
timeout 120 wine "$setup" /S || fail "$setup /S"
wineserver -w
for f in ORX.ocx ORX.passwords ORX.idl README.md orx-password-digest.exe orx-handler-server.exe \
         orx-handler-sim.exe orx-board-server.exe OrxConsole.exe orx-gem.exe uninstall.exe; do
  [ -f "$installed/$f" ] || fail "the installer did not install $f"
done
# The Start menu's entries (every user's): the console and the GEM interface.
startmenu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/ORX"
for f in OrxConsole.lnk orx-gem.lnk; do
  [ -f "$startmenu/$f" ] || fail "the installer made no Start-menu entry $f (in $startmenu)"
done
grep -qa "orx-gem.exe" "$startmenu/orx-gem.lnk" || fail "orx-gem.lnk does not name orx-gem.exe"
# The README with docs/ and samples/ beside it: its links hold where it is installed.
for f in docs/*.md docs/*.png samples/README.md samples/cpp/lot_run.cpp samples/vbscript/lot_run.vbs; do
  [ -f "$installed/$f" ] || fail "the installer did not install $f"
done
scripts/check-doc-links.sh "$installed" || fail "a link of the installed documentation breaks"
wine reg query "$clsid\InprocServer32" | grep -qi 'Program Files\\ORX\\ORX.ocx' ||
  fail "ORX.ocx is not registered from Program Files"
timeout 60 wine cscript //nologo "$(winepath -w platform/win32/installer/create.vbs)" ||
  fail "a script host could not create ORX.OrxCtrl.1"
(cd / && timeout 60 wine "C:\\Program Files\\ORX\\OrxConsole.exe" --tour "C:\\orx-tour" >/dev/null) ||
  fail "the installed OrxConsole.exe could not host the installed control"
rm -rf "$WINEPREFIX/drive_c/orx-tour"
(cd / && timeout 60 wine "C:\\Program Files\\ORX\\orx-gem.exe" --help | tr -d '\r' |
  grep -q -- "--listen tcp:HOST:PORT") || fail "the installed orx-gem.exe --help"
timeout 120 wine "C:\\Program Files\\ORX\\uninstall.exe" /S || fail "uninstall /S"
wineserver -w
[ ! -e "$installed" ] || fail "the uninstaller left $(ls "$installed")"
[ ! -e "$startmenu" ] || fail "the uninstaller left the Start menu's $(ls "$startmenu")"
registered && fail "the uninstaller left ORX registered"
wine reg query 'HKCR\ORX.OrxCtrl.1' >/dev/null 2>&1 && fail "the uninstaller left the ProgID"
wine reg query 'HKCR\TypeLib\{8958A1E0-CE80-11D1-90F7-0000E20D9C03}' >/dev/null 2>&1 &&
  fail "the uninstaller left the type library registered"
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ORX' >/dev/null 2>&1 &&
  fail "the uninstaller left its entry among the installed programs"
echo "installed, created by ProgID from cscript, uninstalled: files and registry as before"

step "on Windows alone: the module against orx-handler-server.exe over tcp:, and orx-board-server.exe"
winlog="$(mktemp)"
(cd build/windows-x64/bin && exec wine orx-handler-server.exe 0 >"$winlog" 2>&1) &
winserver=$!
trap 'kill "$winserver" 2>/dev/null || true; rm -f "$winlog"' EXIT
winport=""
for _ in $(seq 1 200); do
  winport="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$winlog" | tr -d '\r')"
  [ -n "$winport" ] && break
  sleep 0.1
done
[ -n "$winport" ] || { cat "$winlog"; fail "orx-handler-server.exe did not start"; }
(cd build/windows-x64/bin &&
  ORX_BOARD="tcp:127.0.0.1:$winport" timeout 120 wine orx-conformance.exe "regsvr32 /s" ORX.ocx &&
  ORX_BOARD="tcp:127.0.0.1:$winport" timeout 60 wine orx-live-host.exe requests) ||
  fail "the module against orx-handler-server.exe"
kill "$winserver" 2>/dev/null || true
(cd build/windows-x64/bin && exec wine orx-board-server.exe tcp:127.0.0.1:0 >"$winlog" 2>&1) &
winserver=$!
served=""
for _ in $(seq 1 200); do
  served="$(grep -m1 -o "simulated board on tcp:127.0.0.1:[0-9]*" "$winlog" || true)"
  [ -n "$served" ] && break
  sleep 0.1
done
kill "$winserver" 2>/dev/null || true
[ -n "$served" ] || { cat "$winlog"; fail "orx-board-server.exe did not serve"; }
echo "orx-board-server.exe: $served"

step "on Windows alone: the module against orx-handler-sim.exe over tcp:, the lot-run scenario"
winsim() { (cd build/windows-x64/bin && exec timeout 60 wine orx-handler-sim.exe "$@"); }
winsim --help | tr -d '\r' | grep -q "tcp:HOST:PORT" || fail "orx-handler-sim.exe --help"
rc=0; winsim --no-prompt unix:/tmp/orx-board.sock 2>/dev/null || rc=$?
[ "$rc" -eq 2 ] || fail "orx-handler-sim.exe unix:PATH gave $rc, not 2 (tcp: only on Windows)"
simtrace="$(mktemp)"
trap 'kill "$winserver" 2>/dev/null || true; rm -f "$winlog" "$simtrace"' EXIT
(cd build/windows-x64/bin && exec wine orx-handler-sim.exe --no-prompt \
  --scenario "$(winepath -w "$root/sim/scenarios/lot-run.sml")" tcp:127.0.0.1:0 \
  >"$simtrace" 2>"$winlog") &
winserver=$!
board=""
for _ in $(seq 1 200); do
  board="$(grep -m1 -o "ORX_BOARD=tcp:127\.0\.0\.1:[0-9]*" "$winlog" | cut -d= -f2 || true)"
  [ -n "$board" ] && break
  sleep 0.1
done
[ -n "$board" ] || { cat "$winlog"; fail "orx-handler-sim.exe did not serve"; }
(cd build/windows-x64/bin && ORX_BOARD="$board" timeout 60 wine orx-live-host.exe requests) ||
  { cat "$winlog"; fail "the module against orx-handler-sim.exe"; }
kill "$winserver" 2>/dev/null || true
wait "$winserver" 2>/dev/null || true
# Its trace: the announcement, the host's answer, the host's lot start and
# the scenario's acceptance of it.
tr -d '\r' <"$simtrace" >"$simtrace.txt" && mv "$simtrace.txt" "$simtrace"
grep -q "trace: orx-handler-sim, ORX .*, board $board\$" "$simtrace" || fail "no trace line for $board"
for message in 'S1F65 W' 'S1F66' 'S2F111 W' 'S2F112'; do
  grep -qx "$message" "$simtrace" || { cat "$simtrace"; fail "no $message in the trace"; }
done
# The prompt from a pipe: statements run, "quit" ends it; the end of the
# input ends it as "quit" does.
said="$(printf 'echo typed on Windows\nquit\n' | winsim -q tcp:127.0.0.1:0 2>&1 | tr -d '\r')" ||
  fail "orx-handler-sim.exe with statements from a pipe"
grep -q "typed on Windows" <<<"$said" || { echo "$said"; fail "no echo from the piped statement"; }
winsim -q tcp:127.0.0.1:0 </dev/null 2>/dev/null || fail "orx-handler-sim.exe at the end of its input"
echo "orx-handler-sim.exe: served $board, the lot run's messages traced, piped statements run"
wineserver -k || true

step "conformance client over TCP, handler simulator beside Wine"
cmake --preset debug >/dev/null
nice cmake --build --preset debug -j2 --target orx-handler-server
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
[ -n "$port" ] || { cat "$log"; fail "the handler server did not start"; }
(cd build/windows-x64/bin &&
  ORX_BOARD="tcp:127.0.0.1:$port" timeout 120 wine orx-conformance.exe "regsvr32 /s" ORX.ocx)

step "the two consoles: OrxConsole.exe's tour under Wine against the Qt console's, line for line"
nice cmake --build --preset debug -j2 --target OrxConsole ORX orx-regsvr
tours="$root/build/console-tours"
rm -rf "$tours" && mkdir -p "$tours"
(unset DISPLAY WAYLAND_DISPLAY ORX_BOARD
  ORX_BUILD_DIR=build/debug scripts/console.sh --link --tour "$tours/qt" >"$tours/qt.out" 2>"$tours/qt.err") ||
  { cat "$tours/qt.out" "$tours/qt.err"; fail "the Qt console's tour"; }
(cd build/windows-x64/bin && timeout 60 wine regsvr32 /s ORX.ocx &&
  ORX_BOARD=sim timeout 60 wine OrxConsole.exe --link --tour "$(winepath -w "$tours/win")" \
    >"$tours/win.out" 2>"$tours/win.err") ||
  { cat "$tours/win.out" "$tours/win.err"; fail "OrxConsole.exe --link --tour"; }
# The Qt tour's lines without the pictures, console.sh's own words and what
# only the Qt console has (its three extra windows).
grep -v -e '^picture: ' -e '^No display: ' -e '^Pictures of ' -e '^page browser: ' \
  -e '^statistics: ' -e '^event log: ' "$tours/qt.out" >"$tours/qt.txt"
tr -d '\r' <"$tours/win.out" | grep -v '^picture: ' >"$tours/win.txt"
diff -u "$tours/qt.txt" "$tours/win.txt" || fail "the consoles' tours differ"
diff -u tests/console/tour-link.txt "$tours/win.txt" || fail "the tours differ from tour-link.txt"
for picture in sheet-1 sheet-2 sheet-3 sheet-4 about; do
  # A drawn picture has many byte values; an empty one a single colour's few.
  values="$(tail -c +55 "$tours/win/$picture.bmp" | od -An -tx1 -v | tr -s ' ' '\n' | sort -u | wc -l)"
  [ "$values" -gt 8 ] || fail "$tours/win/$picture.bmp is empty ($values byte values)"
done
echo "both tours: $(wc -l <"$tours/win.txt") equal lines; pictures in $tours/qt and $tours/win"

step "the two consoles with --gem: the same lines, the GEM state line and the GEM window's picture"
# Each on a state file of the run's own (--state), made at the start.
(unset DISPLAY WAYLAND_DISPLAY ORX_BOARD
  ORX_BUILD_DIR=build/debug scripts/console.sh --gem tcp:127.0.0.1:0 --state "$tours/qt-gem.db" \
    --tour "$tours/qt-gem" >"$tours/qt-gem.out" 2>"$tours/qt-gem.err") ||
  { cat "$tours/qt-gem.out" "$tours/qt-gem.err"; fail "the Qt console's tour with --gem"; }
(cd build/windows-x64/bin &&
  ORX_BOARD=sim timeout 60 wine OrxConsole.exe --gem tcp:127.0.0.1:0 \
    --state "$(winepath -w "$tours/win-gem.db")" \
    --tour "$(winepath -w "$tours/win-gem")" >"$tours/win-gem.out" 2>"$tours/win-gem.err") ||
  { cat "$tours/win-gem.out" "$tours/win-gem.err"; fail "OrxConsole.exe --gem --tour"; }
[ -s "$tours/qt-gem.db" ] && [ -s "$tours/win-gem.db" ] || fail "a console's --state file was not made"
# A state file that is refused (a folder): exit 4, one line, nothing shown.
rc=0
(cd build/windows-x64/bin &&
  ORX_BOARD=sim timeout 60 wine OrxConsole.exe --gem tcp:127.0.0.1:0 --state "$(winepath -w "$tours")" \
    --tour "$(winepath -w "$tours/win-refused")" >"$tours/win-refused.out" 2>"$tours/win-refused.err") ||
  rc=$?
[ "$rc" -eq 4 ] && tr -d '\r' <"$tours/win-refused.err" | grep -q '^OrxConsole: the state file .* is refused: it is a directory$' ||
  { cat "$tours/win-refused.err"; fail "OrxConsole.exe --state FOLDER gave $rc, not 4 with its line"; }
grep -v -e '^picture: ' -e '^No display: ' -e '^Pictures of ' -e '^page browser: ' \
  -e '^statistics: ' -e '^event log: ' "$tours/qt-gem.out" >"$tours/qt-gem.txt"
tr -d '\r' <"$tours/win-gem.out" | grep -v '^picture: ' >"$tours/win-gem.txt"
diff -u "$tours/qt-gem.txt" "$tours/win-gem.txt" || fail "the consoles' tours with --gem differ"
grep -qx 'gem: [a-z ]*, online remote, spooling [a-z]*, [0-9]* spooled ([0-9]* in all)' "$tours/win-gem.txt" ||
  fail "no GEM state line in the tour with --gem"
grep -q 'serving GEM over HSMS, passive tcp:127.0.0.1:' "$tours/win-gem.err" ||
  fail "OrxConsole.exe --gem did not name its endpoint"
values="$(tail -c +55 "$tours/win-gem/gem.bmp" | od -An -tx1 -v | tr -s ' ' '\n' | sort -u | wc -l)"
[ "$values" -gt 8 ] || fail "$tours/win-gem/gem.bmp is empty ($values byte values)"
[ -s "$tours/qt-gem/gem.png" ] || fail "no $tours/qt-gem/gem.png"
echo "both tours with --gem: $(wc -l <"$tours/win-gem.txt") equal lines; gem.png and gem.bmp; a refused --state: 4"

step "the samples: the C++ host's lot run and the VBScript host under Wine"
samples="$root/build/samples"
rm -rf "$samples" && mkdir -p "$samples"
expect() {  # FILE LINE...: each line stands in FILE
  local file="$1"; shift
  for line in "$@"; do
    grep -qxF "$line" "$file" || { cat "$file"; fail "no '$line' in $file"; }
  done
}
# Against the module's own handler: the announcement and every request answered.
(cd build/windows-x64/bin && ORX_BOARD=sim timeout 60 wine lot_run.exe 1 | tr -d '\r' \
  >"$samples/cpp-sim.txt") || { cat "$samples/cpp-sim.txt"; fail "samples/cpp against the module's handler"; }
expect "$samples/cpp-sim.txt" "event Dtmgr(0, 0, 322, 12345, 0)" "LotsttRequestCall = 0" \
  "TempdtRequestCall = 0: 250, -100, 300" "LotendRequestCall = 0" "lot run done"
# Against the handler simulator playing the lot run, the Linux program beside
# Wine and orx-handler-sim.exe under Wine: the scenario's reports (S2F105
# start, S2F151 displays, S2F117 lot end, S2F107 stop) reach the host while
# it is connected: the sample prints their events, the host answers each one
# in the simulator's trace, and none is refused for want of a host.
nice cmake --build --preset debug -j2 --target orx-handler-sim >/dev/null
lot_run_against() {  # NAME SIMULATOR-COMMAND...: the sample's lot run against it
  local name="$1"; shift
  "$@" --no-prompt --scenario "$scenario" tcp:127.0.0.1:0 >"$samples/$name.trace" \
    2>"$samples/$name.err" &
  local sim=$! board=""
  for _ in $(seq 1 200); do
    board="$(grep -m1 -o "ORX_BOARD=tcp:127\.0\.0\.1:[0-9]*" "$samples/$name.err" | cut -d= -f2 || true)"
    [ -n "$board" ] && break
    sleep 0.1
  done
  [ -n "$board" ] || { cat "$samples/$name.err"; fail "$name did not serve the samples"; }
  (cd build/windows-x64/bin && ORX_BOARD="$board" timeout 60 wine lot_run.exe 20 | tr -d '\r' \
    >"$samples/$name.txt") || { cat "$samples/$name.txt"; fail "samples/cpp against $name's lot run"; }
  kill "$sim" 2>/dev/null || true
  wait "$sim" 2>/dev/null || true
  expect "$samples/$name.txt" "event Dtmgr(0, 0, 322, 12345, 0)" "LotsttRequestCall = 0" \
    "event Start(1)" "event Display(2, 0, 4, 1, 0, 0)" "event Display(2, 0, 4, 1, 120, 0)" \
    "event Display(2, 0, 4, 1, 250, 0)" "event Display(2, 0, 4, 1, 322, 0)" \
    "event Lotend(1, 322, 500)" "event Stop(1)" "LotendRequestCall = 0" "lot run done"
  tr -d '\r' <"$samples/$name.trace" >"$samples/$name.trace.txt"
  expect "$samples/$name.trace.txt" "S2F105 W" "S2F106" "S2F151" "S2F117 W" "S2F118" "S2F107 W" \
    "S2F108"
  [ "$(grep -cx "S2F151" "$samples/$name.trace.txt")" -eq 4 ] ||
    fail "$name: not the lot run's four displays in $samples/$name.trace.txt"
  ! grep -F "no host is connected" "$samples/$name.err" ||
    fail "$name refused the lot run's reports while the host was connected"
  echo "samples/cpp against $name: $(grep -c '^event ' "$samples/$name.txt") events of the lot run"
}
scenario="$root/sim/scenarios/lot-run.sml"
lot_run_against orx-handler-sim build/debug/bin/orx-handler-sim
winsim_lot_run() { cd build/windows-x64/bin && exec wine orx-handler-sim.exe "$@"; }
scenario="$(winepath -w "$root/sim/scenarios/lot-run.sml")"
lot_run_against orx-handler-sim.exe winsim_lot_run
# The script host: created by ProgID, called late bound. Wine's script host
# connects no events and the control has no window there, so no lot run.
timeout 60 wine cscript //nologo "$(winepath -w samples/vbscript/lot_run.vbs)" | tr -d '\r' \
  >"$samples/vbscript.txt" || { cat "$samples/vbscript.txt"; fail "samples/vbscript"; }
expect "$samples/vbscript.txt" "created ORX.OrxCtrl.1: Message = 1124" "StatusReadCall(0, 3, 1) = 3" \
  "StatusReadCall(0, 1, 2) = 2" "PrmtGetCall(810, 3, text, 0) = 9 (the type code)" \
  "AbnormalDutCall(buf, ab, 0) = 0: 0 devices (Long)" "AbnormalDutCall(buf, ab(0), 0): error 13 (type mismatch)"
cat "$samples/vbscript.txt"

step "orx-gem.exe under Wine: the registered ORX.ocx on the Linux handler simulator over tcp:, a secs4js GEM host"
# The interoperability host of tests/gem_interop (gem_host.mjs, on Linux)
# against orx-gem.exe over loopback tcp: select, S1F13, S1F3, a report
# defined, linked and enabled, the lot run's Start, LotEnd and Stop, START
# with HCACK 0. Then the operator's words from a pipe, Ctrl+C ending it
# in order (exit 0), and Ctrl+C while a member waits for the handler (its
# answer withheld) ending it a second later (exit 130).
gemwork="$root/build/gem-wine"
rm -rf "$gemwork" && mkdir -p "$gemwork"
interop=0
tests/gem_interop/secs4js.sh build/secs4js || interop=$?
if [ "$interop" -eq 77 ]; then
  echo "orx-gem.exe: no GEM host library here (node or npm missing); skipped"
elif [ "$interop" -ne 0 ]; then
  fail "the GEM host library (tests/gem_interop/secs4js.sh: $interop)"
else
  gemsim="" gempid="" holdhost=""
  trap 'kill "$server" $gemsim $gempid $holdhost 2>/dev/null || true; rm -f "$log"' EXIT
  (cd build/windows-x64/bin && timeout 60 wine regsvr32 /s ORX.ocx) || fail "regsvr32 ORX.ocx"
  mkfifo "$gemwork/sim.in" "$gemwork/gem.in"
  build/debug/bin/orx-handler-sim --trace "$gemwork/handler.sml" tcp:127.0.0.1:0 \
    <"$gemwork/sim.in" >"$gemwork/handler.out" 2>"$gemwork/handler.err" &
  gemsim=$!
  exec 3>"$gemwork/sim.in"  # the simulator reads while this stays open
  board=""
  for _ in $(seq 1 200); do
    board="$(grep -m1 -o "ORX_BOARD=tcp:127\.0\.0\.1:[0-9]*" "$gemwork/handler.err" | cut -d= -f2 || true)"
    [ -n "$board" ] && break
    sleep 0.1
  done
  [ -n "$board" ] || { cat "$gemwork/handler.err"; fail "the handler simulator did not serve orx-gem.exe"; }
  gemfail() {  # WHAT: orx-gem.exe's output and both traces, then fail
    for f in gem.out gem.err hold-gem.out hold-gem.err hold.out gem.sml handler.out handler.err; do
      echo "--- $f"; tail -n 100 "$gemwork/$f" 2>/dev/null | tr -d '\r'
    done
    fail "orx-gem.exe: $1"
  }
  (cd build/windows-x64/bin && ORX_BOARD="$board" exec wine orx-gem.exe --listen tcp:127.0.0.1:0 \
    --trace "$(winepath -w "$gemwork/gem.sml")" <"$gemwork/gem.in" >"$gemwork/gem.out" \
    2>"$gemwork/gem.err") &
  gempid=$!
  exec 4>"$gemwork/gem.in"  # the operator's words
  gemport=""
  for _ in $(seq 1 300); do
    gemport="$(tr -d '\r' 2>/dev/null <"$gemwork/gem.err" |
      sed -n 's/.*serving GEM over HSMS, passive tcp:127\.0\.0\.1:\([0-9]*\).*/\1/p' || true)"
    [ -n "$gemport" ] && break
    kill -0 "$gempid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$gemport" ] || gemfail "named no port"
  SECS4JS_DIR="$root/build/secs4js" timeout 90 node tests/gem_interop/gem_host.mjs "$gemport" \
    "$gemwork/sim.in" | tee "$gemwork/host.out" || gemfail "the GEM host's run"
  grep -qx "gem_host: remote command START: HCACK 0" "$gemwork/host.out" ||
    gemfail "START not acknowledged with HCACK 0"
  # The operator's switch from the pipe, read by its reader thread.
  printf 'local\nremote\n' >&4
  for _ in $(seq 1 100); do
    grep -q "control state: online remote" "$gemwork/gem.out" 2>/dev/null && break
    sleep 0.1
  done
  tr -d '\r' <"$gemwork/gem.out" | grep -qx "control state: online local" ||
    gemfail "no 'control state: online local' for the word local"
  tr -d '\r' <"$gemwork/gem.out" | grep -qx "control state: online remote" ||
    gemfail "no 'control state: online remote' for the word remote"
  start=$SECONDS
  kill -INT "$gempid"
  rc=0; wait "$gempid" || rc=$?
  [ "$rc" -eq 0 ] || gemfail "Ctrl+C gave $rc, not 0"
  echo "orx-gem.exe: the GEM host's run, the operator's words, Ctrl+C: ended in order in $((SECONDS - start)) s"
  # Again, with the handler's answer to the start request (S2F101) withheld.
  exec 4>&-
  (cd build/windows-x64/bin && ORX_BOARD="$board" exec wine orx-gem.exe --listen tcp:127.0.0.1:0 \
    --trace "$(winepath -w "$gemwork/gem.sml")" </dev/null >"$gemwork/hold-gem.out" \
    2>"$gemwork/hold-gem.err") &
  gempid=$!
  gemport=""
  for _ in $(seq 1 300); do
    gemport="$(tr -d '\r' 2>/dev/null <"$gemwork/hold-gem.err" |
      sed -n 's/.*serving GEM over HSMS, passive tcp:127\.0\.0\.1:\([0-9]*\).*/\1/p' || true)"
    [ -n "$gemport" ] && break
    kill -0 "$gempid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$gemport" ] || gemfail "named no port the second time"
  printf 'withhold S2F101\necho start withheld\n' >&3
  for _ in $(seq 1 100); do
    grep -q "start withheld" "$gemwork/handler.err" && break
    sleep 0.1
  done
  SECS4JS_DIR="$root/build/secs4js" node tests/gem_interop/gem_host.mjs "$gemport" - hold \
    >"$gemwork/hold.out" 2>&1 &
  holdhost=$!
  requests() { grep -cx "S2F101 W" "$gemwork/handler.sml" || true; }
  for _ in $(seq 1 200); do
    [ "$(requests)" -ge 2 ] && break
    sleep 0.1
  done
  [ "$(requests)" -ge 2 ] || { cat "$gemwork/hold.out"; gemfail "the second START did not reach the handler"; }
  started=$(date +%s%N)
  kill -INT "$gempid"
  rc=0; wait "$gempid" || rc=$?
  took=$(( ($(date +%s%N) - started) / 1000000 ))
  kill "$holdhost" 2>/dev/null || true
  wait "$holdhost" 2>/dev/null || true
  [ "$rc" -eq 130 ] || gemfail "Ctrl+C during a member's wait gave $rc, not 130"
  [ "$took" -lt 3000 ] || gemfail "Ctrl+C during a member's wait took $took ms"
  echo "orx-gem.exe: Ctrl+C while START waited for the handler: exit 130 after $took ms"
  echo quit >&3
  exec 3>&-
  wait "$gemsim" 2>/dev/null || true
  gemsim="" gempid="" holdhost=""
fi

step "figures: a request's round trip over tcp:, Windows (Wine) and Linux, same server"
cmake --build --preset debug -j2 --target orx-live-host orx-regsvr ORX >/dev/null
(cd build/windows-x64/bin && ORX_BOARD="tcp:127.0.0.1:$port" timeout 120 \
  wine orx-live-host.exe roundtrip 500 | grep "round trip" | sed 's/^/Windows (Wine): /')
registry="$(mktemp -d)"
ORX_COM_REGISTRY="$registry" build/debug/bin/orx-regsvr -s build/debug/lib/ORX.so
ORX_COM_REGISTRY="$registry" ORX_BOARD="tcp:127.0.0.1:$port" timeout 120 \
  build/debug/bin/orx-live-host roundtrip 500 | grep "round trip" | sed 's/^/Linux: /'
rm -rf "$registry"

step "figures: the link's poll period under Wine"
(cd build/windows-x64/bin && wine orx-pacer-probe.exe 1000)
wineserver -k || true
step "done"
