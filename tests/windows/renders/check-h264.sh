#!/bin/sh
# H.264 from slide-render.exe under Wine, whose FFmpeg has OpenH264's
# encoder and not x264's: a .mp4 render with no codec named is H.264 and
# AAC by ffprobe, with every frame, and decodes to pictures close to the
# Linux tool's Y4M render of the same timeline (lossy: the PSNR over all
# frames must reach MIN_AVERAGE dB and every frame's MIN_FRAME dB). x264's
# settings and a codec the build lacks are argument errors (exit 2) that
# name what the build takes.
#   check-h264.sh WINE EXE LINUX_TOOL TIMELINE WORKDIR MIN_AVERAGE MIN_FRAME
set -eu
wine="$1" exe="$2" linux="$3" timeline="$4" work="$5" min_average="$6" min_frame="$7"
rm -rf "$work" && mkdir -p "$work"
fail() { echo "check-h264: $*"; exit 1; }

"$wine" "$exe" --quiet "$timeline" "$work/windows.mp4"
"$linux" --quiet "$timeline" "$work/linux.y4m"
probe() { ffprobe -v error -select_streams "$1" -count_frames -show_entries "stream=$2" -of csv=p=0 "$3"; }
frames="$(probe v:0 nb_read_frames "$work/linux.y4m")"
video="$(probe v:0 codec_name,nb_read_frames "$work/windows.mp4")"
audio="$(probe a:0 codec_name "$work/windows.mp4")"
echo "check-h264: video $video, audio $audio; the Linux render has $frames frames"
[ "$video" = "h264,$frames" ] && [ "$audio" = aac ] || fail "not H.264 and AAC with every frame"

# Frame by frame in order (the two files count time differently).
ffmpeg -nostdin -hide_banner -loglevel error -i "$work/windows.mp4" -i "$work/linux.y4m" -lavfi \
  "[0:v]settb=1/25,setpts=N[a];[1:v]settb=1/25,setpts=N[b];[a][b]psnr=stats_file=$work/psnr.txt" -f null -
awk -v average="$min_average" -v least="$min_frame" -v frames="$frames" '
  { split($6, field, ":"); p = field[2]; sum += p; ++n; if (n == 1 || p < lowest) lowest = p }
  END {
    printf "check-h264: PSNR %.2f dB on average (at least %s), %.2f dB in the worst of %d frames (at least %s)\n",
           sum / n, average, lowest, n, least
    exit !(n == frames && sum / n >= average && lowest >= least) }' "$work/psnr.txt" || fail "the pictures differ too much"

refused() { # expected text, arguments...
  expected="$1"; shift
  if "$wine" "$exe" --quiet "$@" "$timeline" "$work/refused.mp4" 2>"$work/stderr"; then fail "$* was taken"; else rc=$?; fi
  [ "$rc" -eq 2 ] && grep -q -- "$expected" "$work/stderr" || { cat "$work/stderr"; fail "$*: exit $rc"; }
  [ ! -e "$work/refused.mp4" ] || fail "$* wrote a file"
}
refused "give a bitrate instead (--bitrate)" --crf 20
refused "presets are for h264 through libx264" --preset slow
# FFV1, which the Windows FFmpeg leaves out, is a codec this build lacks.
refused "this build has no encoder for ffv1 (ffv1); it offers h264, vp9, mpeg4" --video-codec ffv1
echo "check-h264: --crf, --preset and a codec the build lacks refused with exit 2"
rm -rf "$work"
