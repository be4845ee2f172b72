/*
 * Both log functions append the string they are given to one shared list, LogTrace leaving its
 * arguments unexpanded, so tests compare formats such as "file name[%s]", not finished messages.
 */
#include "CapturedLog.h"

#include <QM_SlideDecoder/QM_Log.h>

namespace dmtest {
namespace {

std::vector<std::u16string>& Formats()
{
    static std::vector<std::u16string> formats;
    return formats;
}

} // namespace

const std::vector<std::u16string>& LoggedFormats() { return Formats(); }
void ClearLoggedFormats() { Formats().clear(); }

} // namespace dmtest

extern "C" {
QM_SIBLING_API void SD_CALL LogError(const SDChar16* message) { dmtest::Formats().emplace_back(message); }
QM_SIBLING_API void QM_SIBLING_CDECL LogTrace(const SDChar16* format, ...) { dmtest::Formats().emplace_back(format); }
}
