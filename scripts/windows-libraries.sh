# The third-party libraries of the Windows build, cross-built with mingw-w64
# from Debian's source packages; sourced by scripts/build-ffmpeg-windows.sh.
#   codecs     OpenH264 (H.264), libvpx (VP9, encoder only), libopus, LAME
#              (encoder only): static libraries linked into FFmpeg's
#              avcodec DLL, so FFmpeg's DLLs stay self-contained.
#   slide-render  FreeType (static; no zlib, PNG, bzip2, Brotli or
#              HarfBuzz) for the sheet's labels, and SDL2 (a DLL, without
#              SDL2main) for --play.
#   text layout   HarfBuzz (static, on that FreeType, with its hb-ft
#              functions; no subsetter, ICU, GLib or Graphite) and FriBidi
#              (a DLL, beside FFmpeg's), for the composition library's titles.
# Each library is cached in a folder of its own, named by library,
# architecture, Debian version and a hash of its recipe (the shell function
# below, so its options), the compilers, nasm and the prefixes of the
# libraries it is built on: a changed recipe rebuilds that library and
# those built on it. Callers set `root` (the repository), `cache` (the
# cache root, with a .locks folder) and `jobs`.

# The libraries FFmpeg links, in the order they are built.
codec_libraries=(opus lame libvpx openh264)

say() { printf 'build-ffmpeg-windows: %s\n' "$*" >&2; }
die() { say "$*"; exit 1; }

# source_version <package>: the newest version of Debian's source package.
source_version() {
  apt-cache showsrc --only-source "$1" 2>/dev/null | awk '/^Version:/ { print $2 }' |
    sort -V | tail -n 1
}

# fetch_debian_source <package> <version>: the source, unpacked with Debian's
# patches once for every architecture; prints its folder. The folder's name
# has no epoch: make takes a colon in a path for a rule.
fetch_debian_source() {
  local package="$1" version="$2" dir="$cache/source/$1-${2#*:}"
  if [ ! -f "$dir/.complete" ]; then
    (
      flock 9
      if [ ! -f "$dir/.complete" ]; then
        say "fetching Debian's source of $package $version"
        rm -rf "$dir" && mkdir -p "$dir"
        (cd "$dir" && apt-get source -q "$package=$version" >"$dir.log" 2>&1) || {
          cat "$dir.log" >&2
          die "apt-get source $package failed: is there a deb-src entry (scripts/install-deps.sh windows)?"
        }
        touch "$dir/.complete"
      fi
    ) 9>"$cache/.locks/source-$package"
  fi
  find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

# The compilers of one architecture, for the recipes.
set_target() {
  triplet="$1-w64-mingw32"
  cc="$triplet-gcc-posix"
  cxx="$triplet-g++-posix"
  toolchain="$root/cmake/toolchains/mingw-$1.cmake"
  if [ "$1" = i686 ]; then arch_cflags="-msse2 -mfpmath=sse"; else arch_cflags=""; fi
}

# recipe_<package> <arch> <source> <prefix> <stage> [<dependency prefix>...]:
# configures and builds in the current folder, installs into <stage> for
# <prefix>.
# _FORTIFY_SOURCE=0: its configure would otherwise enable fortified
# functions, which on mingw need libssp.
recipe_opus() {
  "$2/configure" --host="$triplet" --prefix="$3" --disable-shared --enable-static \
    --disable-doc --disable-extra-programs --disable-stack-protector \
    CC="$cc" CPPFLAGS="-D_FORTIFY_SOURCE=0" CFLAGS="-O2 $arch_cflags"
  make -j "$jobs" && make install DESTDIR="$4"
}

recipe_lame() {
  "$2/configure" --host="$triplet" --prefix="$3" --disable-shared --enable-static \
    --disable-frontend --disable-decoder --disable-gtktest --disable-analyzer-hooks \
    CC="$cc" CFLAGS="-O2 $arch_cflags"
  make -j "$jobs" && make install DESTDIR="$4"
}

recipe_libvpx() {
  local target=x86_64-win64-gcc
  [ "$1" = x86_64 ] || target=x86-win32-gcc
  CROSS="$triplet-" CC="$cc" CXX="$cxx" "$2/configure" --target="$target" --prefix="$3" \
    --disable-shared --enable-static --as=nasm --disable-vp8 --disable-vp9-decoder \
    --disable-examples --disable-tools --disable-docs --disable-unit-tests \
    --disable-install-bins --extra-cflags="$arch_cflags"
  make -j "$jobs" && make install DESTDIR="$4"
}

# Its Makefile writes into the source tree, so it builds in a copy.
recipe_openh264() {
  local make_options=(OS=mingw_nt ARCH="$1" CC="$cc" CXX="$cxx" AR="$triplet-ar"
                      CFLAGS_OPT="-O3 $arch_cflags" PREFIX="$3")
  cp -a "$2/." . &&
    make "${make_options[@]}" -j "$jobs" libopenh264.a &&
    make "${make_options[@]}" install-static DESTDIR="$4"
}

recipe_freetype() {
  cmake -S "$2" -B . -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$3" -DBUILD_SHARED_LIBS=OFF -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
  cmake --build . -j "$jobs" && DESTDIR="$4" cmake --install .
}

# 32-bit: Windows aligns a new thread's stack to 4 bytes only, and what
# SDL's audio thread calls back (the slide library, FFmpeg) keeps SSE values
# on the stack at 16-byte alignment. Assuming 4-byte alignment on entry,
# SDL's functions that call others align the stack to 16 first.
recipe_libsdl2() {
  local flags=()
  [ "$1" = x86_64 ] || flags=(-DCMAKE_C_FLAGS="$arch_cflags -mincoming-stack-boundary=2")
  cmake -S "$2" -B . -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$3" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF \
    -DSDL2_DISABLE_SDL2MAIN=ON -DSDL2_DISABLE_UNINSTALL=ON "${flags[@]}"
  cmake --build . -j "$jobs" && DESTDIR="$4" cmake --install .
}

# HarfBuzz's own OpenType functions and its FreeType bridge (hb-ft, on
# the FreeType above: its prefix is the first dependency). No threads
# library: its locks are then Windows' own critical sections.
recipe_harfbuzz() {
  local freetype="$5"
  cmake -S "$2" -B . -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$3" -DBUILD_SHARED_LIBS=OFF -DHB_HAVE_FREETYPE=ON -DHB_BUILD_SUBSET=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_Threads=ON \
    -DFREETYPE_INCLUDE_DIR_ft2build="$freetype/include/freetype2" \
    -DFREETYPE_INCLUDE_DIR_freetype2="$freetype/include/freetype2" \
    -DFREETYPE_LIBRARY="$freetype/lib/libfreetype.a"
  cmake --build . -j "$jobs" && DESTDIR="$4" cmake --install .
}

# The library and its pkg-config file alone (no fribidi program, tests or
# manual pages, whose tables it would generate with the host's compiler).
# A DLL (LGPL: an embedder may replace it), with libgcc linked in, so it
# needs only the system's DLLs; no libtool archive, which names the prefix
# by its absolute path.
recipe_fribidi() {
  "$2/configure" --host="$triplet" --prefix="$3" --enable-shared --disable-static \
    CC="$cc" CFLAGS="-O2 $arch_cflags" LDFLAGS="-static-libgcc"
  make -C lib -j "$jobs" && make -C lib install DESTDIR="$4" && make install-pkgconfigDATA DESTDIR="$4" &&
    rm "$4$3/lib/libfribidi.la"
}

# A cache entry's pkg-config files name their folders relative to
# themselves, so an entry works wherever the cache is, and whatever folder it
# was first built in. Its own folder is ${pcfiledir}/../..; another entry
# of the cache it names (FFmpeg's files name the codec libraries' folders)
# is that entry's sibling. An entry's folder is the one whose name ends in
# the 12 hex digits of its hash.
relocatable_prefix='${pcfiledir}/../..'
entry_name='[^/ =]*-\(i686\|x86_64\)-[^/ =]*-[0-9a-f]\{12\}'

# relocate_pkg_config <entry>: rewrites its pkg-config files that still
# name a folder by its absolute path (entries of before are mended on use).
relocate_pkg_config() {
  local pc built_in
  for pc in "$1"/lib/pkgconfig/*.pc; do
    [ -f "$pc" ] || continue
    built_in="$(sed -n 's/^prefix=//p' "$pc" | head -n 1)"
    [ "$built_in" != "$relocatable_prefix" ] || continue
    # A new file, not one written in place: joined prefixes hold hard links
    # to it and are mended on their own.
    sed -e "s#^prefix=.*#prefix=$relocatable_prefix#" \
        -e "s#/[^ =]*/$(basename "$built_in")\\b#\${prefix}#g" \
        -e "s#/[^ =]*/\\($entry_name\\)\\b#\${pcfiledir}/../../../\\1#g" "$pc" >"$pc.relocated" &&
      mv "$pc.relocated" "$pc" || die "cannot rewrite $pc"
  done
}

# mend_entry <entry>: relocates the pkg-config files of a finished entry,
# under its lock, unless they are already relocatable.
mend_entry() {
  if grep -L -x -F "prefix=$relocatable_prefix" "$1"/lib/pkgconfig/*.pc 2>/dev/null | grep -q .; then
    ( flock 9; relocate_pkg_config "$1" ) 9>"$cache/.locks/$(basename "$1")" || exit 1
  fi
}

# library_prefix <package> <arch> <version> [<dependency prefix>...]: where
# that build lives.
library_prefix() {
  local hash
  hash="$( { echo "$3"; declare -f "recipe_$1"; cat "$root/cmake/toolchains/mingw-common.cmake" \
             "$root/cmake/toolchains/mingw-$2.cmake"; "$2-w64-mingw32-gcc-posix" --version | head -n 1;
             "$2-w64-mingw32-g++-posix" --version | head -n 1; nasm -v;
             [ "$#" -le 3 ] || printf '%s\n' "${@:4}"; } | sha256sum | cut -c1-12)"
  echo "$cache/$1-$2-$3-$hash"
}

# build_library <package> <arch> [<dependency prefix>...]: builds it unless
# cached; prints its prefix.
build_library() {
  local package="$1" arch="$2" version prefix depends=("${@:3}")
  version="$(source_version "$package")"
  [ -n "$version" ] || die "no source package $package: is there a deb-src entry (scripts/install-deps.sh windows)?"
  prefix="$(library_prefix "$package" "$arch" "${version#*:}" "${depends[@]}")"
  if [ ! -f "$prefix/.complete" ]; then
    local source
    source="$(fetch_debian_source "$package" "$version")"
    (
      flock 9
      [ ! -f "$prefix/.complete" ] || exit 0
      local work="$prefix.work" start=$SECONDS
      rm -rf "$work" "$prefix" && mkdir -p "$work/build"
      set_target "$arch"
      say "$arch: building $package ${version#*:} with $jobs jobs"
      (cd "$work/build" && "recipe_$package" "$arch" "$source" "$prefix" "$work/stage" "${depends[@]}") >"$work/build.log" 2>&1 || {
        tail -n 40 "$work/build.log" >&2
        die "$arch: $package failed; the whole log is $work/build.log"
      }
      mv "$work/stage$prefix" "$prefix"
      rm -rf "$work"
      relocate_pkg_config "$prefix"
      touch "$prefix/.complete"
      say "$arch: $package built in $(( SECONDS - start )) s"
    ) 9>"$cache/.locks/$(basename "$prefix")" || exit 1
  fi
  mend_entry "$prefix"
  echo "$prefix"
}
