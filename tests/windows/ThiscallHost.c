/* A C host that calls the table slots of the library's C++ objects through
 * the C view of QM_SlideDecoder.h. On 32-bit Windows the slots are thiscall
 * (the object in ECX, the callee removes the arguments): a C compiler that
 * passed the object on the stack instead would hand every slot a wrong
 * object, and the results below would not come back. */
#include <QM_SlideDecoder/QM_SlideDecoder.h>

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

/* One round of slot calls on both slides; 1 when every result came back. */
static int call_slots(SDVideoDecoder* video, SDAudioDecoder* audio)
{
    const VideoInfo* vi = video->lpVtbl->GetVideoInfo(video);
    const AudioInfo* ai = audio->lpVtbl->GetAudioInfo(audio);
    return vi != NULL && vi->Width == 320 && vi->Height == 240 && vi->Extra1 == 0x1234 &&
           vi->Extra2 == -5 && video->lpVtbl->Control(video, 1, 2, 3) == 0 &&
           video->lpVtbl->CurrentFrame(video) == video->lpVtbl->GetFrame(video) &&
           ai != NULL && ai == SDGetAudioInfo(audio) && ai->SampleRate == 44100 && ai->Channels == 2 &&
           ai->BytesPerSecond == 176400 && audio->lpVtbl->Control(audio, -1, 0, 7) == 0 &&
           audio->lpVtbl->GetOffset(audio) == SDGetOffset(audio);
}

static void slots(void)
{
    VideoOutputFormat videoFormat;
    AudioOutputFormat audioFormat;
    SDVideoDecoder* video;
    SDAudioDecoder* audio;
    int i;

    memset(&videoFormat, 0, sizeof videoFormat);
    videoFormat.Width = 320;
    videoFormat.Height = 240;
    videoFormat.FrameRate = 25.0;
    videoFormat.Extra1 = 0x1234;
    videoFormat.Extra2 = -5;
    memset(&audioFormat, 0, sizeof audioFormat);
    audioFormat.SampleRate = 44100;
    audioFormat.Channels = 2;
    audioFormat.BitsPerSample = 16;

    video = SDVideoCreate(&videoFormat);
    audio = SDAudioCreate(&audioFormat);
    check(video != NULL && audio != NULL, "SDVideoCreate and SDAudioCreate");
    if (video != NULL && audio != NULL) {
        /* Many rounds: a callee and caller that disagree on who removes
         * the arguments would wreck the stack long before the end. */
        i = 0;
        while (i < 1000 && call_slots(video, audio))
            ++i;
        check(i == 1000, "GetVideoInfo, GetAudioInfo, Control, CurrentFrame, GetFrame, GetOffset");
    }

    /* Slot 0 from C, as a host may destroy a slide, and the export. */
    if (video != NULL)
        video->lpVtbl->Destroy(video, 1u);
    SDAudioDestroy(audio);
}

int main(void)
{
    slots();
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
