/* The decoder-manager double's audio files, scripted from C (the C host
 * test). The C++ API is FakeAudio.h; both script the same double. */
#ifndef QM_TEST_FAKEAUDIOC_H
#define QM_TEST_FAKEAUDIOC_H

#include <QM_SlideDecoder/QM_SlideDecoder.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Describes an audio file to GetAudioFileInfo (16 bits, CapsFlag 0) and lets
 * CreateAudioDecoder open it at the same rate and channel count. Its
 * decoders deliver FakeAudioSample(id, i) as source sample i, for the whole
 * described length. Returns the file's id (1, 2, ...). */
int32_t FakeAudioAddFile(const SDChar16* path, int32_t rate, int32_t channels, double duration);

/* Source sample i (interleaved, from 0 at the start of the file) of the
 * file with the given id, as its decoders deliver it. */
int16_t FakeAudioSample(int32_t file, int64_t index);

/* Decoders created and not yet handed back. */
int32_t FakeAudioLiveDecoders(void);

/* Decoders created since the start of the test. */
int32_t FakeAudioCreatedDecoders(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
