#!/usr/bin/env bash
# Installs the Debian 12 packages the Windows build and its Wine runs need,
# when any is missing: the mingw-w64 cross compilers (POSIX thread model),
# widl (the IDL compiler, in mingw-w64-tools), GoogleTest's sources (built
# with the cross compiler) and Wine (64-bit: these machines run no 32-bit
# programs).
set -euo pipefail
packages=(cmake ninja-build g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
          binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 mingw-w64-tools googletest
          wine wine64)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
