#!/usr/bin/env bash
# Checks that the documentation of a tree holds together where it stands:
#
#   scripts/check-doc-links.sh ROOT
#
# ROOT is a folder with README.md and docs/ (the source tree, share/doc/orx
# of an install, the Windows installer's folder). Every relative link and
# picture of every .md file under ROOT ([text](PATH), ![alt](PATH),
# [name]: PATH, <img src="PATH">; a #fragment cut off) must name a file or
# folder that is there and inside ROOT. Links with a scheme (https:,
# mailto:) and links within the page (#name) are not followed.
# Exit codes: 0 every link resolves, 1 one or more do not (each named on
# stderr), 2 wrong arguments or no README.md or docs/ under ROOT.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: scripts/check-doc-links.sh ROOT" >&2
  exit 2
fi
root="$(realpath "$1")"
if [ ! -f "$root/README.md" ] || [ ! -d "$root/docs" ]; then
  echo "check-doc-links: $1 has no README.md and docs/" >&2
  exit 2
fi

# The link targets of one Markdown file, one a line.
targets() {
  {
    grep -o '](\s*[^)[:space:]]*' "$1" | sed 's/^](\s*//' || true
    grep -oE '^\s*\[[^]]+\]:\s*\S+' "$1" | sed -E 's/^\s*\[[^]]+\]:\s*//' || true
    grep -oE '<img\s[^>]*src="[^"]*"' "$1" | sed -E 's/.*src="([^"]*)"/\1/' || true
  } | sed -e 's/^<//' -e 's/>$//'
}

failed=0
checked=0
while IFS= read -r -d '' doc; do
  dir="$(dirname "$doc")"
  while IFS= read -r link; do
    path="${link%%#*}"
    [ -n "$path" ] || continue                         # within the page
    [[ "$link" =~ ^[A-Za-z][A-Za-z0-9+.-]*: ]] && continue  # another scheme
    checked=$((checked + 1))
    case "$path" in
      /*) target="$path" ;;
      *) target="$(realpath -m "$dir/$path")" ;;
    esac
    if [[ "$target" != "$root" && "$target" != "$root"/* ]]; then
      echo "check-doc-links: ${doc#"$root"/}: $link leads out of $1" >&2
      failed=1
    elif [ ! -e "$target" ]; then
      echo "check-doc-links: ${doc#"$root"/}: $link is not there" >&2
      failed=1
    fi
  done < <(targets "$doc")
done < <(find "$root" -name '*.md' -type f -print0 | sort -z)
if [ "$checked" -eq 0 ]; then
  echo "check-doc-links: no relative link under $1" >&2
  exit 1
fi
[ "$failed" -eq 0 ] || exit 1
echo "check-doc-links: $checked relative links under $1 resolve"
