#!/usr/bin/env bash
# Cross-builds FFmpeg's shared libraries for Windows with mingw-w64, from
# Debian's source of the FFmpeg that the Linux build uses, with the codec
# libraries it encodes with and the libraries slide-render draws and plays
# with (scripts/windows-libraries.sh), all from Debian's source packages.
#   scripts/build-ffmpeg-windows.sh [i686|x86_64]...   (default: both)
# Prints the prefix of each architecture asked for, one a line, in the order
# asked; everything else goes to stderr. So
#   cmake ... -DQM_FFMPEG_PREFIX="$(scripts/build-ffmpeg-windows.sh x86_64)"
# builds what is missing and hands the prefix to the project.
#
# The prefix holds FFmpeg with FreeType, SDL2, HarfBuzz and FriBidi beside
# it: bin/ the DLLs (FFmpeg's and SDL2.dll), lib/ import libraries, the
# static libraries, pkg-config files and SDL2's CMake package, include/. FFmpeg and each library are cached under
# QM_FFMPEG_CACHE (default /var/cache/qm-ffmpeg-mingw, or
# ~/.cache/qm-ffmpeg-mingw where /var/cache is not writable), each in a
# folder named by architecture, version and a hash of its configuration and
# the compiler, so a second run reuses it at once and a changed
# configuration builds anew beside it; the prefix itself is a folder of
# hard links to them, named by their hash. The sources come from
# `apt-get source`, which needs the deb-src entry that
# `scripts/install-deps.sh windows` adds. QM_JOBS sets the parallelism
# (default: all cores, shared between the architectures).
set -euo pipefail

# What FFmpeg holds (LGPL: nothing GPL is enabled; the codec libraries are
# BSD-licensed, LAME LGPL).
#   libraries  avcodec, avformat, avutil, swscale, swresample, avfilter
#              (for deinterlacing); no programs, devices or network.
#   input      the file protocol; every demuxer, decoder and parser FFmpeg
#              has of its own (those of the external libraries are left
#              out, so FFmpeg's own decode H.264, VP9 and Opus as on Linux).
#   filters    buffer and buffersink around bwdif (the decoder manager's
#              deinterlacer) and yadif, with format, setfield and null.
#   output     what slide-render offers: H.264 (OpenH264), VP9 (libvpx),
#              MPEG-4 Visual, AAC, Opus (libopus), MP3 (LAME), FLAC, in MP4,
#              MOV, Matroska and WebM; the PNG encoder (--frame, --sheet).
#   linking    static (-static): zlib (PNG, Matroska), the codec libraries,
#              libgcc, libstdc++ (OpenH264) and winpthread are linked into
#              the DLLs, whose threads are Windows' own; they need nothing
#              beyond the system's DLLs and each other.
#   32-bit     built for SSE2 with scalar SSE arithmetic, as x86_64 is, so
#              float decoders compute as they do on 64-bit.
components=(
  --disable-autodetect --disable-programs --disable-doc --disable-debug
  --disable-avdevice --disable-devices --disable-postproc --disable-network --disable-hwaccels
  --enable-shared --disable-static --enable-w32threads --enable-zlib
  --enable-avcodec --enable-avformat --enable-avutil --enable-swscale
  --enable-swresample --enable-avfilter
  --disable-protocols --enable-protocol=file
  --enable-libopenh264 --enable-libvpx --enable-libopus --enable-libmp3lame
  --disable-decoder=libopenh264,libopus,libvpx_vp8,libvpx_vp9
  --disable-filters --enable-filter=buffer,buffersink,bwdif,yadif,format,setfield,null
  --disable-encoders --enable-encoder=libopenh264,libvpx_vp9,mpeg4,aac,libopus,libmp3lame,flac,png
  --disable-muxers --enable-muxer=mp4,mov,matroska,webm
  --pkg-config-flags=--static
)

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/windows-libraries.sh"

arches=("$@")
[ "${#arches[@]}" -gt 0 ] || arches=(i686 x86_64)
for arch in "${arches[@]}"; do
  case "$arch" in i686|x86_64) ;; *) die "unknown architecture '$arch' (i686 or x86_64)" ;; esac
done

if [ -n "${QM_FFMPEG_CACHE:-}" ]; then
  cache="$QM_FFMPEG_CACHE"
elif mkdir -p /var/cache/qm-ffmpeg-mingw 2>/dev/null && [ -w /var/cache/qm-ffmpeg-mingw ]; then
  cache=/var/cache/qm-ffmpeg-mingw
else
  cache="${XDG_CACHE_HOME:-$HOME/.cache}/qm-ffmpeg-mingw"
fi
mkdir -p "$cache/.locks"
cache="$(cd "$cache" && pwd)"

# The version of FFmpeg the Linux build compiles against, e.g. 7:5.1.9-0+deb12u1.
version="$(dpkg-query -W -f='${source:Version}' libavcodec-dev 2>/dev/null)" ||
  die "libavcodec-dev is not installed (scripts/install-deps.sh)"
debian_version="${version#*:}"   # no epoch: make takes a colon in a path for a rule
upstream="${debian_version%-*}"


# configure_options <arch> <codec prefix>...: the whole configuration of
# one architecture, with the codec libraries it links.
configure_options() {
  local arch="$1" triplet="$1-w64-mingw32" cflags="" ldflags="-static" codec
  shift
  for codec in "$@"; do
    cflags+=" -I$codec/include"
    ldflags+=" -L$codec/lib"
  done
  [ "$arch" != i686 ] || cflags+=" -msse2 -mfpmath=sse -mno-stackrealign"
  local options=("${components[@]}"
    --enable-cross-compile --target-os=mingw32 --cross-prefix="$triplet-"
    --pkg-config=pkg-config --cc="$triplet-gcc-posix" --cxx="$triplet-g++-posix" --extra-cflags="${cflags# }"
    --extra-ldflags="$ldflags")
  if [ "$arch" = i686 ]; then options+=(--arch=x86); else options+=(--arch=x86_64); fi
  printf '%s\n' "${options[@]}"
}

# hash_of <text>: a short name for a configuration.
hash_of() { sha256sum | cut -c1-12; }

# build_ffmpeg <arch> <codec prefix>...: FFmpeg on those codec libraries,
# unless cached; prints its prefix.
build_ffmpeg() {
  local arch="$1" options prefix pkg_config_dirs codec
  mapfile -t options < <(configure_options "$@")
  shift
  prefix="$cache/$arch-$upstream-$( { echo "$version"; printf '%s\n' "${options[@]}";
    "$arch-w64-mingw32-gcc-posix" --version | head -n 1; nasm -v; } | hash_of)"
  if [ ! -f "$prefix/.complete" ]; then
    local source
    source="$(fetch_debian_source ffmpeg "$version")" || exit 1
    pkg_config_dirs=""
    for codec in "$@"; do pkg_config_dirs+="${pkg_config_dirs:+:}$codec/lib/pkgconfig"; done
    (
      flock 9
      [ ! -f "$prefix/.complete" ] || exit 0
      local work="$prefix.work" start=$SECONDS
      rm -rf "$work" "$prefix" && mkdir -p "$work/build"
      say "$arch: configuring FFmpeg into $prefix"
      printf '%s\n' "${options[@]}" >"$work/configuration"
      (cd "$work/build" && PKG_CONFIG_LIBDIR="$pkg_config_dirs" PKG_CONFIG_PATH="" \
         "$source/configure" --prefix="$prefix" "${options[@]}") >"$work/build.log" 2>&1 &&
        say "$arch: building FFmpeg with $jobs jobs" &&
        make -C "$work/build" -j "$jobs" >>"$work/build.log" 2>&1 &&
        make -C "$work/build" install DESTDIR="$work/stage" >>"$work/build.log" 2>&1 || {
          tail -n 40 "$work/build.log" >&2
          die "$arch: the FFmpeg build failed; the whole log is $work/build.log"
        }
      mv "$work/stage$prefix" "$prefix"
      cp "$work/configuration" "$prefix/configuration"
      rm -rf "$work"
      relocate_pkg_config "$prefix"
      touch "$prefix/.complete"
      say "$arch: FFmpeg built in $(( SECONDS - start )) s"
    ) 9>"$cache/.locks/$(basename "$prefix")" || exit 1
  fi
  mend_entry "$prefix"
  echo "$prefix"
}

# build_arch <arch>: the codec libraries, FFmpeg, FreeType, SDL2, FriBidi and
# HarfBuzz (on that FreeType), and the
# prefix that joins them (hard links, named by what it joins); prints it.
build_arch() {
  local arch="$1" codecs=() parts=() package part joined
  for package in "${codec_libraries[@]}"; do
    part="$(build_library "$package" "$arch")" || exit 1
    codecs+=("$part")
  done
  part="$(build_ffmpeg "$arch" "${codecs[@]}")" || exit 1
  parts+=("$part")
  local freetype
  freetype="$(build_library freetype "$arch")" || exit 1
  parts+=("$freetype")
  for package in libsdl2 fribidi; do
    part="$(build_library "$package" "$arch")" || exit 1
    parts+=("$part")
  done
  part="$(build_library harfbuzz "$arch" "$freetype")" || exit 1
  parts+=("$part")
  for part in "${parts[@]}"; do [ -f "$part/.complete" ] || die "$arch: '$part' is no finished build"; done
  joined="$cache/$arch-windows-$(printf '%s\n' "${parts[@]}" | hash_of)"
  if [ ! -f "$joined/.complete" ]; then
    (
      flock 9
      [ ! -f "$joined/.complete" ] || exit 0
      rm -rf "$joined" && mkdir -p "$joined"
      for part in "${parts[@]}"; do cp -al "$part/." "$joined/"; done
      rm -f "$joined/.complete" "$joined/configuration"
      touch "$joined/.complete"
    ) 9>"$cache/.locks/$(basename "$joined")" || exit 1
  fi
  mend_entry "$joined"
  echo "$joined"
}

all_jobs="${QM_JOBS:-$(nproc)}"
jobs=$(( all_jobs / ${#arches[@]} ))
[ "$jobs" -ge 1 ] || jobs=1
pids=()
for arch in "${arches[@]}"; do
  build_arch "$arch" >"$cache/.locks/$arch.$$.prefix" & pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
for arch in "${arches[@]}"; do
  [ "$failed" -ne 0 ] || cat "$cache/.locks/$arch.$$.prefix"
  rm -f "$cache/.locks/$arch.$$.prefix"
done
exit "$failed"
