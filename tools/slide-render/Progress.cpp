#include "Progress.h"

#include <algorithm>
#include <cmath>

#if defined(_WIN32)
#include <io.h>
#define RENDER_ISATTY _isatty
#define RENDER_FILENO _fileno
#else
#include <unistd.h>
#define RENDER_ISATTY isatty
#define RENDER_FILENO fileno
#endif

namespace render {

namespace {

constexpr int kBarWidth = 24;

std::string Clock(double seconds)
{
    const long total = static_cast<long>(std::max(0.0, std::min(seconds, 359999.0)) + 0.5);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof(text), "%ld:%02ld:%02ld", total / 3600, (total / 60) % 60, total % 60);
    else
        std::snprintf(text, sizeof(text), "%ld:%02ld", total / 60, total % 60);
    return text;
}

} // namespace

Progress::Progress(double total, bool enabled, std::FILE* out)
    : total_(total), enabled_(enabled), out_(out), start_(std::chrono::steady_clock::now()), lastDraw_(start_)
{
}

Progress::~Progress()
{
    if (drawn_ && !finished_)
        std::fputc('\n', out_);
}

bool Progress::StderrIsTerminal()
{
    return RENDER_ISATTY(RENDER_FILENO(stderr)) != 0;
}

std::string Progress::Line(double done, double total, double elapsed)
{
    const double fraction = total > 0.0 ? std::clamp(done / total, 0.0, 1.0) : 1.0;
    const int filled = static_cast<int>(fraction * kBarWidth);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(kBarWidth, ' ');
    const double speed = elapsed > 0.0 ? done / elapsed : 0.0;
    std::string left = "--:--";
    if (speed > 0.0)
        left = Clock((total - done) / speed);
    char text[160];
    std::snprintf(text, sizeof(text), "%3d%% [%s] %6.1f/%.1f s %6.1fx  %s left", static_cast<int>(fraction * 100.0),
                  bar.c_str(), done, total, speed, left.c_str());
    return text;
}

void Progress::Update(double done)
{
    if (!enabled_)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - lastDraw_ < std::chrono::milliseconds(100))
        return;
    lastDraw_ = now;
    Draw(done);
}

void Progress::Finish()
{
    if (!enabled_)
        return;
    Draw(total_);
    std::fputc('\n', out_);
    std::fflush(out_);
    finished_ = true;
}

void Progress::Draw(double done)
{
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::fprintf(out_, "\r%s\x1b[K", Line(done, total_, elapsed).c_str());
    std::fflush(out_);
    drawn_ = true;
}

} // namespace render
