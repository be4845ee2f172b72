# Installation: the four libraries, the public headers, a pkg-config file
# (QM_SlideDecoder.pc) and a CMake package, so that a host can write
#   find_package(QM_SlideDecoder REQUIRED)
#   target_link_libraries(host PRIVATE QM_SlideDecoder::QM_SlideDecoder)
# The package's targets: QM_SlideDecoder::QM_SlideDecoder (the library, its
# include folder and the log, so that a host linking it alone can take the
# log's lines through QM_LogSetCallback), QM_SlideDecoder::QM_Log,
# QM_SlideDecoder::QM_DecMgr, QM_SlideDecoder::QM_DataProcess and, where it
# is built, QM_SlideDecoder::QM_Compose (the composition library, which
# links the slide library).
include(CMakePackageConfigHelpers)

set(QM_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/QM_SlideDecoder)
set(qm_installed_libraries QM_SlideDecoder QM_DecMgr QM_DataProcess QM_Log)
if(TARGET QM_Compose)
  list(APPEND qm_installed_libraries QM_Compose)
endif()

if(NOT WIN32)
  # The slide library finds its siblings beside itself, wherever the
  # prefix is moved.
  set_target_properties(${qm_installed_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()

install(TARGETS QM_Interface ${qm_installed_libraries}
  EXPORT QM_SlideDecoderTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

# Hosts write #include <QM_SlideDecoder/QM_SlideDecoder.h>: the include
# path is the prefix's include folder, which puts no generic name such as
# QM_Log.h on it.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/QM_SlideDecoder
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT QM_SlideDecoderTargets
  NAMESPACE QM_SlideDecoder::
  DESTINATION ${QM_INSTALL_CMAKEDIR})

set(qm_config_in ${CMAKE_CURRENT_BINARY_DIR}/QM_SlideDecoderConfig.cmake.in)
file(WRITE ${qm_config_in} [=[
@PACKAGE_INIT@
include("${CMAKE_CURRENT_LIST_DIR}/QM_SlideDecoderTargets.cmake")
check_required_components(QM_SlideDecoder)
]=])
configure_package_config_file(${qm_config_in}
  ${CMAKE_CURRENT_BINARY_DIR}/QM_SlideDecoderConfig.cmake
  INSTALL_DESTINATION ${QM_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/QM_SlideDecoderConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/QM_SlideDecoderConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/QM_SlideDecoderConfigVersion.cmake
  DESTINATION ${QM_INSTALL_CMAKEDIR})

# The .pc file: paths relative to the prefix the file is installed under.
file(RELATIVE_PATH qm_pc_libdir ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig
  ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" qm_pc_libdir "${qm_pc_libdir}")
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/QM_SlideDecoder.pc CONTENT [=[
prefix=${pcfiledir}/@qm_pc_libdir@
libdir=${prefix}/@CMAKE_INSTALL_LIBDIR@
includedir=${prefix}/@CMAKE_INSTALL_INCLUDEDIR@

Name: QM_SlideDecoder
Description: Media files on a timeline, delivered as one audio and one video stream
Version: @PROJECT_VERSION@
Libs: -L${libdir} -lQM_SlideDecoder -lQM_Log
Cflags: -I${includedir}
]=] @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/QM_SlideDecoder.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The licence, and the notices of the third-party code each package carries
# (licenses/README.md): on Windows at the package's top, elsewhere in the
# documentation folder.
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/licenses/ DESTINATION licenses)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/licenses/README.md ${PROJECT_SOURCE_DIR}/licenses/nlohmann-json.txt
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/licenses)
endif()

if(WIN32)
  # The Windows package: bin/ holds what a host deploys beside its program
  # (the four DLLs and FFmpeg's), slide-render.exe with SDL2.dll and the
  # DejaVu Sans font; lib/ the import libraries (decorated for stdcall
  # callers on 32-bit) and each DLL's .def file, from which other toolchains
  # make theirs; include/ the headers; LICENSE and licenses/.
  # `cmake --build <dir> --target package` zips it.
  install(FILES ${qm_ffmpeg_dlls} ${QM_DEJAVU_SANS} DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(CPACK_GENERATOR ZIP)
  set(CPACK_STRIP_FILES ON)
  if(QM_WINDOWS_32BIT)
    set(CPACK_SYSTEM_NAME win32)
  else()
    set(CPACK_SYSTEM_NAME win64)
  endif()
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  include(CPack)
endif()
