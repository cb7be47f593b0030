// The logs' bound and links: a log stops at its bound with one line that says so while every
// error is still counted, a log near its bound at the start is cut back to its newest whole
// lines, and a log at a link is never written through.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/GxLog.h"
#include "core/GxString.h"
#include "platform/window/GxSdlWindow.h"

namespace log_bound_test {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text after the BOM (checked), line ends as they are.
std::u16string Text(const fs::path& p)
{
    const std::string b = ReadBytes(p);
    EXPECT_GE(b.size(), 2u);
    if (b.size() < 2) return {};
    EXPECT_EQ(b.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(b.size() % 2, 0u);
    std::u16string t;
    for (size_t i = 2; i + 1 < b.size(); i += 2)
        t.push_back(static_cast<char16_t>(static_cast<uint8_t>(b[i]) | static_cast<uint8_t>(b[i + 1]) << 8));
    return t;
}

size_t Count(std::u16string_view text, std::u16string_view what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::u16string_view::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

constexpr std::u16string_view kDropped = u"further lines were dropped";

class LogBoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/gx_logbound_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_Dir = tmpl;
        fs::create_directories(m_Dir / "outside");
        GxResetErrorCount();
    }
    void Place()
    {
        GxSetErrorLogPath(GxUtf8ToWide((m_Dir / "error.log").string()));
        GxSetDebugLogPath(GxUtf8ToWide((m_Dir / "debug.log").string()));
        GxSetDeviceLogPath(GxUtf8ToWide((m_Dir / "device.log").string()));
    }
    void TearDown() override
    {
        // Lines held before a placing stay held for a later deletion: a test that held some
        // leaves none to the next test in the process.
        GxForgetLogPlacement();
        GxSetErrorLogPath(u"error.log");
        GxSetDebugLogPath(u"debug.log");
        GxSetDeviceLogPath(u"device.log");
        GxResetErrorCount();
        fs::remove_all(m_Dir);
    }

    fs::path m_Dir;
};

// One line of about 1 MiB (UTF-16: 2 MiB in the file) per call, as a script's errorlog loop
// writes: the file stops below its bound with one last line, no line is cut, and the count
// behind the error state has every one.
TEST_F(LogBoundTest, ALogStopsAtItsBoundWithOneLineAndStillCountsEveryError)
{
    Place();
    const std::u16string big(1024 * 1024, u'e');
    for (int i = 0; i < 20; ++i) GxPrintErrorLog(u"Error/Script %s\n", big);
    for (int i = 0; i < 5; ++i) GxPrintDebugLog(u"Debug %s\n", big);
    GxPrintErrorLog(u"short line\n");
    EXPECT_EQ(GxGetErrorCount(), 21u);
    EXPECT_EQ(GxGetUnwrittenErrorLine(), u"");  // a dropped line is no failure of the disk

    const uint64_t size = fs::file_size(m_Dir / "error.log");
    EXPECT_LE(size, kGxBoundLogFileBytes);
    EXPECT_GT(size, kGxBoundLogFileBytes - 2 * (big.size() * 2 + 64));
    const std::u16string text = Text(m_Dir / "error.log");
    EXPECT_EQ(Count(text, kDropped), 1u);
    // Whole lines only, the last one saying why the rest is missing.
    const size_t lastStart = text.rfind(u"\r\n", text.size() - 3);
    ASSERT_NE(lastStart, std::u16string::npos);
    EXPECT_NE(text.substr(lastStart + 2).find(kDropped), std::u16string::npos);
    EXPECT_EQ(Count(text, u"Error/Script "), Count(text, u"\r\n") - 1);
    EXPECT_EQ(Count(text, u"short line"), 0u);

    // The debug log has its own bound: 5 lines of 2 MiB fit, and no dropped line is written.
    EXPECT_EQ(Count(Text(m_Dir / "debug.log"), kDropped), 0u);

    // A deleted log starts again.
    GxDeleteErrorLog();
    GxPrintErrorLog(u"after the deletion\n");
    EXPECT_EQ(Count(Text(m_Dir / "error.log"), u"after the deletion"), 1u);
}

std::string Utf16(std::u16string_view text)
{
    std::string b;
    for (char16_t c : text) {
        if (c == u'\n') b += std::string("\r\0", 2);
        b.push_back(static_cast<char>(c & 0xFF));
        b.push_back(static_cast<char>(c >> 8));
    }
    return b;
}

// A log left near its bound by earlier runs is cut back at its first line of this run: the
// newest lines stay, whole, after the BOM; a smaller one is left as it is.
TEST_F(LogBoundTest, AtTheStartALogNearItsBoundIsCutBackToItsNewestLines)
{
    struct Case
    {
        const char* name;
        uint64_t oldBytes;
        bool cut;
    };
    const Case cases[] = {{"far below", kGxBoundLogFileBytes / 4, false},
                          {"just below the room", kGxBoundLogFileBytes - kGxBoundLogStartRoom - 200, false},
                          {"within the room", kGxBoundLogFileBytes - kGxBoundLogStartRoom + 200, true},
                          {"far over (an old run without the bound)", kGxBoundLogFileBytes * 2, true}};
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path log = m_Dir / ("run" + std::to_string(index++) + ".log");
        std::string bytes("\xFF\xFE", 2);
        int lines = 0;
        while (bytes.size() < c.oldBytes) bytes += Utf16(u"old line " + GxUtf8ToWide(std::to_string(lines++)) + u" of earlier runs\n");
        {
            std::ofstream out(log, std::ios::binary);
            out << bytes;
        }
        GxSetDebugLogPath(GxUtf8ToWide(log.string()));
        GxPrintDebugLog(u"this run\n");
        const std::u16string text = Text(log);
        const std::u16string newest = u"old line " + GxUtf8ToWide(std::to_string(lines - 1)) + u" of earlier runs\r\nthis run\r\n";
        ASSERT_GE(text.size(), newest.size());
        EXPECT_EQ(text.substr(text.size() - newest.size()), newest);
        if (c.cut) {
            EXPECT_LE(fs::file_size(log), kGxBoundLogKeptBytes + 2 + Utf16(u"this run\n").size());
            EXPECT_GT(fs::file_size(log), kGxBoundLogKeptBytes - 100);
            EXPECT_EQ(text.rfind(u"old line ", 0), 0u) << "the first line kept is whole";
        } else {
            EXPECT_EQ(fs::file_size(log), bytes.size() + Utf16(u"this run\n").size());
        }
    }
}

// A log at a link: the outside file stays as it was and the link stays a link; the refusal is
// one line in the error log however many lines the log is given. The error log at a link sends
// its lines where unwritten error lines go.
TEST_F(LogBoundTest, ALogAtALinkIsNeverWrittenThrough)
{
    const fs::path target = m_Dir / "outside" / "target.txt";
    {
        std::ofstream out(target, std::ios::binary);
        out << "outside";
    }
    fs::create_symlink(target, m_Dir / "debug.log");
    fs::create_symlink(m_Dir / "outside" / "new.txt", m_Dir / "device.log");
    Place();
    for (int i = 0; i < 3; ++i) {
        GxPrintDebugLog(u"debug line %d\n", i);
        GxPrintDeviceLog(u"device line %d\n", i);
    }
    EXPECT_EQ(ReadBytes(target), "outside");
    EXPECT_FALSE(fs::exists(m_Dir / "outside" / "new.txt"));
    EXPECT_TRUE(fs::is_symlink(m_Dir / "debug.log"));
    const std::u16string errors = Text(m_Dir / "error.log");
    EXPECT_EQ(Count(errors, u"Error/GxLog Open refused to write through a link("), 2u) << GxWideToUtf8(errors);
    EXPECT_EQ(Count(errors, GxUtf8ToWide((m_Dir / "debug.log").string())), 1u);

    fs::remove(m_Dir / "error.log");
    fs::create_symlink(target, m_Dir / "error.log");
    GxSetErrorLogPath(u"elsewhere.log");  // a new path: the next one is opened afresh
    Place();
    GxResetErrorCount();
    GxPrintErrorLog(u"Error/Test refused\n");
    EXPECT_EQ(ReadBytes(target), "outside");
    EXPECT_EQ(GxGetErrorCount(), 1u);
    EXPECT_EQ(GxGetUnwrittenErrorLine(), u"Error/Test refused\n");
}

// A log whose open was refused (a folder, a FIFO standing for a device, a link at its name) is
// not opened again for the rest of the run: freeing the name afterwards creates no file, since
// an open would make one. The error log's lines go to stderr instead, under the same bound as
// the file with the same last line; the debug log's are dropped. A new path is tried afresh.
TEST_F(LogBoundTest, ARefusedLogOpensNothingMoreAndStderrTakesItsLinesWithinTheBound)
{
    struct Case
    {
        const char* name;
        void (*make)(const fs::path& at, const fs::path& outside);
    };
    const Case cases[] = {
        {"a folder", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }},
        {"a FIFO", [](const fs::path& at, const fs::path&) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
        {"a link", [](const fs::path& at, const fs::path& outside) { fs::create_symlink(outside / "target.txt", at); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GxForgetLogPlacement();  // the run's start: stderr has taken nothing yet
        for (const char* name : {"error.log", "debug.log"}) c.make(m_Dir / name, m_Dir / "outside");
        Place();
        GxResetErrorCount();
        ::testing::internal::CaptureStderr();
        GxPrintErrorLog(u"Error/Test refused at the open\n");
        GxPrintDebugLog(u"debug refused at the open\n");
        for (const char* name : {"error.log", "debug.log"}) fs::remove(m_Dir / name);
        const std::u16string big(1024 * 1024, u'e');
        for (int i = 0; i < 20; ++i) GxPrintErrorLog(u"Error/Script %s\n", big);
        GxPrintDebugLog(u"debug after the name was freed\n");
        GxPrintErrorLog(u"Error/Test after the bound\n");
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(fs::exists(m_Dir / "error.log")) << "the refused log was opened again";
        EXPECT_FALSE(fs::exists(m_Dir / "debug.log")) << "the refused log was opened again";
        EXPECT_FALSE(fs::exists(m_Dir / "outside" / "target.txt"));
        EXPECT_EQ(GxGetErrorCount(), 22u + (std::string(c.name) == "a link" ? 1u : 0u)) << "every line is counted";

        EXPECT_LE(err.size(), kGxBoundLogFileBytes);
        EXPECT_GT(err.size(), kGxBoundLogFileBytes - 2 * (big.size() + 64)) << "fewer lines than fit were given";
        const std::string dropped =
            "Warning/GxLog The log reached its bound of 16777216 bytes: further lines were dropped(error.log)\n";
        ASSERT_GE(err.size(), dropped.size());
        EXPECT_EQ(err.substr(err.size() - dropped.size()), dropped);
        EXPECT_EQ(err.find(dropped), err.size() - dropped.size()) << "said once";
        EXPECT_NE(err.find("Error/Test refused at the open\n"), std::string::npos);
        EXPECT_EQ(err.find("Error/Test after the bound"), std::string::npos);
        EXPECT_EQ(err.find("debug refused"), std::string::npos) << "debug lines are not errors";
        EXPECT_EQ(err.find("debug after"), std::string::npos) << "debug lines are not errors";
        size_t whole = 0;
        for (size_t at = err.find("Error/Script "); at != std::string::npos; at = err.find("Error/Script ", at + 1))
            whole += err.compare(at + 13 + big.size(), 1, "\n") == 0;
        EXPECT_EQ(whole, 15u) << "whole lines only";

        // A new path is a new file: it is opened.
        GxSetErrorLogPath(GxUtf8ToWide((m_Dir / "other.log").string()));
        GxPrintErrorLog(u"Error/Test a new path\n");
        EXPECT_EQ(Count(Text(m_Dir / "other.log"), u"Error/Test a new path"), 1u);
        fs::remove(m_Dir / "other.log");
    }
}

// What the process writes to stderr for the game keeps to one bound: the error lines a refused log
// did not take (those held before the log was placed included) and the boxes a headless run shows
// count together, and past the bound one last line says the rest was dropped.
TEST_F(LogBoundTest, StderrTakesBoxesAndRefusedLogLinesUnderOneBound)
{
    GxForgetLogPlacement();  // the run's start: nothing placed, stderr has taken nothing
    GxInstallSdlMessageBoxHandler(false);  // headless: the boxes go to stderr
    fs::create_directory(m_Dir / "error.log");
    ::testing::internal::CaptureStderr();
    GxPrintErrorLog(u"Error/Test held before the placing\n");
    Place();
    const std::u16string big(1024 * 1024, u'b');
    for (int i = 0; i < 20; ++i) {
        GxShowMessageBox(u"Title", u"box %s", big.substr(0, 500));
        GxPrintErrorLog(u"Error/Script %s\n", big);
        GxShowMessageBoxText(u"Title", u"システムデータの保存に失敗しました");
    }
    GxShowMessageBoxText(u"Title", u"a box after the bound");
    const std::string err = ::testing::internal::GetCapturedStderr();
    GxSetMessageBoxHandler(nullptr);

    EXPECT_LE(err.size(), kGxBoundLogFileBytes);
    EXPECT_GT(err.size(), kGxBoundLogFileBytes - 2 * (big.size() + 1100)) << "fewer lines than fit were given";
    const std::string dropped =
        "Warning/GxLog The log reached its bound of 16777216 bytes: further lines were dropped(error.log)\n";
    ASSERT_GE(err.size(), dropped.size());
    EXPECT_EQ(err.substr(err.size() - dropped.size()), dropped);
    EXPECT_EQ(err.find(dropped), err.size() - dropped.size()) << "said once";
    EXPECT_EQ(err.find("Error/Test held before the placing\n"), 0u) << "the held line goes to stderr first";
    EXPECT_NE(err.find("[Title] システムデータの保存に失敗しました\n"), std::string::npos);
    EXPECT_NE(err.find("[Title] box bbb"), std::string::npos);
    EXPECT_EQ(err.find("a box after the bound"), std::string::npos);
    EXPECT_FALSE(fs::exists(m_Dir / "error.log" / "error.log"));
    fs::remove(m_Dir / "error.log");
}

}  // namespace log_bound_test
