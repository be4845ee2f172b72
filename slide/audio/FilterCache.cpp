/*
 * Builds resampling tables and keeps the latest few, ordered by last use.
 */
#include "audio/FilterCache.h"

#include <algorithm>

namespace qm {

std::shared_ptr<const ResampleFilter> MakeSharedFilter(std::int32_t inRate, std::int32_t outRate) noexcept
{
    std::unique_ptr<ResampleFilter> filter = ResampleFilter::Create(inRate, outRate);
    if (filter == nullptr)
        return nullptr;
    // Allocating the shared_ptr's control block can throw, which would terminate a noexcept
    // function; the table is still freed then.
    try {
        return std::shared_ptr<const ResampleFilter>(std::move(filter));
    } catch (...) {
        return nullptr;
    }
}

std::shared_ptr<const ResampleFilter> FilterCache::Get(std::int32_t inRate, std::int32_t outRate) noexcept
{
    auto found = std::find_if(tables_.begin(), tables_.end(), [&](const Table& t) {
        return t.filter != nullptr && t.inRate == inRate && t.outRate == outRate;
    });
    if (found == tables_.end()) {
        std::shared_ptr<const ResampleFilter> filter = MakeSharedFilter(inRate, outRate);
        if (filter == nullptr)
            return nullptr;
        found = tables_.end() - 1;
        *found = Table{inRate, outRate, std::move(filter)};
    }
    // With slots A B C D, a hit on C gives C A B D; a miss overwrites D and gives N A B C. Holders
    // of D's pointer keep that table alive.
    std::rotate(tables_.begin(), found, found + 1);
    return tables_.front().filter;
}

} // namespace qm
