// A process that writes two lines through the log and exits; the sink tests
// run it with different QM_LOG settings.
#include <QM_SlideDecoder/QM_Log.h>

int main()
{
    LogTrace(u"trace %d %s\r\n", 7, u"\u03a9");
    LogError(u"error line");
    return 0;
}
