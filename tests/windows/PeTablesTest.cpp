// The export table of QM_SlideDecoder.dll, entry by entry, and its imports:
// the three siblings by ordinal only, and no DLL of the compiler's runtime.
// Also the doubles' sibling DLLs, which the tests load in the siblings'
// place (ordinals only, the slide library's imports), and the real
// siblings' DLLs (the same ordinals, with names).
// Failure messages name the entry with <<, not SCOPED_TRACE, whose helper
// thread can crash a short test's exit under Wine (see ExportLookupTest.cpp).
#include "PeImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

pe::Image ReadImage(const std::string& path)
{
    pe::Image image;
    std::string error;
    EXPECT_TRUE(pe::Read(path, &image, &error)) << path << ": " << error;
    return image;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

// What each sibling exports, by ordinal.
const std::map<std::string, std::set<std::uint16_t>> kSiblingOrdinals = {
    {"qm_decmgr.dll", {1, 2, 10, 11, 20, 21}},
    {"qm_dataprocess.dll", {1, 2, 5, 6, 7, 8, 9, 13, 14}},
    {"qm_log.dll", {1, 2}},
};

// The siblings' export tables (windows/*.def), which the doubles forward:
// the decoder manager also has its source format queries (3 and 4), which
// the slide library does not call.
const std::map<std::string, std::set<std::uint16_t>> kSiblingExports = {
    {"qm_decmgr.dll", {1, 2, 3, 4, 10, 11, 20, 21}},
    {"qm_dataprocess.dll", {1, 2, 5, 6, 7, 8, 9, 13, 14}},
    {"qm_log.dll", {1, 2}},
};

TEST(PeExportTable, SlideDecoderHasTwelveSlotsFromOrdinalOne)
{
    const pe::Image image = ReadImage(QM_SLIDE_DLL);
    ASSERT_TRUE(image.hasExports);
    EXPECT_EQ(image.is64Bit, sizeof(void*) == 8);
    EXPECT_EQ(image.exports.dllName, "QM_SlideDecoder.dll");
    EXPECT_EQ(image.exports.base, 1u);
    EXPECT_EQ(image.exports.entries.size(), 12u);
    EXPECT_EQ(image.exports.namedCount, 10u);
}

TEST(PeExportTable, SlideDecoderEntryByEntry)
{
    struct Slot {
        std::uint32_t ordinal;
        const char* name;  // null: an empty slot
    };
    const Slot expected[] = {
        {1, "SDAudioCreate"},  {2, "SDAudioDestroy"},   {3, "SDAddAudioSource"},
        {4, "SDSeek"},         {5, "SDGetNextSamples"}, {6, "SDGetOffset"},
        {7, "SDGetAudioInfo"}, {8, nullptr},            {9, nullptr},
        {10, "SDVideoCreate"}, {11, "SDVideoDestroy"},  {12, "SDAddVideoSource"},
    };
    const pe::Image image = ReadImage(QM_SLIDE_DLL);
    ASSERT_EQ(image.exports.entries.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const pe::Export& entry = image.exports.entries[i];
        const std::string slot = "ordinal " + std::to_string(expected[i].ordinal);
        EXPECT_EQ(entry.ordinal, expected[i].ordinal) << slot;
        EXPECT_EQ(entry.forwarder, "") << slot;
        if (expected[i].name == nullptr) {
            EXPECT_EQ(entry.rva, 0u) << slot;
            EXPECT_TRUE(entry.names.empty()) << slot;
        } else {
            EXPECT_NE(entry.rva, 0u) << slot;
            EXPECT_EQ(entry.names, std::vector<std::string>{expected[i].name}) << slot;
        }
    }
}

TEST(PeExportTable, DestroyIsOneEntryPointUnderTwoOrdinals)
{
    const pe::Image image = ReadImage(QM_SLIDE_DLL);
    ASSERT_EQ(image.exports.entries.size(), 12u);
    const pe::Export& audio = image.exports.entries[1];
    const pe::Export& video = image.exports.entries[10];
    EXPECT_NE(audio.rva, 0u);
    EXPECT_EQ(audio.rva, video.rva);

    std::set<std::uint32_t> others;
    for (const pe::Export& entry : image.exports.entries)
        if (entry.rva != 0 && entry.ordinal != 2 && entry.ordinal != 11)
            others.insert(entry.rva);
    EXPECT_EQ(others.size(), 8u) << "every other function has an entry point of its own";
    EXPECT_EQ(others.count(audio.rva), 0u);
}

TEST(PeImportTable, SlideDecoderImportsTheSiblingsByOrdinalOnly)
{
    const pe::Image image = ReadImage(QM_SLIDE_DLL);
    std::set<std::string> siblingsSeen;
    for (const pe::ImportedModule& module : image.imports) {
        const std::string dll = Lower(module.dllName);
        const auto sibling = kSiblingOrdinals.find(dll);
        if (sibling == kSiblingOrdinals.end()) {
            // The system's DLLs only: the compiler's runtime is linked in.
            EXPECT_TRUE(dll == "kernel32.dll" || dll == "msvcrt.dll") << module.dllName;
            continue;
        }
        siblingsSeen.insert(dll);
        std::set<std::uint16_t> ordinals;
        for (const pe::Import& import : module.imports) {
            EXPECT_TRUE(import.byOrdinal) << module.dllName << ": imported by name: " << import.name;
            ordinals.insert(import.ordinal);
        }
        EXPECT_EQ(ordinals.size(), module.imports.size()) << module.dllName << ": an ordinal imported twice";
        // The library calls every function of each sibling's table.
        EXPECT_EQ(ordinals, sibling->second) << module.dllName;
    }
    EXPECT_EQ(siblingsSeen.size(), kSiblingOrdinals.size());
}

TEST(PeExportTable, SiblingDoublesExportByOrdinalOnly)
{
    const std::pair<const char*, const char*> doubles[] = {
        {"qm_decmgr.dll", QM_DOUBLE_DECMGR_DLL},
        {"qm_dataprocess.dll", QM_DOUBLE_DATAPROCESS_DLL},
        {"qm_log.dll", QM_DOUBLE_LOG_DLL},
    };
    for (const auto& [dll, path] : doubles) {
        const pe::Image image = ReadImage(path);
        ASSERT_TRUE(image.hasExports) << dll;
        EXPECT_EQ(Lower(image.exports.dllName), dll);
        EXPECT_EQ(image.exports.namedCount, 0u) << dll;
        std::set<std::uint16_t> ordinals;
        for (const pe::Export& entry : image.exports.entries) {
            if (entry.rva == 0)
                continue;
            ordinals.insert(static_cast<std::uint16_t>(entry.ordinal));
            EXPECT_EQ(entry.forwarder.rfind("qm_test_doubles.", 0), 0u) << dll << ": " << entry.forwarder;
        }
        EXPECT_EQ(ordinals, kSiblingExports.at(dll)) << dll;
    }
}

} // namespace

// The real siblings in bin/: each function at the ordinal the slide library
// imports, under its undecorated name, plus the log's QM_LogSetCallback at 3
// for hosts; nothing else exported, and no DLL of the compiler's runtime.
TEST(PeExportTable, RealSiblingsExportTheirFunctionsByOrdinalAndName)
{
    struct Sibling {
        const char* dll;
        const char* path;
        std::map<std::uint32_t, std::string> functions;
    };
    const Sibling siblings[] = {
        {"QM_DecMgr.dll", QM_DECMGR_DLL,
         {{1, "GetVideoFileInfo"}, {2, "GetAudioFileInfo"}, {3, "GetVideoSourceFormat"},
          {4, "GetAudioSourceFormat"}, {10, "CreateVideoDecoder"}, {11, "DestroyVideoDecoder"},
          {20, "CreateAudioDecoder"}, {21, "DestroyAudioDecoder"}}},
        {"QM_DataProcess.dll", QM_DATAPROCESS_DLL,
         {{1, "CreateVideoProcessor"}, {2, "DestroyVideoProcessor"}, {5, "SetCrop"}, {6, "SetBrightness"},
          {7, "SetContrast"}, {8, "SetSaturation"}, {9, "SetOverlay"}, {13, "SetExFilter"}, {14, "SetFlip"}}},
        {"QM_Log.dll", QM_LOG_DLL, {{1, "LogError"}, {2, "LogTrace"}, {3, "QM_LogSetCallback"}}},
    };
    for (const Sibling& sibling : siblings) {
        const pe::Image image = ReadImage(sibling.path);
        ASSERT_TRUE(image.hasExports) << sibling.dll;
        EXPECT_EQ(image.exports.dllName, sibling.dll);
        EXPECT_EQ(image.exports.namedCount, sibling.functions.size()) << sibling.dll;
        std::map<std::uint32_t, std::string> exported;
        for (const pe::Export& entry : image.exports.entries) {
            if (entry.rva == 0)
                continue;
            EXPECT_EQ(entry.forwarder, "") << sibling.dll << " ordinal " << entry.ordinal;
            EXPECT_EQ(entry.names.size(), 1u) << sibling.dll << " ordinal " << entry.ordinal;
            exported[entry.ordinal] = entry.names.empty() ? std::string() : entry.names[0];
        }
        EXPECT_EQ(exported, sibling.functions) << sibling.dll;
        for (const pe::ImportedModule& module : image.imports) {
            const std::string dll = Lower(module.dllName);
            EXPECT_TRUE(dll.find("libgcc") == std::string::npos && dll.find("libstdc++") == std::string::npos &&
                        dll.find("libwinpthread") == std::string::npos)
                << sibling.dll << " needs " << module.dllName;
        }
    }
}
