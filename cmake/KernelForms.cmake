# What the kernels' vector forms are built with, for every library that has
# them (slide/audio, compose).

# qm_x86_wide_forms(<var>): sets <var> ON where this build may hold forms
# wider than SSE2 (AVX2, AVX-512): x86-64 with GCC or Clang (32-bit x86 has
# eight vector registers, which the wide forms would spill from at every
# step). On 64-bit Windows the stack is aligned to 16 bytes only, and GCC
# may spill 32- and 64-byte vectors to it with aligned moves, which fault
# (Debian's mingw-w64 GCC is patched to emit unaligned ones; others are
# not). The assembler (binutils 2.38 or later) turns each aligned vector
# move of the wide forms into its unaligned form, as quick on aligned data
# (qm_x86_wide_form); an assembler without the option leaves Windows on
# SSE2.
function(qm_x86_wide_forms var)
  set(wide OFF)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8 AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set(wide ON)
    if(MINGW)
      include(CheckCXXCompilerFlag)
      check_cxx_compiler_flag(-Wa,-muse-unaligned-vector-move QM_HAVE_UNALIGNED_VECTOR_MOVE)
      set(wide ${QM_HAVE_UNALIGNED_VECTOR_MOVE})
    endif()
  endif()
  set(${var} ${wide} PARENT_SCOPE)
endfunction()

# qm_x86_wide_form(<source> <options>...): builds a wide form's file with
# its instruction set's options, and on Windows with unaligned vector
# moves.
function(qm_x86_wide_form source)
  set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS "${ARGN}")
  if(MINGW)
    set_property(SOURCE ${source} APPEND PROPERTY COMPILE_OPTIONS -Wa,-muse-unaligned-vector-move)
  endif()
endfunction()
