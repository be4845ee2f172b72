#!/usr/bin/env bash
# Builds QM_SlideDecoder.dll for 32-bit and 64-bit Windows with mingw-w64 and
# runs the test suites under Wine.
#   scripts/test-windows.sh [BUILD_ROOT]      (default: build/ in the repo)
# Under BUILD_ROOT it uses win32/ and win64/ (the project), googletest-win32/
# and googletest-win64/ (GoogleTest built from Debian's sources) and
# wine-prefix/ (a Wine prefix of its own, started here and stopped at exit).
# The dependencies come from `scripts/install-deps.sh windows`.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_root="$(mkdir -p "${1:-$root/build}" && cd "${1:-$root/build}" && pwd)"
jobs="${QM_JOBS:-$(nproc)}"
half_jobs=$(( jobs > 1 ? jobs / 2 : 1 ))
start=$SECONDS

say() { printf 'test-windows: %s (%ds)\n' "$*" $(( SECONDS - start )); }

# Wine: its own prefix, a persistent wineserver (otherwise output piped
# from a Wine program is held until the server exits), no debug channels,
# no Mono or Gecko installers.
export WINEPREFIX="$build_root/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
mkdir -p "$WINEPREFIX"
stop_wine() { wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT
wineserver -p || true  # already running for this prefix
wine wineboot -i >"$build_root/wineboot.log" 2>&1 &
wineboot_pid=$!

# GoogleTest as a DLL, so the test programs and the test-double DLLs share
# one test registry. Its link takes no symbols of the static runtime along
# into the export table.
build_googletest() {
  local arch="$1" dir="$build_root/googletest-$1"
  if [ -f "$dir/prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then return; fi
  cmake -S /usr/src/googletest -B "$dir/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-$2.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DBUILD_GMOCK=OFF \
    -DCMAKE_SHARED_LINKER_FLAGS="-static -Wl,--exclude-libs,ALL" \
    -DCMAKE_INSTALL_PREFIX="$dir/prefix" >"$dir.log" 2>&1
  cmake --build "$dir/build" -j "$half_jobs" >>"$dir.log" 2>&1
  cmake --install "$dir/build" >>"$dir.log" 2>&1
}

build_project() {
  local arch="$1" dir="$build_root/$1"
  build_googletest "$arch" "$2"
  cmake -S "$root" -B "$dir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-$2.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_BUILD_BENCHMARKS=OFF \
    -DGTest_DIR="$build_root/googletest-$arch/prefix/lib/cmake/GTest" >"$dir.log" 2>&1
  cmake --build "$dir" -j "$half_jobs" >>"$dir.log" 2>&1
}

say "building win32 and win64"
build_project win32 i686 & pid32=$!
build_project win64 x86_64 & pid64=$!
failed=0
wait "$pid32" || { failed=1; echo "test-windows: win32 build failed:"; tail -n 60 "$build_root/win32.log"; }
wait "$pid64" || { failed=1; echo "test-windows: win64 build failed:"; tail -n 60 "$build_root/win64.log"; }
wait "$wineboot_pid" || { failed=1; echo "test-windows: wineboot failed:"; tail -n 20 "$build_root/wineboot.log"; }
[ "$failed" -eq 0 ] || exit 1
say "built"

for arch in win64 win32; do
  say "ctest $arch"
  # Under load Wine now and then fails to start a program or crashes a
  # process on its way out (docs/windows.md); a test gets one more run, so a
  # test that really fails still fails.
  ctest --test-dir "$build_root/$arch" --output-on-failure -j "$jobs" --timeout 60 --repeat until-pass:2 || failed=1
done
say "done"
exit "$failed"
