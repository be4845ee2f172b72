// The tap tables of a slide's band-limited converters. Clips at the same
// rates (and stretch) convert by the same table, and computing one takes
// about a millisecond, so a slide keeps the tables of the last few ratios
// its clips asked for: a clip that starts, or is made again by a seek,
// takes its table from here.
#ifndef QM_AUDIO_FILTERCACHE_H
#define QM_AUDIO_FILTERCACHE_H

#include "audio/ResampleFilter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace qm {

// A new table for inRate to outRate (in lowest terms); null when it cannot
// be allocated.
std::shared_ptr<const ResampleFilter> MakeSharedFilter(std::int32_t inRate, std::int32_t outRate) noexcept;

class FilterCache {
public:
    // Ratios kept: a timeline's sources mostly come at one or two rates. At
    // most 512 KiB of rows each (ResampleFilter::kMaxTableTaps floats), and
    // at most as much again where a ratio has rows for groups of four
    // (ResampleFilter::GroupRows).
    static constexpr std::size_t kTables = 4;

    // The table for inRate to outRate (in lowest terms): the one kept, or
    // a new one that replaces the ratio asked for least recently. Null when
    // it cannot be allocated.
    std::shared_ptr<const ResampleFilter> Get(std::int32_t inRate, std::int32_t outRate) noexcept;

private:
    struct Table {
        std::int32_t inRate = 0;
        std::int32_t outRate = 0;
        std::shared_ptr<const ResampleFilter> filter;
    };
    std::array<Table, kTables> tables_;  // the most recently asked for first
};

} // namespace qm

#endif // QM_AUDIO_FILTERCACHE_H
