#include "QM_Decoder.hpp"
