#include "core/GxLog.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "core/GxBounds.h"
#include "core/GxString.h"
#include "platform/os/GxPosixFile.h"
#include "platform/os/GxPosixMadeFiles.h"
#include "platform/os/GxPosixSafeWrite.h"

namespace {

struct LogState
{
    std::mutex lock;  // serialises appends, path changes and the open files
    std::u16string paths[3] = {u"error.log", u"debug.log", u"device.log"};
    FILE* files[3] = {};  // opened at the first line, kept until the path changes or the close
    uint64_t sizes[3] = {};   // bytes of each open file, against kGxBoundLogFileBytes
    bool full[3] = {};        // the file took its last line (the one saying the rest is dropped)
    bool trimmed[3] = {};     // the file was cut back at its first opening since its path was set
    bool refusalTold[3] = {}; // the refusal of the log's name (a link, another's file) was logged
    // The open was refused (a link, a folder, a device at the name): not tried again until the
    // path changes, its folder is made anew or a deletion frees the name.
    bool refused[3] = {};
    // What the process's stderr took for the game's sake (the error log's lines it refused,
    // headless message boxes), under the log's bound: it stands for the file.
    uint64_t stderrBytes = 0;
    bool stderrFull = false;
    std::atomic<uint32_t> errorCount{0};
    std::atomic<GxDebugListenerBase*> listener{nullptr};
    std::atomic<bool> skipSlight{false};
    std::atomic<GxMessageBoxHandler> messageBox{nullptr};
    std::u16string unwrittenError;  // the last error line "error.log" did not take (lock held)
    // Until its path is set, a log keeps its lines here rather than writing beside the game:
    // the start-up's first failures (a pack that does not open) belong in the save folder's
    // log, which is only known later. Kept after the path is set too, so that deleting the
    // last run's log at start-up keeps this run's first lines.
    bool placed[3] = {};
    std::vector<std::u16string> held[3];
    size_t heldUnits[3] = {};
    uint32_t heldDropped[3] = {};
};

// Function-local so that logging works before and during static construction of other globals.
LogState& State()
{
    static LogState* s = new LogState;  // never destroyed: threads may log during exit
    return *s;
}

constexpr size_t kListenerUnits = 1023;
constexpr const char16_t* kLogNames[3] = {u"error.log", u"debug.log", u"device.log"};

// The file form of text: UTF-16LE, LF as CR LF in text mode, every unit valid.
std::string Encode(std::u16string_view text, bool textMode)
{
    const std::u16string visible = GxLogVisibleText(text);
    std::string bytes;
    bytes.reserve(visible.size() * 2 + 8);
    for (char16_t c : visible) {
        if (c == u'\n' && textMode) bytes.append("\r\0", 2);
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

std::u16string FullLine(int which)
{
    return GxFormatString(u"Warning/GxLog The log reached its bound of %u bytes: further lines were dropped(%s)\n",
                          static_cast<uint32_t>(kGxBoundLogFileBytes), kLogNames[which]);
}

// The last line of a log that reached its bound, in the file's form.
const std::string& FullLineBytes(int which)
{
    static const std::string lines[3] = {Encode(FullLine(0), true), Encode(FullLine(1), true), Encode(FullLine(2), true)};
    return lines[which];
}

// A line on stderr in place of the error log (lock held): every such line of the process counts
// under the file's bound, and past it is dropped after the same last line, so that what cannot be
// written to the log does not pour into wherever stderr goes (a launcher often sends it to a file
// in the player's home).
void ToStderr(LogState& s, std::u16string_view text)
{
    if (s.stderrFull) return;
    static const std::string fullLine = GxWideToUtf8(FullLine(0));
    std::string utf8 = GxWideToUtf8(GxLogVisibleText(text));
    if (utf8.empty() || utf8.back() != '\n') utf8.push_back('\n');
    if (s.stderrBytes + utf8.size() + fullLine.size() > kGxBoundLogFileBytes) {
        s.stderrFull = true;
        utf8 = fullLine;
    }
    if (fwrite(utf8.data(), 1, utf8.size(), stderr) == utf8.size()) s.stderrBytes += utf8.size();
    fflush(stderr);
}

bool WriteText(LogState& s, int which, std::u16string_view text, bool textMode);

// A log whose name a link takes (a game folder may ship one), or a file the engine did not make
// (another program's log in a folder of the player's), is never written: said once per path, in
// the error log or, for the error log itself, on stderr.
void TellRefused(LogState& s, int which, const std::string& path, const char16_t* why)
{
    if (s.refusalTold[which]) return;
    s.refusalTold[which] = true;
    const std::u16string line = GxFormatString(u"Error/GxLog Open refused to write %s(%s)\n", why, GxPathFromNative(path));
    if (which != 0) {
        ++s.errorCount;
        if (WriteText(s, 0, line, true)) return;
    }
    ToStderr(s, line);
}

// The open file of a log, opened on demand (lock held). A log whose open was refused stays
// refused: trying again at every line would cost each line an open. At its first opening for a
// path (the program's start) a log that is near its bound is cut back to its newest lines, so
// that every run has room for its own.
FILE* OpenLog(LogState& s, int which)
{
    if (s.files[which]) return s.files[which];
    if (s.refused[which]) return nullptr;
    std::string path = GxPathToNative(s.paths[which]);
    if (!s.trimmed[which]) {
        s.trimmed[which] = true;
        GxPosixKeepFileTail(path, std::string_view("\xFF\xFE", 2), std::string_view("\r\0\n\0", 4), 2,
                            kGxBoundLogFileBytes - kGxBoundLogStartRoom, kGxBoundLogKeptBytes);
    }
    // Never through a link; close-on-exec, so no program the engine starts inherits it.
    const int fd = GxPosixOpenWrite(path, GxPosixWriteMode::Append);
    if (fd < 0) {
        const int error = errno;
        const bool notMade = error == EPERM && GxMadeFilesLastRefused();
        s.refused[which] = true;
        if (notMade) TellRefused(s, which, path, u"a file the engine did not make");
        else if (GxPosixIsLinkRefusal(error) || GxPosixIsLink(path)) TellRefused(s, which, path, u"through a link");
        return nullptr;
    }
    FILE* f = fdopen(fd, "ab");
    if (!f) {
        GxPosixClose(fd);
        s.refused[which] = true;
        return nullptr;
    }
    GxPosixFileInfo info;
    s.sizes[which] = GxPosixFileInfoOf(fd, info) ? info.size : 0;
    // A new or empty file starts with the BOM.
    if (s.sizes[which] == 0 && fwrite("\xFF\xFE", 1, 2, f) == 2) s.sizes[which] = 2;
    // A file opened again (its folder made anew) that has no room left took its last line before.
    if (s.sizes[which] + FullLineBytes(which).size() > kGxBoundLogFileBytes) s.full[which] = true;
    s.files[which] = f;
    return f;
}

void CloseLog(LogState& s, int which)
{
    if (s.files[which]) fclose(s.files[which]);
    s.files[which] = nullptr;
}

// A line the file has no room for is dropped (true: it is not a failure of the disk); the first
// one dropped leaves the line that says so, which the bound keeps room for.
bool WriteText(LogState& s, int which, std::u16string_view text, bool textMode)
{
    FILE* f = OpenLog(s, which);
    if (!f) return false;
    if (s.full[which]) return true;
    std::string bytes = Encode(text, textMode);
    const std::string& fullLine = FullLineBytes(which);
    if (s.sizes[which] + bytes.size() + fullLine.size() > kGxBoundLogFileBytes) {
        s.full[which] = true;
        bytes = fullLine;
    }
    const bool written = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && fflush(f) == 0;
    if (written) s.sizes[which] += bytes.size();
    // A file that refused a line (a full disk) is opened again at the next one.
    if (!written) CloseLog(s, which);
    return written;
}

// What a log knew of its file, for a new path (lock held).
void ForgetFile(LogState& s, int which)
{
    s.sizes[which] = 0;
    s.full[which] = false;
    s.trimmed[which] = false;
    s.refusalTold[which] = false;
    s.refused[which] = false;
}

// Keeps a line of a log whose path is not set yet (lock held). Copied as it would be written:
// a binary append's line ends are turned into text-mode ones when it is written out, which the
// error log's readers take alike.
void Hold(LogState& s, int which, std::u16string_view text)
{
    if (s.held[which].size() >= kGxBoundLogHeldLines || s.heldUnits[which] + text.size() > kGxBoundLogHeldUnits) {
        ++s.heldDropped[which];
        return;
    }
    s.held[which].emplace_back(text);
    s.heldUnits[which] += text.size();
}

std::u16string DroppedLine(int which, uint32_t dropped)
{
    return GxFormatString(u"Warning/GxLog %u more lines before the logs were placed were not kept(%s)\n", dropped,
                          kLogNames[which]);
}

// The kept lines into the log's file (lock held); they stay kept for a later deletion. At the
// placing, error lines the file refused go to stderr, as every later one does.
void WriteHeld(LogState& s, int which, bool placing)
{
    const auto write = [&](std::u16string_view line) {
        if (!WriteText(s, which, line, true) && which == 0 && placing) ToStderr(s, line);
    };
    for (const std::u16string& line : s.held[which]) write(line);
    if (s.heldDropped[which]) write(DroppedLine(which, s.heldDropped[which]));
}

// Forgets the kept lines of a log (lock held).
void DropHeld(LogState& s, int which)
{
    s.held[which].clear();
    s.heldUnits[which] = 0;
    s.heldDropped[which] = 0;
}

// One append in the text-mode UTF-16LE form: LF as CR LF (unless the text is copied as it
// stands). Each line is flushed at once, so a crash loses none of it.
bool AppendWide(int which, std::u16string_view text, bool textMode = true)
{
    LogState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    if (!s.placed[which]) {
        Hold(s, which, text);
        return true;
    }
    return WriteText(s, which, text, textMode);
}

// An error line the file did not take goes to stderr, and the debug overlay names it.
void AppendError(std::u16string_view text, bool textMode = true)
{
    LogState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    if (!s.placed[0]) {
        Hold(s, 0, text);
        return;
    }
    if (WriteText(s, 0, text, textMode)) return;
    s.unwrittenError.assign(text);
    ToStderr(s, text);
}

void Notify(std::u16string_view text, int level)
{
    GxDebugListenerBase* l = State().listener.load();
    if (l) l->OnDebugOutput(std::u16string(GxCutText(text, kListenerUnits)), level);
}

// Cut narrow CP932 text to at most max bytes without leaving half of a double-byte character.
std::string_view CutAnsi(std::string_view text, size_t max)
{
    if (text.size() <= max) return text;
    size_t i = 0;
    while (i < max) {
        unsigned char b = text[i];
        size_t len = ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) ? 2 : 1;
        if (i + len > max) break;
        i += len;
    }
    return text.substr(0, i);
}

}  // namespace

static void SetLogPath(int which, std::u16string_view path)
{
    LogState& s = State();
    std::lock_guard g(s.lock);
    CloseLog(s, which);
    if (s.paths[which] != path) ForgetFile(s, which);
    s.paths[which] = path;
    if (!s.placed[which]) {
        s.placed[which] = true;
        WriteHeld(s, which, true);
    }
}

void GxSetErrorLogPath(std::u16string_view path) { SetLogPath(0, path); }
void GxSetDebugLogPath(std::u16string_view path) { SetLogPath(1, path); }
void GxSetDeviceLogPath(std::u16string_view path) { SetLogPath(2, path); }

void GxCloseLogs()
{
    LogState& s = State();
    std::lock_guard g(s.lock);
    for (int i = 0; i < 3; ++i) CloseLog(s, i);
    // A start-up that ended before the save folder was chosen never placed its logs: its error
    // lines go to stderr rather than beside the game (the rest is dropped).
    if (!s.placed[0]) {
        for (const std::u16string& line : s.held[0]) ToStderr(s, line);
        if (s.heldDropped[0]) ToStderr(s, DroppedLine(0, s.heldDropped[0]));
    }
    for (int i = 0; i < 3; ++i) DropHeld(s, i);
}

void GxForgetLogPlacement()
{
    LogState& s = State();
    std::lock_guard g(s.lock);
    for (int i = 0; i < 3; ++i) {
        CloseLog(s, i);
        ForgetFile(s, i);
        s.placed[i] = false;
        DropHeld(s, i);
    }
    s.stderrBytes = 0;
    s.stderrFull = false;
}

void GxReopenLogs()
{
    LogState& s = State();
    std::lock_guard g(s.lock);
    // The files may be new ones: whether a log is full is told again by its size at the opening,
    // and one refused in the old folder is tried in the new one.
    for (int i = 0; i < 3; ++i) {
        CloseLog(s, i);
        s.full[i] = false;
        s.refused[i] = false;
    }
}

std::u16string GxGetLogPath(GxLogFile which)
{
    std::lock_guard g(State().lock);
    return State().paths[static_cast<int>(which)];
}

static void DeleteLog(int which)
{
    LogState& s = State();
    std::lock_guard g(s.lock);
    CloseLog(s, which);
    // Before its path is set a log has no file of its own: the name would be the bare one
    // beside the game.
    if (!s.placed[which]) return;
    // A link there goes, not what it leads to; a name freed so is tried again.
    if (GxPosixRemove(GxPathToNative(s.paths[which]))) s.refused[which] = false;
    s.full[which] = false;
    // The deletion clears earlier runs' lines: this run's first ones are written again.
    WriteHeld(s, which, false);
}

void GxDeleteErrorLog() { DeleteLog(0); }
void GxDeleteDebugLog() { DeleteLog(1); }
void GxDeleteDeviceLog() { DeleteLog(2); }

bool GxResetErrorCount()
{
    LogState& s = State();
    s.errorCount = 0;
    std::lock_guard<std::mutex> g(s.lock);
    s.unwrittenError.clear();
    return true;
}

std::u16string GxGetUnwrittenErrorLine()
{
    LogState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    return s.unwrittenError;
}

uint32_t GxGetErrorCount() { return State().errorCount.load(); }
void GxSetDebugListener(GxDebugListenerBase* listener) { State().listener = listener; }
GxDebugListenerBase* GxGetDebugListener() { return State().listener.load(); }
void GxSetSkipSlightError(bool skip) { State().skipSlight = skip; }
bool GxGetSkipSlightError() { return State().skipSlight.load(); }

bool GxLogHeadIsOwn(std::string_view head)
{
    if (head.empty()) return true;
    if (head.size() < 2 || head.substr(0, 2) != std::string_view("\xFF\xFE", 2)) return false;
    for (size_t i = 2; i + 1 < head.size(); i += 2) {
        const char16_t c = static_cast<char16_t>(static_cast<unsigned char>(head[i]) |
                                                 (static_cast<unsigned char>(head[i + 1]) << 8));
        if (c == u'\n') return true;
        if (c < 0x20 && c != u'\t' && c != u'\r') return false;
    }
    return true;
}

std::u16string GxLogVisibleText(std::u16string_view text)
{
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    std::u16string out;
    out.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (c < 0xD800 || c > 0xDFFF) {
            out.push_back(c);
        } else if (c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            out.push_back(c);
            out.push_back(text[++i]);
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            // A byte a native path could not decode: shown as the byte it stands for.
            out.append(u"\\x");
            out.push_back(kHex[(c >> 4) & 0xF]);
            out.push_back(kHex[c & 0xF]);
        } else {
            out.push_back(0xFFFD);
        }
    }
    return out;
}

std::u16string_view GxCutText(std::u16string_view text, size_t maxUnits)
{
    if (text.size() <= maxUnits) return text;
    size_t n = maxUnits;
    if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    return text.substr(0, n);
}

namespace {
thread_local GxLogGather* t_Gather = nullptr;
}  // namespace

GxLogGather::GxLogGather() : m_Outer(t_Gather) { t_Gather = this; }

GxLogGather::~GxLogGather()
{
    if (m_Gathering) t_Gather = m_Outer;
}

void GxLogGather::Add(std::u16string_view text, int level)
{
    if (m_Lines.size() < kGxBoundLogHeldLines) m_Lines.emplace_back(text, level);
}

std::u16string GxLogGather::First() const
{
    if (m_Lines.empty()) return {};
    std::u16string_view text = m_Lines.front().first;
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) text.remove_suffix(1);
    return std::u16string(GxCutText(text, 1024));
}

void GxLogGather::Write()
{
    if (!m_Gathering) return;
    m_Gathering = false;
    t_Gather = m_Outer;
    for (const auto& [text, level] : m_Lines) GxLogErrorText(text, level);
    m_Lines.clear();
}

void GxLogErrorText(std::u16string_view text, int level)
{
    if (level == 0 && GxGetSkipSlightError()) return;
    if (t_Gather) {
        t_Gather->Add(text, level);
        return;
    }
    ++State().errorCount;
    AppendError(text);
    Notify(text, level);
}

void GxLogErrorTextA(std::string_view ansiText)
{
    std::u16string wide = GxAnsiToWide(CutAnsi(ansiText, 1023));
    if (t_Gather) {
        t_Gather->Add(wide, 1);
        return;
    }
    ++State().errorCount;
    AppendError(wide);
    Notify(wide, 1);
}

void GxLogDebugText(std::u16string_view text)
{
    AppendWide(1, text);
    Notify(text, 2);
}

void GxLogDeviceText(std::u16string_view text) { AppendWide(2, text); }

void GxWriteErrorLogBinary(const void* bytes, uint32_t count)
{
    // The bytes are 8-bit compiler text; the file is UTF-16, so they are converted rather than
    // appended raw (raw bytes would leave the rest of the file unreadable). Their line ends are
    // kept as they come, as a binary append would.
    ++State().errorCount;
    if (!bytes || count == 0) return;
    AppendError(GxAnsiToWide(std::string_view(static_cast<const char*>(bytes), count)), false);
}

void GxSetMessageBoxHandler(GxMessageBoxHandler handler) { State().messageBox = handler; }

void GxShowMessageBoxText(std::u16string_view caption, std::u16string_view text)
{
    std::u16string cut(GxCutText(text, 521));
    GxMessageBoxHandler h = State().messageBox.load();
    if (h) {
        h(std::u16string(caption), cut);
        return;
    }
    GxWriteStderrBox(caption, cut);
}

void GxWriteStderrBox(std::u16string_view caption, std::u16string_view text)
{
    std::u16string line;
    line.reserve(caption.size() + text.size() + 4);
    line.append(u"[").append(caption).append(u"] ").append(text);
    LogState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    ToStderr(s, line);
}

double GxGetProfilerTime()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 10000.0 + static_cast<double>(ts.tv_nsec) / 100000.0;
}

GxProfiler::GxProfiler()
{
    std::memset(m_Sections, 0, sizeof m_Sections);
    Reset();
}

void GxProfiler::Reset()
{
    m_StartTime = GxGetProfilerTime();
    m_StartTime2 = m_StartTime;
    for (auto& table : m_Sections)
        for (auto& s : table) s.name[0] = 0;
}
