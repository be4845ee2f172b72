#!/bin/sh
# Writes the end-to-end test clip into the directory given as $1 with the
# ffmpeg tool: 64x48, 25 fps, 10 frames, coded losslessly. Each quadrant is
# flat: luma 40 top left, 90 top right, 140 bottom left, 190 bottom right,
# plus 2 x the frame index; Cb 64 on the left, 192 on the right; Cr 96 at the
# top, 160 at the bottom (chroma planes count half-size coordinates, hence
# the SW and SH scales).
set -eu
mkdir -p "$1"
ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi \
  -i "color=black:s=64x48:r=25,geq=lum='40+50*gte(X\,32)+100*gte(Y\,24)+2*N':cb='64+128*gte(X/SW\,32)':cr='96+64*gte(Y/SH\,24)'" \
  -frames:v 10 -c:v libx264 -qp 0 -pix_fmt yuv420p "$1/quadrants.mp4"
