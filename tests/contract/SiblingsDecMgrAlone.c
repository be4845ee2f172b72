#include <QM_SlideDecoder/QM_DecMgr.h>
