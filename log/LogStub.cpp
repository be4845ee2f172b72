// Placeholder log: accepts every line and writes nothing.
#include "QM_Log.h"

extern "C" {
QM_SIBLING_API void SD_CALL LogError(const SDChar16*) {}
QM_SIBLING_API void QM_SIBLING_CDECL LogTrace(const SDChar16*, ...) {}
}
