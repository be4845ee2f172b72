/*
 * Turns parsed JSON values into checked C++ values for the timeline's sections. The readers look a
 * key up in an object, return the caller's fallback when an optional key is absent, and throw
 * SchemaError when the value does not fit. The place string travels down through the calls and is
 * lengthened by Child, so the error names the exact field. No state is kept between calls.
 */
#include "TimelineFields.h"

#include "Bounds.h"
#include "Spelling.h"

#include <cmath>
#include <limits>

namespace render {

using nlohmann::json;

std::string Child(const std::string& where, const std::string& key)
{
    return where.empty() ? key : where + "." + key;
}

std::string Element(const std::string& where, std::size_t index)
{
    return where + "[" + std::to_string(index) + "]";
}

void RequireObject(const json& value, const std::string& where)
{
    if (!value.is_object())
        throw SchemaError(where + ": expected an object");
}

// Stops at the first unknown key. An empty result from ClosestName means nothing is near enough to
// suggest, and the hint is then left out.
void RequireKnownKeys(const json& object, const std::string& where, const std::vector<const char*>& known)
{
    for (const auto& item : object.items()) {
        bool found = false;
        for (const char* k : known)
            found = found || item.key() == k;
        if (!found) {
            const std::string guess = ClosestName(item.key(), std::vector<std::string>(known.begin(), known.end()));
            throw SchemaError(Child(where, item.key()) + ": unknown field" +
                              (guess.empty() ? "" : " (did you mean " + guess + "?)"));
        }
    }
}

double ReadDouble(const json& object, const std::string& where, const char* key, double fallback)
{
    // Absence alone selects the fallback: a key present with the value null is not a number and is
    // refused.
    const auto it = object.find(key);
    if (it == object.end())
        return fallback;
    if (!it->is_number())
        throw SchemaError(Child(where, key) + ": expected a number");
    return it->get<double>();
}

std::int32_t ToInt32(const json& value, const std::string& where)
{
    // A whole number written as a float is accepted: 3.0 passes, 3.5 does not.
    const bool integral = value.is_number_integer() ||
                          (value.is_number_float() && std::floor(value.get<double>()) == value.get<double>());
    if (!integral)
        throw SchemaError(where + ": expected an integer");
    // A double holds each 32-bit integer exactly, so the comparison is exact at both ends:
    // 2147483647 passes and 2147483648 is refused.
    const double v = value.get<double>();
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        throw SchemaError(where + ": out of the 32-bit integer range");
    // The unsigned case comes first because is_number_integer is true for unsigned values too.
    if (value.is_number_unsigned())
        return static_cast<std::int32_t>(value.get<std::uint64_t>());
    if (value.is_number_integer())
        return static_cast<std::int32_t>(value.get<std::int64_t>());
    return static_cast<std::int32_t>(v);
}

std::int32_t ReadInt(const json& object, const std::string& where, const char* key, std::int32_t fallback)
{
    const auto it = object.find(key);
    return it == object.end() ? fallback : ToInt32(*it, Child(where, key));
}

void RequireNoNul(const std::string& path, const std::string& where)
{
    if (path.find('\0') != std::string::npos)
        throw SchemaError(where + ": a path cannot hold a NUL character (\\u0000)");
}

std::string ReadPath(const json& object, const std::string& where, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end())
        throw SchemaError(Child(where, key) + ": missing (the media file to use)");
    if (!it->is_string() || it->get<std::string>().empty())
        throw SchemaError(Child(where, key) + ": expected a file path");
    RequireNoNul(it->get_ref<const std::string&>(), Child(where, key));
    return it->get<std::string>();
}

void RequirePictureSize(int width, int height, const std::string& where)
{
    if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide)
        throw SchemaError(where + ": Width and Height must be given, from 1 to " + std::to_string(kMaxPictureSide));
    // With 16255x16255 the product is 16383 x 16383 = 268402689, which is below the limit; one
    // more on each side gives 16384 x 16384 = 268435456, which is not.
    if (!FfmpegMakesPicture(width, height))
        throw SchemaError(where + ": " + std::to_string(width) + "x" + std::to_string(height) +
                          " is beyond FFmpeg's picture-size limit, (Width + 128) x (Height + 128) below 268435455: "
                          "at most 16255x16255, 16384x16128 or 16128x16384");
}

std::filesystem::path Resolve(const std::filesystem::path& baseDir, const std::string& path)
{
    // JSON text is UTF-8, whatever narrow encoding the platform uses for paths.
    const std::filesystem::path p = std::filesystem::u8path(path);
    return p.is_absolute() ? p : baseDir / p;
}

} // namespace render
