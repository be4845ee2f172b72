/* A host written in C: it drives an audio slide only through the exports and
 * the C view of the decoder table, by slot, as a separately compiled program
 * does. Files come from the decoder-manager double's C scripting API. */
#include "FakeAudioC.h"

#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <stddef.h>
#include <string.h>

int RunAudioHostScenario(void);

/* The line of the first failed check, or 0 when all passed. */
#define CHECK(condition)            \
    do {                            \
        if (!(condition)) {         \
            failed = __LINE__;      \
            goto done;              \
        }                           \
    } while (0)

static int BlockIsSilent(const int16_t* block, int count)
{
    int i;
    for (i = 0; i < count; ++i)
        if (block[i] != 0)
            return 0;
    return 1;
}

static int BlockIsFile(const int16_t* block, int count, int32_t file, int64_t from)
{
    int i;
    for (i = 0; i < count; ++i)
        if (block[i] != FakeAudioSample(file, from + i))
            return 0;
    return 1;
}

int RunAudioHostScenario(void)
{
    int failed = 0;
    int i;
    int16_t block[1000];
    const AudioOutputFormat format = {8000, 2, 16, 0};
    AudioSourceParams params;
    SDAudioDecoder* slide = NULL;
    const SDAudioDecoderVtbl* table;
    const AudioInfo* info;
    int32_t file;

    memset(&params, 0, sizeof params);
    params.dStart = 0.5;
    params.Volum = 100;

    /* Null handles answer fixed values and touch nothing. */
    block[0] = 7;
    CHECK(SDSeek(NULL, 1.0) == -1.0);
    CHECK(SDGetOffset(NULL) == -1.0);
    CHECK(SDGetNextSamples(NULL, block, 1) == 0 && block[0] == 7);
    CHECK(SDGetAudioInfo(NULL) == NULL);
    CHECK(SDAddAudioSource(NULL, u"host.wav", &params) == 0);
    SDAudioDestroy(NULL);
    CHECK(SDAudioCreate(NULL) == NULL);

    file = FakeAudioAddFile(u"host.wav", 8000, 2, 1.0);
    slide = SDAudioCreate(&format);
    CHECK(slide != NULL);
    table = slide->lpVtbl;
    CHECK(SDAddAudioSource(slide, u"host.wav", &params) == 1);

    info = SDGetAudioInfo(slide);
    CHECK(info != NULL && table->GetAudioInfo(slide) == info);
    CHECK(info->SampleRate == 8000 && info->Channels == 2 && info->BytesPerSecond == 32000);
    CHECK(info->Duration == 1.5 && info->CapsFlag == 0);
    CHECK(table->Control(slide, 1, 2, 3) == 0);

    /* Half a second of silence, then the file from its first sample. */
    for (i = 0; i < 8; ++i) {
        CHECK(table->GetNextSamples(slide, block, 1000) == 1000);
        CHECK(BlockIsSilent(block, 1000));
    }
    CHECK(FakeAudioCreatedDecoders() == 0);
    CHECK(SDGetNextSamples(slide, block, 1000) == 1000);
    CHECK(BlockIsFile(block, 1000, file, 0));
    CHECK(SDGetOffset(slide) == 9000.0 / 2 / 8000);

    /* Seeking back into the clip and past the end. */
    CHECK(table->Seek(slide, 0.75) == 0.75);
    CHECK(table->GetOffset(slide) == 0.75);
    CHECK(SDGetNextSamples(slide, block, 1000) == 1000);
    CHECK(BlockIsFile(block, 1000, file, 4000));
    CHECK(SDSeek(slide, 10.0) == 1.5);
    CHECK(SDGetNextSamples(slide, block, 1000) == 0);
    CHECK(FakeAudioLiveDecoders() == 0);

    /* Back to the start: the clip that ended plays again. */
    CHECK(SDSeek(slide, 0.5) == 0.5);
    CHECK(SDGetNextSamples(slide, block, 1000) == 1000);
    CHECK(BlockIsFile(block, 1000, file, 0));
    CHECK(FakeAudioLiveDecoders() == 1);

    table->Close(slide);
    CHECK(FakeAudioLiveDecoders() == 0);
    table->Close(slide);

done:
    /* Slot 0 with flag 1 destroys and frees, as SDAudioDestroy does. */
    if (slide != NULL)
        slide->lpVtbl->Destroy(slide, 1);
    return failed;
}
