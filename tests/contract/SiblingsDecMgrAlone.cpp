#include "QM_DecMgr.h"
