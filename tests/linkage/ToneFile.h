/* A small 16-bit mono WAV written by the test itself. */
#ifndef QM_TESTS_LINKAGE_TONEFILE_H
#define QM_TESTS_LINKAGE_TONEFILE_H

#include <stdint.h>

enum { kToneRate = 8000, kToneSamples = 800 };

/* The sample values the file holds. */
int16_t ToneSample(int i);

/* Writes the tone to path (UTF-8); returns 0 on success. */
int WriteToneFile(const char* path);

#endif
