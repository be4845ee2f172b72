// Linkage of the sibling libraries' functions: C names, the platform's
// standard convention for exported functions (stdcall on 32-bit Windows),
// default visibility where symbols are hidden by default.
#ifndef QM_SIBLINGAPI_H
#define QM_SIBLINGAPI_H

#include <QM_SlideDecoder/QM_SlideDecoder.h>

#if defined(_WIN32)
#  define QM_SIBLING_API
#  define QM_SIBLING_CDECL __cdecl
#else
#  define QM_SIBLING_API __attribute__((visibility("default")))
#  define QM_SIBLING_CDECL
#endif

#endif // QM_SIBLINGAPI_H
