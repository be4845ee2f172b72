#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages.
#   scripts/install-deps.sh            the Linux build, tests and tools
#   scripts/install-deps.sh windows    also the mingw-w64 cross toolchains and Wine
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev googletest libbenchmark-dev
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libswscale-dev libavfilter-dev
  ffmpeg nlohmann-json3-dev fonts-dejavu-core libfreetype-dev libsdl2-dev xvfb xauth
  clang-14 libclang-rt-14-dev
)

windows=0
for arg in "$@"; do
  case "$arg" in
    windows) windows=1 ;;
    *) echo "install-deps: unknown group '$arg'" >&2; exit 2 ;;
  esac
done

if [ "$windows" -eq 1 ]; then
  # The -posix compilers (GoogleTest needs their C++ threads), dlltool, and
  # Wine for 64-bit and 32-bit programs.
  packages+=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
             binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 wine wine64)
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  packages+=(wine32:i386)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
