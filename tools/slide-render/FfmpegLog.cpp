/*
 * Sends FFmpeg's log to stderr under the tool's own prefix. RouteFfmpegLog sets the level and
 * installs OnFfmpegLine, which collects text in gPending under a mutex and prints it once a
 * newline ends it.
 */
#include "FfmpegLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace render {

namespace {

std::mutex gMutex;
std::string gPending;   // a line FFmpeg has not ended yet

void OnFfmpegLine(void* object, int level, const char* format, va_list args)
{
    // FFmpeg hands a custom callback messages of every level, so the filtering has to happen here.
    if (level > av_log_get_level())
        return;
    char text[1024];
    std::vsnprintf(text, sizeof(text), format, args);
    const std::lock_guard<std::mutex> lock(gMutex);
    // Only the first piece of a line gets the prefix; later pieces are appended to it.
    if (gPending.empty()) {
        // FFmpeg's logging objects start with their class.
        const AVClass* cls = object != nullptr ? *static_cast<const AVClass* const*>(object) : nullptr;
        gPending = "slide-render: ffmpeg";
        if (cls != nullptr)
            gPending += std::string(" (") + cls->item_name(object) + ")";
        gPending += ": ";
    }
    gPending += text;
    if (!gPending.empty() && gPending.back() == '\n') {
        std::fputs(gPending.c_str(), stderr);
        gPending.clear();
    }
}

} // namespace

void RouteFfmpegLog(bool verbose)
{
    av_log_set_level(verbose ? AV_LOG_WARNING : AV_LOG_QUIET);
    av_log_set_callback(&OnFfmpegLine);
}

} // namespace render
