/* A log library that counts lines instead of writing them: the stand-in a
 * deployment may put in place of the log, by file. */
#include <QM_SlideDecoder/QM_Log.h>
#include <QM_SlideDecoder/QM_LogSink.h>

QM_SIBLING_API int qm_replacement_log_lines;

void SD_CALL LogError(const SDChar16* message)
{
    (void)message;
    ++qm_replacement_log_lines;
}

void QM_SIBLING_CDECL LogTrace(const SDChar16* format, ...)
{
    (void)format;
    ++qm_replacement_log_lines;
}

void SD_CALL QM_LogSetCallback(QM_LogCallback callback, void* user)
{
    (void)callback, (void)user;
}
