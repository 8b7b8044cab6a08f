#!/usr/bin/env bash
# Makes the published host library secs4js ready in DIR (npm install of a
# pinned version into DIR/node_modules, once). Exit 0 ready, 77 (a skipped
# test) when node or npm is missing or the install fails; with
# ORX_REQUIRE_INTEROP=1 (CI sets it) those are failures (exit 1) instead.
#
#   tests/gem_interop/secs4js.sh DIR
set -uo pipefail
dir="$1"
skip=77
[ "${ORX_REQUIRE_INTEROP:-}" = 1 ] && skip=1
version=0.4.7
if ! command -v node >/dev/null 2>&1; then
  echo "secs4js: no node here; skipped"
  exit $skip
fi
if [ -f "$dir/node_modules/secs4js/package.json" ] &&
   grep -q "\"version\": \"$version\"" "$dir/node_modules/secs4js/package.json"; then
  exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
  echo "secs4js: no npm here; skipped"
  exit $skip
fi
mkdir -p "$dir"
[ -f "$dir/package.json" ] || echo '{"name":"orx-gem-interop","private":true}' >"$dir/package.json"
# The serial port's native binding (an install script) is not needed for HSMS.
if ! (cd "$dir" && npm install --no-audit --no-fund --ignore-scripts "secs4js@$version" >/dev/null 2>&1); then
  echo "secs4js: npm install secs4js@$version failed; skipped"
  exit $skip
fi
