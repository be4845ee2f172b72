// Reads the export and import directories of a PE file (a Windows DLL or
// program, 32-bit or 64-bit) from its bytes. Portable C++: no Windows API,
// so the same check runs natively or under Wine.
#ifndef QM_TEST_PEIMAGE_H
#define QM_TEST_PEIMAGE_H

#include <cstdint>
#include <string>
#include <vector>

namespace pe {

// One slot of the export address table.
struct Export {
    std::uint32_t ordinal = 0;           // base + index
    std::uint32_t rva = 0;               // 0: a slot without entry point
    std::string forwarder;               // "Module.Name" when forwarded
    std::vector<std::string> names;      // empty: exported by ordinal only
};

struct ExportDirectory {
    std::string dllName;
    std::uint32_t base = 0;
    std::uint32_t namedCount = 0;        // NumberOfNames
    std::vector<Export> entries;         // every slot, in ordinal order
};

// One entry of a module's import lookup table.
struct Import {
    bool byOrdinal = false;
    std::uint16_t ordinal = 0;           // when byOrdinal
    std::string name;                    // otherwise
};

struct ImportedModule {
    std::string dllName;
    std::vector<Import> imports;
};

struct Image {
    bool is64Bit = false;
    bool hasExports = false;
    ExportDirectory exports;
    std::vector<ImportedModule> imports;
};

// Parses the file. Returns false, with the reason in *error, when it is no
// well-formed PE file.
bool Read(const std::string& path, Image* image, std::string* error);

} // namespace pe

#endif
