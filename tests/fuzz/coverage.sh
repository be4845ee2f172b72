#!/bin/sh
# Measures the lines and branches of each library that the fuzzers reach,
# from scratch and the same way on every run:
#
#   tests/fuzz/coverage.sh
#
# Builds the fuzzers in build/fuzz-coverage with clang-14's source-based
# coverage (-fprofile-instr-generate -fcoverage-mapping, no sanitizers),
# writes the seeds, grows one corpus per fuzzer from its seeds and kept
# inputs with a fixed random seed and a fixed number of runs (-seed=1
# -runs=N, one process), then runs each fuzzer once over its seeds, kept
# inputs and grown corpus (-runs=0, one profile per module:
# LLVM_PROFILE_FILE=...-%p-%m.profraw), merges the profiles with
# llvm-profdata-14 and prints llvm-cov-14 report's totals for each
# library's folders.
#
# Environment: QM_COVERAGE_BUILD (default build/fuzz-coverage),
# QM_COVERAGE_RUNS_API, QM_COVERAGE_RUNS_MEDIA, QM_COVERAGE_RUNS_TIMELINE
# (the runs that grow each corpus), QM_FUZZ_WORK (a folder of corpora that
# tests/fuzz/run.sh grew, measured too when given), QM_FUZZ_JOBS.
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${QM_COVERAGE_BUILD:-$root/build/fuzz-coverage}"
work="${QM_FUZZ_WORK:-}"
jobs="${QM_FUZZ_JOBS:-4}"
flags="-fsanitize=fuzzer-no-link -fprofile-instr-generate -fcoverage-mapping"
fuzzers="qm_fuzz_api_sequence qm_fuzz_media qm_fuzz_timeline"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=Debug -DQM_FUZZ=ON -DQM_BUILD_BENCHMARKS=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" -j "$jobs" --target $fuzzers >/dev/null
seeds="$build/seeds"
rm -rf "$seeds"
sh "$root/tests/fuzz/make_seeds.sh" "$seeds"

runs_of() {
  case "$1" in
    qm_fuzz_api_sequence) echo "${QM_COVERAGE_RUNS_API:-40000}" ;;
    qm_fuzz_media) echo "${QM_COVERAGE_RUNS_MEDIA:-3000}" ;;
    *) echo "${QM_COVERAGE_RUNS_TIMELINE:-40000}" ;;
  esac
}

profiles="$build/profiles"
grown="$build/corpus"
rm -rf "$profiles" "$grown" "$build/growing"
mkdir -p "$profiles" "$build/growing"
for fuzzer in $fuzzers; do
  kept="$root/tests/fuzz/corpus/${fuzzer#qm_fuzz_}"
  inputs="$seeds/$fuzzer"
  if [ -d "$kept" ] && [ -n "$(ls -A "$kept")" ]; then inputs="$inputs $kept"; fi
  mkdir -p "$grown/$fuzzer"
  # The growing run's own profile is not measured.
  LLVM_PROFILE_FILE="$build/growing/%p.profraw" "$build/tests/fuzz/$fuzzer" -seed=1 -runs="$(runs_of "$fuzzer")" \
    -timeout=30 -rss_limit_mb=4096 -max_len=65536 "$grown/$fuzzer" $inputs >"$profiles/$fuzzer-grow.log" 2>&1
  corpora="$grown/$fuzzer $inputs"
  if [ -n "$work" ] && [ -d "$work/$fuzzer" ] && [ -n "$(ls -A "$work/$fuzzer")" ]; then
    corpora="$corpora $work/$fuzzer"
  fi
  # shellcheck disable=SC2086
  LLVM_PROFILE_FILE="$profiles/$fuzzer-%p-%m.profraw" "$build/tests/fuzz/$fuzzer" -runs=0 -timeout=30 \
    -rss_limit_mb=4096 $corpora >"$profiles/$fuzzer.log" 2>&1
  echo "$fuzzer: $(ls "$grown/$fuzzer" | wc -l) grown inputs"
done
rm -rf "$build/growing"
objects="$build/tests/fuzz/qm_fuzz_api_sequence"
for fuzzer in qm_fuzz_media qm_fuzz_timeline; do
  objects="$objects -object $build/tests/fuzz/$fuzzer"
done
llvm-profdata-14 merge -sparse "$profiles"/*.profraw -o "$profiles/all.profdata"
for lib in "$build"/slide/libQM_SlideDecoder.so "$build"/decmgr/libQM_DecMgr.so "$build"/dataprocess/libQM_DataProcess.so \
  "$build"/log/libQM_Log.so; do
  objects="$objects -object $lib"
done

# One line per library: its folders' totals.
report() {
  name="$1"; shift
  set -- $(for dir in "$@"; do echo "$root/$dir"; done)
  # shellcheck disable=SC2086
  llvm-cov-14 report $objects -instr-profile "$profiles/all.profdata" "$@" | tail -n 1 |
    awk -v name="$name" '{ printf "%-18s lines %6s of %5d   branches %6s of %5d\n", name, $10, $8, $13, $11 }'
}
report "QM_SlideDecoder" slide
report "QM_DecMgr" decmgr
report "QM_DataProcess" dataprocess
report "QM_Log" log
report "slide-render" tools/slide-render
