#!/bin/sh
# Renders a timeline into a container with slide-render.exe under Wine, with
# FFmpeg's own MPEG-4 Visual encoder (the Windows build has no libx264) and
# AAC, and checks it with the ffprobe tool: the video with the expected
# number of frames, the audio AAC.
#   check-container.sh WINE EXE TIMELINE OUTPUT FRAMES
set -eu
wine="$1" exe="$2" timeline="$3" out="$4" frames="$5"
mkdir -p "$(dirname "$out")"
rm -f "$out"
"$wine" "$exe" --quiet --video-codec mpeg4 --audio-codec aac "$timeline" "$out"
probe() { ffprobe -v error -select_streams "$1" -count_frames -show_entries "stream=$2" -of csv=p=0 "$out"; }
video="$(probe v:0 codec_name,nb_read_frames)"
audio="$(probe a:0 codec_name)"
echo "check-container: video $video, audio $audio"
[ "$video" = "mpeg4,$frames" ] && [ "$audio" = aac ]
