// Finishing a libswscale context (sws_init_context) with the horizontal
// filter that loads its pixels one by one rather than with AVX2 gathers.
//
// libswscale 6 takes its AVX2 horizontal filter (eight-bit sources, output
// widths that are a multiple of 16) wherever the processor has AVX2 and
// libavutil does not flag its gathers as slow. On the AMD EPYC processor
// this library is measured on, that filter takes one and a half times as
// long as the SSSE3 one: 0.56 against 0.38 ms for 1280x720 to 640x360
// bicubic, most of a scale. Both write the same values (FFmpeg's own tests
// hold its vector forms to the C one), so only the time changes.
#ifndef QM_DATAPROCESS_SCALERCONTEXT_H
#define QM_DATAPROCESS_SCALERCONTEXT_H

struct SwsContext;

namespace qm::dp {

// sws_init_context(context, nullptr, nullptr) >= 0, with the context's
// functions chosen as on a processor flagged with slow gathers. Safe to call
// from several threads; the process's CPU flags are the same afterwards.
bool InitScalerContext(SwsContext* context) noexcept;

} // namespace qm::dp

#endif // QM_DATAPROCESS_SCALERCONTEXT_H
