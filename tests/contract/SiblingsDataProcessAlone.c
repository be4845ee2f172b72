#include <QM_SlideDecoder/QM_DataProcess.h>
