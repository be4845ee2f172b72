#include "QM_Log.h"
