/* A small host of QM_SlideDecoder, in C: puts one media file on an audio
 * timeline and on a video timeline, reads both to the end and prints what
 * it got.
 *   example-host FILE
 * The audio is read through the exported functions, the video through the
 * slots of the handle's table (SeekFrame, then NextFrame, frames 0 to
 * TotalFrames - 1). The
 * library's log lines are shown on stderr through the log's callback. */
#include <QM_SlideDecoder/QM_LogSink.h>
#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>
#endif

static void QM_SIBLING_CDECL PrintLogLine(int level, const char* line, void* user)
{
    (void)user;
    fprintf(stderr, "log %s: %s\n", level == QM_LOG_LEVEL_ERROR ? "error" : "trace", line);
}

#ifdef _WIN32
/* The path as the wide command line spells it, UTF-16 as the library takes
 * it: argv holds it in the ANSI code page, which cannot spell every file
 * name. The caller frees the result. */
static SDChar16* PathArgument(const char* narrow)
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    SDChar16* path = NULL;
    (void)narrow;
    if (wide != NULL && count == 2) {
        size_t bytes = (wcslen(wide[1]) + 1) * sizeof(wchar_t);
        path = (SDChar16*)malloc(bytes);
        if (path != NULL)
            memcpy(path, wide[1], bytes);
    }
    LocalFree(wide);
    return path;
}
#else
/* UTF-8 to UTF-16; the caller frees the result. ASCII and well-formed
 * UTF-8 only: enough for a path from the command line. */
static SDChar16* WidenPath(const char* text)
{
    size_t n = strlen(text), i = 0, k = 0;
    SDChar16* wide = (SDChar16*)malloc((n + 1) * sizeof(SDChar16));
    if (wide == NULL)
        return NULL;
    while (i < n) {
        unsigned char c = (unsigned char)text[i];
        unsigned long cp = c;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra > 0)
            cp = c & (0x3F >> extra);
        ++i;
        while (extra-- > 0 && i < n)
            cp = (cp << 6) | ((unsigned char)text[i++] & 0x3F);
        if (cp >= 0x10000) {
            wide[k++] = (SDChar16)(0xD800 + ((cp - 0x10000) >> 10));
            wide[k++] = (SDChar16)(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            wide[k++] = (SDChar16)cp;
        }
    }
    wide[k] = 0;
    return wide;
}

static SDChar16* PathArgument(const char* narrow) { return WidenPath(narrow); }
#endif

static int ReadAudio(const SDChar16* path)
{
    AudioOutputFormat format = {44100, 2, 16, 0};
    AudioSourceParams params;
    SDAudioDecoder* slide = SDAudioCreate(&format);
    int16_t block[4096];
    long long samples = 0;
    int peak = 0, n, i;

    if (slide == NULL)
        return 0;
    memset(&params, 0, sizeof(params));
    params.Volum = 100;
    if (!SDAddAudioSource(slide, path, &params)) {
        printf("audio: refused\n");
        SDAudioDestroy(slide);
        return 0;
    }
    while ((n = SDGetNextSamples(slide, block, 4096)) > 0) {
        for (i = 0; i < n; ++i)
            if (abs(block[i]) > peak)
                peak = abs(block[i]);
        samples += n;
    }
    printf("audio: %d Hz, %d channels, %.3f s, %lld samples, peak %d\n", SDGetAudioInfo(slide)->SampleRate,
           SDGetAudioInfo(slide)->Channels, SDGetAudioInfo(slide)->Duration, samples, peak);
    SDAudioDestroy(slide);
    return 1;
}

static int ReadVideo(const SDChar16* path)
{
    VideoOutputFormat format;
    VideoSourceParams params;
    SDVideoDecoder* slide;
    const VideoInfo* info;
    const SDBitmapInfoHeader* frame;
    int32_t n;
    int frames = 0;

    memset(&format, 0, sizeof(format));
    format.Width = 320;
    format.Height = 240;
    format.FrameRate = 25.0;
    slide = SDVideoCreate(&format);
    if (slide == NULL)
        return 0;
    memset(&params, 0, sizeof(params));
    if (!SDAddVideoSource(slide, path, &params)) {
        printf("video: refused\n");
        SDVideoDestroy(slide);
        return 0;
    }
    info = slide->lpVtbl->GetVideoInfo(slide);
    n = slide->lpVtbl->SeekFrame(slide, 0, 1);
    frame = slide->lpVtbl->GetFrame(slide);
    printf("video: %dx%d, %.3f fps, %d frames; first frame %dx%d\n", info->Width, info->Height, info->FrameRate,
           info->TotalFrames, frame ? frame->biWidth : 0, frame ? frame->biHeight : 0);
    /* Every frame of the timeline once; the step past the last one reaches
     * the end position TotalFrames, which is not a frame. */
    for (; n >= 0 && n < info->TotalFrames; n = slide->lpVtbl->NextFrame(slide))
        if (slide->lpVtbl->GetFrame(slide) != NULL)
            ++frames;
    printf("video: read %d frames\n", frames);
    SDVideoDestroy(slide);
    return 1;
}

int main(int argc, char** argv)
{
    SDChar16* path;
    int ok;

    if (argc != 2) {
        fprintf(stderr, "usage: example-host FILE\n");
        return 2;
    }
    if (getenv("EXAMPLE_HOST_LOG") != NULL)
        QM_LogSetCallback(PrintLogLine, NULL);
    path = PathArgument(argv[1]);
    if (path == NULL)
        return 1;
    ok = ReadAudio(path) | ReadVideo(path);
    free(path);
    QM_LogSetCallback(NULL, NULL);
    return ok ? 0 : 1;
}
