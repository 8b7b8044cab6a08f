#!/usr/bin/env bash
# Checks an installed tree against the README's "Programs" section:
#
#   scripts/check-programs.sh PREFIX [README]
#
# Every program the section lists (a bullet that starts with its name in
# backticks) must be an executable PREFIX/bin/NAME with its manual page
# PREFIX/share/man/man1/NAME.1.gz, and every program in PREFIX/bin must be
# listed, so a new program cannot be left out of the install or the README.
# Exit codes: 0 alike, 1 a program or page is missing or unlisted, 2 wrong
# arguments or no such section.
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: scripts/check-programs.sh PREFIX [README]" >&2
  exit 2
fi
prefix="$1"
readme="${2:-$(dirname "$0")/../README.md}"
[ -d "$prefix/bin" ] || { echo "check-programs: $prefix/bin is no folder" >&2; exit 2; }

names="$(awk '/^## /{inside = ($0 == "## Programs"); next}
              inside && match($0, /^- `[^`]+`/) {print substr($0, 4, RLENGTH - 4)}' "$readme")"
if [ -z "$names" ]; then
  echo "check-programs: $readme has no \"## Programs\" section with \"- \`NAME\`\" bullets" >&2
  exit 2
fi

failed=0
while read -r name; do
  if [ ! -x "$prefix/bin/$name" ] || [ -d "$prefix/bin/$name" ]; then
    echo "check-programs: $name (named in $readme) is not installed in $prefix/bin" >&2
    failed=1
  fi
  if [ ! -f "$prefix/share/man/man1/$name.1.gz" ]; then
    echo "check-programs: $name has no manual page $prefix/share/man/man1/$name.1.gz" >&2
    failed=1
  fi
done <<<"$names"
for f in "$prefix"/bin/*; do
  [ -e "$f" ] || continue
  if ! grep -qxF "$(basename "$f")" <<<"$names"; then
    echo "check-programs: $f is installed but not listed under \"## Programs\" in $readme" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1
echo "check-programs: $(wc -l <<<"$names") programs, each installed with its manual page"
