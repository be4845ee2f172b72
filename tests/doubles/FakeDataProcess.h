// The processing-library double: every function of QM_DataProcess.h. A
// processing object wraps a decoder, forwards seeks and steps to it and
// delivers a copy of the decoder's frame marked as processed (FrameLabel
// shows it as "P(A#12)"). Every call is recorded with its arguments.
//
// Checks, failing the running test: a processing object released twice,
// never released, released without Close just before, released after the
// decoder it wraps was handed back, a call on one after its release, a
// setter on anything but a live processing object, and crop or overlay
// records that changed while the object held them.
#ifndef QM_TEST_FAKEDATAPROCESS_H
#define QM_TEST_FAKEDATAPROCESS_H

#include <QM_SlideDecoder/QM_DataProcess.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fake {

// The next CreateVideoProcessor calls answer null while this is set. Reset
// after each test.
void SetProcessorCreateFails(bool fails);

struct ProcessorRecord {
    std::string label;          // "p1", "p2", ... in creation order
    std::string wrapped;        // the decoder's label ("d1")
    bool hasFormat = false;     // a format block was passed
    SDProcessFormat format{};   // its contents at the call
    // Setter calls in order, e.g. "SetCrop(1,2,3,4)", "SetBrightness(10)",
    // "SetOverlay(2,data=logo,rect=null,7)" (data shown up to its first 0,
    // rect as x,y,w,h).
    std::vector<std::string> calls;
    const SDRect* cropRect = nullptr;         // as passed to SetCrop
    const void* overlayData = nullptr;        // as passed to SetOverlay
    const std::int32_t* overlayRect = nullptr;
    bool closed = false;
    bool released = false;
};

// Every processing object created in the running test (null creates are
// journaled only).
const std::vector<ProcessorRecord>& Processors();

// The number of CreateVideoProcessor calls in the running test.
int ProcessorCreateCalls();

} // namespace fake

#endif
