#!/usr/bin/env bash
# Makes the demo's media with the ffmpeg tool and puts the demo timeline
# beside it:
#   examples/demo/make-media.sh DIR    writes DIR/timeline.json and DIR/media/
# Everything is generated: test patterns that show their frame number,
# tones, and a logo with transparency for the overlay.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
dir="${1:?usage: make-media.sh DIR}"
mkdir -p "$dir/media"
media="$dir/media"

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

# A big frame counter drawn in the middle where the ffmpeg build can draw
# text; the patterns show their own small counter in any case.
# (The encoder list is captured first: grep -q would end the pipe early.)
encoders="$(ffmpeg -hide_banner -encoders 2>/dev/null)"
counter=""
label=""
if ff -f lavfi -i "color=size=16x16:duration=0.04,drawtext=text=1" -f null - 2>/dev/null; then
  counter=",drawtext=text='%{frame_num}':fontsize=64:fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=12:x=(w-tw)/2:y=(h-th)/2"
  label=",drawtext=text='QM':fontsize=48:fontcolor=white:x=(w-tw)/2:y=(h-th)/2"
fi
video_codec=(-c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p)
if [[ "$encoders" != *" libx264 "* ]]; then
  video_codec=(-c:v mpeg4 -q:v 2 -pix_fmt yuv420p)
fi

# Two test patterns: one at the output size and rate, one smaller and at
# 30 fps, which the library scales and rate-converts.
ff -f lavfi -i "testsrc2=size=640x360:rate=25:duration=6${counter}" "${video_codec[@]}" "$media/pattern-a.mp4"
ff -f lavfi -i "smptehdbars=size=480x270:rate=30:duration=6${counter}" "${video_codec[@]}" "$media/pattern-b.mp4"

# Tones: a 440 Hz tone, a 660 Hz tone and a two-note chime.
ff -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=6" -ac 2 -c:a pcm_s16le "$media/tone-440.wav"
ff -f lavfi -i "sine=frequency=660:sample_rate=44100:duration=7" -ac 1 -c:a pcm_s16le "$media/tone-660.wav"
ff -f lavfi -i "aevalsrc=0.4*sin(2*PI*880*t)*exp(-3*t)+0.3*sin(2*PI*1320*t)*exp(-4*t):s=48000:d=2" \
   -ac 2 -c:a pcm_s16le "$media/chime.wav"

# The logo: a translucent rounded badge with a border, RGBA.
ff -f lavfi -i "color=c=0x2050c0@0.75:size=160x90,format=rgba,drawbox=x=0:y=0:w=160:h=90:color=white@0.9:t=4${label}" \
   -frames:v 1 -update 1 "$media/logo.png"

cp "$here/timeline.json" "$dir/timeline.json"
echo "demo media written to $dir"
