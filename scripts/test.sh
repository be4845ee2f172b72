#!/usr/bin/env bash
# Installs the dependencies, builds and runs every test suite: a release
# build, then the same suites under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the Windows builds under Wine where
# scripts/test-windows.sh exists.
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
if [ -x "$root/scripts/test-windows.sh" ] && [ "${QM_SKIP_WINDOWS:-0}" != 1 ]; then
  "$root/scripts/test-windows.sh"
fi
run_suite "$root/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo
