# Cross-compiles for 32-bit Windows with Debian's mingw-w64 toolchain:
#   cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-i686.cmake
set(QM_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
# SSE2 and scalar SSE arithmetic, as on x86_64 (and as FFmpeg's build for
# this target): doubles round as they do on 64-bit, not through the x87's
# wider registers, so both builds compute the same samples.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
