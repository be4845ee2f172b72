#include "QM_SlideDecoder.h"
