#include "video/ReaderChain.h"

#include <QM_SlideDecoder/QM_DataProcess.h>
#include <QM_SlideDecoder/QM_DecMgr.h>

namespace qm {

void VideoDecoderCloser::operator()(VideoDecoder* decoder) const noexcept
{
    decoder->Close();
    DestroyVideoDecoder(decoder);
}

void VideoProcessorCloser::operator()(VideoDecoder* processor) const noexcept
{
    processor->Close();
    DestroyVideoProcessor(processor);
}

void ReaderChain::ReadAheadBy(std::int32_t depth) noexcept
{
    if (depth <= 0 || !ReadAhead::CanWrap(reader))
        return;
    readAhead = ReadAhead::Wrap(reader, depth);
    if (readAhead != nullptr)
        reader = readAhead.get();
}

// The lanes process ahead exactly while the read-ahead is on: they are made
// only for a clip that reads ahead, and switched only here.
void ReaderChain::SetDepth(std::int32_t depth) noexcept
{
    if (lanes != nullptr && depth > 0 && !lanes->Ahead())
        lanes->SetAhead(true);
    if (readAhead != nullptr)
        readAhead->SetDepth(depth);
    else if (reader != nullptr)
        ReadAheadBy(depth);
    if (lanes != nullptr && depth <= 0 && lanes->Ahead())
        lanes->SetAhead(false);
}

void ReaderChain::Release() noexcept
{
    reader = nullptr;
    readAhead.reset();
    lanes.reset();
    processor.reset();
    decoder.reset();
}

void ReaderChain::ReleaseUnderReadAhead() noexcept
{
    lanes.reset();
    processor.reset();
    decoder.reset();
}

} // namespace qm
