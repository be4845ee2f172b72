#!/usr/bin/env bash
# The first command on a fresh machine: installs what is needed, builds
# slide-render, makes the sample media and renders the demo timeline into
# out/demo.mp4. QM_JOBS=N limits the parallel build jobs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/demo"
out="$root/out"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_TESTS=OFF -DQM_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j "${QM_JOBS:-$(nproc)}" --target slide-render
"$root/examples/demo/make-media.sh" "$out/demo"
"$build/tools/slide-render/slide-render" "$out/demo/timeline.json" "$out/demo.mp4"
echo "The demo is in $out/demo.mp4 (its timeline and media are in $out/demo/)."
