/* A host written in C: it knows only the public header, and drives a video
 * slide through the C view of its table, slot by slot. Each function
 * returns 0, or the line of the first check that failed. */
#include "FakeVideoC.h"

#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <string.h>

#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition))                                                                          \
            return __LINE__;                                                                       \
    } while (0)

int RunVideoHostPlayback(void)
{
    VideoOutputFormat format;
    VideoSourceParams params;
    SDVideoDecoder* slide;
    const SDVideoDecoderVtbl* v;
    const VideoInfo* info;
    const SDBitmapInfoHeader* black;
    int32_t last = 0, n;

    memset(&format, 0, sizeof format);
    format.Width = 32;
    format.Height = 16;
    format.FrameRate = 25.0;
    memset(&params, 0, sizeof params);
    params.dStart = 1.0;
    FakeVideoAddFile(u"clip.mp4", 32, 16, 25.0, 50, 0);

    slide = SDVideoCreate(&format);
    CHECK(slide != NULL);
    CHECK(SDAddVideoSource(slide, u"clip.mp4", &params) == 1);
    v = slide->lpVtbl;
    info = v->GetVideoInfo(slide);
    CHECK(info->TotalFrames == 75);
    CHECK(info->FrameRate == 25.0);
    CHECK(info->Width == 32 && info->Height == 16);
    CHECK(v->Control(slide, 1, 2, 3) == 0);

    /* Before the clip: the black frame. */
    CHECK(v->SeekFrame(slide, 10, 1) == 10);
    black = v->GetFrame(slide);
    CHECK(black != NULL);
    CHECK(black->biCompression == SD_FOURCC_YV12);
    CHECK(black->biSizeImage == 32 * 16 + 2 * 16 * 8);
    CHECK(SDFramePixels(black)[0] == 16 && SDFramePixels(black)[32 * 16] == 128);
    CHECK(v->CurrentFrame(slide) == black);
    CHECK(FakeVideoLiveDecoders() == 0);

    /* Inside the clip: its frames, one per step. */
    CHECK(v->SeekTime(slide, 1.4, 1) == 1.4);
    CHECK(v->GetFrameIndex(slide) == 35);
    CHECK(FakeVideoFrameIndex(v->GetFrame(slide)) == 10);
    CHECK(FakeVideoFrameFile(v->CurrentFrame(slide)) == 1);
    CHECK(v->NextFrame(slide) == 36);
    CHECK(FakeVideoFrameIndex(v->GetFrame(slide)) == 11);
    CHECK(FakeVideoLiveDecoders() == 1);
    while ((n = v->NextFrame(slide)) != -1) {
        last = n;
        if (n == 74)
            CHECK(FakeVideoFrameIndex(v->GetFrame(slide)) == 49);
    }
    /* The end of the timeline lies past the clip: black, as a seek there. */
    CHECK(last == 75);
    CHECK(v->GetFrame(slide) == black);

    v->Close(slide);
    CHECK(v->NextFrame(slide) == -1);
    SDVideoDestroy(slide);
    CHECK(FakeVideoLiveDecoders() == 0);
    CHECK(FakeVideoCreatedDecoders() == 1);
    return 0;
}

/* README's host loop: it visits every frame of the timeline once, frames 0
 * to TotalFrames - 1, and shows at each what a seek there shows. */
int RunVideoHostLoop(void)
{
    VideoOutputFormat format;
    VideoSourceParams params;
    SDVideoDecoder* video;
    const SDBitmapInfoHeader* frame;
    int32_t total, n, visited = 0;

    memset(&format, 0, sizeof format);
    format.Width = 32;
    format.Height = 16;
    format.FrameRate = 25.0;
    memset(&params, 0, sizeof params);
    params.dStart = 0.4;
    FakeVideoAddFile(u"clip.mp4", 32, 16, 25.0, 20, 0);

    video = SDVideoCreate(&format);
    CHECK(video != NULL);
    CHECK(SDAddVideoSource(video, u"clip.mp4", &params) == 1);
    total = video->lpVtbl->GetVideoInfo(video)->TotalFrames;
    CHECK(total == 30);
    for (n = video->lpVtbl->SeekFrame(video, 0, 1); n >= 0 && n < total; n = video->lpVtbl->NextFrame(video)) {
        frame = video->lpVtbl->GetFrame(video); /* header + YV12 */
        CHECK(n == visited);
        CHECK(frame != NULL);
        if (n < 10)
            CHECK(frame->biCompression == SD_FOURCC_YV12 && SDFramePixels(frame)[0] == 16);
        else
            CHECK(FakeVideoFrameIndex(frame) == n - 10);
        ++visited;
    }
    CHECK(visited == total);
    SDVideoDestroy(video);
    return 0;
}

int RunVideoHostSlotZero(void)
{
    VideoOutputFormat format;
    VideoSourceParams params;
    SDVideoDecoder* slide;

    memset(&format, 0, sizeof format);
    format.Width = 8;
    format.Height = 8;
    memset(&params, 0, sizeof params);
    FakeVideoAddFile(u"clip.mp4", 8, 8, 30.0, 30, 0);

    slide = SDVideoCreate(&format);
    CHECK(slide != NULL);
    CHECK(SDAddVideoSource(slide, u"clip.mp4", &params) == 1);
    CHECK(slide->lpVtbl->GetVideoInfo(slide)->FrameRate == 30.0);
    CHECK(slide->lpVtbl->NextFrame(slide) == 1);
    CHECK(FakeVideoFrameIndex(slide->lpVtbl->GetFrame(slide)) == 1);
    /* Slot 0 with flag 1 destroys and frees, as the destroy export does. */
    CHECK(slide->lpVtbl->Destroy(slide, 1) == (void*)slide);
    CHECK(FakeVideoLiveDecoders() == 0);
    return 0;
}
