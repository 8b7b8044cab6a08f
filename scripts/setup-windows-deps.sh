#!/usr/bin/env bash
# Installs the Debian 12 packages the Windows build and its Wine runs need,
# when any is missing: the mingw-w64 cross compilers (POSIX thread model),
# widl (the IDL compiler, in mingw-w64-tools), GoogleTest's sources (built
# with the cross compiler) and Wine (64-bit: these machines run no 32-bit
# programs), NSIS (the installers), the autotools; then libsodium for both mingw-w64 targets
# (below).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
packages=(cmake ninja-build g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
          binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 mingw-w64-tools googletest
          wine wine64 nsis dpkg-dev make autoconf automake libtool)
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

# libsodium (password digests) for both targets, built from Debian's own
# source package and linked statically into the module and the programs.
# The sources come through a private source list inside the build tree
# (the machine's apt configuration is never touched), from the Debian
# mirror the machine's apt already uses. The result is cached in
# build/deps/sodium-ARCH (include/, lib/libsodium.a); the toolchain file
# finds it there.
deps="$root/build/deps"
need=()
for arch in x86_64 i686; do
  [ -f "$deps/sodium-$arch/lib/libsodium.a" ] || need+=("$arch")
done
[ ${#need[@]} -eq 0 ] && exit 0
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
src="$(ls -d "$deps"/src/libsodium-*/ 2>/dev/null | head -n 1 || true)"
if [ -z "$src" ]; then
  echo "libsodium: fetching Debian's source package from $mirror"
  apt-get "${apt_private[@]}" -qq update
  (cd "$deps/src" && apt-get "${apt_private[@]}" -qq source libsodium)
  src="$(ls -d "$deps"/src/libsodium-*/ | head -n 1)"
fi
src="${src%/}"
# The source package carries no configure script (Debian's build makes it).
[ -x "$src/configure" ] || (cd "$src" && autoreconf -fi >/dev/null 2>&1)
for arch in "${need[@]}"; do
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
