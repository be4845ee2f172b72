#!/bin/sh
# Renders a timeline into a container with slide-render.exe under Wine, with
# the given codecs, and checks it with the ffprobe tool: the video in that
# codec with the expected number of frames, the audio in that codec. With
# the Linux slide-render given and a lossless audio codec, the decoded audio
# must equal the Linux tool's WAV render of the same timeline, sample for
# sample, or come within TOLERANCE (as compare-samples.sh takes it).
#   check-container.sh WINE EXE TIMELINE OUTPUT FRAMES VIDEO_CODEC AUDIO_CODEC [LINUX_TOOL [TOLERANCE]]
set -eu
wine="$1" exe="$2" timeline="$3" out="$4" frames="$5" video_codec="$6" audio_codec="$7" linux="${8:-}" tolerance="${9:-0}"
mkdir -p "$(dirname "$out")"
rm -f "$out"
"$wine" "$exe" --quiet --video-codec "$video_codec" --audio-codec "$audio_codec" "$timeline" "$out"
probe() { ffprobe -v error -select_streams "$1" -count_frames -show_entries "stream=$2" -of csv=p=0 "$out"; }
video="$(probe v:0 codec_name,nb_read_frames)"
audio="$(probe a:0 codec_name)"
echo "check-container: video $video, audio $audio"
[ "$video" = "$video_codec,$frames" ] && [ "$audio" = "$audio_codec" ] || exit 1
[ -n "$linux" ] || exit 0

"$linux" --quiet "$timeline" "$out.linux.wav"
samples() { ffmpeg -nostdin -hide_banner -loglevel error -y -i "$1" -map a:0 -f s16le "$2"; }
samples "$out" "$out.s16"
samples "$out.linux.wav" "$out.linux.s16"
channels="$(od -An -tu2 -j22 -N2 "$out.linux.wav" | tr -d ' ')"
rate="$(od -An -tu4 -j24 -N4 "$out.linux.wav" | tr -d ' ')"
sh "$(dirname "$0")/compare-samples.sh" "$out.linux.s16" "$out.s16" 0 "$channels" "$rate" "$tolerance" ||
  { echo "check-container: the audio differs from Linux's"; exit 1; }
echo "check-container: the audio equals the Linux render's$([ "$tolerance" = 0 ] || echo " within $tolerance")"
rm -f "$out.linux.wav" "$out.s16" "$out.linux.s16"
