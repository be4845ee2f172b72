#include <QM_SlideDecoder/QM_SlideDecoder.h>
