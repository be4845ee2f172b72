// QM_Log, the log. Every line the slide library writes goes through one of
// these two functions.
#ifndef QM_LOG_H
#define QM_LOG_H

#include <QM_SlideDecoder/QM_SiblingApi.h>

#ifdef __cplusplus
extern "C" {
#endif

// [1] Writes one message (UTF-16, null-terminated) as an error line.
QM_SIBLING_API void SD_CALL LogError(const SDChar16* message)
    QM_SIBLING_LINK_NAME(QMLog, LogError);

// [2] Writes one line formatted printf-style from a UTF-16 format. %s takes
// a UTF-16 string (const SDChar16*), %d an int32, %f %e %g doubles; the
// caller removes the arguments (variadic C convention everywhere).
QM_SIBLING_API void QM_SIBLING_CDECL LogTrace(const SDChar16* format, ...)
    QM_SIBLING_LINK_NAME(QMLog, LogTrace);

#ifdef __cplusplus
} // extern "C"
#endif

#endif // QM_LOG_H
