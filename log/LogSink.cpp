#include "LogSink.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace qm {
namespace {

struct SinkState {
    std::mutex mutex;
    QM_LogCallback callback = nullptr;
    void* user = nullptr;
    bool destinationChosen = false;
    std::FILE* destination = nullptr;  // null: silent
};

// Never destroyed, so lines written while other libraries shut down still
// find it; null only if it could not be allocated, and then nothing is
// written.
SinkState* State() noexcept
{
    static SinkState* const state = new (std::nothrow) SinkState;
    return state;
}

// Set while this thread is inside the callback or a write.
thread_local bool writing = false;

std::FILE* OpenDestination() noexcept
{
#if defined(_WIN32)
    const wchar_t* name = _wgetenv(L"QM_LOG");
    if (name == nullptr || *name == 0)
        return nullptr;
    if (std::wcscmp(name, L"stderr") == 0)
        return stderr;
    return _wfopen(name, L"ab");
#else
    const char* name = std::getenv("QM_LOG");
    if (name == nullptr || *name == 0)
        return nullptr;
    if (std::strcmp(name, "stderr") == 0)
        return stderr;
    return std::fopen(name, "ab");
#endif
}

void WriteToDestination(SinkState& state, const std::string& line) noexcept
{
    if (!state.destinationChosen) {
        state.destination = OpenDestination();
        state.destinationChosen = true;
    }
    if (state.destination == nullptr)
        return;
    std::fwrite(line.data(), 1, line.size(), state.destination);
    std::fputc('\n', state.destination);
    std::fflush(state.destination);
}

} // namespace

void WriteLogLine(int level, const std::string& line) noexcept
{
    SinkState* state = State();
    if (state == nullptr || writing)
        return;
    writing = true;
    try {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->callback != nullptr)
            state->callback(level, line.c_str(), state->user);
        else
            WriteToDestination(*state, line);
    } catch (...) {
        // A lock that cannot be taken or a throwing callback loses the line.
    }
    writing = false;
}

void SetLogCallback(QM_LogCallback callback, void* user) noexcept
{
    SinkState* state = State();
    if (state == nullptr || writing)
        return;
    try {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->callback = callback;
        state->user = user;
    } catch (...) {
        // The mutex could not be taken: the callback stays as it was.
    }
}

} // namespace qm
