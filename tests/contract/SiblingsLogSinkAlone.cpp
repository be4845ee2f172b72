#include <QM_SlideDecoder/QM_LogSink.h>
