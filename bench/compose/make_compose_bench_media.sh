#!/bin/sh
# The composition benchmark's sources, written into $1: six clips of
# 640x360 at 25 fps, 6 s each (5 s shown alone and 1 s dissolving into the
# next), H.264 with B-frames.
set -eu
mkdir -p "$1"
cd "$1"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
for i in 1 2 3 4 5 6; do
  ff -f lavfi -i "testsrc2=size=640x360:rate=25:duration=6,hue=h=$((i * 50))" \
     -c:v libx264 -preset veryfast -crf 20 -pix_fmt yuv420p clip$i.mp4
done
