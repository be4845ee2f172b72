#!/usr/bin/env bash
# Cross-builds FFmpeg's shared libraries for Windows with mingw-w64, from
# Debian's source of the FFmpeg that the Linux build uses, with only what the
# libraries and slide-render need.
#   scripts/build-ffmpeg-windows.sh [i686|x86_64]...   (default: both)
# Prints the installation prefix of each architecture asked for, one a line,
# in the order asked; everything else goes to stderr. So
#   cmake ... -DQM_FFMPEG_PREFIX="$(scripts/build-ffmpeg-windows.sh x86_64)"
# builds FFmpeg when needed and hands its prefix to the project.
#
# Each prefix (bin/ the DLLs, lib/ import libraries and pkg-config files,
# include/) is cached under QM_FFMPEG_CACHE (default
# /var/cache/qm-ffmpeg-mingw, or ~/.cache/qm-ffmpeg-mingw where /var/cache
# is not writable), in a folder named by architecture, FFmpeg version and a
# hash of the configuration below and the compiler, so a second run reuses
# it at once and a changed configuration builds anew beside it. The source
# comes from `apt-get source`, which needs the deb-src entry that
# `scripts/install-deps.sh windows` adds. QM_JOBS sets the parallelism
# (default: all cores, shared between the architectures).
set -euo pipefail

# What the build holds (LGPL: nothing GPL is enabled).
#   libraries  avcodec, avformat, avutil, swscale, swresample, avfilter
#              (for deinterlacing); no programs, devices or network.
#   input      the file protocol. Demuxers, decoders and parsers for the
#              formats the decoder manager documents: WAV (PCM), MP3, AAC
#              (ADTS and in MP4), FLAC, Ogg (Vorbis, Opus), MP4/MOV,
#              Matroska/WebM, AVI, MPEG-TS, raw H.264; H.264, MPEG-2, MPEG-4
#              Visual, VP8, VP9, FFV1 video; PNG, JPEG, WebP and BMP pictures
#              (overlays, still sources, cover art).
#   filters    buffer and buffersink around bwdif (the decoder manager's
#              deinterlacer) and yadif, with format, setfield and null.
#   output     for slide-render: the MPEG-4 Visual and AAC encoders in MP4 or
#              Matroska, and the PNG encoder (--frame).
#   linking    static (-static): zlib (PNG), libgcc and winpthread are
#              linked into the DLLs, whose threads are Windows' own; they
#              need nothing beyond the system's DLLs and each other.
#   32-bit     built for SSE2 with scalar SSE arithmetic, as x86_64 is, so
#              float decoders compute as they do on 64-bit.
components=(
  --disable-everything --disable-autodetect --disable-programs --disable-doc
  --disable-avdevice --disable-postproc --disable-network --disable-debug
  --enable-shared --disable-static --enable-w32threads --enable-zlib
  --enable-avcodec --enable-avformat --enable-avutil --enable-swscale
  --enable-swresample --enable-avfilter
  --enable-protocol=file
  --enable-demuxer=wav,mp3,aac,flac,ogg,mov,matroska,avi,mpegts,h264,image2,png_pipe,jpeg_pipe,webp_pipe,bmp_pipe
  --enable-decoder=pcm_u8,pcm_s16le,pcm_s16be,pcm_s24le,pcm_s32le,pcm_f32le,pcm_f64le
  --enable-decoder=mp3float,aac,flac,vorbis,opus
  --enable-decoder=h264,mpeg2video,mpeg4,vp8,vp9,ffv1,png,mjpeg,webp,bmp
  --enable-parser=aac,flac,mpegaudio,opus,vorbis,h264,mpegvideo,mpeg4video,vp8,vp9,png,mjpeg,webp,bmp
  --enable-filter=buffer,buffersink,bwdif,yadif,format,setfield,null
  --enable-encoder=mpeg4,aac,png
  --enable-muxer=mp4,mov,matroska
)

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
say() { printf 'build-ffmpeg-windows: %s\n' "$*" >&2; }
die() { say "$*"; exit 1; }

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


# configure_options <arch>: the whole configuration of one architecture.
configure_options() {
  local arch="$1" triplet="$1-w64-mingw32"
  local options=("${components[@]}"
    --enable-cross-compile --target-os=mingw32 --cross-prefix="$triplet-"
    --cc="$triplet-gcc-posix" --extra-ldflags=-static)
  if [ "$arch" = i686 ]; then
    options+=(--arch=x86 --extra-cflags="-msse2 -mfpmath=sse -mno-stackrealign")
  else
    options+=(--arch=x86_64)
  fi
  printf '%s\n' "${options[@]}"
}

# prefix_of <arch>: where the build of this configuration lives.
prefix_of() {
  local arch="$1" hash
  hash="$( { echo "$version"; configure_options "$arch"; "$arch-w64-mingw32-gcc-posix" --version | head -n 1;
             nasm -v; } | sha256sum | cut -c1-12)"
  echo "$cache/$arch-$upstream-$hash"
}

# Debian's source, unpacked with its patches, once for every architecture.
fetch_source() {
  local dir="$cache/source/$debian_version"
  if [ -f "$dir/.complete" ]; then echo "$dir/ffmpeg-$upstream"; return; fi
  (
    flock 9
    if [ ! -f "$dir/.complete" ]; then
      say "fetching Debian's source of ffmpeg $version"
      rm -rf "$dir" && mkdir -p "$dir"
      (cd "$dir" && apt-get source -q "ffmpeg=$version" >"$dir.log" 2>&1) || {
        cat "$dir.log" >&2
        die "apt-get source failed: is there a deb-src entry (scripts/install-deps.sh windows)?"
      }
      touch "$dir/.complete"
    fi
  ) 9>"$cache/.locks/source"
  echo "$dir/ffmpeg-$upstream"
}

build_arch() {
  local arch="$1" source="$2" prefix
  prefix="$(prefix_of "$arch")"
  if [ -f "$prefix/.complete" ]; then return; fi
  (
    flock 9
    [ ! -f "$prefix/.complete" ] || exit 0
    local work="$prefix.work" start=$SECONDS options
    rm -rf "$work" "$prefix" && mkdir -p "$work/build"
    mapfile -t options < <(configure_options "$arch")
    say "$arch: configuring into $prefix"
    printf '%s\n' "${options[@]}" >"$work/configuration"
    (cd "$work/build" && "$source/configure" --prefix="$prefix" "${options[@]}") >"$work/build.log" 2>&1 &&
      say "$arch: building with $arch_jobs jobs" &&
      make -C "$work/build" -j "$arch_jobs" >>"$work/build.log" 2>&1 &&
      make -C "$work/build" install DESTDIR="$work/stage" >>"$work/build.log" 2>&1 || {
        tail -n 40 "$work/build.log" >&2
        die "$arch: the build failed; the whole log is $work/build.log"
      }
    mv "$work/stage$prefix" "$prefix"
    cp "$work/configuration" "$prefix/configuration"
    rm -rf "$work"
    touch "$prefix/.complete"
    say "$arch: built in $(( SECONDS - start )) s"
  ) 9>"$cache/.locks/$(basename "$prefix")"
}

pending=()
for arch in "${arches[@]}"; do
  [ -f "$(prefix_of "$arch")/.complete" ] || pending+=("$arch")
done
if [ "${#pending[@]}" -gt 0 ]; then
  jobs="${QM_JOBS:-$(nproc)}"
  arch_jobs=$(( jobs / ${#pending[@]} ))
  [ "$arch_jobs" -ge 1 ] || arch_jobs=1
  source_dir="$(fetch_source)"
  pids=()
  for arch in "${pending[@]}"; do
    build_arch "$arch" "$source_dir" & pids+=($!)
  done
  failed=0
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
  [ "$failed" -eq 0 ] || exit 1
fi
for arch in "${arches[@]}"; do prefix_of "$arch"; done
