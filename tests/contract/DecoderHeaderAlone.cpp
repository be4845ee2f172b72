#include <QM_SlideDecoder/QM_Decoder.hpp>
