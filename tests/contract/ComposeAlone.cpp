#include <QM_SlideDecoder/QM_Compose.h>
