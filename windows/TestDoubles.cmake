# The sibling test doubles on Windows, included by tests/CMakeLists.txt in
# place of tests/doubles/CMakeLists.txt.
#
# On Linux the doubles are linked into each test program, whose definitions
# of the sibling functions take precedence over the siblings that the slide
# library names. A DLL's imports name their module, so here:
#   * qm_test_doubles.dll is built from the same sources as the Linux
#     doubles (tests/doubles/*.cpp, the test main included) and exports all
#     of them by name: the test programs link against it for the doubles'
#     scripting API and their main;
#   * QM_DecMgr.dll, QM_DataProcess.dll and QM_Log.dll, which the slide
#     library imports by ordinal, export the sibling functions by ordinal
#     only, each forwarded to its definition in qm_test_doubles.dll.
# One DLL holds every double, so the doubles share their state (the video
# journal, the lifecycle checks) as they do on Linux, and GoogleTest's DLL
# gives the test program and the doubles one test registry.
#
# They all live in bin/doubles/ with the programs that run against them and
# a copy of the slide library: the real siblings in bin/ have the same names.
set(QM_WINDOWS_DOUBLES_DIR ${QM_WINDOWS_RUNTIME_DIR}/doubles)

file(GLOB qm_double_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/doubles/*.cpp)
add_library(qm_test_doubles SHARED ${qm_double_sources})
set_target_properties(qm_test_doubles PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${QM_WINDOWS_DOUBLES_DIR})
target_include_directories(qm_test_doubles PUBLIC ${PROJECT_SOURCE_DIR}/tests/doubles)
target_link_libraries(qm_test_doubles PUBLIC QM_Interface QM_SlideDecoder GTest::gtest)
target_link_libraries(qm_test_doubles PRIVATE qm_log_format)
# Everything the doubles define, and nothing of the static libraries they
# are linked with (the C++ runtime, the log formatter).
target_link_options(qm_test_doubles PRIVATE -Wl,--export-all-symbols -Wl,--exclude-libs,ALL)

# GoogleTest's DLLs beside the test programs, in both folders.
foreach(gtest_target GTest::gtest GTest::gtest_main)
  get_target_property(gtest_dll ${gtest_target} IMPORTED_LOCATION_RELEASE)
  if(gtest_dll)
    file(COPY ${gtest_dll} DESTINATION ${QM_WINDOWS_RUNTIME_DIR})
    file(COPY ${gtest_dll} DESTINATION ${QM_WINDOWS_DOUBLES_DIR})
  endif()
endforeach()

# The slide library, which a program here loads from its own folder, and
# which then loads the doubles' sibling DLLs beside it.
set(qm_doubles_slide ${QM_WINDOWS_DOUBLES_DIR}/QM_SlideDecoder.dll)
add_custom_command(OUTPUT ${qm_doubles_slide}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:QM_SlideDecoder> ${qm_doubles_slide}
  DEPENDS QM_SlideDecoder
  VERBATIM)
add_custom_target(qm_doubles_slide DEPENDS ${qm_doubles_slide})
add_dependencies(qm_test_doubles qm_doubles_slide)

# The ordinal-only forwarders. Each line "Name @N NONAME" of the sibling's
# .def becomes "Name = qm_test_doubles.Name @N NONAME".
foreach(sibling QM_DecMgr QM_DataProcess QM_Log)
  qm_windows_def(def ${sibling})
  file(READ ${def} text)
  string(REGEX REPLACE "\n([ \t]+)([^ \t\n;]+)([ \t]+@)" "\n\\1\\2 = qm_test_doubles.\\2\\3" text "${text}")
  qm_windows_write_def(forwarders ${sibling}.doubles "${text}")
  add_library(qm_double_${sibling} SHARED ${forwarders})
  set_target_properties(qm_double_${sibling} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${sibling}
    RUNTIME_OUTPUT_DIRECTORY ${QM_WINDOWS_DOUBLES_DIR}
    LINKER_LANGUAGE C)
  # Loaded by the slide library, never linked.
  add_dependencies(qm_test_doubles qm_double_${sibling})
endforeach()
