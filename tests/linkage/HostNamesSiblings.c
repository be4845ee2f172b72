/* A host with functions of its own that happen to share the siblings' plain
 * names. They are exported (the program links with -rdynamic), so with
 * plain-name linkage they would take the library's calls: the add of a good
 * file would be described by this GetAudioFileInfo and refused. */
#include "ToneFile.h"

#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Counts the calls that reach the host functions below; main expects it to be zero at the end. It
   is static, so it adds no exported name of its own. */
static int g_hostCalls;

/* The host functions leave their output parameters untouched: a caller that lands here shows in
   the count and gets nothing usable back. */
int32_t GetAudioFileInfo(const SDChar16* path, AudioInfo* info, int32_t mode)
{
    (void)path, (void)info, (void)mode;
    ++g_hostCalls;
    return 1;
}
void* CreateAudioDecoder(const SDChar16* path, int32_t* type, int32_t reserved, int32_t mode)
{
    (void)path, (void)type, (void)reserved, (void)mode;
    ++g_hostCalls;
    return NULL;
}
void DestroyAudioDecoder(void* decoder)
{
    (void)decoder;
    ++g_hostCalls;
}
int32_t GetVideoFileInfo(const SDChar16* path, VideoInfo* info, int32_t mode)
{
    (void)path, (void)info, (void)mode;
    ++g_hostCalls;
    return 1;
}
int32_t SetCrop(void* processor, const SDRect* rect)
{
    (void)processor, (void)rect;
    ++g_hostCalls;
    return 1;
}
void LogError(const SDChar16* message)
{
    (void)message;
    ++g_hostCalls;
}
void LogTrace(const SDChar16* format, ...)
{
    (void)format;
    ++g_hostCalls;
}

static int Fail(const char* what)
{
    fprintf(stderr, "FAILED: %s\n", what);
    return 1;
}

int main(void)
{
    /* A writable array, not a pointer to a literal, because mkdtemp replaces the X's in place. */
    char dir[] = "/tmp/qm-linkage-XXXXXX";
    if (mkdtemp(dir) == NULL)
        return Fail("mkdtemp");
    char path[64];
    snprintf(path, sizeof path, "%s/tone.wav", dir);
    if (WriteToneFile(path) != 0)
        return Fail("writing the tone");
    SDChar16 widePath[64];
    /* The bound is <= so that the terminating null is copied too. Widening byte by byte is correct
       because the path is plain ASCII. */
    for (size_t i = 0; i <= strlen(path); ++i)
        widePath[i] = (SDChar16)(unsigned char)path[i];

    int failed = 0;
    /* Same rate, one channel and 16 bits as the WAV, so the samples can be compared for equality. */
    const AudioOutputFormat format = {kToneRate, 1, 16, 0};
    SDAudioDecoder* slide = SDAudioCreate(&format);
    AudioSourceParams params;
    memset(&params, 0, sizeof params);
    params.Volum = 100;
    if (slide == NULL)
        failed = Fail("SDAudioCreate");
    else if (SDAddAudioSource(slide, widePath, &params) != SD_SOURCE_ADDED)
        failed = Fail("the add of a good WAV was refused");
    else {
        int16_t samples[kToneSamples];
        if (SDGetNextSamples(slide, samples, kToneSamples) != kToneSamples)
            failed = Fail("short read");
        /* A short read has already set failed, so the loop is skipped and the unfilled part of
           samples is not read. */
        for (int i = 0; i < kToneSamples && !failed; ++i)
            if (samples[i] != ToneSample(i))
                failed = Fail("the samples differ from the file's");
    }
    if (slide != NULL)
        SDAudioDestroy(slide);
    /* Checked after SDAudioDestroy so that calls made while the decoder is torn down count as
       well. */
    if (g_hostCalls != 0)
        failed = Fail("the library called the host's functions");
    /* The file goes first, since rmdir removes just an empty directory. */
    unlink(path);
    rmdir(dir);
    if (!failed)
        printf("the library's calls reached its siblings, none the host's functions\n");
    return failed;
}
