/* Where QM_Log writes its lines. Without a callback, the environment
 * variable QM_LOG, read once when the first line is written, names the
 * destination: "stderr", or the path of a file that lines are appended to
 * (UTF-8 on POSIX, the native wide path on Windows). Unset or empty, or a
 * file that cannot be opened: lines are dropped silently. */
#ifndef QM_LOGSINK_H
#define QM_LOGSINK_H

#include <QM_SlideDecoder/QM_SiblingApi.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Levels a callback receives. */
#define QM_LOG_LEVEL_ERROR 0 /* a line written through LogError */
#define QM_LOG_LEVEL_TRACE 1 /* a line written through LogTrace */

/* Receives one complete line, UTF-8, null-terminated, without a line end:
 * "YYYY-MM-DDTHH:MM:SS.mmmZ LEVEL text", the time in UTC, LEVEL "ERROR" or
 * "TRACE", text the formatted message without its trailing line end. The
 * line is valid only during the call. */
typedef void(QM_SIBLING_CDECL* QM_LogCallback)(int level, const char* utf8line, void* user);

/* Sends every later line to callback (with user passed back), in place of
 * the QM_LOG destination; a null callback returns to that destination.
 * Thread-safe: lines from several threads reach the callback one at a time,
 * and once this function returns the previous callback is no longer called,
 * so its user data may be released. The callback runs on the logging
 * thread; a line it writes through LogError or LogTrace is dropped. */
QM_SIBLING_API void SD_CALL QM_LogSetCallback(QM_LogCallback callback, void* user);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QM_LOGSINK_H */
