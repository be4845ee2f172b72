#!/bin/sh
# The video timeline benchmark's sources, written into $1: four clips of
# 640x360 and one of 1280x720 (which the timeline scales), 24 s each at
# 25 fps, H.264 with B-frames: 3000 frames in all.
set -eu
mkdir -p "$1"
cd "$1"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
for i in 1 2 3 4; do
  ff -f lavfi -i "testsrc2=size=640x360:rate=25:duration=24,hue=h=$((i * 60))" \
     -c:v libx264 -preset veryfast -crf 20 -pix_fmt yuv420p clip$i.mp4
done
ff -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=24" \
   -c:v libx264 -preset veryfast -crf 20 -pix_fmt yuv420p clip720.mp4
