// The three logs: their bytes on disk, the error count, the listener, the cut lengths, appends
// from two threads, the message box hook and the profiler clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/GxLog.h"
#include "core/GxString.h"

namespace {

namespace fs = std::filesystem;

// One call the listener received, kept as given. In the tests below, error and narrow-error lines
// arrive at level 1, slight errors at 0 and debug lines at 2.
struct Heard
{
    std::u16string text;
    int level;
};

// Records every OnDebugOutput call in arrival order. The mutex lets a call on a logging thread and
// a read by the test never touch the vector at the same time.
class RecordingListener : public GxDebugListenerBase
{
public:
    void OnDebugOutput(const std::u16string& text, int level) override
    {
        std::lock_guard<std::mutex> g(m_Lock);
        m_Heard.push_back({text, level});
    }
    // Returns a copy taken under the lock, so the test can index it freely while later log calls
    // keep appending.
    std::vector<Heard> Heard_() { std::lock_guard<std::mutex> g(m_Lock); return m_Heard; }

private:
    std::mutex m_Lock;
    std::vector<Heard> m_Heard;
};

// Reads the whole file as raw bytes. A missing file opens nothing and reads nothing, so it yields
// an empty string rather than throwing.
std::string ReadBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file's text after its byte-order mark; fails the test when the mark is missing.
std::u16string ReadLog(const fs::path& p)
{
    std::string b = ReadBytes(p);
    EXPECT_GE(b.size(), 2u) << p;
    // Stopping here keeps the loop below from reading a BOM that is not there.
    if (b.size() < 2) return {};
    EXPECT_EQ(b.substr(0, 2), "\xFF\xFE") << "UTF-16LE byte-order mark at the start";
    EXPECT_EQ(b.size() % 2, 0u);
    std::u16string text;
    // Builds each unit from two bytes, low byte first: bytes 0x45 0x00 give u'E'. The unsigned
    // char casts stop a byte such as 0xFF from sign-extending into the high bits. An odd trailing
    // byte is ignored by the i + 1 bound.
    for (size_t i = 2; i + 1 < b.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(b[i]) | (static_cast<unsigned char>(b[i + 1]) << 8)));
    return text;
}

// Gives every test a fresh temporary folder holding all three log paths, a zero error count, no
// listener and slight errors not skipped. TearDown undoes each of these.
class GxLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array rather
        // than a string literal.
        char tmpl[] = "/tmp/gx_log_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_Dir = tmpl;
        GxSetErrorLogPath(GxUtf8ToWide((m_Dir / "error.log").string()));
        GxSetDebugLogPath(GxUtf8ToWide((m_Dir / "debug.log").string()));
        GxSetDeviceLogPath(GxUtf8ToWide((m_Dir / "device.log").string()));
        // The count outlives a single test, so it is reset here to make each test's expected
        // totals start from zero.
        GxResetErrorCount();
        GxSetDebugListener(nullptr);
        GxSetSkipSlightError(false);
    }
    void TearDown() override
    {
        GxSetDebugListener(nullptr);
        GxSetSkipSlightError(false);
        // Clears the capturing handler installed by the message box test, so later boxes do not
        // land in its globals.
        GxSetMessageBoxHandler(nullptr);
        // Setting new paths first closes the files held open in m_Dir, as
        // FilesStayOpenBetweenLinesAndCloseInOneStep shows a new path does. Only then is the
        // folder removed.
        GxSetErrorLogPath(u"error.log");
        GxSetDebugLogPath(u"debug.log");
        GxSetDeviceLogPath(u"device.log");
        GxResetErrorCount();
        fs::remove_all(m_Dir);
    }
    fs::path ErrorLog() const { return m_Dir / "error.log"; }
    fs::path DebugLog() const { return m_Dir / "debug.log"; }
    fs::path DeviceLog() const { return m_Dir / "device.log"; }

    fs::path m_Dir;
};

TEST_F(GxLogTest, ErrorLogBytesAreUtf16WithOneBomAndCrLf)
{
    GxPrintErrorLog(u"Error/Test A(%d)\n", 1);
    const std::string first = ReadBytes(ErrorLog());
    // The literal is split where an escape would otherwise swallow the next character. "\xFE"
    // followed by E would be read as one longer hex escape, and "\0" followed by 1 would become
    // the octal escape \01.
    const char raw[] = "\xFF\xFE" "E\0r\0r\0o\0r\0/\0T\0e\0s\0t\0 \0A\0(\0" "1\0)\0\r\0\n\0";
    // sizeof raw - 1 drops only the literal's final NUL. The length-taking constructor keeps the
    // embedded zero bytes.
    const std::string want(raw, sizeof raw - 1);
    EXPECT_EQ(first, want) << "BOM, the message as it stands, LF written as CR LF, nothing added";

    GxPrintErrorLog(u"ソ%s\n", u"表");
    EXPECT_EQ(ReadLog(ErrorLog()), u"Error/Test A(1)\r\nソ表\r\n") << "no second BOM on append";
    EXPECT_EQ(GxGetErrorCount(), 2u);
}

TEST_F(GxLogTest, EmptyExistingFileGetsTheBomAndEarlierLinesAreKept)
{
    { std::ofstream(ErrorLog(), std::ios::binary); }
    GxPrintErrorLog(u"one\n");
    EXPECT_EQ(ReadLog(ErrorLog()), u"one\r\n");
    GxPrintErrorLog(u"two");  // no newline in the format: none is added
    GxPrintErrorLog(u"\r\n");
    // The CR given in the format stays, and the LF after it becomes CR LF, hence CR CR LF.
    EXPECT_EQ(ReadLog(ErrorLog()), u"one\r\ntwo\r\r\n") << "only LF is translated, as a text-mode stream does";
}

TEST_F(GxLogTest, EachPrintGoesToItsFileCountAndListenerLevel)
{
    RecordingListener l;
    GxSetDebugListener(&l);
    GxPrintErrorLog(u"e%d\n", 1);
    GxPrintSlightErrorLog(u"Warning/w%d\n", 2);
    // The two bytes are expected back as the single character ソ in the file check below.
    GxPrintErrorLogA("a%s\n", "\x83\x5C");
    GxPrintDebugLog(u"d%d\n", 3);
    GxPrintDeviceLog(u"v%d\n", 4);

    EXPECT_EQ(GxGetErrorCount(), 3u) << "error, slight error and narrow error count; debug and device do not";
    EXPECT_EQ(ReadLog(ErrorLog()), u"e1\r\nWarning/w2\r\naソ\r\n");
    EXPECT_EQ(ReadLog(DebugLog()), u"d3\r\n");
    EXPECT_EQ(ReadLog(DeviceLog()), u"v4\r\n");
    auto heard = l.Heard_();
    // Five prints yield four calls, because the device print reaches only its file.
    ASSERT_EQ(heard.size(), 4u) << "the device log has no listener";
    EXPECT_EQ(heard[0].text, u"e1\n");
    EXPECT_EQ(heard[0].level, 1);
    EXPECT_EQ(heard[1].text, u"Warning/w2\n");
    EXPECT_EQ(heard[1].level, 0);
    EXPECT_EQ(heard[2].text, u"aソ\n");
    EXPECT_EQ(heard[2].level, 1);
    EXPECT_EQ(heard[3].text, u"d3\n");
    EXPECT_EQ(heard[3].level, 2);

    // After three counted errors the reset reports true and the count returns to zero.
    EXPECT_TRUE(GxResetErrorCount());
    EXPECT_EQ(GxGetErrorCount(), 0u);
}

TEST_F(GxLogTest, SkippedSlightErrorsTouchNothing)
{
    RecordingListener l;
    GxSetDebugListener(&l);
    GxSetSkipSlightError(true);
    EXPECT_TRUE(GxGetSkipSlightError());
    GxPrintSlightErrorLog(u"Warning/skipped %d\n", 1);
    // Level 0 here is the slight level, so this direct call is skipped just like
    // GxPrintSlightErrorLog.
    GxLogErrorText(u"Warning/skipped too\n", 0);
    EXPECT_EQ(GxGetErrorCount(), 0u);
    // A skipped line does not even create the file.
    EXPECT_FALSE(fs::exists(ErrorLog()));
    EXPECT_TRUE(l.Heard_().empty());

    GxPrintErrorLog(u"real error\n");
    EXPECT_EQ(GxGetErrorCount(), 1u) << "full errors are not skipped";

    GxSetSkipSlightError(false);
    GxPrintSlightErrorLog(u"Warning/now\n");
    EXPECT_EQ(GxGetErrorCount(), 2u);
    EXPECT_EQ(ReadLog(ErrorLog()), u"real error\r\nWarning/now\r\n");
}

TEST_F(GxLogTest, LongMessageReachesTheFileWholeAndTheListenerCut)
{
    RecordingListener l;
    GxSetDebugListener(&l);
    // 1022 units of 'a', then a two-unit pair at units 1022 and 1023. A cut at 1023 units would
    // halve the pair, so the listener gets 1022 units while the file gets everything.
    const std::u16string pairAtTheCut = std::u16string(1022, u'a') + u"\U0001F600" + u"tail";
    GxPrintErrorLog(u"%s\n", pairAtTheCut);
    const std::u16string exact(1023, u'b');
    GxPrintDebugLog(u"%s", exact);
    const std::u16string longer(2000, u'c');
    // 2000 units, with no newline, so it follows the previous line directly in the file.
    GxPrintErrorLog(u"%s", longer);

    EXPECT_EQ(ReadLog(ErrorLog()), pairAtTheCut + u"\r\n" + longer);
    EXPECT_EQ(ReadLog(DebugLog()), exact);
    auto heard = l.Heard_();
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].text, std::u16string(1022, u'a')) << "cut before the pair, not through it";
    EXPECT_EQ(heard[1].text, exact) << "1023 units fit";
    EXPECT_EQ(heard[2].text, std::u16string(1023, u'c'));
}

TEST_F(GxLogTest, WithoutAListenerErrorsAreStillCountedAndWritten)
{
    GxPrintErrorLog(u"x\n");
    GxPrintErrorLogA("y\n");
    GxPrintDebugLog(u"z\n");
    EXPECT_EQ(GxGetErrorCount(), 2u);
    EXPECT_EQ(ReadLog(ErrorLog()), u"x\r\ny\r\n");
    EXPECT_EQ(ReadLog(DebugLog()), u"z\r\n");
}

TEST_F(GxLogTest, UnopenableFileIsSkippedButCountedAndHeard)
{
    RecordingListener l;
    GxSetDebugListener(&l);
    // The missing folder makes the open fail. The test checks that the folder is not created,
    // while the line is still counted and heard.
    GxSetErrorLogPath(GxUtf8ToWide((m_Dir / "missing" / "error.log").string()));
    GxPrintErrorLog(u"lost line\n");
    EXPECT_EQ(GxGetErrorCount(), 1u);
    EXPECT_FALSE(fs::exists(m_Dir / "missing"));
    ASSERT_EQ(l.Heard_().size(), 1u);
    EXPECT_EQ(l.Heard_()[0].text, u"lost line\n");
}

TEST_F(GxLogTest, BinaryAppendCountsOneErrorAndIsStoredAsUtf16)
{
    RecordingListener l;
    GxSetDebugListener(&l);
    GxPrintErrorLog(u"Error/GxShaderEffect CreateFromFile Failed(Name:\"%s\" %s)\n", u"a.fx", u"E_FAIL");
    // Compiler output in the narrow code page, with mixed CR LF and bare LF endings. Both are kept
    // exactly as given, unlike the LF translation of the print functions.
    const char compiler[] = "a.fx(3): error X3000: \x83\x5C\r\nline2\n";
    GxWriteErrorLogBinary(compiler, sizeof compiler - 1);
    EXPECT_EQ(GxGetErrorCount(), 2u);
    EXPECT_EQ(ReadLog(ErrorLog()),
              u"Error/GxShaderEffect CreateFromFile Failed(Name:\"a.fx\" E_FAIL)\r\n"
              u"a.fx(3): error X3000: ソ\r\nline2\n")
        << "converted from the code page, line ends kept as they came";
    // Only the first print was heard. The binary append counts as an error but never reaches the
    // listener.
    EXPECT_EQ(l.Heard_().size(), 1u) << "the binary append is not heard";

    // Even a null pointer with zero length adds one to the count.
    GxWriteErrorLogBinary(nullptr, 0);
    EXPECT_EQ(GxGetErrorCount(), 3u) << "even an empty append counts";
}

TEST_F(GxLogTest, BinaryAppendToANewFileStartsWithTheBom)
{
    // Into a file that does not exist yet: the BOM still comes first.
    GxWriteErrorLogBinary("x", 1);
    EXPECT_EQ(ReadLog(ErrorLog()), u"x");
}

TEST_F(GxLogTest, TwoThreadsNeitherInterleaveNorLoseLines)
{
    constexpr int kLines = 2000;
    auto writer = [](int id) {
        // Each line carries its thread and a zero-padded index, so both order and wholeness can be
        // checked afterwards.
        for (int i = 0; i < kLines; ++i) GxPrintErrorLog(u"thread %d line %04d of the test\n", id, i);
    };
    std::thread a(writer, 1), b(writer, 2);
    a.join();
    b.join();
    EXPECT_EQ(GxGetErrorCount(), 2u * kLines);

    std::u16string text = ReadLog(ErrorLog());
    std::vector<std::u16string> lines;
    GxSplitString(lines, text, u"\r\n");
    // Splitting on CR LF leaves one empty piece after the final line end, hence 2 × 2000 + 1.
    ASSERT_EQ(lines.size(), 2u * kLines + 1);
    EXPECT_EQ(lines.back(), u"");
    lines.pop_back();
    // Indexed by thread id 1 or 2. Slot 0 is never used.
    int next[3] = {0, 0, 0};
    for (const auto& line : lines) {
        // Index 7 is the digit after "thread ", which names the writer. A shorter line yields 0,
        // which fails the next check.
        int id = line.size() > 7 ? line[7] - u'0' : 0;
        ASSERT_TRUE(id == 1 || id == 2) << GxWideToUtf8(line);
        // Each thread's lines must appear whole and in its own order 0, 1, 2…, though the two
        // threads may interleave line by line.
        ASSERT_EQ(line, GxFormatString(u"thread %d line %04d of the test", id, next[id])) << "whole lines in order";
        ++next[id];
    }
    EXPECT_EQ(next[1], kLines);
    EXPECT_EQ(next[2], kLines);
}

TEST_F(GxLogTest, NarrowPrintIsCutAt1023BytesBetweenCharacters)
{
    RecordingListener l;
    GxSetDebugListener(&l);
    auto repeat = [](const char* two, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += two;
        return s;
    };
    auto repeatW = [](const char16_t* one, int n) {
        std::u16string s;
        for (int i = 0; i < n; ++i) s += one;
        return s;
    };
    struct Cut
    {
        std::string text;
        std::u16string want;
    };
    // Byte counts traced: 1 + 511 × 2 = 1023 fits. 2 + 511 × 2 = 1024 drops the last character,
    // leaving 510. 1 + 512 × 2 = 1025 is cut to 1 + 511 × 2 = 1023.
    const Cut cuts[] = {
        // 1023 bytes exactly: nothing cut.
        {"a" + repeat("\x83\x5C", 511), u"a" + repeatW(u"ソ", 511)},
        // 1024 bytes: the last character would be halved, so it goes whole.
        {"aa" + repeat("\x83\x5C", 511), u"aa" + repeatW(u"ソ", 510)},
        // Trail bytes in the lead-byte range: only a walk from the start tells them apart.
        {"a" + repeat("\x88\xEA", 512), u"a" + repeatW(u"一", 511)},
        // Single-byte text is cut at 1023.
        {std::string(1500, 'z'), std::u16string(1023, u'z')},
    };
    // None of the texts ends in a newline, so the file holds the four cut texts joined together.
    std::u16string wantFile;
    for (const auto& c : cuts) {
        GxPrintErrorLogA("%s", c.text);
        wantFile += c.want;
    }
    EXPECT_EQ(ReadLog(ErrorLog()), wantFile) << "the file gets the cut text too";
    auto heard = l.Heard_();
    ASSERT_EQ(heard.size(), std::size(cuts));
    for (size_t i = 0; i < heard.size(); ++i) {
        EXPECT_EQ(heard[i].text, cuts[i].want) << i;
        // No U+FFFD shows that no half character was decoded at any of the cuts.
        EXPECT_EQ(heard[i].text.find(u'\uFFFD'), std::u16string::npos) << i;
    }
}

TEST_F(GxLogTest, PathsAndDeletion)
{
    EXPECT_EQ(GxGetLogPath(GxLogFile::Device), GxUtf8ToWide((m_Dir / "device.log").string()));
    GxPrintDeviceLog(u"mode\n");
    ASSERT_TRUE(fs::exists(DeviceLog()));
    GxDeleteDeviceLog();
    EXPECT_FALSE(fs::exists(DeviceLog()));
    GxDeleteDeviceLog();  // nothing to delete: harmless

    GxPrintErrorLog(u"e\n");
    GxPrintDebugLog(u"d\n");
    GxDeleteErrorLog();
    GxDeleteDebugLog();
    EXPECT_FALSE(fs::exists(ErrorLog()));
    EXPECT_FALSE(fs::exists(DebugLog()));
    GxPrintErrorLog(u"after\n");
    EXPECT_EQ(ReadLog(ErrorLog()), u"after\r\n") << "a deleted log starts again with its BOM";
}

// How many of this process's descriptors name the file.
int OpenDescriptors(const fs::path& file)
{
    int n = 0;
    std::error_code ec;
    const fs::path want = fs::weakly_canonical(file, ec);
    for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code lec;
        const fs::path target = fs::read_symlink(e.path(), lec);
        if (!lec && target == want) ++n;
    }
    return n;
}

TEST_F(GxLogTest, FilesStayOpenBetweenLinesAndCloseInOneStep)
{
    GxPrintDeviceLog(u"one\n");
    GxPrintErrorLog(u"e\n");
    EXPECT_EQ(OpenDescriptors(DeviceLog()), 1) << "kept open after its first line";
    GxPrintDeviceLog(u"two\n");
    EXPECT_EQ(OpenDescriptors(DeviceLog()), 1) << "one descriptor for every line";
    EXPECT_EQ(ReadLog(DeviceLog()), u"one\r\ntwo\r\n") << "each line is on disk at once";

    // GxCloseLogs closes both open files; the checks after it expect no descriptor on either.
    GxCloseLogs();
    EXPECT_EQ(OpenDescriptors(DeviceLog()), 0);
    EXPECT_EQ(OpenDescriptors(ErrorLog()), 0);
    // A line after the close opens the file again and appends, without a second BOM.
    GxPrintDeviceLog(u"three\n");
    EXPECT_EQ(ReadLog(DeviceLog()), u"one\r\ntwo\r\nthree\r\n");

    // A new path closes the old file; lines go to the new one only.
    const fs::path moved = m_Dir / "moved.log";
    GxSetDeviceLogPath(GxUtf8ToWide(moved.string()));
    // Setting a new device path leaves no descriptor on the old file.
    EXPECT_EQ(OpenDescriptors(DeviceLog()), 0);
    GxPrintDeviceLog(u"four\n");
    EXPECT_EQ(ReadLog(moved), u"four\r\n");
    EXPECT_EQ(ReadLog(DeviceLog()), u"one\r\ntwo\r\nthree\r\n");
}

// The handler lambda captures nothing, so it records each box into these globals.
std::u16string g_BoxCaption, g_BoxText;
int g_BoxCalls = 0;

TEST_F(GxLogTest, MessageBoxFormatsAndCutsItsText)
{
    g_BoxCalls = 0;
    GxSetMessageBoxHandler([](const std::u16string& caption, const std::u16string& text) {
        g_BoxCaption = caption;
        g_BoxText = text;
        ++g_BoxCalls;
    });
    GxShowMessageBox(u"起動エラー", u"%s が見つかりません(%d)", u"system/sysconf.ini", 2);
    EXPECT_EQ(g_BoxCalls, 1);
    EXPECT_EQ(g_BoxCaption, u"起動エラー");
    EXPECT_EQ(g_BoxText, u"system/sysconf.ini が見つかりません(2)");

    GxShowMessageBox(u"c", u"%s", std::u16string(600, u'm'));
    // Of 600 characters the box shows 521.
    EXPECT_EQ(g_BoxText, std::u16string(521, u'm')) << "a buffer of 522 characters";
    EXPECT_EQ(GxGetErrorCount(), 0u) << "a message box is not an error";
}

TEST(GxProfilerTime, CountsTenthsOfAMillisecond)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds × 10000 plus nanoseconds / 100000 gives tenths of a millisecond. For example, 2 s
    // and 350000 ns gives 20003.5.
    const double before = ts.tv_sec * 10000.0 + ts.tv_nsec / 100000.0;
    const double t = GxGetProfilerTime();
    GxProfiler profiler;
    const double after = GxGetProfilerTime();
    EXPECT_GE(t, before - 1.0);
    EXPECT_LT(t, before + 10000.0) << "the same monotonic clock, read within a second";
    // The start time falls between the two clock reads around the constructor.
    EXPECT_GE(profiler.GetStartTime(), t);
    EXPECT_LE(profiler.GetStartTime(), after);
    // Reset takes the current time as the new start, so the start can only move forward.
    profiler.Reset();
    EXPECT_GE(profiler.GetStartTime(), after);
}

// Before the start-up sets the log paths (the save folder is not chosen yet), lines are kept in
// memory, never written beside the game: setting the path writes them into the chosen file
// after what earlier runs left there, a deletion of that log at start-up keeps them, and a log
// whose path is never set gives its error lines to stderr when the logs close.
TEST_F(GxLogTest, LinesBeforeThePathsAreSetGoToTheFileChosenLater)
{
    const fs::path game = m_Dir / "game";
    fs::create_directories(game);
    const fs::path saved = fs::current_path();
    // With the game folder as the working directory, any write to a relative default name would
    // land there. The is_empty checks catch exactly that.
    fs::current_path(game);
    GxForgetLogPlacement();
    GxPrintErrorLog(u"Error/Early pack refused(%s)\n", u"broken.pak");
    GxPrintDebugLog(u"early debug\n");
    EXPECT_TRUE(fs::is_empty(game)) << "nothing beside the game";

    {
        std::ofstream old(ErrorLog(), std::ios::binary);
        // A log left by an earlier run: the BOM and "old" CR LF, 12 bytes in all.
        old.write("\xFF\xFEo\0l\0d\0\r\0\n\0", 12);
    }
    GxSetErrorLogPath(GxUtf8ToWide(ErrorLog().string()));
    GxSetDebugLogPath(GxUtf8ToWide(DebugLog().string()));
    GxPrintErrorLog(u"Error/Later\n");
    // The held line goes after the earlier run's text and before the later one.
    EXPECT_EQ(ReadLog(ErrorLog()), u"old\r\nError/Early pack refused(broken.pak)\r\nError/Later\r\n");
    EXPECT_EQ(ReadLog(DebugLog()), u"early debug\r\n");
    GxDeleteErrorLog();
    EXPECT_EQ(ReadLog(ErrorLog()), u"Error/Early pack refused(broken.pak)\r\n") << "this run's first lines stay";
    EXPECT_TRUE(fs::is_empty(game));

    // Bounded: the lines past the bound are counted, not kept.
    GxForgetLogPlacement();
    // Only 512 lines are held (0 to 511); the other 600 − 512 = 88 are only counted.
    for (int i = 0; i < 600; ++i) GxPrintErrorLog(u"Error/Line %d\n", i);
    // Removing the file first means the read shows just what was held, not what the first half of
    // the test wrote.
    fs::remove(ErrorLog());
    GxSetErrorLogPath(GxUtf8ToWide(ErrorLog().string()));
    const std::u16string bounded = ReadLog(ErrorLog());
    EXPECT_NE(bounded.find(u"Error/Line 511\r\n"), std::u16string::npos);
    EXPECT_EQ(bounded.find(u"Error/Line 512\r\n"), std::u16string::npos);
    EXPECT_NE(bounded.find(u"Warning/GxLog 88 more lines before the logs were placed were not kept(error.log)"),
              std::u16string::npos);

    // Never placed: the error lines reach stderr at the close.
    GxForgetLogPlacement();
    GxPrintErrorLog(u"Error/GxSystemConfig::LoadSysConf nothing read\n");
    ::testing::internal::CaptureStderr();
    GxCloseLogs();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Error/GxSystemConfig::LoadSysConf nothing read\n");
    EXPECT_TRUE(fs::is_empty(game));
    // Restores the working directory so later tests resolve relative paths as before.
    fs::current_path(saved);
}

}  // namespace

namespace {

// True when every surrogate of the text is half of a pair.
bool IsValidUtf16(std::u16string_view s)
{
    // A high surrogate directly followed by a low one is a pair, and both are skipped. Any other
    // surrogate makes the text invalid. For example, "\xDC00\xD800" fails on its first unit.
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) ++i;
        else if (s[i] >= 0xD800 && s[i] <= 0xDFFF) return false;
    }
    return true;
}

// One row: the text handed to the logs and what each log is expected to hold for it.
struct VisibleCase
{
    const char* label;
    std::u16string text;
    std::u16string written;
};

}  // namespace

// Every log reads whole in any UTF-16 reader: a path's escaped byte is shown as the byte, any
// other lone surrogate as U+FFFD, a pair kept; in the error, debug and device logs alike, and
// on stderr where the error log's lines go when its file refuses them.
TEST_F(GxLogTest, EveryLogIsValidUtf16WhateverTheTextHeld)
{
    // Escaped bytes U+DC80 to U+DCFF are shown as a backslash, x and the low byte in hex, so
    // \xDC83 becomes \x83 and \xDCFF becomes \xff. Every other lone surrogate becomes U+FFFD.
    const std::vector<VisibleCase> rows = {
        {"plain", u"ゲーム/a.png", u"ゲーム/a.png"},
        {"cp932 bytes", u"/home/p/\xDC83Q\xDC81[\xDC83\xDC80", u"/home/p/\\x83Q\\x81[\\x83\\x80"},
        {"lone high", u"a\xD800" u"b", u"a\xFFFD" u"b"},
        {"lone low", u"a\xDC00" u"b", u"a\xFFFD" u"b"},
        {"high at the end", u"a\xDBFF", u"a\xFFFD"},
        {"pair", u"\U0001F480\xDCFF", u"\U0001F480\\xff"},
        {"reversed pair", u"\xDC00\xD800", u"\xFFFD\xFFFD"},
        {"empty", u"", u""},
    };
    std::u16string wantError, wantDebug, wantDevice;
    for (const VisibleCase& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(GxLogVisibleText(row.text), row.written);
        GxPrintErrorLog(u"[%s]\n", row.text);
        GxPrintDebugLog(u"[%s]\n", row.text);
        GxPrintDeviceLog(u"[%s]\n", row.text);
        wantError += u"[" + row.written + u"]\r\n";
    }
    // The three logs are expected to hold the same text, line for line.
    wantDebug = wantDevice = wantError;
    for (const auto& [file, want] : {std::pair{ErrorLog(), wantError}, {DebugLog(), wantDebug}, {DeviceLog(), wantDevice}}) {
        const std::u16string text = ReadLog(file);
        EXPECT_TRUE(IsValidUtf16(text)) << file;
        EXPECT_EQ(text, want) << file;
    }

    // An error line the file does not take goes to stderr in UTF-8, as visibly.
    GxSetErrorLogPath(GxUtf8ToWide((m_Dir / "missing" / "error.log").string()));
    testing::internal::CaptureStderr();
    GxPrintErrorLog(u"lost(%s)\n", u"\xDC83\xD800");
    const std::string err = testing::internal::GetCapturedStderr();
    // The escaped byte shows as \x83, and the lone high surrogate shows as U+FFFD, whose UTF-8
    // bytes are EF BF BD.
    EXPECT_NE(err.find("lost(\\x83\xEF\xBF\xBD)"), std::string::npos) << err;
}

// A file at a log's name is the engine's when it is empty or starts as every version of the
// engine starts a log: the UTF-16LE mark and a first line of text.
TEST(GxLogHead, OwnLogsAreTheMarkAndALineOfText)
{
    // Each row pairs the first bytes of a file with whether the engine should treat that file as
    // its own log.
    const struct
    {
        std::string head;
        bool own;
    } rows[] = {
        {"", true},
        {std::string("\xFF\xFE", 2), true},
        {std::string("\xFF\xFE" "E\0r\0r\0\r\0\n\0\x01\0", 14), true},  // only the first line counts
        {std::string("\xFF\xFE\xBD\x30\x5C\x30\t\0", 8), true},             // ソ… and a tab
        {std::string("\xFF\xFE\0\0binary", 10), false},
        {std::string("\xFF\xFE\x1B\0[\0", 6), false},
        {"2026-12-13 photo-sync: scanned 1\n", false},
        {"\xEF\xBB\xBF" "log\n", false},
        {std::string("\xFE\xFF\0E", 4), false},  // big-endian is not the engine's
    };
    // PrintToString shows the row's bytes, so a failing row can be told apart from the others.
    for (const auto& row : rows) EXPECT_EQ(GxLogHeadIsOwn(row.head), row.own) << ::testing::PrintToString(row.head);
}
