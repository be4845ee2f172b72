#include "QM_DataProcess.h"
