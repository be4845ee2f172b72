#include "TitleLayout.h"

#include <common/Utf16.h>

#include <fribidi.h>

#include <algorithm>
#include <memory>
#include <new>

namespace qm::compose {

namespace {

struct BufferDestroy {
    void operator()(hb_buffer_t* buffer) const noexcept { hb_buffer_destroy(buffer); }
};
using BufferPtr = std::unique_ptr<hb_buffer_t, BufferDestroy>;

// Characters [Start, Start + Length) of a line, of one bidirectional level
// and one script.
struct Run {
    std::size_t Start = 0;
    std::size_t Length = 0;
    FriBidiLevel Level = 0;
    hb_script_t Script = HB_SCRIPT_COMMON;
};

// Scripts that take the script of the text around them: spaces,
// punctuation, digits and combining marks.
bool Neutral(hb_script_t script) noexcept
{
    return script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED || script == HB_SCRIPT_UNKNOWN;
}

std::vector<std::u32string> SplitLines(const std::u16string& text)
{
    std::vector<std::u32string> lines(1);
    for (const char16_t* p = text.c_str(); *p != 0;) {
        const char32_t c = utf16::NextCodePointReplacing(p);
        if (c == U'\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

// The runs of a line in logical order: a new run where the level changes,
// or where a character of one script follows one of another (neutral
// characters joining the run they are in).
std::vector<Run> LogicalRuns(const std::u32string& line, const std::vector<FriBidiLevel>& levels)
{
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    std::vector<Run> runs;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const hb_script_t script = hb_unicode_script(unicode, line[i]);
        const bool sameLevel = !runs.empty() && runs.back().Level == levels[i];
        if (sameLevel && (Neutral(script) || Neutral(runs.back().Script) || script == runs.back().Script)) {
            Run& run = runs.back();
            ++run.Length;
            if (Neutral(run.Script))
                run.Script = script;
            continue;
        }
        runs.push_back(Run{i, 1, levels[i], script});
    }
    return runs;
}

// Rule L2 of the bidirectional algorithm on whole runs: from the highest
// level down to the lowest odd one, every stretch of runs at that level or
// above is reversed.
void ToDisplayOrder(std::vector<Run>& runs)
{
    if (runs.empty())
        return;
    FriBidiLevel highest = 0;
    FriBidiLevel lowestOdd = 255;
    for (const Run& run : runs) {
        highest = std::max(highest, run.Level);
        if (run.Level % 2 == 1)
            lowestOdd = std::min(lowestOdd, run.Level);
    }
    for (int level = highest; level >= lowestOdd && level > 0; --level) {
        for (std::size_t i = 0; i < runs.size();) {
            if (runs[i].Level < level) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < runs.size() && runs[end].Level >= level)
                ++end;
            std::reverse(runs.begin() + static_cast<std::ptrdiff_t>(i), runs.begin() + static_cast<std::ptrdiff_t>(end));
            i = end;
        }
    }
}

// The bidirectional levels of a line's characters, the line a paragraph of
// its own whose direction its first strong character sets.
std::vector<FriBidiLevel> Levels(const std::u32string& line)
{
    if (line.empty())
        return {};
    const auto length = static_cast<FriBidiStrIndex>(line.size());
    std::vector<FriBidiChar> chars(line.begin(), line.end());
    std::vector<FriBidiCharType> types(line.size());
    std::vector<FriBidiBracketType> brackets(line.size());
    std::vector<FriBidiLevel> levels(line.size());
    fribidi_get_bidi_types(chars.data(), length, types.data());
    fribidi_get_bracket_types(chars.data(), length, types.data(), brackets.data());
    FriBidiParType direction = FRIBIDI_PAR_ON;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &direction, levels.data()) == 0)
        throw std::bad_alloc(); // FriBidi fails only when it cannot allocate
    return levels;
}

void ShapeRun(const TitleFont& font, hb_buffer_t* buffer, const std::u32string& line, const Run& run,
              LaidLine& laid)
{
    hb_buffer_clear_contents(buffer);
    // The whole line as context, so that letters join across a run's ends.
    hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(line.data()), static_cast<int>(line.size()),
                        static_cast<unsigned int>(run.Start), static_cast<int>(run.Length));
    hb_buffer_set_direction(buffer, run.Level % 2 == 1 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, Neutral(run.Script) ? HB_SCRIPT_LATIN : run.Script);
    hb_buffer_set_language(buffer, hb_language_get_default());
    hb_shape(font.Shaper(), buffer, nullptr, 0);
    if (!hb_buffer_allocation_successful(buffer))
        throw std::bad_alloc();
    unsigned int count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    for (unsigned int g = 0; g < count; ++g) {
        // HarfBuzz's Y goes up; the picture's goes down.
        laid.Glyphs.push_back(PlacedGlyph{infos[g].codepoint, laid.Advance + positions[g].x_offset,
                                          -positions[g].y_offset});
        laid.Advance += positions[g].x_advance;
    }
}

} // namespace

std::vector<LaidLine> LayOutLines(const TitleFont& font, const std::u16string& text)
{
    BufferPtr buffer(hb_buffer_create());
    if (!hb_buffer_allocation_successful(buffer.get()))
        throw std::bad_alloc();
    std::vector<LaidLine> laid;
    for (const std::u32string& line : SplitLines(text)) {
        LaidLine& out = laid.emplace_back();
        std::vector<Run> runs = LogicalRuns(line, Levels(line));
        ToDisplayOrder(runs);
        for (const Run& run : runs)
            ShapeRun(font, buffer.get(), line, run, out);
    }
    return laid;
}

} // namespace qm::compose
