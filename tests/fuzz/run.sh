#!/bin/sh
# Builds the fuzzers (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, coverage for the whole tree), replays the kept
# inputs under tests/fuzz/corpus/, then runs each fuzzer for a bounded time
# over its seeds, the kept inputs and what earlier runs found.
#
#   tests/fuzz/run.sh [seconds per fuzzer]      (default 60)
#
# Environment: QM_FUZZ_BUILD (build directory, default build/fuzz),
# QM_FUZZ_WORK (corpora and findings, default <build>/fuzz-work),
# QM_FUZZ_CC / QM_FUZZ_CXX (default clang-14 / clang++-14), QM_FUZZ_JOBS.
# A finding stops the script with a non-zero status; the input is in
# <work>/<fuzzer>-findings/.
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-60}"
build="${QM_FUZZ_BUILD:-$root/build/fuzz}"
work="${QM_FUZZ_WORK:-$build/fuzz-work}"
jobs="${QM_FUZZ_JOBS:-4}"

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER="${QM_FUZZ_CC:-clang-14}" -DCMAKE_CXX_COMPILER="${QM_FUZZ_CXX:-clang++-14}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_SANITIZE=ON -DQM_FUZZ=ON -DQM_BUILD_BENCHMARKS=OFF \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
cmake --build "$build" -j "$jobs" --target qm_fuzz_api_sequence qm_fuzz_media qm_fuzz_timeline
sh "$root/tests/fuzz/make_seeds.sh" "$work/seeds"

# A fuzzer's own output (and FFmpeg's messages about broken inputs) goes to
# <work>/<fuzzer>.log; the console gets the final statistics, or the end of
# the log when a run fails.
run_logged() {
  log="$1"; shift
  if "$@" >"$log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
  else
    status=$?
    tail -n 80 "$log"
    echo "== failed (status $status); the whole output is in $log"
    exit "$status"
  fi
}

for fuzzer in qm_fuzz_api_sequence qm_fuzz_media qm_fuzz_timeline; do
  binary="$build/tests/fuzz/$fuzzer"
  kept="$root/tests/fuzz/corpus/${fuzzer#qm_fuzz_}"
  findings="$work/$fuzzer-findings"
  mkdir -p "$work/$fuzzer" "$findings"
  corpora="$work/$fuzzer $work/seeds/$fuzzer"
  if [ -d "$kept" ] && [ -n "$(ls -A "$kept")" ]; then
    echo "== $fuzzer: replaying the kept inputs"
    run_logged "$work/$fuzzer-replay.log" "$binary" -timeout=10 -rss_limit_mb=4096 "$kept"/*
    corpora="$corpora $kept"
  fi
  echo "== $fuzzer: fuzzing for $seconds s"
  run_logged "$work/$fuzzer.log" "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -max_len=65536 -artifact_prefix="$findings/" -print_final_stats=1 $corpora
done
