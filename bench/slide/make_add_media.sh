#!/bin/sh
# The add benchmark's sources, written into $1: one second of each format a
# slideshow is made of, and H.264 at the size a camera records, with AAC.
set -eu
mkdir -p "$1"
cd "$1"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
tone='sine=frequency=440:sample_rate=44100:duration=1'
picture='testsrc2=size=640x360:rate=25:duration=1'
ff -f lavfi -i "$tone" -ac 2 -c:a pcm_s16le add.wav
ff -f lavfi -i "$tone" -ac 2 -c:a flac add.flac
ff -f lavfi -i "$tone" -ac 2 -c:a libmp3lame -b:a 192k add.mp3
ff -f lavfi -i "$tone" -ac 2 -c:a aac -b:a 192k add.m4a
ff -f lavfi -i "$picture" -c:v libx264 -preset veryfast -pix_fmt yuv420p add.mp4
ff -f lavfi -i "$picture" -c:v libx264 -preset veryfast -pix_fmt yuv420p add.mkv
ff -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=1 -f lavfi -i "$tone" -c:v libx264 -preset veryfast \
   -pix_fmt yuv420p -c:a aac -b:a 128k add_1080p.mp4
