/*
 * Reports on stderr the sources that could not be used and turns them into exit codes or a
 * keep-or-drop answer. Sources refused when they were added are read from the slides' reports;
 * those that fail later are found by draining the captured log while the render runs. The watch
 * must therefore be constructed before the reading starts, and asked for its verdict after the
 * reading ends.
 */
#include "Refusals.h"

#include "LibraryLog.h"
#include "Options.h"

#include <cstdio>

namespace render {

namespace {

// Past this many listings of one reason, the rest are counted.
constexpr std::size_t kListedPerReason = 10;

} // namespace

// None leaves the switch and gives kExitOk; with no default label, a compiler can warn about an
// enumerator not handled here.
int ExitFor(Obstacle obstacle)
{
    switch (obstacle) {
    case Obstacle::Library:
        return kExitFailure;
    case Obstacle::Source:
        return kExitSource;
    case Obstacle::Timeline:
        return kExitTimeline;
    case Obstacle::None:
        break;
    }
    return kExitOk;
}

namespace {

void ListWithNotes(const SourceReport& source)
{
    if (source.reason.empty())
        std::fprintf(stderr, "  %s was refused:\n", SourceName(source).c_str());
    else
        std::fprintf(stderr, "  %s was refused: %s\n", SourceName(source).c_str(), source.reason.c_str());
    for (const std::string& note : source.notes)
        std::fprintf(stderr, "    %s\n", note.c_str());
}

} // namespace

// Two tallies run side by side, one for sources with reasons of their own and one for those
// without a frame, and each has its own limit. With 13 refused for their own reasons, ten are
// listed and the last line says "and 3 more".
void ListRefused(const Slides& slides)
{
    std::size_t listed = 0;
    std::size_t noFrame = 0;
    for (const SourceReport& source : slides.sources) {
        if (source.accepted)
            continue;
        if (!source.noFrame) {
            // The count goes up past the limit too, since the closing line subtracts the limit
            // from it.
            if (++listed <= kListedPerReason)
                ListWithNotes(source);
            continue;
        }
        if (++noFrame == 1)
            ListWithNotes(source);
        else if (noFrame <= kListedPerReason)
            std::fprintf(stderr, "  %s was refused for the same reason\n", SourceName(source).c_str());
    }
    if (listed > kListedPerReason)
        std::fprintf(stderr, "  and %zu more refused sources (--info shows each)\n", listed - kListedPerReason);
    if (noFrame > kListedPerReason)
        std::fprintf(stderr, "  and %zu more video sources refused for having no frame\n",
                     noFrame - kListedPerReason);
}

int ReportObstacle(const Slides& slides)
{
    std::fprintf(stderr, "slide-render: cannot render: %s\n", slides.problem.c_str());
    ListRefused(slides);
    return ExitFor(slides.obstacle);
}

void ReportSkipped(const Slides& slides)
{
    std::size_t refused = 0;
    for (const SourceReport& source : slides.sources)
        refused += source.accepted ? 0 : 1;
    if (refused == 0)
        return;
    std::fprintf(stderr, "slide-render: rendering without %zu refused source%s:\n", refused, refused == 1 ? "" : "s");
    ListRefused(slides);
}

// Discards what the log gathered so far, so that lines from adding the sources are not taken for
// the reading's.
VanishWatch::VanishWatch(const Slides& slides, LogCapture& log) : slides_(slides), log_(log)
{
    log_.Take();
}

// Findings add up over calls: once a source has vanished, each later call returns false, even when
// the log has nothing new.
bool VanishWatch::NoneVanished()
{
    for (const LogLine& line : log_.Take()) {
        const std::string path = UnopenedSource(line);
        if (path.empty())
            continue;
        // The bare path in parentheses stands in when no accepted source resolves to it.
        std::string described = "(" + path + ")";
        for (const SourceReport& source : slides_.sources)
            if (source.accepted && source.resolved.u8string() == path)
                described = SourceName(source);
        vanished_.push_back(described);
    }
    return vanished_.empty();
}

// Drains the log once more first, so failures logged since the last check are counted. When
// something vanished, the answer is skipRefused itself.
bool VanishWatch::Keep(bool skipRefused)
{
    if (NoneVanished())
        return true;
    const std::size_t n = vanished_.size();
    if (skipRefused)
        std::fprintf(stderr, "slide-render: rendered without %zu source%s that could not be opened when the render "
                             "reached %s (silence or black in %s place):\n",
                     n, n == 1 ? "" : "s", n == 1 ? "it" : "them", n == 1 ? "its" : "their");
    else
        std::fprintf(stderr, "slide-render: cannot render: %zu source%s could not be opened when the render reached "
                             "%s (deleted or made unreadable since %s added); the output was not written "
                             "(--skip-refused renders without %s):\n",
                     n, n == 1 ? "" : "s", n == 1 ? "it" : "them", n == 1 ? "it was" : "they were",
                     n == 1 ? "it" : "them");
    for (const std::string& source : vanished_)
        std::fprintf(stderr, "  %s\n", source.c_str());
    return skipRefused;
}

} // namespace render
