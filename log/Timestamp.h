// The time stamp that begins every log line.
#ifndef QM_LOG_TIMESTAMP_H
#define QM_LOG_TIMESTAMP_H

#include <chrono>
#include <string>

namespace qm {

// "YYYY-MM-DDTHH:MM:SS.mmmZ" for t in UTC (proleptic Gregorian calendar),
// computed without the C library's non-reentrant time functions. May throw
// std::bad_alloc.
std::string UtcTimestamp(std::chrono::system_clock::time_point t);

} // namespace qm

#endif // QM_LOG_TIMESTAMP_H
