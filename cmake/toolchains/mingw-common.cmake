# The part of the mingw-w64 toolchain files that both architectures share;
# mingw-i686.cmake and mingw-x86_64.cmake set QM_MINGW_TRIPLET and
# CMAKE_SYSTEM_PROCESSOR, then include this. The -posix compilers are used
# because GoogleTest needs the C++ threading library.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${QM_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QM_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QM_MINGW_TRIPLET}-windres)
set(CMAKE_DLLTOOL ${QM_MINGW_TRIPLET}-dlltool)

# The compiler's runtime (libgcc, libstdc++, winpthread) is linked into
# every module, so a host, or Wine, needs no runtime DLL next to ours.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Libraries and packages come from the mingw sysroot and from the packages
# named by <Package>_DIR (GoogleTest built for this target: GTest_DIR);
# programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QM_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# FFmpeg built for this target: QM_FFMPEG_PREFIX is the prefix that
# scripts/build-ffmpeg-windows.sh prints. pkg-config reads its .pc files
# alone, never the build machine's. (The project refuses to configure
# without it; try_compile's reading of this file does not see it and
# leaves the environment as the project's reading set it.)
if(QM_FFMPEG_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${QM_FFMPEG_PREFIX})
  set(ENV{PKG_CONFIG_LIBDIR} ${QM_FFMPEG_PREFIX}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
endif()

# Test programs run under Wine on the build machine.
find_program(QM_WINE wine)
if(QM_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QM_WINE})
endif()
