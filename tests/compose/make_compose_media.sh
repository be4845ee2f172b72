#!/bin/sh
# The composition tests' media, written into $1 with Debian's ffmpeg tool:
# two moving pictures of 160x96 at 25 fps, 3 s each, H.264 with a key frame
# every 10 frames (so seeks land inside groups of pictures), and two
# stereo 16-bit sounds at 48 kHz, 2 s each: noise (every sample distinct)
# and a tone; and two moving pictures of 3 s with their own sound (AAC,
# stereo tones); and a mono tone of 2 s.
set -eu
mkdir -p "$1"
cd "$1"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
ff -f lavfi -i "testsrc2=size=160x96:rate=25:duration=3" \
   -c:v libx264 -preset veryfast -crf 18 -g 10 -pix_fmt yuv420p a.mp4
ff -f lavfi -i "testsrc2=size=160x96:rate=25:duration=3,hue=h=150,hflip" \
   -c:v libx264 -preset veryfast -crf 18 -g 10 -pix_fmt yuv420p b.mp4
ff -f lavfi -i "anoisesrc=d=2:c=white:r=48000:a=0.6:seed=3" -f lavfi -i "anoisesrc=d=2:c=pink:r=48000:a=0.6:seed=4" \
   -filter_complex '[0][1]amerge=inputs=2' -c:a pcm_s16le -fflags +bitexact a.wav
ff -f lavfi -i "aevalsrc=0.7*sin(2*PI*440*t)|0.7*sin(2*PI*550*t):s=48000:d=2" \
   -c:a pcm_s16le -fflags +bitexact b.wav
ff -f lavfi -i "testsrc2=size=160x96:rate=25:duration=3" \
   -f lavfi -i "aevalsrc=0.5*sin(2*PI*330*t)|0.5*sin(2*PI*660*t):s=48000:d=3" \
   -c:v libx264 -preset veryfast -crf 18 -g 10 -pix_fmt yuv420p -c:a aac -b:a 128k -shortest c.mp4
ff -f lavfi -i "testsrc2=size=160x96:rate=25:duration=3,hue=h=90" \
   -f lavfi -i "aevalsrc=0.5*sin(2*PI*440*t)|0.4*sin(2*PI*880*t):s=48000:d=3" \
   -c:v libx264 -preset veryfast -crf 18 -g 10 -pix_fmt yuv420p -c:a aac -b:a 128k -shortest d.mp4
ff -f lavfi -i "aevalsrc=0.6*sin(2*PI*500*t):s=48000:d=2" -c:a pcm_s16le -fflags +bitexact mono.wav
