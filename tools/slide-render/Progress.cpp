/*
 * Formats and redraws one status line in place. Update throttles the redraws and picks up terminal
 * resizes, Line builds the text from plain numbers without touching the terminal, and Draw puts it
 * over the previous line. The signal handler only raises a flag; the measuring happens in the next
 * Update. Finish or the destructor ends the line, whichever comes first.
 */
#include "Progress.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#define RENDER_ISATTY _isatty
#define RENDER_FILENO _fileno
#else
#include <sys/ioctl.h>
#include <unistd.h>
#define RENDER_ISATTY isatty
#define RENDER_FILENO fileno
#endif

namespace render {

namespace {

constexpr int kBarWidth = 24;
constexpr int kMinBarWidth = 5;

// Set by SIGWINCH; the next update measures the terminal again.
volatile std::sig_atomic_t gResized = 0;

#if !defined(_WIN32)
extern "C" void OnResize(int)
{
    gResized = 1;
}
#endif

// Rounds to whole seconds and caps at 99:59:59, so the text stays short even when the speed is
// close to zero: 59.6 gives "1:00", 3725 gives "1:02:05". Negative times count as 0.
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
    if (!enabled_)
        return;
    columns_ = TerminalColumns();
#if !defined(_WIN32)
    struct sigaction action {};
    action.sa_handler = &OnResize;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls that a resize interrupts carry on where the system supports it,
    // instead of failing in unrelated code.
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
#endif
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

// Measures stderr even when the bar is drawn to another stream. Line treats the 0 of an unknown
// width as no limit.
int Progress::TerminalColumns()
{
#if defined(_WIN32)
    return 0;
#else
    winsize size{};
    if (ioctl(RENDER_FILENO(stderr), TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
#endif
}

std::string Progress::Line(double done, double total, double elapsed, int columns)
{
    const double fraction = total > 0.0 ? std::clamp(done / total, 0.0, 1.0) : 1.0;
    const double speed = elapsed > 0.0 ? done / elapsed : 0.0;
    std::string left = "--:--";
    if (speed > 0.0)
        left = Clock((total - done) / speed);
    char text[64];
    std::snprintf(text, sizeof(text), "%3d%%", static_cast<int>(fraction * 100.0));
    const std::string percent = text;
    std::snprintf(text, sizeof(text), " %6.1f/%.1f s", done, total);
    const std::string seconds = text;
    std::snprintf(text, sizeof(text), " %6.1fx", speed);
    const std::string rate = text;
    const std::string remaining = "  " + left + " left";

    // The parts after the bar, dropped from the end while they leave no
    // room for the shortest bar.
    std::vector<std::string> tail = {seconds, rate, remaining};
    auto length = [&](const std::vector<std::string>& parts) {
        std::size_t n = percent.size() + 3;   // " [" and "]"
        for (const std::string& p : parts)
            n += p.size();
        return static_cast<int>(n);
    };
    // One column stays free so that the cursor does not wrap to the next line, where the carriage
    // return could no longer reach the start of the bar.
    const int limit = columns > 0 ? columns - 1 : 1 << 20;
    while (!tail.empty() && length(tail) + kMinBarWidth > limit)
        tail.pop_back();
    // For 5 of 12 s in 40 columns the limit is 39. All parts take 40 characters before any bar, so
    // the time left is dropped; the remaining 29 leave a bar of 10, of which 4 are filled.
    const int width = std::min(kBarWidth, limit - length(tail));
    if (width < kMinBarWidth)
        return percent.substr(0, static_cast<std::size_t>(std::max(0, limit)));
    const int filled = static_cast<int>(fraction * width);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(static_cast<std::size_t>(width), ' ');
    std::string line = percent + " [" + bar + "]";
    for (const std::string& p : tail)
        line += p;
    return line;
}

void Progress::Update(double done)
{
    if (!enabled_)
        return;
    const auto now = std::chrono::steady_clock::now();
    const bool resized = gResized != 0;
    if (resized) {
        // Cleared before measuring, so that a resize arriving in between sets it again and is seen
        // by the next update.
        gResized = 0;
        columns_ = TerminalColumns();
    }
    if (drawn_ && !resized && now - lastDraw_ < std::chrono::milliseconds(100))
        return;
    lastDraw_ = now;
    Draw(done);
}

void Progress::Finish()
{
    if (!enabled_)
        return;
    // Drawn directly, past the time limit in Update, so the last state shown is the full total.
    Draw(total_);
    std::fputc('\n', out_);
    std::fflush(out_);
    finished_ = true;
}

void Progress::Draw(double done)
{
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // The carriage return goes back to the line's start, and the escape sequence clears what a
    // longer earlier line left behind.
    std::fprintf(out_, "\r%s\x1b[K", Line(done, total_, elapsed, columns_).c_str());
    std::fflush(out_);
    drawn_ = true;
}

} // namespace render
