/*
 * Patches media files byte by byte: each copy function loads the source into memory, finds the
 * place to change by its tag or signature, edits it and writes the result to the target path.
 * Nothing is written when that place is not found, and an unreadable source counts as such because
 * it loads as empty. The MP4 and Matroska edits keep the file's length, so offsets stored
 * elsewhere in it still hold; only the EXIF copy grows.
 */
#include "MediaPatch.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace dmtest {
namespace {

std::vector<std::uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream in a failed state, so callers get false for it too.
    return static_cast<bool>(out);
}

void PutBig32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

std::uint32_t Big32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) | b[at + 3];
}

} // namespace

bool CopyWithMatrix(const std::string& from, const std::string& to, int a, int b, int c, int d)
{
    std::vector<std::uint8_t> bytes = ReadAll(from);
    const char tag[] = "tkhd";
    const auto found = std::search(bytes.begin(), bytes.end(), tag, tag + 4);
    if (found == bytes.end())
        return false;
    // Just past the type of the first tkhd box, at its version byte. The matrix then lies 40 bytes
    // on in version 0 and 52 in version 1.
    const std::size_t box = static_cast<std::size_t>(found - bytes.begin()) + 4;
    // version and flags, then times, track id, duration (wider in version
    // 1), reserved, layer, group, volume, reserved: then the matrix.
    const std::size_t matrix = box + 4 + (bytes[box] == 1 ? 32 : 20) + 8 + 8;
    // The track's size follows the 36-byte matrix in 16.16 fixed point; the shift keeps whole
    // pixels.
    const std::uint32_t width = Big32(bytes, matrix + 36) >> 16;
    const std::uint32_t height = Big32(bytes, matrix + 40) >> 16;
    // A negative factor moves the picture to negative coordinates, and the translation brings it
    // back. For 0, 1, -1, 0 on a 96x64 track, c is negative, so x moves by the height, 64, and y
    // by 0. The last value is 1.0 in 2.30 fixed point, unlike the 16.16 of the others.
    const std::int32_t values[9] = {
        a * 65536, b * 65536, 0, c * 65536, d * 65536, 0,
        static_cast<std::int32_t>((a < 0 || c < 0 ? (c < 0 ? height : width) : 0) * 65536),
        static_cast<std::int32_t>((b < 0 || d < 0 ? (b < 0 ? width : height) : 0) * 65536), 1 << 30};
    for (int i = 0; i < 9; ++i)
        PutBig32(bytes, matrix + 4 * i, static_cast<std::uint32_t>(values[i]));
    return WriteBytes(to, bytes);
}

bool CopyWithSampleEntrySize(const std::string& from, const std::string& to, int width, int height)
{
    std::vector<std::uint8_t> bytes = ReadAll(from);
    const char table[] = "stsd";
    const char entry[] = "avc1";
    const auto descriptions = std::search(bytes.begin(), bytes.end(), table, table + 4);
    // The search starts at stsd because avc1 can also appear earlier, as a brand in the ftyp box.
    // Without an stsd it starts at the end and finds nothing, which the check below catches.
    const auto found = std::search(descriptions, bytes.end(), entry, entry + 4);
    // The entry's type, reserved bytes and data reference index, then the
    // visual entry's pre-defined and reserved fields: then width, height.
    const std::size_t size = static_cast<std::size_t>(found - bytes.begin()) + 4 + 8 + 16;
    if (found == bytes.end() || size + 4 > bytes.size())
        return false;
    bytes[size] = static_cast<std::uint8_t>(width >> 8);
    bytes[size + 1] = static_cast<std::uint8_t>(width);
    bytes[size + 2] = static_cast<std::uint8_t>(height >> 8);
    bytes[size + 3] = static_cast<std::uint8_t>(height);
    return WriteBytes(to, bytes);
}

bool CopyWithExif(const std::string& from, const std::string& to, int orientation)
{
    std::vector<std::uint8_t> bytes = ReadAll(from);
    if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return false;
    // "Exif\0\0", a big-endian TIFF header, one IFD of one entry:
    // Orientation (0x0112), SHORT, count 1, the value, no next IFD.
    const std::vector<std::uint8_t> exif = {
        'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1,
        0, static_cast<std::uint8_t>(orientation), 0, 0, 0, 0, 0, 0};
    // The segment length counts its own two bytes but not the marker: 32 bytes of EXIF give 34, so
    // the high byte stays 0.
    std::vector<std::uint8_t> segment = {0xFF, 0xE1, 0, static_cast<std::uint8_t>(exif.size() + 2)};
    segment.insert(segment.end(), exif.begin(), exif.end());
    // The segment goes directly after the two-byte start-of-image marker, ahead of all others.
    bytes.insert(bytes.begin() + 2, segment.begin(), segment.end());
    return WriteBytes(to, bytes);
}

bool CopyWithoutFrameDuration(const std::string& from, const std::string& to)
{
    std::vector<std::uint8_t> bytes = ReadAll(from);
    const std::uint8_t id[] = {0x23, 0xe3, 0x83}; // DefaultDuration
    const auto found = std::search(bytes.begin(), bytes.end(), id, id + 3);
    // The element: its ID, a one-byte size, and that many bytes.
    if (found == bytes.end() || bytes.end() - found < 4 || (found[3] & 0xf8) != 0x80)
        return false;
    const std::size_t at = static_cast<std::size_t>(found - bytes.begin());
    // The low three bits of the size byte are the payload length, which the check above limits to
    // 0 to 7.
    const std::size_t total = 4 + (bytes[at + 3] & 0x07);
    if (at + total > bytes.size())
        return false;
    bytes[at] = 0xec; // Void, with a one-byte size: the rest of the element
    // Void's header takes two bytes, not four, so its payload is two longer: with 4 bytes of
    // duration, total is 8 and the size byte 0x86.
    bytes[at + 1] = static_cast<std::uint8_t>(0x80 | (total - 2));
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at + 2), bytes.begin() + static_cast<std::ptrdiff_t>(at + total), 0);
    return WriteBytes(to, bytes);
}

} // namespace dmtest
