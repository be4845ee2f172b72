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

#endif /* QM_SIBLINGAPI_H */
