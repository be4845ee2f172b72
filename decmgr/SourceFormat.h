// The records of GetVideoSourceFormat and GetAudioSourceFormat: what a
// source really is, and what the decoders do to it.
#ifndef QM_DECMGR_SOURCEFORMAT_H
#define QM_DECMGR_SOURCEFORMAT_H

#include "FileVideoDecoder.h"
#include "MediaSource.h"

#include <QM_SlideDecoder/QM_DecMgr.h>

namespace decmgr {

void DescribeVideoSource(const FileVideoDecoder& decoder, SDVideoSourceFormat& format) noexcept;
void DescribeAudioSource(const MediaSource& source, SDAudioSourceFormat& format) noexcept;

} // namespace decmgr

#endif
