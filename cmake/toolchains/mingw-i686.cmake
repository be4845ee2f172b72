# Cross-compiles for 32-bit Windows with Debian's mingw-w64 toolchain:
#   cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-i686.cmake
set(QM_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
# SSE2 and scalar SSE arithmetic, as on x86_64 (and as FFmpeg's build for
# this target): doubles round as they do on 64-bit, not through the x87's
# wider registers, so both builds compute the same samples.
# A 32-bit Windows caller keeps the stack aligned to 4 bytes only (MSVC
# does, and so do threads some libraries start), while GCC assumes 16 and
# spills SSE registers with aligned moves: every function that needs more
# than 4 realigns its own frame, so that a host built by any compiler may
# call the exports.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mincoming-stack-boundary=2")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mincoming-stack-boundary=2")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
