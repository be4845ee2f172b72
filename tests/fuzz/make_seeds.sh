#!/bin/sh
# Writes the fuzzers' seed inputs into $1/<fuzzer>/: for the media fuzzer,
# tiny files of each container and codec the tests use (Debian's ffmpeg
# tool), each behind a first byte that chooses the timeline and its format;
# for the API-sequence fuzzer, a few short byte strings.
set -eu
out="$1"
media="$out/qm_fuzz_media"
api="$out/qm_fuzz_api_sequence"
mkdir -p "$media" "$api"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# seed <first byte, octal> <file>
seed() { { printf "\\$1"; cat "$tmp/$2"; } > "$media/$1-$2"; }

tone='sine=frequency=440:sample_rate=8000:d=0.2'
ff -f lavfi -i "$tone" -c:a pcm_s16le -fflags +bitexact "$tmp/tone.wav"
ff -f lavfi -i "$tone" -c:a libmp3lame -b:a 32k "$tmp/tone.mp3"
ff -f lavfi -i "$tone" -c:a flac "$tmp/tone.flac"
ff -f lavfi -i "sine=frequency=440:sample_rate=22050:d=0.2" -c:a aac -b:a 32k "$tmp/tone.m4a"
ff -f lavfi -i "sine=frequency=440:sample_rate=22050:d=0.2" -c:a libvorbis "$tmp/tone.ogg"
ff -f lavfi -i "sine=frequency=440:sample_rate=48000:d=0.2" -c:a libopus -b:a 24k "$tmp/tone.webm"
for f in tone.wav tone.mp3 tone.flac tone.m4a tone.ogg tone.webm; do
  seed 000 "$f"
  seed 006 "$f"
done

frames='testsrc=size=32x24:rate=25:duration=0.4'
ff -f lavfi -i "$frames" -c:v libx264 -g 4 -bf 1 -pix_fmt yuv420p "$tmp/frames.mp4"
ff -f lavfi -i "$frames" -c:v libx264 -g 4 -pix_fmt yuv420p "$tmp/frames.mkv"
ff -f lavfi -i "$frames" -c:v libvpx -b:v 100k -g 4 "$tmp/frames.webm"
ff -f lavfi -i "$frames" -c:v mpeg4 -q:v 5 -g 4 "$tmp/frames.avi"
ff -f lavfi -i "$frames" -c:v libx264 -g 4 -bf 0 -pix_fmt yuv420p -f h264 "$tmp/frames.h264"
for f in frames.mp4 frames.mkv frames.webm frames.avi frames.h264; do
  seed 007 "$f"
  seed 031 "$f"
done

printf '\000' > "$api/empty"
printf '\377\377\377\377\377\377\001\000\001\000\002\000\004\000\010\000\016\000' > "$api/audio"
printf '\000\000\000\000\377\377\377\377\001\001\003\003\010\010\011\011\012\012' > "$api/video"
