/*
 * Builds a mono 16-bit WAV from a computed sawtooth, so a test can recompute each sample it
 * expects instead of storing a copy.
 */
#include "ToneFile.h"

#include <stdio.h>

int16_t ToneSample(int i)
{
    /* A sawtooth: every sample differs from its neighbours. */
    return (int16_t)((i % 80) * 400 - 16000);
}

static void Put32(unsigned char* p, uint32_t v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

int WriteToneFile(const char* path)
{
    /* The 44 bytes fill the array exactly, without the literal's terminating null. The dots are
       overwritten by the Put32 calls. */
    unsigned char header[44] = "RIFF....WAVEfmt \x10\0\0\0\x01\0\x01\0........\x02\0\x10\0data....";
    const uint32_t bytes = kToneSamples * 2;
    Put32(header + 4, 36 + bytes);
    Put32(header + 24, kToneRate);
    Put32(header + 28, kToneRate * 2);
    Put32(header + 40, bytes);
    FILE* f = fopen(path, "wb");
    if (f == NULL)
        return 1;
    int failed = fwrite(header, 1, sizeof header, f) != sizeof header;
    for (int i = 0; i < kToneSamples && !failed; ++i) {
        const uint16_t s = (uint16_t)ToneSample(i);
        const unsigned char le[2] = {(unsigned char)s, (unsigned char)(s >> 8)};
        failed = fwrite(le, 1, 2, f) != 2;
    }
    /* fclose comes first so that the file is closed even after a failed write, and a failed final
       flush is reported. */
    return fclose(f) != 0 || failed;
}
