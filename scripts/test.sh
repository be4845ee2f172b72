#!/usr/bin/env bash
# Installs the dependencies, builds and runs every test suite: under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzzers for a
# bounded time (QM_FUZZ_SECONDS each, default 60; QM_SKIP_FUZZ=1 leaves them
# out), then the threaded suites under ThreadSanitizer (QM_SKIP_TSAN=1
# leaves them out), then a release build, then the Windows builds under Wine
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

# The suites whose code runs on threads of the library's own (the video
# read-ahead, the processing lanes, the video slide, and the whole library
# with the real siblings), built with clang's ThreadSanitizer and only as
# far as they need. FFmpeg's libraries are not instrumented: the
# suppressions leave out what happens inside them, not the library's
# threads.
run_tsan_suites() {
  local dir="$root/build/tsan" flags="-fsanitize=thread -fno-omit-frame-pointer"
  local suites=(video/video_read_ahead_tests video/video_slide_tests library/library_read_ahead_tests
                library/library_tests)
  CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQM_BUILD_BENCHMARKS=OFF "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread
  cmake --build "$dir" -j "$jobs" --target "${suites[@]##*/}"
  local suite
  for suite in "${suites[@]}"; do
    TSAN_OPTIONS="suppressions=$root/tests/tsan/ffmpeg.supp halt_on_error=1" "$dir/tests/$suite"
  done
}

run_suite "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON -DQM_BUILD_BENCHMARKS=OFF
if [ "${QM_SKIP_FUZZ:-0}" != 1 ]; then
  QM_FUZZ_JOBS="$jobs" sh "$root/tests/fuzz/run.sh" "${QM_FUZZ_SECONDS:-60}"
fi
if [ "${QM_SKIP_TSAN:-0}" != 1 ]; then
  run_tsan_suites
fi
run_suite "$root/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ -x "$root/scripts/test-windows.sh" ] && [ "${QM_SKIP_WINDOWS:-0}" != 1 ]; then
  # The Windows renders are compared with the release build's.
  QM_LINUX_SLIDE_RENDER="$root/build/release/tools/slide-render/slide-render" "$root/scripts/test-windows.sh"
fi
