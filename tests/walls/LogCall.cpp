// Library code that calls the log.
#include <QM_SlideDecoder/QM_Log.h>

extern "C" QM_SIBLING_API void WallProbeLogs() { LogTrace(u"probe"); }
