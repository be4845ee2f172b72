#!/bin/sh
# The benchmark's sources, written into $1: half a minute of two-tone audio
# in four codecs, two at the output rate (44100 Hz) and two at 48000 Hz.
set -eu
mkdir -p "$1"
cd "$1"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
tone='aevalsrc=0.5*sin(2*PI*440*t)|0.5*sin(2*PI*660*t)'
ff -f lavfi -i "$tone:s=44100:d=30" -c:a libmp3lame -b:a 192k bench.mp3
ff -f lavfi -i "$tone:s=44100:d=30" -c:a aac -b:a 192k bench.m4a
ff -f lavfi -i "$tone:s=48000:d=30" -c:a flac bench.flac
ff -f lavfi -i "$tone:s=48000:d=30" -c:a libvorbis -q:a 6 bench.ogg
