/*
 * Finds the file that a target_url names, and writes a path as a file URL. The scheme decides the
 * way: text without one is a plain path, taken from otioDir when relative, a file URL is taken
 * apart and percent-decoded, and any other scheme is refused. FileUrlOf encodes what the decoding
 * side would otherwise read as syntax.
 */
#include "OtioUrl.h"

#include <cctype>

namespace render {

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool PercentDecode(const std::string& text, std::string& decoded, std::string& problem)
{
    decoded.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // The bound makes both digits exist before they are read: "%4" at the end fails, "%41"
        // gives 4 * 16 + 1 = 65, 'A'. A bad first digit makes low negative too, so one test covers
        // both.
        const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
        if (low < 0) {
            problem = "a '%' not followed by two hexadecimal digits";
            return false;
        }
        const char byte = static_cast<char>(high * 16 + low);
        if (byte == '\0') {
            problem = "an encoded NUL character (%00)";
            return false;
        }
        decoded += byte;
        // Steps over the digits, so decoded text is not decoded again: "%2541" yields "%41".
        i += 2;
    }
    return true;
}

// "file", "http": the scheme before the first ':', if the text has one. A
// single letter is a drive (C:\media), not a scheme.
std::string SchemeOf(const std::string& url)
{
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return "";
    // A character no scheme may hold makes the text a plain path, as the slash does in
    // "media/take:2.mov".
    for (std::size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return "";
    }
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

bool IsDrive(const std::string& path, std::size_t at)
{
    return path.size() > at + 1 && std::isalpha(static_cast<unsigned char>(path[at])) &&
           (path[at + 1] == ':' || path[at + 1] == '|');
}

} // namespace

bool FileOfTargetUrl(const std::string& url, const std::filesystem::path& otioDir, std::filesystem::path& file,
                     std::string& problem)
{
    if (url.empty()) {
        problem = "an empty target_url";
        return false;
    }
    const std::string scheme = SchemeOf(url);
    if (scheme.empty()) {
        if (url.find('\0') != std::string::npos) {
            problem = "a NUL character in the path";
            return false;
        }
        // Plain paths are not percent-decoded: "a%20b.mov" keeps its "%20".
        const std::filesystem::path plain = std::filesystem::u8path(url);
        file = plain.is_absolute() ? plain : otioDir / plain;
        return true;
    }
    if (scheme != "file") {
        problem = "a " + scheme + " URL, not a file";
        return false;
    }
    // Skips "file:". The query and fragment are cut before decoding, so that an encoded "%23" can
    // still put a '#' in the name.
    std::string rest = url.substr(5);
    // A query or a fragment is no part of a file's name.
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string host;
    if (rest.rfind("//", 0) == 0) {
        // "//localhost/a.mov" splits into host "localhost" and rest "/a.mov"; without a further
        // slash everything is host and the path is empty.
        const std::size_t slash = rest.find('/', 2);
        host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        rest = slash == std::string::npos ? "" : rest.substr(slash);
    }
    std::string decoded;
    if (!PercentDecode(rest, decoded, problem))
        return false;
    if (!host.empty() && host != "localhost") {
#ifdef _WIN32
        // A host becomes the server of a network path, //server/share/a.mov.
        file = std::filesystem::u8path("//" + host + decoded);
        return true;
#else
        problem = "a file on another host (" + host + ")";
        return false;
#endif
    }
    if (decoded.empty()) {
        problem = "a file URL without a path";
        return false;
    }
    // file:///C:/media/a.mov names C:/media/a.mov; '|' is the old form of
    // the drive's colon.
    if (decoded[0] == '/' && IsDrive(decoded, 1)) {
        // With the leading slash gone, index 1 is the colon or '|': "/C|/media" becomes
        // "C:/media".
        decoded.erase(0, 1);
        decoded[1] = ':';
    }
    file = std::filesystem::u8path(decoded);
    return true;
}

std::string FileUrlOf(const std::filesystem::path& absolute)
{
    static const char kHex[] = "0123456789ABCDEF";
    const std::string path = absolute.generic_u8string();
    // A path starting with a drive letter needs the third slash added; one starting with '/'
    // brings its own.
    std::string url = path.empty() || path[0] != '/' ? "file:///" : "file://";
    for (const char c : path) {
        // Bytes above 127 must be unsigned, or the shift below could give a negative index into
        // kHex. A UTF-8 character is encoded byte by byte, so é becomes "%C3%A9".
        const unsigned char b = static_cast<unsigned char>(c);
        if (std::isalnum(b) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/' || c == ':') {
            url += c;
        } else {
            url += '%';
            url += kHex[b >> 4];
            url += kHex[b & 15];
        }
    }
    return url;
}

} // namespace render
