/* The decoder-manager double's video files, scripted from C (the C host
 * test). The C++ API is FakeVideo.h; both script the same double. */
#ifndef QM_TEST_FAKEVIDEOC_H
#define QM_TEST_FAKEVIDEOC_H

#include <QM_SlideDecoder/QM_SlideDecoder.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Describes a video file to GetVideoFileInfo and lets CreateVideoDecoder
 * open it. Its decoders hand out one distinct frame per source frame.
 * Returns the file's id (1, 2, ...), written into each of its frames. */
int32_t FakeVideoAddFile(const SDChar16* path, int32_t width, int32_t height, double frameRate,
                         int32_t totalFrames, int32_t capsFlag);

/* The id of the file a frame of the double comes from, or -1 for a null
 * frame or any other frame. */
int32_t FakeVideoFrameFile(const SDBitmapInfoHeader* frame);

/* The source frame index (from 0 at the start of the file) a frame of the
 * double shows, or -1 for a null frame or any other frame. */
int32_t FakeVideoFrameIndex(const SDBitmapInfoHeader* frame);

/* Decoders created and not yet handed back. */
int32_t FakeVideoLiveDecoders(void);

/* Decoders created since the start of the test. */
int32_t FakeVideoCreatedDecoders(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
