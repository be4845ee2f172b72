#!/usr/bin/env bash
# Makes the composition demo's media with the ffmpeg tool and puts its
# timeline beside it:
#   examples/compose/make-media.sh DIR    writes DIR/composition.json and DIR/media/
# Everything is generated: two moving patterns (the first with its own
# sound), a small picture for the corner, a music bed and a "voice" of
# tone bursts that the music ducks under. The title uses the library's
# default font.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
dir="${1:?usage: make-media.sh DIR}"
mkdir -p "$dir/media"
media="$dir/media"

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

encoders="$(ffmpeg -hide_banner -encoders 2>/dev/null)"
video_codec=(-c:v libx264 -preset veryfast -crf 20 -pix_fmt yuv420p)
if [[ "$encoders" != *" libx264 "* ]]; then
  video_codec=(-c:v mpeg4 -q:v 3 -pix_fmt yuv420p)
fi

# The first clip brings its sound (a low hum); the second is another
# pattern, which the first dissolves into.
ff -f lavfi -i "testsrc2=size=640x360:rate=25:duration=6" \
   -f lavfi -i "sine=frequency=110:sample_rate=48000:duration=6" \
   "${video_codec[@]}" -c:a aac -b:a 96k -ac 2 -shortest "$media/opening.mp4"
ff -f lavfi -i "testsrc=size=640x360:rate=25:duration=6" "${video_codec[@]}" "$media/second.mp4"
# The picture in the corner: colour bars of another size and rate.
ff -f lavfi -i "smptehdbars=size=320x180:rate=30:duration=5" "${video_codec[@]}" "$media/corner.mp4"

# Music: a soft chord for the whole demo. Voice: bursts of a higher tone
# from 3 s to 7 s, under which the music ducks.
ff -f lavfi -i "aevalsrc=0.2*sin(2*PI*220*t)+0.15*sin(2*PI*330*t)+0.1*sin(2*PI*440*t):s=48000:d=10" \
   -ac 2 -c:a pcm_s16le "$media/music.wav"
ff -f lavfi -i "aevalsrc=0.5*sin(2*PI*700*t)*lt(mod(t\,0.5)\,0.3):s=48000:d=4" \
   -ac 1 -c:a pcm_s16le "$media/voice.wav"

cp "$here/composition.json" "$dir/composition.json"
