# The version macros of the public header must state project(VERSION): the
# build stops here when they do not.
file(READ ${PROJECT_SOURCE_DIR}/include/QM_SlideDecoder/QM_SlideDecoder.h qm_public_header)
foreach(part MAJOR MINOR PATCH)
  string(REGEX MATCH "#define SD_VERSION_${part} ([0-9]+)" found "${qm_public_header}")
  set(qm_header_${part} "${CMAKE_MATCH_1}")
endforeach()
string(REGEX MATCH "#define SD_VERSION_STRING \"([^\"]*)\"" found "${qm_public_header}")
set(qm_header_string "${CMAKE_MATCH_1}")
set(qm_header_version "${qm_header_MAJOR}.${qm_header_MINOR}.${qm_header_PATCH}")
if(NOT qm_header_version STREQUAL PROJECT_VERSION OR NOT qm_header_string STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "QM_SlideDecoder.h states version ${qm_header_version} (\"${qm_header_string}\"), "
    "project(VERSION) is ${PROJECT_VERSION}: change both together")
endif()
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/include/QM_SlideDecoder/QM_SlideDecoder.h)
