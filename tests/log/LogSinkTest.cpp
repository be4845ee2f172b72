// The log library: stamped lines, the host's callback, whole lines from
// several threads, and the destinations QM_LOG names (in a child process,
// since the variable is read once per process).
#include "Timestamp.h"

#include <QM_SlideDecoder/QM_Log.h>
#include <QM_SlideDecoder/QM_LogSink.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Received {
    int level;
    std::string line;
};

// The user pointer must be a live vector of Received. The line is copied into a string, so the
// test does not depend on how long the pointer stays valid. There is no lock here; the thread test
// relies on the log to make one call at a time.
void QM_SIBLING_CDECL Collect(int level, const char* line, void* user)
{
    static_cast<std::vector<Received>*>(user)->push_back({level, line});
}

// Sets the callback for the lifetime of the object.
class CollectingCallback {
public:
    CollectingCallback() { QM_LogSetCallback(&Collect, &received); }
    // Runs before the member received is destroyed, so the log is detached while the vector still
    // exists.
    ~CollectingCallback() { QM_LogSetCallback(nullptr, nullptr); }
    std::vector<Received> received;
};

// A stamp is 24 characters long, which is why the tests below split the lines at offset 24.
const char* const kStamp = R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z)";

TEST(LogSink, CallbackReceivesStampedLinesWithoutLineEnd)
{
    CollectingCallback callback;
    LogTrace(u"AudioClip::OutputLen[%0.1f], OriginalLen[%0.1f].\r\n", 2.0, 4.0);
    LogError(u"Allocate memory to AudioSlide failure.");
    // Just the line end at the very end is removed; the CR LF and the tab inside the message stay.
    LogTrace(u"inner\r\n\tline %s", u"\u00e9");
    ASSERT_EQ(callback.received.size(), 3u);
    EXPECT_EQ(callback.received[0].level, QM_LOG_LEVEL_TRACE);
    EXPECT_TRUE(std::regex_match(callback.received[0].line,
                                 std::regex(std::string(kStamp) +
                                            R"( TRACE AudioClip::OutputLen\[2\.0\], OriginalLen\[4\.0\]\.)")))
        << callback.received[0].line;
    EXPECT_EQ(callback.received[1].level, QM_LOG_LEVEL_ERROR);
    EXPECT_TRUE(std::regex_match(callback.received[1].line,
                                 std::regex(std::string(kStamp) + " ERROR Allocate memory to AudioSlide failure\\.")))
        << callback.received[1].line;
    EXPECT_EQ(callback.received[2].line.substr(24), " TRACE inner\r\n\tline \u00e9");
}

TEST(LogSink, NullMessagesAreWrittenAsNull)
{
    CollectingCallback callback;
    LogError(nullptr);
    LogTrace(nullptr);
    ASSERT_EQ(callback.received.size(), 2u);
    EXPECT_EQ(callback.received[0].line.substr(24), " ERROR (null)");
    EXPECT_EQ(callback.received[1].line.substr(24), " TRACE (null)");
}

TEST(LogSink, LinesCarryTheCurrentTime)
{
    CollectingCallback callback;
    // The stamps have a fixed width and run from year to millisecond, so comparing them as strings
    // orders them by time. Equal stamps are accepted, as all three may fall in the same
    // millisecond.
    const std::string before = qm::UtcTimestamp(std::chrono::system_clock::now());
    LogTrace(u"now");
    const std::string after = qm::UtcTimestamp(std::chrono::system_clock::now());
    ASSERT_EQ(callback.received.size(), 1u);
    const std::string stamp = callback.received[0].line.substr(0, 24);
    EXPECT_LE(before, stamp);
    EXPECT_LE(stamp, after);
}

TEST(LogSink, ReplacedCallbackIsNoLongerCalled)
{
    std::vector<Received> first;
    std::vector<Received> second;
    QM_LogSetCallback(&Collect, &first);
    LogTrace(u"one");
    // Callback and user pointer are replaced together, so the second line must reach the second
    // vector. After the null callback the third line must reach neither.
    QM_LogSetCallback(&Collect, &second);
    LogTrace(u"two");
    QM_LogSetCallback(nullptr, nullptr);
    LogTrace(u"three");
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0].line.substr(24), " TRACE one");
    EXPECT_EQ(second[0].line.substr(24), " TRACE two");
}

void QM_SIBLING_CDECL LogFromCallback(int, const char* line, void* user)
{
    // Logs before it stores its own line: if the nested line were delivered, the callback would
    // call itself again and again.
    LogTrace(u"written from the callback");
    static_cast<std::vector<std::string>*>(user)->push_back(line);
}

TEST(LogSink, LineWrittenFromTheCallbackIsDropped)
{
    std::vector<std::string> lines;
    QM_LogSetCallback(&LogFromCallback, &lines);
    LogTrace(u"outer");
    QM_LogSetCallback(nullptr, nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(24), " TRACE outer");
}

TEST(LogSink, ThreadsWriteWholeLinesOneAtATime)
{
    constexpr int kLines = 2000;
    CollectingCallback callback;
    // Both threads share the callback's vector, which is read after both joins.
    auto writer = [](int thread) {
        for (int i = 0; i < kLines; ++i)
            LogTrace(u"thread %d line %d %s", thread, i, u"\U0001D11E");
    };
    std::thread a(writer, 0);
    std::thread b(writer, 1);
    a.join();
    b.join();
    ASSERT_EQ(callback.received.size(), 2u * kLines);
    // The threads may interleave freely, but each one's own lines must arrive in order. next holds
    // the number expected from each thread, so a lost, doubled or reordered line shows at once.
    int next[2] = {0, 0};
    const std::regex pattern(std::string(kStamp) + " TRACE thread ([01]) line (\\d+) \U0001D11E");
    for (const Received& r : callback.received) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(r.line, m, pattern)) << r.line;
        const int thread = std::stoi(m[1]);
        EXPECT_EQ(std::stoi(m[2]), next[thread]++);
    }
}

struct TimestampCase {
    long long milliseconds;
    const char* expected;
};

TEST(LogSink, TimestampsAreUtcCalendarDates)
{
    // One millisecond before the epoch must round down to the previous day, not toward zero. The
    // year 2000 is a leap year although it is a century year, and 1900 is not.
    const TimestampCase cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
        {951782400000, "2000-02-29T00:00:00.000Z"},
        {1798675199999, "2026-12-30T23:59:59.999Z"},
        {4102444799999, "2099-12-31T23:59:59.999Z"},
        {-2208988800000, "1900-01-01T00:00:00.000Z"},
    };
    for (const TimestampCase& c : cases) {
        const std::chrono::system_clock::time_point t{std::chrono::milliseconds(c.milliseconds)};
        EXPECT_EQ(qm::UtcTimestamp(t), c.expected) << c.milliseconds;
    }
}

// Runs the writer process with QM_LOG set to `destination` (unset when
// null) and returns its stdout and stderr.
struct WriterOutput {
    std::string out;
    std::string err;
};

std::string ReadFile(const std::string& path)
{
    // Binary mode keeps CR LF as written. A file that cannot be opened reads as an empty string,
    // so callers that expect lines must check the content.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void SetDestination(const char* destination)
{
#if defined(_WIN32)
    // On Windows an empty value removes the variable, so null and "" come to the same there.
    _putenv_s("QM_LOG", destination != nullptr ? destination : "");
#else
    if (destination != nullptr)
        setenv("QM_LOG", destination, 1);
    else
        unsetenv("QM_LOG");
#endif
}

class LogDestination : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test's name and a clock reading go into the path, so that tests and repeated runs do
        // not share files.
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        base_ = ::testing::TempDir() + "qm_log_" + name + "_" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
        std::remove(LogPath().c_str());
    }
    void TearDown() override
    {
        // Unset again because the variable belongs to this process, and children started later
        // would inherit it.
        SetDestination(nullptr);
        for (const char* suffix : {".log", ".out", ".err"})
            std::remove((base_ + suffix).c_str());
    }
    std::string LogPath() const { return base_ + ".log"; }

    WriterOutput RunWriter(const char* destination)
    {
        SetDestination(destination);
        // The quotes allow spaces in the paths. The shell creates the .out and .err files, so they
        // exist even when the writer prints nothing.
        std::string command = "\"" QM_LOG_WRITER "\" > \"" + base_ + ".out\" 2> \"" + base_ + ".err\"";
#if defined(_WIN32)
        command = "\"" + command + "\"";  // cmd strips the outer pair
#endif
        // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_EQ(std::system(command.c_str()), 0);
        return {ReadFile(base_ + ".out"), ReadFile(base_ + ".err")};
    }

    std::string base_;
};

// Both lines must end in a single LF, although the writer's trace message ends in CR LF and its
// error message has no line end.
const std::regex kWriterLines(std::string(kStamp) + " TRACE trace 7 \u03a9\n" + kStamp + " ERROR error line\n");

TEST_F(LogDestination, SilentByDefault)
{
    // The cast gives both list entries the same type, which the braced list needs for its
    // deduction.
    for (const char* destination : {static_cast<const char*>(nullptr), ""}) {
        const WriterOutput output = RunWriter(destination);
        EXPECT_EQ(output.out, "");
        EXPECT_EQ(output.err, "");
    }
}

TEST_F(LogDestination, StderrWhenNamed)
{
    const WriterOutput output = RunWriter("stderr");
    EXPECT_EQ(output.out, "");
#if defined(_WIN32)
    // stderr is a text stream on Windows: the C runtime ends each line in CR LF.
    const std::string err = std::regex_replace(output.err, std::regex("\r\n"), "\n");
#else
    const std::string& err = output.err;
#endif
    EXPECT_TRUE(std::regex_match(err, kWriterLines)) << output.err;
}

TEST_F(LogDestination, FileIsAppendedTo)
{
    const WriterOutput first = RunWriter(LogPath().c_str());
    EXPECT_EQ(first.out, "");
    EXPECT_EQ(first.err, "");
    const std::string once = ReadFile(LogPath());
    EXPECT_TRUE(std::regex_match(once, kWriterLines)) << once;
    RunWriter(LogPath().c_str());
    const std::string twice = ReadFile(LogPath());
    // Stamps have a fixed width, so the second run adds exactly as many bytes as the first wrote.
    // A file that was overwritten would keep its old size and fail here.
    ASSERT_EQ(twice.size(), 2 * once.size()) << twice;
    EXPECT_TRUE(std::regex_match(twice.substr(once.size()), kWriterLines)) << twice;
}

TEST_F(LogDestination, FileThatCannotBeOpenedIsSilent)
{
    // The directory is not created. The writer must still exit with zero, which RunWriter checks,
    // and must not fall back to another stream.
    const std::string unreachable = base_ + "_no_such_directory/file.log";
    const WriterOutput output = RunWriter(unreachable.c_str());
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "");
}

} // namespace
