// The destination of the log's lines: the host's callback, or the one named
// by the QM_LOG environment variable (see QM_LogSink.h).
#ifndef QM_LOG_LOGSINK_H
#define QM_LOG_LOGSINK_H

#include <QM_SlideDecoder/QM_LogSink.h>

#include <string>

namespace qm {

// Writes one complete line (no line end) at `level` to the current
// destination. Lines from several threads are written whole, one at a time;
// a line written from inside the callback is dropped.
void WriteLogLine(int level, const std::string& line) noexcept;

// Replaces the callback (null: back to the QM_LOG destination). When it
// returns, the previous callback is no longer running or called.
void SetLogCallback(QM_LogCallback callback, void* user) noexcept;

} // namespace qm

#endif // QM_LOG_LOGSINK_H
