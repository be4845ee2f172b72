#!/bin/sh
# Measures the lines and branches of each library that the fuzzers reach:
# builds the fuzzers with clang's source-based coverage
# (-fprofile-instr-generate -fcoverage-mapping, no sanitizers), runs each
# once over its seeds, the kept inputs and the corpus that tests/fuzz/run.sh
# grew, and prints llvm-cov-14's totals per library.
#
#   tests/fuzz/coverage.sh
#
# Environment: QM_FUZZ_WORK (the corpora, default build/fuzz/fuzz-work, as
# run.sh leaves them), QM_COVERAGE_BUILD (default build/fuzz-coverage),
# QM_FUZZ_JOBS.
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="${QM_FUZZ_WORK:-$root/build/fuzz/fuzz-work}"
build="${QM_COVERAGE_BUILD:-$root/build/fuzz-coverage}"
jobs="${QM_FUZZ_JOBS:-4}"
flags="-fsanitize=fuzzer-no-link -fprofile-instr-generate -fcoverage-mapping"
fuzzers="qm_fuzz_api_sequence qm_fuzz_media qm_fuzz_timeline"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=Debug -DQM_FUZZ=ON -DQM_BUILD_BENCHMARKS=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" -j "$jobs" --target $fuzzers >/dev/null
[ -d "$work/seeds" ] || sh "$root/tests/fuzz/make_seeds.sh" "$work/seeds"

profiles="$build/profiles"
rm -rf "$profiles"
mkdir -p "$profiles"
objects="$build/tests/fuzz/qm_fuzz_api_sequence"
for fuzzer in $fuzzers; do
  corpora=""
  for dir in "$work/seeds/$fuzzer" "$work/$fuzzer" "$root/tests/fuzz/corpus/${fuzzer#qm_fuzz_}"; do
    if [ -d "$dir" ] && [ -n "$(ls -A "$dir")" ]; then corpora="$corpora $dir"; fi
  done
  LLVM_PROFILE_FILE="$profiles/$fuzzer-%p-%m.profraw" "$build/tests/fuzz/$fuzzer" -runs=0 -timeout=30 \
    -rss_limit_mb=4096 $corpora >"$profiles/$fuzzer.log" 2>&1
done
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
