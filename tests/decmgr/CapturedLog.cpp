/*
 * Collects what LogError and LogTrace are given in one process-wide list, in call order, until
 * ClearLoggedLines empties it; a trace's arguments after the format are dropped.
 */
#include "CapturedLog.h"

#include <QM_SlideDecoder/QM_Log.h>

namespace dmtest {
namespace {

std::vector<LoggedLine>& Lines()
{
    static std::vector<LoggedLine> lines;
    return lines;
}

} // namespace

const std::vector<LoggedLine>& LoggedLines() { return Lines(); }
void ClearLoggedLines() { Lines().clear(); }

} // namespace dmtest

extern "C" {
QM_SIBLING_API void SD_CALL LogError(const SDChar16* message) { dmtest::Lines().push_back({true, message}); }
QM_SIBLING_API void QM_SIBLING_CDECL LogTrace(const SDChar16* format, ...) { dmtest::Lines().push_back({false, format}); }
}
