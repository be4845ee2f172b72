#!/usr/bin/env bash
# Builds the DLLs, slide-render.exe and the tests for 32-bit and 64-bit
# Windows with mingw-w64, on FFmpeg cross-built from Debian's source, runs
# the test suites under Wine (renders compared with the Linux tool's), and
# checks the zip package by building the example host against it.
#   scripts/test-windows.sh [BUILD_ROOT]      (default: build/ in the repo)
# Under BUILD_ROOT it uses win32/ and win64/ (the project), googletest-win32/
# and googletest-win64/ (GoogleTest built from Debian's sources),
# wine-prefix/ (a Wine prefix of its own, started here and stopped at exit),
# package-win32/ and package-win64/ (the unpacked zips and the host built
# against them), and linux-render/ (slide-render for Linux, unless
# QM_LINUX_SLIDE_RENDER names one already built). FFmpeg, with its codec
# libraries, FreeType, SDL2, HarfBuzz and FriBidi, comes from scripts/build-ffmpeg-windows.sh,
# which caches them outside the tree. The
# dependencies come from `scripts/install-deps.sh windows`.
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

say "FFmpeg for Windows"
mapfile -t ffmpeg < <(QM_JOBS="$jobs" "$root/scripts/build-ffmpeg-windows.sh" i686 x86_64)
declare -A ffmpeg_prefix=([win32]="${ffmpeg[0]}" [win64]="${ffmpeg[1]}")
say "FFmpeg ready"

# slide-render for Linux, whose renders the Windows ones must equal.
linux_render="${QM_LINUX_SLIDE_RENDER:-}"
build_linux_render() {
  local dir="$build_root/linux-render"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQM_BUILD_TESTS=OFF -DQM_BUILD_BENCHMARKS=OFF >"$dir.log" 2>&1
  cmake --build "$dir" -j "$half_jobs" --target slide-render >>"$dir.log" 2>&1
}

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
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_BUILD_TESTS=ON -DQM_BUILD_BENCHMARKS=OFF \
    -DQM_FFMPEG_PREFIX="${ffmpeg_prefix[$arch]}" -DQM_LINUX_SLIDE_RENDER="$linux_render" \
    -DGTest_DIR="$build_root/googletest-$arch/prefix/lib/cmake/GTest" >"$dir.log" 2>&1
  cmake --build "$dir" -j "$half_jobs" >>"$dir.log" 2>&1
}

failed=0
if [ -z "$linux_render" ]; then
  say "building slide-render for Linux"
  build_linux_render || { echo "test-windows: the Linux slide-render failed:"; tail -n 60 "$build_root/linux-render.log"; exit 1; }
  linux_render="$build_root/linux-render/tools/slide-render/slide-render"
fi

say "building win32 and win64"
build_project win32 i686 & pid32=$!
build_project win64 x86_64 & pid64=$!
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

# The zip as a host gets it: unpacked, the example host built against its
# CMake package and run under Wine with the package's DLLs beside it.
check_package() {
  local arch="$1" triplet="$2" dir="$build_root/package-$1"
  rm -rf "$dir" && mkdir -p "$dir"
  (cd "$build_root/$arch" && cpack -G ZIP -B "$dir/zip") >"$dir.log" 2>&1
  (cd "$dir" && cmake -E tar xf "$dir"/zip/QM_SlideDecoder-*-"$arch".zip)
  local prefix
  prefix="$(echo "$dir"/QM_SlideDecoder-*-"$arch")"
  cmake -S "$root/examples/host" -B "$dir/host" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-$triplet.cmake" \
    -DQM_SlideDecoder_DIR="$prefix/lib/cmake/QM_SlideDecoder" >>"$dir.log" 2>&1
  cmake --build "$dir/host" >>"$dir.log" 2>&1
  # The licence and every notice that licenses/README.md lists, SDL2 and
  # FriBidi beside slide-render.exe, and the font beside it and beside
  # QM_Compose.dll, whose titles take it as their default.
  local notice
  for notice in LICENSE licenses/README.md $(grep -o '`[^`]*\.txt`' "$root/licenses/README.md" | tr -d '`' | sed 's|^|licenses/|') \
      bin/DejaVuSans.ttf bin/QM_Compose.dll bin/SDL2.dll bin/libfribidi-0.dll; do
    [ -f "$prefix/$notice" ] || { echo "the package has no $notice" >>"$dir.log"; return 1; }
  done
  # The composition library loads from the zip's folder with the DLLs
  # beside it alone.
  printf '%s\n' '#include <windows.h>' '#include <stdio.h>' \
    'int main(void) { HMODULE m = LoadLibraryW(L"QM_Compose.dll"); printf("QM_Compose.dll: %s\n", m ? "loaded" : "not loaded"); return m ? 0 : 1; }' \
    >"$dir/load-compose.c"
  "$triplet-w64-mingw32-gcc-posix" -O2 -o "$prefix/bin/load-compose.exe" "$dir/load-compose.c" >>"$dir.log" 2>&1
  wine "$prefix/bin/load-compose.exe" >>"$dir.log" 2>&1 || { echo "QM_Compose.dll does not load from the package" >>"$dir.log"; return 1; }
  cp "$prefix"/bin/*.dll "$dir/host/"
  LC_ALL=C.UTF-8 wine "$dir/host/example-host.exe" "$build_root/$arch/tests/windows/renders/containers/media/a.m4a" \
    >>"$dir.log" 2>&1
  grep -q '^audio: 44100 Hz, 2 channels' "$dir.log"
}
for arch in win64:x86_64 win32:i686; do
  say "package ${arch%%:*}"
  check_package "${arch%%:*}" "${arch##*:}" ||
    { failed=1; echo "test-windows: the ${arch%%:*} package failed:"; tail -n 30 "$build_root/package-${arch%%:*}.log"; }
done
say "done"
exit "$failed"
