#!/usr/bin/env bash
# Installs the Debian 12 packages the Windows build and its Wine runs need,
# when any is missing: the mingw-w64 cross compilers (POSIX thread model),
# widl (the IDL compiler, in mingw-w64-tools), GoogleTest's sources (built
# with the cross compiler) and Wine (64-bit: these machines run no 32-bit
# programs), NSIS (the installers), the autotools, tclsh (SQLite's build makes its one-file source with it); then
# libsodium and SQLite for both mingw-w64 targets (below).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
packages=(cmake ninja-build g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
          binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 mingw-w64-tools googletest
          wine wine64 nsis dpkg-dev make autoconf automake libtool tcl)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# libsodium (password digests) and SQLite (the GEM interface's state) for
# both targets, built from Debian's own source packages and linked
# statically into the module and the programs. The sources come through a
# private source list inside the build tree (the machine's apt
# configuration is never touched), from the Debian mirror the machine's apt
# already uses. The results are cached in build/deps/sodium-ARCH and
# build/deps/sqlite-ARCH (include/, lib/libNAME.a); the top-level
# CMakeLists.txt finds them there.
deps="$root/build/deps"
need_sodium=()
need_sqlite=()
for arch in x86_64 i686; do
  [ -f "$deps/sodium-$arch/lib/libsodium.a" ] || need_sodium+=("$arch")
  [ -f "$deps/sqlite-$arch/lib/libsqlite3.a" ] || need_sqlite+=("$arch")
done
[ ${#need_sodium[@]} -eq 0 ] && [ ${#need_sqlite[@]} -eq 0 ] && exit 0
mirror="$(sed -n 's/^URIs: *\(http[^ ]*debian\)\/\{0,1\}$/\1/p' \
            /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1 || true)"
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
  mirror="$(awk '$1 == "deb" && $2 ~ /debian\/?$/ {print $2; exit}' /etc/apt/sources.list)"
fi
mirror="${mirror:-http://deb.debian.org/debian}"
apt_dir="$deps/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$deps/src"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] ${mirror%/} bookworm main" \
  >"$apt_dir/sources.list"
apt_private=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
updated=0
# fetch PACKAGE DIRGLOB: the unpacked source tree of Debian's PACKAGE.
fetch() {
  local found
  found="$(ls -d "$deps"/src/$2/ 2>/dev/null | head -n 1 || true)"
  if [ -z "$found" ]; then
    echo "$1: fetching Debian's source package from $mirror" >&2
    [ $updated -eq 1 ] || { apt-get "${apt_private[@]}" -qq update; updated=1; }
    (cd "$deps/src" && apt-get "${apt_private[@]}" -qq source "$1" >/dev/null)
    found="$(ls -d "$deps"/src/$2/ | head -n 1)"
  fi
  echo "${found%/}"
}

if [ ${#need_sodium[@]} -gt 0 ]; then
  src="$(fetch libsodium 'libsodium-*')"
  # The source package carries no configure script (Debian's build makes it).
  [ -x "$src/configure" ] || (cd "$src" && autoreconf -fi >/dev/null 2>&1)
  for arch in "${need_sodium[@]}"; do
    echo "libsodium: building for $arch-w64-mingw32 (static)"
    work="$deps/build-sodium-$arch"
    rm -rf "$work" && mkdir -p "$work"
    (cd "$work" &&
      "$src/configure" --host="$arch-w64-mingw32" --prefix="$deps/sodium-$arch" \
        --disable-shared --enable-static --disable-dependency-tracking --quiet \
        CC="$arch-w64-mingw32-gcc-posix" >/dev/null &&
      nice make -s -j2 >/dev/null && make -s install >/dev/null)
    rm -rf "$work"
  done
fi

if [ ${#need_sqlite[@]} -gt 0 ]; then
  src="$(fetch sqlite3 'sqlite3-*')"
  # The source package is SQLite's whole tree: its own build (configured for
  # this machine, Tcl making the files) gives the one-file source, which the
  # cross compiler then builds for each target. The library only: no shell,
  # no extension loading; threads on.
  amalg="$deps/build-sqlite-source"
  if [ ! -f "$amalg/sqlite3.c" ]; then
    echo "sqlite3: making the one-file source"
    rm -rf "$amalg" && mkdir -p "$amalg"
    (cd "$amalg" && "$src/configure" --disable-tcl --disable-readline --quiet >/dev/null &&
      nice make -s sqlite3.c >/dev/null)
  fi
  for arch in "${need_sqlite[@]}"; do
    echo "sqlite3: building for $arch-w64-mingw32 (static)"
    out="$deps/sqlite-$arch"
    mkdir -p "$out/include" "$out/lib"
    nice "$arch-w64-mingw32-gcc-posix" -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION=1 \
      -DSQLITE_DQS=0 -c "$amalg/sqlite3.c" -o "$amalg/sqlite3-$arch.o"
    rm -f "$out/lib/libsqlite3.a"
    "$arch-w64-mingw32-ar" rcs "$out/lib/libsqlite3.a" "$amalg/sqlite3-$arch.o"
    cp "$amalg/sqlite3.h" "$amalg/sqlite3ext.h" "$out/include/" 2>/dev/null ||
      cp "$amalg/sqlite3.h" "$out/include/"
    rm -f "$amalg/sqlite3-$arch.o"
  done
fi
