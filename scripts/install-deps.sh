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
  ffmpeg nlohmann-json3-dev fonts-dejavu-core libfreetype-dev libharfbuzz-dev libharfbuzz-bin libfribidi-dev libsdl2-dev xvfb xauth parallel libebur128-dev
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
  # The -posix compilers (GoogleTest needs their C++ threads), dlltool,
  # Wine for 64-bit and 32-bit programs, and what the cross builds of FFmpeg
  # and its libraries need (scripts/build-ffmpeg-windows.sh): nasm, zlib for
  # mingw, and dpkg-dev to unpack Debian's sources (the font, DejaVu Sans,
  # and xvfb for the --play test are in the Linux list).
  packages+=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
             binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 wine wine64
             nasm libz-mingw-w64-dev dpkg-dev)
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  packages+=(wine32:i386)
fi

# Debian's source packages, for `apt-get source ffmpeg`: a deb-src twin of
# each of the machine's Debian archive entries, in a file of our own.
deb_src_list=/etc/apt/sources.list.d/qm-deb-src.sources
add_deb_src() {
  local sources=() lists=() f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != "$deb_src_list" ] && sources+=("$f")
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && lists+=("$f")
  done
  {
    # deb822 stanzas of type deb on a Debian archive, as deb-src.
    [ "${#sources[@]}" -eq 0 ] || awk 'BEGIN { RS = ""; ORS = "\n\n" }
      /(^|\n)Types:[^\n]*deb([ \t]|\n|$)/ && /(^|\n)URIs:[^\n]*\/debian/ {
        sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' "${sources[@]}"
    # One-line entries, written as deb822 stanzas.
    [ "${#lists[@]}" -eq 0 ] || awk '$1 == "deb" && $2 !~ /^\[/ && $2 ~ /\/debian/ {
        printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents:", $2, $3
        for (i = 4; i <= NF; ++i) printf " %s", $i
        printf "\n\n" }' "${lists[@]}"
  } | $SUDO tee "$deb_src_list.tmp" >/dev/null
  $SUDO mv "$deb_src_list.tmp" "$deb_src_list"
}
update_needed=0
if [ "$windows" -eq 1 ] && [ ! -f "$deb_src_list" ]; then
  add_deb_src
  update_needed=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ] || [ "$update_needed" -eq 1 ]; then
  $SUDO apt-get update -q
fi
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
