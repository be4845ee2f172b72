#!/usr/bin/env bash
# Installs the dependencies, builds and runs every test suite: under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzzers for a
# bounded time (QM_FUZZ_SECONDS each, default 60; QM_SKIP_FUZZ=1 leaves them
# out), then a release build, then the Windows builds under Wine
# (QM_SKIP_WINDOWS=1 leaves them out).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"

groups=()
if [ -x "$root/scripts/test-windows.sh" ] && [ "${QM_SKIP_WINDOWS:-0}" != 1 ]; then groups+=(windows); fi
"$root/scripts/install-deps.sh" "${groups[@]}"

run_suite() {
  local dir="$1"; shift
  cmake -S "$root" -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600
}

run_suite "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON -DQM_BUILD_BENCHMARKS=OFF
if [ "${QM_SKIP_FUZZ:-0}" != 1 ]; then
  QM_FUZZ_JOBS="$jobs" sh "$root/tests/fuzz/run.sh" "${QM_FUZZ_SECONDS:-60}"
fi
run_suite "$root/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ -x "$root/scripts/test-windows.sh" ] && [ "${QM_SKIP_WINDOWS:-0}" != 1 ]; then
  # The Windows renders are compared with the release build's.
  QM_LINUX_SLIDE_RENDER="$root/build/release/tools/slide-render/slide-render" "$root/scripts/test-windows.sh"
fi
