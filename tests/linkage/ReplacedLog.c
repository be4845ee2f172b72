/* Adds a missing file, which the library logs, and asks which log took the
 * line: "replaced" expects the counting stand-in that the search path puts
 * in the log's place, "real" expects the project's log. */
#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv)
{
    const int wantReplaced = argc > 1 && strcmp(argv[1], "replaced") == 0;
    const AudioOutputFormat format = {44100, 2, 16, 0};
    SDAudioDecoder* slide = SDAudioCreate(&format);
    if (slide == NULL) {
        fprintf(stderr, "FAILED: SDAudioCreate\n");
        return 1;
    }
    AudioSourceParams params;
    memset(&params, 0, sizeof params);
    params.Volum = 100;
    const int32_t added = SDAddAudioSource(slide, u"/nonexistent/qm-linkage-missing.wav", &params);
    SDAudioDestroy(slide);
    const int* lines = (const int*)dlsym(RTLD_DEFAULT, "qm_replacement_log_lines");
    if (added != SD_SOURCE_REFUSED) {
        fprintf(stderr, "FAILED: a missing file was added\n");
        return 1;
    }
    if (wantReplaced && (lines == NULL || *lines == 0)) {
        fprintf(stderr, "FAILED: the replacement log received no line\n");
        return 1;
    }
    if (!wantReplaced && lines != NULL) {
        fprintf(stderr, "FAILED: the replacement log is loaded without being put in place\n");
        return 1;
    }
    printf("the %s log took the library's lines\n", wantReplaced ? "replacement" : "real");
    return 0;
}
