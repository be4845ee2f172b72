#include <QM_SlideDecoder/QM_Log.h>
