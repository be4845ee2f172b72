/* What the sibling libraries' headers share: the linkage of their
 * functions (C names, the platform's standard convention for exported
 * functions, stdcall on 32-bit Windows, default visibility where symbols
 * are hidden by default) and the decoder objects they exchange with the
 * slide library. The headers compile as C and as C++. */
#ifndef QM_SIBLINGAPI_H
#define QM_SIBLINGAPI_H

#include <QM_SlideDecoder/QM_SlideDecoder.h>

/* A decoder object: in C++ the class of QM_Decoder.hpp, in C its C view
 * from QM_SlideDecoder.h. Both name the same object. */
#ifdef __cplusplus
#include <QM_SlideDecoder/QM_Decoder.hpp>
typedef AudioDecoder QM_AudioObject;
typedef VideoDecoder QM_VideoObject;
#else
typedef SDAudioDecoder QM_AudioObject;
typedef SDVideoDecoder QM_VideoObject;
#endif

#if defined(_WIN32)
#  define QM_SIBLING_API
#  define QM_SIBLING_CDECL __cdecl
#else
#  define QM_SIBLING_API __attribute__((visibility("default")))
#  define QM_SIBLING_CDECL
#endif

/* The symbol a sibling function is linked by. On Windows the slide library
 * imports each function from its sibling's DLL by ordinal, so a host cannot
 * take the call over. ELF has one namespace for the whole process: a host
 * that defined a function of its own called LogTrace or SetCrop would
 * receive the library's calls. There each function is linked by its name
 * prefixed with its library's ("QMLog_LogTrace"), which no host defines by
 * accident; code that includes these headers calls and defines the
 * prefixed name and is written with the plain one. A library of the same
 * file name put in the sibling's place (or the tests' doubles, which define
 * these functions) still replaces the sibling. */
#if defined(__ELF__)
#  define QM_SIBLING_LINK_NAME(library, name) __asm__(#library "_" #name)
#else
#  define QM_SIBLING_LINK_NAME(library, name)
#endif

#endif /* QM_SIBLINGAPI_H */
