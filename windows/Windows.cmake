# The Windows build of QM_SlideDecoder.dll and its siblings' DLLs, included
# by the top-level CMakeLists.txt before any library is declared:
#   * the export table comes from QM_SlideDecoder.def alone (no dllexport
#     anywhere), with an entry point that does no work;
#   * the three siblings are imported by ordinal only, through import
#     libraries that dlltool makes from ordinal-only .def files;
#   * on 32-bit, exports and sibling functions are stdcall (LogTrace is
#     cdecl), exported under undecorated names.

set(QM_WINDOWS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(QM_WINDOWS_BINARY_DIR ${CMAKE_BINARY_DIR}/windows)
file(MAKE_DIRECTORY ${QM_WINDOWS_BINARY_DIR})

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(QM_WINDOWS_32BIT ON)
else()
  set(QM_WINDOWS_32BIT OFF)
endif()
enable_language(RC)
if(NOT CMAKE_DLLTOOL)
  message(FATAL_ERROR "dlltool not found: use a toolchain file from cmake/toolchains")
endif()

# Executables and the DLLs they load share one folder, where Windows (and
# Wine) look for a program's DLLs first.
set(QM_WINDOWS_RUNTIME_DIR ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${QM_WINDOWS_RUNTIME_DIR})

# qm_windows_def(<var> <name>): the path of windows/<name>.def for this
# target. The .def files carry the 32-bit stdcall decoration (name@bytes);
# the 64-bit build, which has no decoration, uses a copy without it.
function(qm_windows_def var name)
  set(source ${QM_WINDOWS_DIR}/${name}.def)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  if(QM_WINDOWS_32BIT)
    set(${var} ${source} PARENT_SCOPE)
  else()
    file(READ ${source} text)
    string(REGEX REPLACE "([A-Za-z0-9_])@[0-9]+" "\\1" text "${text}")
    qm_windows_write_def(plain ${name}.plain "${text}")
    set(${var} ${plain} PARENT_SCOPE)
  endif()
endfunction()

# qm_windows_write_def(<var> <name> <text>): writes <text> to <name>.def in
# the build tree (only when it changes, so nothing relinks for nothing).
function(qm_windows_write_def var name text)
  set(def ${QM_WINDOWS_BINARY_DIR}/${name}.def)
  file(WRITE ${def}.tmp "${text}")
  configure_file(${def}.tmp ${def} COPYONLY)
  set(${var} ${def} PARENT_SCOPE)
endfunction()

# qm_windows_import_library(<output> <def>): a command that makes an import
# library from a .def with dlltool. -k strips the decoration from the
# imported names while the symbols keep it, which is what 32-bit stdcall
# callers link against.
function(qm_windows_import_library output def)
  set(kill_at)
  if(QM_WINDOWS_32BIT)
    set(kill_at -k)
  endif()
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_DLLTOOL} ${kill_at} -d ${def} -l ${output}
    DEPENDS ${def}
    COMMENT "Import library ${output}"
    VERBATIM)
endfunction()

# The siblings, by ordinal only.
set(qm_sibling_import_libraries)
foreach(sibling QM_DecMgr QM_DataProcess QM_Log)
  qm_windows_def(def ${sibling})
  set(library ${QM_WINDOWS_BINARY_DIR}/lib${sibling}.ordinals.a)
  qm_windows_import_library(${library} ${def})
  list(APPEND qm_sibling_import_libraries ${library})
endforeach()
add_custom_target(qm_sibling_imports DEPENDS ${qm_sibling_import_libraries})

# qm_windows_slide_library(<target>): the slide library's DLL, called where
# the target is declared.
function(qm_windows_slide_library target)
  qm_windows_def(qm_slide_def QM_SlideDecoder)
  # The version resource: a resource section, the export table untouched.
  set(rc ${QM_WINDOWS_BINARY_DIR}/QM_SlideDecoder.rc)
  configure_file(${QM_WINDOWS_DIR}/QM_SlideDecoder.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${QM_WINDOWS_DIR}/DllMain.cpp ${qm_slide_def} ${rc})
  add_dependencies(${target} qm_sibling_imports)
  target_link_libraries(${target} PRIVATE ${qm_sibling_import_libraries})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    RUNTIME_OUTPUT_DIRECTORY ${QM_WINDOWS_RUNTIME_DIR}
    LINK_DEPENDS "${qm_slide_def};${qm_sibling_import_libraries}")
  if(QM_WINDOWS_32BIT)
    # The exported names without their decoration. The import library that
    # the linker writes would then lack it too, so dlltool writes it again
    # from the decorated .def.
    target_link_options(${target} PRIVATE -Wl,--kill-at)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_DLLTOOL} -k -d ${qm_slide_def} -l $<TARGET_LINKER_FILE:${target}>
      VERBATIM)
  endif()
  install(FILES ${qm_slide_def} DESTINATION ${CMAKE_INSTALL_LIBDIR} RENAME ${target}.def)
endfunction()

# qm_windows_sibling_library(<target>): a sibling library's DLL
# (QM_DecMgr.dll, QM_DataProcess.dll, QM_Log.dll: the names the slide
# library imports), or the composition library's (QM_Compose.dll), called
# where the target is declared. It exports its
# functions at the ordinals of windows/<target>.def and by name
# (windows/QM_Log.host.def adds the log's QM_LogSetCallback), and nothing
# else. On 32-bit the names are undecorated, and dlltool writes the import
# library again with the decoration that stdcall callers link against, as
# for the slide library.
function(qm_windows_sibling_library target)
  qm_windows_def(def ${target})
  file(READ ${def} text)
  string(REPLACE " NONAME" "" text "${text}")
  if(EXISTS ${QM_WINDOWS_DIR}/${target}.host.def)
    qm_windows_def(host_def ${target}.host)
    file(READ ${host_def} host_text)
    string(REGEX REPLACE ".*\nEXPORTS\n" "" host_text "${host_text}")
    string(APPEND text "${host_text}")
  endif()
  qm_windows_write_def(def ${target}.exports "${text}")
  target_sources(${target} PRIVATE ${def})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    RUNTIME_OUTPUT_DIRECTORY ${QM_WINDOWS_RUNTIME_DIR}
    LINK_DEPENDS ${def})
  if(QM_WINDOWS_32BIT)
    target_link_options(${target} PRIVATE -Wl,--kill-at)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_DLLTOOL} -k -d ${def} -l $<TARGET_LINKER_FILE:${target}>
      VERBATIM)
  endif()
  install(FILES ${def} DESTINATION ${CMAKE_INSTALL_LIBDIR} RENAME ${target}.def)
endfunction()

# FFmpeg's DLLs and SDL2.dll beside everything that loads them.
file(GLOB qm_ffmpeg_dlls ${QM_FFMPEG_PREFIX}/bin/*.dll)
file(COPY ${qm_ffmpeg_dlls} DESTINATION ${QM_WINDOWS_RUNTIME_DIR})

# slide-render's labels: DejaVu Sans beside the program, Debian's build of
# the font (fonts-dejavu-core, from the fonts-dejavu source package).
find_file(QM_DEJAVU_SANS DejaVuSans.ttf PATHS /usr/share/fonts/truetype/dejavu
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(COPY ${QM_DEJAVU_SANS} DESTINATION ${QM_WINDOWS_RUNTIME_DIR})

# Test programs are listed when ctest runs them (under Wine), not while
# they are built, so the build needs no Wine.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
