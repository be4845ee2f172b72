// A one-line progress bar on stderr: percent, speed against real time and
// the time left, fitted to the terminal's width and redrawn when the
// terminal is resized.
#ifndef SLIDE_RENDER_PROGRESS_H
#define SLIDE_RENDER_PROGRESS_H

#include <chrono>
#include <cstdio>
#include <string>

namespace render {

class Progress {
public:
    // total: seconds of media to render. A disabled bar prints nothing.
    Progress(double total, bool enabled, std::FILE* out = stderr);
    // Ends a bar left unfinished, so that a message can follow it.
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Redraws at most ten times a second, and at once after a resize.
    void Update(double done);
    // Draws the final state and ends the line.
    void Finish();

    // True when stderr is a terminal: the bar's default.
    static bool StderrIsTerminal();

    // The bar's text for done of total seconds after elapsed seconds of
    // real time, e.g. " 42% [########            ]  5.0/12.0 s  3.1x  0:02 left",
    // in fewer than columns characters (0: no limit). A narrow terminal
    // gets a shorter bar, then loses the time left, the speed, the seconds.
    static std::string Line(double done, double total, double elapsed, int columns = 0);

    // The width of the terminal on stderr, 0 when unknown.
    static int TerminalColumns();

private:
    void Draw(double done);

    double total_;
    bool enabled_;
    std::FILE* out_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
    int columns_ = 0;
    bool drawn_ = false;
    bool finished_ = false;
};

} // namespace render

#endif
