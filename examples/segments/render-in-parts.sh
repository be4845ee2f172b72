#!/bin/sh
# Renders TIMELINE into OUTPUT in N video segments and one audio job (the
# whole audio in the final codec), all run side by side by GNU Parallel on
# this machine's cores, then joins them: the video and the audio copied.
#
#   render-in-parts.sh TIMELINE.json OUTPUT.mp4 N [video encoder settings...]
#
# With COMPARE=1 it first renders the timeline whole into OUTPUT's name
# with .whole before the extension, and prints both times and their ratio,
# measured in the same run (prefix the command with `taskset -c 0-5` to
# hold both to the same cores).
set -eu
if [ $# -lt 3 ]; then
    echo "usage: $0 TIMELINE.json OUTPUT N [video encoder settings...]" >&2
    exit 2
fi
timeline=$1 output=$2 parts=$3
shift 3
base=${output%.*}
now() { date +%s.%N; }

if [ "${COMPARE:-0}" = 1 ]; then
    start=$(now)
    slide-render "$timeline" "$base.whole.${output##*.}" --quiet "$@"
    whole=$(echo "$(now) - $start" | bc)
fi

rm -f "$base".part*.mkv "$base".audio.m4a
start=$(now)
slide-render "$timeline" --plan "$parts" "$base.mkv" --quiet "$@" > "$base.jobs"
# The audio job comes first, so that it starts at once.
parallel --will-cite -j "$parts" --halt now,fail=1 < "$base.jobs"
# A timeline without audio or without video has no audio job.
if [ -e "$base.audio.m4a" ]; then set -- "$base.audio.m4a"; else set --; fi
# The part numbers have leading zeros: the shell lists them in order.
slide-render --join "$output" "$@" "$base".part*.mkv --quiet
split=$(echo "$(now) - $start" | bc)

if [ "${COMPARE:-0}" = 1 ]; then
    echo "whole: $whole s; $parts segments, the audio and the join: $split s; whole / segments: $(echo "scale=2; $whole / $split" | bc)"
else
    echo "$parts segments, the audio and the join: $split s"
fi
