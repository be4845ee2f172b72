#!/usr/bin/env bash
# The first command on a fresh machine: installs what is needed, builds
# slide-render, makes the sample media and renders the demo timeline into
# out/demo.mp4, with a picture of the timeline in out/demo-sheet.png, and the
# composition demo into out/compose.mp4.
#   QM_BUILD_DIR=DIR   build there instead of build/demo
#   QM_OUT_DIR=DIR     write the media and the video there instead of out/
#   QM_JOBS=N          at most N parallel build jobs
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${QM_BUILD_DIR:-$root/build/demo}")"
out="$(realpath -m "${QM_OUT_DIR:-$root/out}")"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_TESTS=OFF -DQM_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j "${QM_JOBS:-$(nproc)}" --target slide-render
mkdir -p "$out"
"$root/examples/demo/make-media.sh" "$out/demo"
"$build/tools/slide-render/slide-render" "$out/demo/timeline.json" "$out/demo.mp4"
"$build/tools/slide-render/slide-render" "$out/demo/timeline.json" --sheet "$out/demo-sheet.png"
"$root/examples/compose/make-media.sh" "$out/compose"
"$build/tools/slide-render/slide-render" "$out/compose/composition.json" "$out/compose.mp4"
echo "The demo is in $out/demo.mp4 (its timeline and media are in $out/demo/), a picture"
echo "of its timeline in $out/demo-sheet.png, the composition demo in $out/compose.mp4"
echo "(its timeline and media in $out/compose/). To watch the first in a window:"
echo "  $build/tools/slide-render/slide-render $out/demo/timeline.json --play"
