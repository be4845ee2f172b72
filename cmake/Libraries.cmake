# What every library of the project is built with.
#
# Product code is compiled once, into object libraries: the shared library
# links them, and so do the tests and benchmarks that drive its parts from
# inside. An object library's include path is its library's folder (where
# its private headers live, quoted relative to that folder) and include/
# (the installed headers and the shared helpers), never the repo root.

# Shared libraries on ELF link with -Wl,--no-undefined: a library that uses
# another's symbols must name it. Clang keeps the sanitizer runtimes in the
# executable, so a sanitized (or fuzzing) clang build leaves their symbols
# to the executable and cannot use it.
set(QM_NO_UNDEFINED OFF)
if(NOT WIN32 AND NOT APPLE)
  set(QM_NO_UNDEFINED ON)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (QM_SANITIZE OR CMAKE_CXX_FLAGS MATCHES "-fsanitize"))
    set(QM_NO_UNDEFINED OFF)
  endif()
endif()

# qm_object_library(<target> <sources>...): product code of the library
# whose folder is the current source directory.
function(qm_object_library target)
  add_library(${target} OBJECT ${ARGN})
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${target} PUBLIC ${QM_LIBRARY_DIR})
  target_link_libraries(${target} PUBLIC QM_Interface)
endfunction()

# qm_shared_library(<target> <object libraries>...): the shared library made
# of those object libraries. Only what a file marks for export is exported.
# Outside Windows it is versioned: libX.so.<major.minor.patch> with the
# SONAME libX.so.<major> and the two usual links; hosts linked against it
# load it by that SONAME. (A DLL's name stays as Windows hosts import it.)
function(qm_shared_library target)
  add_library(${target} SHARED)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINKER_LANGUAGE CXX)
  if(NOT WIN32)
    set_target_properties(${target} PROPERTIES
      VERSION ${PROJECT_VERSION}
      SOVERSION ${PROJECT_VERSION_MAJOR})
  endif()
  target_link_libraries(${target} PUBLIC QM_Interface PRIVATE ${ARGN})
  if(QM_NO_UNDEFINED)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()
