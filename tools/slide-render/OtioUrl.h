// Where an OpenTimelineIO media reference points: an ExternalReference's
// target_url as a file of this machine, and a file as such a URL.
#ifndef SLIDE_RENDER_OTIOURL_H
#define SLIDE_RENDER_OTIOURL_H

#include <filesystem>
#include <string>

namespace render {

// The file a target_url names. A file URL (file:///home/me/a%20b.mov,
// file://localhost/..., file:///C:/media/a.mov) is percent-decoded; any
// other text without a scheme is a plain path, taken from otioDir when it
// is relative (as editors write them, not percent-encoded). False, with a
// reason in problem, for another scheme (http, ...), a file on another
// host, a malformed percent sign or an encoded NUL.
bool FileOfTargetUrl(const std::string& url, const std::filesystem::path& otioDir, std::filesystem::path& file,
                     std::string& problem);

// A file URL of an absolute path: file:///home/me/a%20b.mov, with every
// byte but letters, digits, '-', '.', '_', '~', '/' and ':' percent-encoded.
std::string FileUrlOf(const std::filesystem::path& absolute);

} // namespace render

#endif
