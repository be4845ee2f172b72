// The lines that say why SDAddAudioSource or SDAddVideoSource refuses a
// source, written at the log's error level by the slide and by the decoder
// manager: an embedder's callback tells them from the informational lines
// by their level. LogError takes a finished message, so the line is
// formatted here, as LogTrace would format it, and its text is the same
// byte for byte.
#ifndef QM_COMMON_REFUSALLOG_H
#define QM_COMMON_REFUSALLOG_H

#include <QM_SlideDecoder/QM_Log.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace qm {

// Formats the directives the refusal lines use, as printf does: %d (int32),
// %f with its flags, width and precision (double), %s (a UTF-16 string;
// null prints "(null)") and %%. Any other directive is copied with the
// rest of the format, as the log's formatter copies one it does not know.
// May throw std::bad_alloc.
inline std::u16string FormatRefusal(const SDChar16* format, va_list args)
{
    std::u16string message;
    for (const SDChar16* p = format; *p != 0; ++p) {
        if (*p != u'%') {
            message += *p;
            continue;
        }
        const SDChar16* directive = p++;
        std::string flags = "%";
        while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'.' || (*p >= u'0' && *p <= u'9'))
            flags += static_cast<char>(*p++);
        char number[512];
        int length = 0;
        if (*p == u'%' && flags.size() == 1) {
            message += u'%';
        } else if (*p == u's' && flags.size() == 1) {
            const SDChar16* text = va_arg(args, const SDChar16*);
            message += text != nullptr ? std::u16string(text) : std::u16string(u"(null)");
        } else if (*p == u'd') {
            length = std::snprintf(number, sizeof(number), (flags + 'd').c_str(), va_arg(args, int));
        } else if (*p == u'f') {
            length = std::snprintf(number, sizeof(number), (flags + 'f').c_str(), va_arg(args, double));
        } else {
            message += directive;
            break;
        }
        for (int i = 0; i < length && i < static_cast<int>(sizeof(number)) - 1; ++i)
            message += static_cast<SDChar16>(static_cast<unsigned char>(number[i]));
    }
    return message;
}

// Writes the refusal line through LogError; out of memory, the line is lost,
// as the log loses one.
inline void LogRefusal(const SDChar16* format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    std::u16string message;
    try {
        message = FormatRefusal(format, args);
    } catch (...) {
        message.clear();
    }
    va_end(args);
    if (!message.empty())
        LogError(message.c_str());
}

} // namespace qm

#endif // QM_COMMON_REFUSALLOG_H
