#!/bin/sh
# Renders a timeline with the Linux slide-render and with slide-render.exe
# under Wine, and compares the two files:
#   compare-render.sh WINE EXE LINUX_TOOL TIMELINE WORKDIR KIND TOLERANCE
# KIND y4m: byte for byte. wav: the header byte for byte, the samples
# within TOLERANCE (0: byte for byte; else as compare-samples.sh takes it). png: the frame at 2.5 s (--frame),
# sheet: the picture of the timeline with its labels (--sheet), each pixel
# for pixel (decoded by the ffmpeg tool: PNG's compression may differ).
# play: the first picture --play shows (below); with a TOLERANCE, the
# shots' PSNR must be at least TOLERANCE dB.
# The Windows file's name is not ASCII. The files stay in WORKDIR only when
# they differ.
set -eu
wine="$1" exe="$2" linux="$3" timeline="$4" work="$5" kind="$6" tolerance="$7"
mkdir -p "$work"
linux_out="$work/linux.$kind"
windows_out="$work/windows-ünï.$kind"
rm -f "$linux_out" "$windows_out"
fail() { echo "compare-render: $*"; exit 1; }

# --play under Xvfb (an X authority file in WORKDIR, a display number of
# this process's own, sound to SDL's disk driver): the window's first picture
# (shot), pixel for pixel.
if [ "$kind" = play ]; then
  timeline="$(cd "$(dirname "$timeline")" && pwd)/$(basename "$timeline")"
  play() { # output, program...
    shot="$1"; shift
    (cd "$work" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=audio.raw timeout 120 \
       xvfb-run -a -n $(( 100 + $$ % 400 )) -f "$work/Xauthority" -s "-screen 0 800x600x24" \
       "$@" "$timeline" --play --play-script "shot:$shot quit") 2>&1 | grep "shows" || fail "no shot"
  }
  play linux.png "$linux"
  play windows-ünï.png "$wine" "$exe"
  linux_out="$work/linux.png" windows_out="$work/windows-ünï.png"
  pixels() { ffmpeg -nostdin -hide_banner -loglevel error -i "$1" -f rawvideo -pix_fmt rgba - | md5sum; }
  if [ "$tolerance" -eq 0 ]; then
    [ "$(pixels "$linux_out")" = "$(pixels "$windows_out")" ] || fail "the play shots differ"
    echo "compare-render: the play shots are identical, pixel for pixel"
  else
    psnr="$(ffmpeg -nostdin -hide_banner -i "$linux_out" -i "$windows_out" -filter_complex "[0][1]psnr" -f null - 2>&1 |
            sed -n 's/.*PSNR.* average:\([0-9.inf]*\).*/\1/p')"
    echo "compare-render: the play shots differ by a PSNR of $psnr dB (at least $tolerance)"
    [ "$psnr" = inf ] || awk -v p="$psnr" -v t="$tolerance" 'BEGIN { exit !(p >= t) }' || fail "the play shots differ"
  fi
  rm -f "$linux_out" "$windows_out" "$work/audio.raw" "$work/Xauthority"
  exit 0
fi

if [ "$kind" = png ] || [ "$kind" = sheet ]; then
  linux_out="$work/linux.png" windows_out="$work/windows-ünï.png"
  if [ "$kind" = png ]; then picture="--frame 2.5"; else picture="--sheet"; fi
  "$linux" --quiet $picture "$linux_out" "$timeline"
  "$wine" "$exe" --quiet $picture "$windows_out" "$timeline"
  pixels() { ffmpeg -nostdin -hide_banner -loglevel error -i "$1" -f rawvideo -pix_fmt rgba - | md5sum; }
  [ "$(pixels "$linux_out")" = "$(pixels "$windows_out")" ] || fail "the $kind pictures differ"
  echo "compare-render: the $kind pictures are identical, pixel for pixel"
  rm -f "$linux_out" "$windows_out"
  exit 0
fi

"$linux" --quiet "$timeline" "$linux_out"
"$wine" "$exe" --quiet "$timeline" "$windows_out"
if cmp -s "$linux_out" "$windows_out"; then
  echo "compare-render: identical, $(wc -c <"$linux_out") bytes"
  rm -f "$linux_out" "$windows_out"
  exit 0
fi
[ "$kind" = wav ] && [ "$tolerance" != 0 ] || { cmp "$linux_out" "$windows_out" || true; fail "the files differ"; }

# WAV with a tolerance: the 44-byte header alike, then the samples.
cmp -n 44 "$linux_out" "$windows_out" || fail "the headers differ"
channels="$(od -An -tu2 -j22 -N2 "$linux_out" | tr -d ' ')"
rate="$(od -An -tu4 -j24 -N4 "$linux_out" | tr -d ' ')"
sh "$(dirname "$0")/compare-samples.sh" "$linux_out" "$windows_out" 44 "$channels" "$rate" "$tolerance"
