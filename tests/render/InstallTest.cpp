// The installed package: cmake --install into a fresh prefix, then the
// example host built against it with find_package and with pkg-config, and
// run on a generated file.
#include "MediaTools.h"

#include <gtest/gtest.h>

namespace {

using rt::Quote;

// The fixture installs and makes a clip again for each test, so no test depends on what another
// left in the prefix. The ASSERTs in SetUp are fatal, so gtest skips the test body when the
// install or the clip fails.
class InstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = rt::TestFolder();
        prefix_ = dir_ / "prefix";
        // The macros are string literals, which convert equally well to std::string and to
        // filesystem::path. Wrapping them in std::string picks one Quote overload; without it the
        // call is ambiguous.
        const rt::CommandResult installed = rt::Run(Quote(std::string(RENDER_CMAKE)) + " --install " +
                                                    Quote(std::string(RENDER_BUILD_DIR)) + " --prefix " +
                                                    Quote(prefix_));
        ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
        media_ = dir_ / "clip.mkv";
        // FFV1 and FLAC are lossless, and one second at 25 fps and 44100 Hz gives counts that can
        // be checked exactly: 25 frames and 44100 samples per channel.
        ASSERT_TRUE(rt::Ffmpeg("-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -f lavfi "
                               "-i sine=frequency=500:sample_rate=44100:duration=1 -ac 2 -c:v ffv1 -c:a flac " +
                               Quote(media_)));
    }

    // Runs the host and checks what it read from the one-second clip.
    void ExpectHostReadsTheClip(const std::filesystem::path& host)
    {
        const rt::CommandResult r = rt::Run(Quote(host) + " " + Quote(media_));
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        // The sample count covers both channels: 44100 * 2 = 88200.
        EXPECT_NE(r.out.find("audio: 44100 Hz, 2 channels, 1.000 s, 88200 samples"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("video: 320x240, 25.000 fps, 25 frames; first frame 320x240"), std::string::npos)
            << r.out;
    }

    std::filesystem::path dir_;
    std::filesystem::path prefix_;
    std::filesystem::path media_;
};

TEST_F(InstallTest, PutsTheLibrariesHeadersAndPackageFilesInPlace)
{
    const std::filesystem::path lib = prefix_ / RENDER_INSTALL_LIBDIR;
    // is_regular_file follows symbolic links, so the libX.so names pass here even though they are
    // links.
    for (const std::filesystem::path& file :
         {lib / "libQM_SlideDecoder.so", lib / "libQM_DecMgr.so", lib / "libQM_DataProcess.so", lib / "libQM_Log.so",
          prefix_ / "include/QM_SlideDecoder/QM_SlideDecoder.h", prefix_ / "include/QM_SlideDecoder/QM_Decoder.hpp",
          prefix_ / "include/QM_SlideDecoder/QM_DecMgr.h", prefix_ / "include/QM_SlideDecoder/QM_Log.h",
          lib / "pkgconfig/QM_SlideDecoder.pc", lib / "cmake/QM_SlideDecoder/QM_SlideDecoderConfig.cmake",
          lib / "cmake/QM_SlideDecoder/QM_SlideDecoderConfigVersion.cmake", prefix_ / "bin/slide-render"})
        EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;

    // The installed tool finds the installed libraries by itself.
    const rt::CommandResult r = rt::Run(Quote(prefix_ / "bin/slide-render") + " --version");
    // If the loader could not find the libraries, the program would end with a nonzero code and
    // its message would be in err.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // rfind with position 0 can match at the start alone, so this tests that the output begins
    // with the text.
    EXPECT_EQ(r.out.rfind("slide-render ", 0), 0u) << r.out;
}

// Each library as the field packages it: libX.so.<version>, its SONAME
// libX.so.<major> as a link to it, and libX.so for the linker.
TEST_F(InstallTest, LibrariesCarryAVersionedSoname)
{
    const std::filesystem::path lib = prefix_ / RENDER_INSTALL_LIBDIR;
    const std::string major = RENDER_LIBRARY_SOVERSION;
    for (const std::string name : {"libQM_SlideDecoder", "libQM_DecMgr", "libQM_DataProcess", "libQM_Log"}) {
        // With version 1.2.3 and major 1, for example, the file is libQM_Log.so.1.2.3 and its
        // soname libQM_Log.so.1.
        const std::filesystem::path real = lib / (name + ".so." + RENDER_LIBRARY_VERSION);
        const std::string soname = name + ".so." + major;
        // symlink_status does not follow links, so the fully versioned name must be the file
        // itself and not one more link.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(real))) << real;
        EXPECT_TRUE(std::filesystem::is_symlink(lib / soname)) << soname;
        EXPECT_TRUE(std::filesystem::is_symlink(lib / (name + ".so"))) << name;
        const rt::CommandResult r = rt::Run("readelf -d " + Quote(real));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The soname stored in the ELF file is what a linked program asks the loader for, so it
        // has to match the name of the link checked above.
        EXPECT_NE(r.out.find("Library soname: [" + soname + "]"), std::string::npos) << r.out;
    }
}

TEST_F(InstallTest, ExampleHostBuildsWithFindPackage)
{
    const std::filesystem::path build = dir_ / "host-build";
    const std::string cmake = Quote(std::string(RENDER_CMAKE));
    // CMAKE_PREFIX_PATH is what leads find_package to the fresh prefix. The compiler and the
    // sanitizer flags are passed on because a host that loads a library built with a sanitizer
    // generally needs the same runtime linked in.
    const rt::CommandResult configured =
        rt::Run(cmake + " -S " + Quote(std::string(RENDER_SOURCE_DIR) + "/examples/host") + " -B " + Quote(build) +
                " -G " + Quote(std::string(RENDER_CMAKE_GENERATOR)) + " -DCMAKE_PREFIX_PATH=" + Quote(prefix_) +
                " -DCMAKE_C_COMPILER=" + Quote(std::string(RENDER_C_COMPILER)) + " -DCMAKE_C_FLAGS=" +
                Quote(std::string(RENDER_SANITIZE_FLAGS)));
    ASSERT_EQ(configured.exitCode, 0) << configured.out << configured.err;
    const rt::CommandResult built = rt::Run(cmake + " --build " + Quote(build));
    ASSERT_EQ(built.exitCode, 0) << built.out << built.err;
    ExpectHostReadsTheClip(build / "example-host");
}

TEST_F(InstallTest, ExampleHostBuildsWithPkgConfig)
{
    // A shell assignment in front of a command holds for that command alone, so this text is put
    // before both pkg-config calls, including the one inside $(...) below.
    const std::string pc = "PKG_CONFIG_PATH=" + Quote(prefix_ / RENDER_INSTALL_LIBDIR / "pkgconfig");
    const rt::CommandResult flags = rt::Run(pc + " pkg-config --cflags --libs QM_SlideDecoder");
    ASSERT_EQ(flags.exitCode, 0) << flags.err;
    EXPECT_NE(flags.out.find("-lQM_SlideDecoder"), std::string::npos) << flags.out;

    const std::filesystem::path host = dir_ / "example-host-pc";
    // The $(...) is left unquoted so that the shell splits pkg-config's answer into separate
    // arguments, and the sanitizer flags are unquoted for the same reason. The rpath is for run
    // time: it tells the loader where the installed libraries are, which -L does not.
    const rt::CommandResult built =
        rt::Run(Quote(std::string(RENDER_C_COMPILER)) + " " + RENDER_SANITIZE_FLAGS + " -std=c11 " +
                Quote(std::string(RENDER_SOURCE_DIR) + "/examples/host/host.c") + " -o " + Quote(host) + " $(" + pc +
                " pkg-config --cflags --libs QM_SlideDecoder) -Wl,-rpath," +
                Quote(prefix_ / RENDER_INSTALL_LIBDIR));
    ASSERT_EQ(built.exitCode, 0) << built.out << built.err;
    ExpectHostReadsTheClip(host);
}

} // namespace
