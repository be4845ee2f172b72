#!/usr/bin/env bash
# slide-render's encoding against the ffmpeg tool encoding the same frames
# and samples with the same settings, in one run, interleaved:
#   bench/timeline/render_speed.sh SLIDE_RENDER WORK_DIR [RUNS]
# Two timelines: the demo (640x360, 12 s) and a longer one at 1280x720
# (30 s, a 720p clip and a scaled 360p one). For each, slide-render writes
# the frames and samples once (.y4m, .wav); then, RUNS times (3 unless
# told), slide-render renders the timeline to .webm (VP9 + Opus) and .mp4
# (H.264 + AAC) and ffmpeg encodes the .y4m and .wav to the same, timed
# alternately. It prints the medians and slide-render's time over ffmpeg's:
# at most 1 is as fast as ffmpeg, which reads frames already made where
# slide-render also decodes and composes the sources. Run it under taskset
# to measure a core count: both sides inherit the affinity.
set -euo pipefail
render="$(realpath "${1:?usage: render_speed.sh SLIDE_RENDER WORK_DIR [RUNS]}")"
work="${2:?usage: render_speed.sh SLIDE_RENDER WORK_DIR [RUNS]}"
runs="${3:-3}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mkdir -p "$work"
work="$(realpath "$work")"

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

[[ -f "$work/demo/timeline.json" ]] || "$here/../../examples/demo/make-media.sh" "$work/demo" >/dev/null
[[ -f "$work/video/clip720.mp4" ]] || sh "$here/make_video_media.sh" "$work/video"
cat >"$work/long.json" <<EOF
{
  "audio": {
    "SampleRate": 48000, "Channels": 2, "BitsPerSample": 16,
    "sources": [
      { "path": "$work/demo/media/tone-440.wav", "dStart": 0.0 },
      { "path": "$work/demo/media/tone-660.wav", "dStart": 12.0 }
    ]
  },
  "video": {
    "Width": 1280, "Height": 720, "FrameRate": 25,
    "sources": [
      { "path": "$work/video/clip720.mp4", "dStart": 0.0, "dEnd": 15.0 },
      { "path": "$work/video/clip1.mp4", "dStart": 15.0, "dEnd": 30.0 }
    ]
  }
}
EOF

# What slide-render uses for each codec, said to ffmpeg; both use every
# core the affinity gives (ffmpeg's -threads auto).
declare -A ffmpeg_codecs=(
  [webm]="-c:v libvpx-vp9 -crf 32 -b:v 0 -deadline good -cpu-used 5 -row-mt 1 -c:a libopus -b:a 128k"
  [mp4]="-c:v libx264 -preset veryfast -crf 20 -c:a aac -b:a 128k"
)

seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

echo "cores: $(nproc), runs: $runs"
printf '%-6s %-5s %12s %12s %8s\n' timeline out slide-render ffmpeg ratio
for timeline in "$work/demo/timeline.json" "$work/long.json"; do
  name="$(basename "$(dirname "$timeline")")"
  [[ "$timeline" == "$work/long.json" ]] && name=long
  "$render" -q "$timeline" "$work/$name.y4m"
  "$render" -q "$timeline" "$work/$name.wav"
  for out in webm mp4; do
    ours=()
    theirs=()
    for ((i = 0; i < runs; i++)); do
      ours+=("$(seconds "$render" -q "$timeline" "$work/$name-ours.$out")")
      # shellcheck disable=SC2086
      theirs+=("$(seconds ff -i "$work/$name.y4m" -i "$work/$name.wav" -pix_fmt yuv420p ${ffmpeg_codecs[$out]} \
        "$work/$name-ffmpeg.$out")")
    done
    a="$(median "${ours[@]}")"
    b="$(median "${theirs[@]}")"
    printf '%-6s %-5s %11.2fs %11.2fs %8.3f\n' "$name" "$out" "$a" "$b" "$(echo "$a / $b" | bc -l)"
  done
done
