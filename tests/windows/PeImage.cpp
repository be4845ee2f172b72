/*
 * Loads a whole PE file into memory and extracts its export and import tables without running any
 * of it. Read checks the headers and collects the sections, then hands over to ReadExports and
 * ReadImports. These follow image addresses through Reader, which turns them into file offsets for
 * Bytes. A bad read yields 0 and sets a flag that is never cleared, so the parsers can read
 * several fields in a row and check once, but must do so before using a count or taking a zero as
 * an end mark. After a failure the image may be partly filled.
 */
#include "PeImage.h"

#include <fstream>
#include <iterator>
#include <utility>

namespace pe {
namespace {

// The file's bytes with bounds-checked little-endian reads; a read past the
// end marks the view bad and yields 0.
class Bytes {
public:
    explicit Bytes(std::vector<unsigned char> data) : data_(std::move(data)) {}

    bool ok() const { return ok_; }

    std::uint64_t Read(std::uint64_t offset, int size)
    {
        // The offset is compared first, so the subtraction cannot wrap. Adding size to offset
        // instead could overflow for the all-ones offset that Reader::Offset returns on failure.
        if (offset > data_.size() || data_.size() - offset < static_cast<std::uint64_t>(size)) {
            ok_ = false;
            return 0;
        }
        std::uint64_t value = 0;
        // Goes from the highest byte down, so the bytes 4D 5A become 0x5A4D whatever the byte
        // order of the host.
        for (int i = size - 1; i >= 0; --i)
            value = (value << 8) | data_[offset + i];
        return value;
    }
    std::uint16_t U16(std::uint64_t offset) { return static_cast<std::uint16_t>(Read(offset, 2)); }
    std::uint32_t U32(std::uint64_t offset) { return static_cast<std::uint32_t>(Read(offset, 4)); }
    std::uint64_t U64(std::uint64_t offset) { return Read(offset, 8); }

    std::string String(std::uint64_t offset)
    {
        std::string text;
        while (offset < data_.size() && data_[offset] != 0)
            text.push_back(static_cast<char>(data_[offset++]));
        // Reaching the end of the data without a terminating zero marks the view bad, though the
        // characters found so far are still returned.
        if (offset >= data_.size())
            ok_ = false;
        return text;
    }

private:
    std::vector<unsigned char> data_;
    bool ok_ = true;
};

struct Section {
    // Read fills these by position, so their order matters. In the file's section header the
    // virtual size comes before the virtual address.
    std::uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
};

class Reader {
public:
    // Keeps a reference to the bytes, which must therefore outlive the reader.
    Reader(Bytes& bytes, std::vector<Section> sections) : bytes_(bytes), sections_(std::move(sections)) {}

    // The file offset of an address of the loaded image; marks the view bad
    // when no section holds it.
    std::uint64_t Offset(std::uint32_t rva)
    {
        for (const Section& s : sections_) {
            const std::uint32_t span = s.virtualSize > s.rawSize ? s.virtualSize : s.rawSize;
            // An address past the raw size exists only in memory, where the loader fills it with
            // zeros, so it has no file offset. With a section at 0x1000 stored at 0x400, address
            // 0x1010 gives 0x410.
            if (rva >= s.virtualAddress && rva - s.virtualAddress < span && rva - s.virtualAddress < s.rawSize)
                return static_cast<std::uint64_t>(s.rawOffset) + (rva - s.virtualAddress);
        }
        bad_ = true;
        // No file is this long, so the read that uses the result fails as well and returns 0.
        return ~std::uint64_t{0};
    }
    std::uint32_t U32(std::uint32_t rva) { return bytes_.U32(Offset(rva)); }
    std::uint16_t U16(std::uint32_t rva) { return bytes_.U16(Offset(rva)); }
    std::uint64_t U64(std::uint32_t rva) { return bytes_.U64(Offset(rva)); }
    std::string String(std::uint32_t rva) { return bytes_.String(Offset(rva)); }
    bool ok() const { return !bad_ && bytes_.ok(); }

private:
    Bytes& bytes_;
    std::vector<Section> sections_;
    bool bad_ = false;
};

// Sanity limits: far above anything a real DLL of ours has, low enough
// that a corrupt count cannot make the reader allocate without bound.
constexpr std::uint32_t kMaxEntries = 1u << 16;

bool ReadExports(Reader& reader, std::uint32_t dirRva, std::uint32_t dirSize, ExportDirectory* out)
{
    out->dllName = reader.String(reader.U32(dirRva + 12));
    out->base = reader.U32(dirRva + 16);
    const std::uint32_t functionCount = reader.U32(dirRva + 20);
    out->namedCount = reader.U32(dirRva + 24);
    const std::uint32_t functions = reader.U32(dirRva + 28);
    const std::uint32_t names = reader.U32(dirRva + 32);
    const std::uint32_t nameOrdinals = reader.U32(dirRva + 36);
    // Has to come before the loops, because both counts come from the file and decide how much is
    // read and stored.
    if (!reader.ok() || functionCount > kMaxEntries || out->namedCount > kMaxEntries)
        return false;

    for (std::uint32_t i = 0; i < functionCount; ++i) {
        Export entry;
        // Ordinals count from the base: with base 1, index 9 is ordinal 10. Unused slots, whose
        // address is 0, are stored too, so that entries stay aligned with the indexes used below.
        entry.ordinal = out->base + i;
        entry.rva = reader.U32(functions + 4 * i);
        // An address inside the export directory itself is not code but the text naming a function
        // in another DLL.
        if (entry.rva >= dirRva && entry.rva - dirRva < dirSize)
            entry.forwarder = reader.String(entry.rva);
        out->entries.push_back(entry);
    }
    for (std::uint32_t i = 0; i < out->namedCount; ++i) {
        // This table holds indexes into the function table, without the base added. Two names may
        // carry the same index, so an entry collects a list of names.
        const std::uint16_t index = reader.U16(nameOrdinals + 2 * i);
        const std::string name = reader.String(reader.U32(names + 4 * i));
        if (index >= out->entries.size())
            return false;
        out->entries[index].names.push_back(name);
    }
    return reader.ok();
}

bool ReadImports(Reader& reader, std::uint32_t dirRva, bool is64Bit, std::vector<ImportedModule>* out)
{
    for (std::uint32_t descriptor = dirRva;; descriptor += 20) {
        const std::uint32_t lookup = reader.U32(descriptor);
        const std::uint32_t nameRva = reader.U32(descriptor + 12);
        const std::uint32_t firstThunk = reader.U32(descriptor + 16);
        // Must precede the test for the closing all-zero descriptor: failed reads also return 0
        // and would pass for a proper end of the list.
        if (!reader.ok() || out->size() > kMaxEntries)
            return false;
        if (lookup == 0 && nameRva == 0 && firstThunk == 0)
            return true;

        ImportedModule module;
        module.dllName = reader.String(nameRva);
        // Some linkers leave the lookup table out; in a file on disk the address table then holds
        // the same entries.
        const std::uint32_t table = lookup != 0 ? lookup : firstThunk;
        const std::uint32_t entrySize = is64Bit ? 8 : 4;
        for (std::uint32_t i = 0;; ++i) {
            const std::uint64_t entry = is64Bit ? reader.U64(table + entrySize * i) : reader.U32(table + entrySize * i);
            if (!reader.ok() || i > kMaxEntries)
                return false;
            if (entry == 0)
                break;
            // The top bit of an entry, at the width of the image, marks an import by ordinal.
            // Otherwise the entry is the address of a two-byte hint followed by the name.
            const std::uint64_t ordinalFlag = is64Bit ? (std::uint64_t{1} << 63) : (std::uint64_t{1} << 31);
            Import import;
            if (entry & ordinalFlag) {
                import.byOrdinal = true;
                import.ordinal = static_cast<std::uint16_t>(entry & 0xFFFF);
            } else {
                import.name = reader.String(static_cast<std::uint32_t>(entry) + 2);  // after the hint
            }
            module.imports.push_back(import);
        }
        out->push_back(module);
    }
}

} // namespace

bool Read(const std::string& path, Image* image, std::string* error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = "cannot open " + path;
        return false;
    }
    Bytes bytes(std::vector<unsigned char>(std::istreambuf_iterator<char>(file), {}));

    // An empty or one-byte file needs no check of its own, since the failed read returns 0 and
    // does not match.
    if (bytes.U16(0) != 0x5A4D) {  // "MZ"
        *error = "no DOS header";
        return false;
    }
    const std::uint32_t pe = bytes.U32(0x3C);
    if (bytes.U32(pe) != 0x00004550) {  // "PE\0\0"
        *error = "no PE signature";
        return false;
    }
    const std::uint16_t sectionCount = bytes.U16(pe + 6);
    const std::uint16_t optionalSize = bytes.U16(pe + 20);
    // The optional header follows the 4-byte signature and the 20-byte file header.
    const std::uint64_t optional = pe + 24;
    const std::uint16_t magic = bytes.U16(optional);
    if (magic != 0x10B && magic != 0x20B) {
        *error = "unknown optional header";
        return false;
    }
    image->is64Bit = magic == 0x20B;
    // The 64-bit header has wider fields before the directories, which moves them from 96 to 112;
    // the directory count is the 4 bytes just before them.
    const std::uint64_t directories = optional + (image->is64Bit ? 112 : 96);
    const std::uint32_t directoryCount = bytes.U32(optional + (image->is64Bit ? 108 : 92));

    std::vector<Section> sections;
    // The section table is found by the size stated in the file, not by a fixed header length,
    // because the number of directories can differ.
    const std::uint64_t sectionTable = optional + optionalSize;
    for (std::uint16_t i = 0; i < sectionCount; ++i) {
        const std::uint64_t s = sectionTable + 40u * i;
        sections.push_back(Section{bytes.U32(s + 12), bytes.U32(s + 8), bytes.U32(s + 20), bytes.U32(s + 16)});
    }
    // One check covers all header reads above, including the section table when its count runs
    // past the end of the file.
    if (!bytes.ok()) {
        *error = "truncated headers";
        return false;
    }

    Reader reader(bytes, std::move(sections));
    // Directory 0 is the export table and directory 1 the import table, each an address and a size
    // of 4 bytes. An image that lists fewer directories is treated as having none there, which is
    // not an error.
    const std::uint32_t exportRva = directoryCount > 0 ? bytes.U32(directories) : 0;
    const std::uint32_t exportSize = directoryCount > 0 ? bytes.U32(directories + 4) : 0;
    const std::uint32_t importRva = directoryCount > 1 ? bytes.U32(directories + 8) : 0;
    image->hasExports = exportRva != 0;
    if (image->hasExports && !ReadExports(reader, exportRva, exportSize, &image->exports)) {
        *error = "bad export directory";
        return false;
    }
    if (importRva != 0 && !ReadImports(reader, importRva, image->is64Bit, &image->imports)) {
        *error = "bad import directory";
        return false;
    }
    return true;
}

} // namespace pe
