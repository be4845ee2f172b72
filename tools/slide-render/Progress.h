// A one-line progress bar on stderr: percent, speed against real time and
// the time left.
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

    // Redraws at most ten times a second.
    void Update(double done);
    // Draws the final state and ends the line.
    void Finish();

    // True when stderr is a terminal: the bar's default.
    static bool StderrIsTerminal();

    // The bar's text for done of total seconds after elapsed seconds of
    // real time, e.g. " 42% [########            ]  5.0/12.0 s  3.1x  0:02 left".
    static std::string Line(double done, double total, double elapsed);

private:
    void Draw(double done);

    double total_;
    bool enabled_;
    std::FILE* out_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
    bool drawn_ = false;
    bool finished_ = false;
};

} // namespace render

#endif
