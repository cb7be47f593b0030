// The three logs ("error.log", "debug.log", "device.log"), the error count, the debug listener,
// the message box and the profiler clock.
//
// Each message is one append to a UTF-16LE file, flushed at once; "\n" is written as CR LF and
// nothing is added to the message. An error line the file does not take goes to stderr, which
// takes at most kGxBoundLogFileBytes of them, as the file would, and then the same last line. A
// log file is opened at its first line and kept open until its path changes, it is deleted or
// GxCloseLogs closes them all. A log whose open is refused (a link, a folder, a device at its
// name) is not tried again until its path changes, its folder is made anew (GxReopenLogs) or a
// deletion frees its name: its lines cost no open each.
//
// A log is never written through a link at its name (the save folder may be the game's own,
// shipped with links), nor over a file the engine did not make (another program's log in a folder
// of the player's, platform/os/GxPosixMadeFiles.h), nor deleted then: the refusal is one line, in
// the error log or on stderr, and the log's lines are not written (the error log's go to stderr).
// Each file holds at most kGxBoundLogFileBytes: the line that would pass the bound is dropped, with
// every later one, and one last line says so. Error lines are counted all the same. At a log's first opening for its path (the start), a file within
// kGxBoundLogStartRoom of the bound is cut back to its newest whole lines, at most
// kGxBoundLogKeptBytes.
//
// Until a log's path is first set, its lines are kept in memory (at most kGxBoundLogHeldLines
// lines or kGxBoundLogHeldUnits units; the rest is counted) and written to the file when the path
// is set, so the start-up's lines from before the save folder was chosen end up in the save folder, never beside the game.
// A deletion of the log writes them again. Logs whose path was never set when GxCloseLogs runs
// give their kept error lines to stderr. Appends from several threads
// (sound and movie threads log too) are serialised, so lines never interleave.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/GxBounds.h"
#include "core/GxFormat.h"

class GxDebugListenerBase
{
public:
    virtual ~GxDebugListenerBase() = default;
    // level: 0 slight error, 1 error, 2 debug line.
    virtual void OnDebugOutput(const std::u16string& text, int level) = 0;
};

enum class GxLogFile { Error, Debug, Device };

void GxSetErrorLogPath(std::u16string_view path);
void GxSetDebugLogPath(std::u16string_view path);
void GxSetDeviceLogPath(std::u16string_view path);
std::u16string GxGetLogPath(GxLogFile which);
void GxDeleteErrorLog();
void GxDeleteDebugLog();
void GxDeleteDeviceLog();
// Closes the open log files (the program's last step); a later line opens its file again.
void GxCloseLogs();
// Closes the open log files only, so that the next line opens its file again: after the folder
// holding them was made anew, lines must not go on into the files that went with the old one.
void GxReopenLogs();
// Back to the state at program start: every log keeps its lines again until its path is set
// (for tests of that state; the program never calls it).
void GxForgetLogPlacement();

// Also forgets the unwritten error line.
bool GxResetErrorCount();
uint32_t GxGetErrorCount();
// The last error line that could not be written to the error log (a full disk, a read-only
// folder); such a line goes to stderr instead. Empty while every one reached the file.
std::u16string GxGetUnwrittenErrorLine();
void GxSetDebugListener(GxDebugListenerBase* listener);
GxDebugListenerBase* GxGetDebugListener();
void GxSetSkipSlightError(bool skip);
bool GxGetSkipSlightError();

// While one lives on a thread, the error lines that thread writes are kept in it, not written:
// a step made of many (a save, a load) that fails says so as one line of its own, with the first
// of them as the reason; one that succeeds writes them as they came (Write). Nested, the
// innermost keeps them.
class GxLogGather
{
public:
    GxLogGather();
    // Drops what it kept that was not written.
    ~GxLogGather();
    GxLogGather(const GxLogGather&) = delete;
    GxLogGather& operator=(const GxLogGather&) = delete;

    void Add(std::u16string_view text, int level);
    // The first line kept, without its line end; empty when none was.
    std::u16string First() const;
    // Ends the gathering and writes the lines kept (at most kGxBoundLogHeldLines of them).
    void Write();

private:
    GxLogGather* m_Outer;
    bool m_Gathering = true;
    std::vector<std::pair<std::u16string, int>> m_Lines;
};

// The formatted forms below all end in these.
void GxLogErrorText(std::u16string_view text, int level);  // level 1 error, 0 slight error
void GxLogErrorTextA(std::string_view ansiText);            // already formatted narrow text
void GxLogDebugText(std::u16string_view text);
void GxLogDeviceText(std::u16string_view text);
// Appends 8-bit (code page) text such as a compiler's error output to the error log, converted to
// UTF-16 so the file stays readable; counts one error; the listener is not told.
void GxWriteErrorLogBinary(const void* bytes, uint32_t count);

template <typename... Args>
inline void GxPrintErrorLog(std::u16string_view fmt, const Args&... args)
{
    GxLogErrorText(GxFormatString(fmt, args...), 1);
}

template <typename... Args>
inline void GxPrintSlightErrorLog(std::u16string_view fmt, const Args&... args)
{
    if (GxGetSkipSlightError()) return;
    GxLogErrorText(GxFormatString(fmt, args...), 0);
}

template <typename... Args>
inline void GxPrintErrorLogA(std::string_view fmt, const Args&... args)
{
    GxLogErrorTextA(GxFormatNarrow(fmt, args...));
}

template <typename... Args>
inline void GxPrintDebugLog(std::u16string_view fmt, const Args&... args)
{
    GxLogDebugText(GxFormatString(fmt, args...));
}

template <typename... Args>
inline void GxPrintDeviceLog(std::u16string_view fmt, const Args&... args)
{
    GxLogDeviceText(GxFormatString(fmt, args...));
}

// Message box. The platform layer installs the real one; until then (and headless) the text
// goes to stderr, so nothing ever blocks waiting for a click.
using GxMessageBoxHandler = void (*)(const std::u16string& caption, const std::u16string& text);
void GxSetMessageBoxHandler(GxMessageBoxHandler handler);
void GxShowMessageBoxText(std::u16string_view caption, std::u16string_view text);
// A box shown on stderr, as "[caption] text": it counts under the one bound of what the process
// writes to stderr for the game (with the error log's lines the file refused), kGxBoundLogFileBytes,
// and past it is dropped after the log's last line.
void GxWriteStderrBox(std::u16string_view caption, std::u16string_view text);

template <typename... Args>
inline void GxShowMessageBox(std::u16string_view caption, std::u16string_view fmt, const Args&... args)
{
    GxShowMessageBoxText(caption, GxFormatString(fmt, args...));
}

// Text as every log writes it, valid UTF-16 whatever it held: a byte a native path carries
// escaped (U+DC80-U+DCFF) is written visibly as "\x83", any other lone surrogate as U+FFFD, so
// that a reader of the file reads every line whole.
std::u16string GxLogVisibleText(std::u16string_view text);

// Whether the first bytes of a file at a log's name are those of a log the engine wrote: empty,
// or the UTF-16LE mark and a first line of text (no NUL, no control but tab, CR and LF), as
// every version of the engine writes it. Another program's log at that name is not rewritten.
bool GxLogHeadIsOwn(std::string_view head);

// Cuts text to at most maxUnits UTF-16 units without splitting a surrogate pair.
std::u16string_view GxCutText(std::u16string_view text, size_t maxUnits);

// The profiler clock in units of 0.1 ms.
double GxGetProfilerTime();

class GxProfiler
{
public:
    static constexpr int kSections = 50;
    struct Section
    {
        char name[512];
        double total;
        double start;
    };
    GxProfiler();
    void Reset();
    double GetStartTime() const { return m_StartTime; }

private:
    double m_StartTime = 0;
    double m_StartTime2 = 0;
    Section m_Sections[2][kSections];
};
