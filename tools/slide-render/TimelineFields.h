// Reading the fields of a timeline document: each checked against the
// record it fills, an error naming the field by its place in the document
// (video.sources[1].dStart), so that the caller can give its line and
// column. The timeline's sections share these.
#ifndef SLIDE_RENDER_TIMELINEFIELDS_H
#define SLIDE_RENDER_TIMELINEFIELDS_H

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace render {

// A field that does not fit its record; the message starts with the
// field's place in the document and ": ".
struct SchemaError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "where.key", or "key" at the document's top.
std::string Child(const std::string& where, const std::string& key);
// "where[index]".
std::string Element(const std::string& where, std::size_t index);

void RequireObject(const nlohmann::json& value, const std::string& where);

// Refuses keys outside `known`, so that a misspelt field is not silently
// left at its default.
void RequireKnownKeys(const nlohmann::json& object, const std::string& where, const std::vector<const char*>& known);

double ReadDouble(const nlohmann::json& object, const std::string& where, const char* key, double fallback);
std::int32_t ToInt32(const nlohmann::json& value, const std::string& where);
std::int32_t ReadInt(const nlohmann::json& object, const std::string& where, const char* key, std::int32_t fallback);

// An escaped NUL ("a.wav\u0000x") would cut the path short where the
// library reads it, so another file would be opened than the one named.
void RequireNoNul(const std::string& path, const std::string& where);

// A required, non-empty path.
std::string ReadPath(const nlohmann::json& object, const std::string& where, const char* key);

// Width and height from 1 to kMaxPictureSide and a picture FFmpeg makes
// (Bounds.h); where names the section.
void RequirePictureSize(int width, int height, const std::string& where);

// A relative path taken from the timeline's folder.
std::filesystem::path Resolve(const std::filesystem::path& baseDir, const std::string& path);

} // namespace render

#endif
