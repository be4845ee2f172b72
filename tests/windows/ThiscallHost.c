/* A C host that calls the table slots of the library's C++ objects through
 * the C view of QM_SlideDecoder.h. On 32-bit Windows the slots are thiscall
 * (the object in ECX, the callee removes the arguments): a C compiler that
 * passed the object on the stack instead would hand every slot a wrong
 * object, and the results below would not come back. */
#include "QM_SlideDecoder.h"

#include <stdio.h>
#include <string.h>

static int passed;
static int failed;

static void check(int ok, const char* what)
{
    if (ok) {
        ++passed;
    } else {
        ++failed;
        printf("FAILED: %s\n", what);
    }
}

static void video_slots(void)
{
    VideoOutputFormat format;
    SDVideoDecoder* slide;
    const VideoInfo* info;
    int i;

    memset(&format, 0, sizeof format);
    format.Width = 320;
    format.Height = 240;
    format.FrameRate = 25.0;
    format.Extra1 = 0x1234;
    format.Extra2 = -5;
    slide = SDVideoCreate(&format);
    check(slide != NULL, "SDVideoCreate");
    if (slide == NULL)
        return;

    for (i = 0; i < 1000; ++i) {
        info = slide->lpVtbl->GetVideoInfo(slide);
        if (info == NULL || info->Width != 320 || info->Height != 240 || info->Extra1 != 0x1234 ||
            info->Extra2 != -5 || slide->lpVtbl->Control(slide, 1, 2, 3) != 0)
            break;
    }
    check(i == 1000, "GetVideoInfo and Control through the table");
    check(slide->lpVtbl->CurrentFrame(slide) == slide->lpVtbl->GetFrame(slide), "CurrentFrame is GetFrame");

    /* Slot 0 from C, as a host may destroy it. */
    slide->lpVtbl->Destroy(slide, 1u);
}

static void audio_slots(void)
{
    AudioOutputFormat format;
    SDAudioDecoder* slide;
    const AudioInfo* info;
    int i;

    memset(&format, 0, sizeof format);
    format.SampleRate = 44100;
    format.Channels = 2;
    format.BitsPerSample = 16;
    slide = SDAudioCreate(&format);
    check(slide != NULL, "SDAudioCreate");
    if (slide == NULL)
        return;

    for (i = 0; i < 1000; ++i) {
        info = slide->lpVtbl->GetAudioInfo(slide);
        if (info != SDGetAudioInfo(slide) || info->SampleRate != 44100 || info->Channels != 2 ||
            info->BytesPerSecond != 176400 || slide->lpVtbl->Control(slide, -1, 0, 7) != 0 ||
            slide->lpVtbl->GetOffset(slide) != SDGetOffset(slide))
            break;
    }
    check(i == 1000, "GetAudioInfo, Control and GetOffset through the table");

    SDAudioDestroy(slide);
}

int main(void)
{
    video_slots();
    audio_slots();
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
