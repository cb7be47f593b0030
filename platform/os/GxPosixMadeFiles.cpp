#include "platform/os/GxPosixMadeFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <mutex>
#include <set>

#include "core/GxBounds.h"
#include "platform/os/GxPosixDoor.h"
#include "platform/os/GxPosixSafeWrite.h"

namespace {

// The first line of every record: what the file is, for whoever opens it.
constexpr std::string_view kHeader = "#gxengine-files 1: the files the engine made here; it changes no other\n";
// A record that grew past this (and past twice what it names) is rewritten whole.
constexpr uint64_t kRewriteBytes = 64 * 1024;

thread_local bool t_Refused = false;

struct Watched
{
    std::mutex lock;
    std::atomic<bool> on{false};
    std::string folder;   // the native path it was given
    int folderFd = -1;    // O_PATH, opened through the door
    dev_t device = 0;
    ino_t inode = 0;
    int recordFd = -1;    // the record, appended to; -1 while it cannot be written
    int recordError = 0;  // why it cannot
    uint64_t recordBytes = 0;
    // The record could not be read (its file unreadable, not a file, not the engine's): names are
    // kept for this run only, and nothing is written at the record's name.
    bool memoryOnly = false;
    // The folder opened to be locked while the record is appended to or rewritten: a second
    // process of the engine on the same folder (two games sharing it) then never drops the names
    // this one adds.
    int lockFd = -1;
    int lockDepth = 0;
    std::set<std::string> names;
    GxMadeFilesJudge judge;
};

Watched& State()
{
    static Watched* w = new Watched;  // never destroyed: logs are written through it at exit
    return *w;
}

void CloseFd(int& fd)
{
    if (fd >= 0) close(fd);
    fd = -1;
}

bool IsPlainName(std::string_view name)
{
    return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\n\0", 3)) == std::string_view::npos;
}

// The record's own temporary file of its rewrite, the only one this file makes.
bool IsRecordTemp(std::string_view name)
{
    std::string_view target;
    return GxPosixIsTempBesideName(name, target) && target == kGxMadeFilesRecordName;
}

bool Exists(int folderFd, const std::string& name, int& error)
{
    struct stat st;
    if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
    error = errno == ENOENT ? 0 : errno;
    return false;
}

// The record as the engine reads it: whole lines after its head; a UTF-8 signature and CR LF
// line ends (an editor's save) are read through, and a line the engine never writes (a name with
// a folder, an absolute path) is dropped, keeping the others. Damaged when something was dropped
// or read through; Unreadable when its head is not the engine's.
GxMadeFilesRecord Parse(std::string_view content, std::vector<std::string>& names, uint64_t& wholeBytes)
{
    names.clear();
    wholeBytes = 0;
    constexpr std::string_view kSignature = "\xEF\xBB\xBF";
    bool damaged = false;
    size_t at = 0;
    if (content.substr(0, kSignature.size()) == kSignature) {
        at = kSignature.size();
        damaged = true;
    }
    const std::string_view headLine = kHeader.substr(0, kHeader.size() - 1);
    const size_t headEnd = content.find('\n', at);
    if (headEnd == std::string_view::npos) {
        // Cut short while it was first written.
        const std::string_view rest = content.substr(at);
        return kHeader.substr(0, rest.size()) == rest ? GxMadeFilesRecord::Damaged : GxMadeFilesRecord::Unreadable;
    }
    std::string_view head = content.substr(at, headEnd - at);
    if (!head.empty() && head.back() == '\r') {
        head.remove_suffix(1);
        damaged = true;
    }
    if (head != headLine) return GxMadeFilesRecord::Unreadable;
    // Past its bound: the whole lines within it are kept.
    if (content.size() > kGxBoundMadeFilesRecordBytes) {
        content = content.substr(0, kGxBoundMadeFilesRecordBytes);
        damaged = true;
    }
    std::set<std::string> held;
    at = headEnd + 1;
    // A last line without its end is one a killed run was appending: its file was never made.
    for (size_t end; (end = content.find('\n', at)) != std::string_view::npos; at = end + 1) {
        std::string_view line = content.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
            damaged = true;
        }
        const std::string_view name = line.empty() ? line : line.substr(1);
        if (line.empty() || (line[0] != '+' && line[0] != '-') || !IsPlainName(name)) {
            damaged = true;
            continue;
        }
        if (line[0] == '+') held.emplace(name);
        else held.erase(std::string(name));
    }
    wholeBytes = at;
    names.assign(held.begin(), held.end());
    return damaged ? GxMadeFilesRecord::Damaged : GxMadeFilesRecord::Own;
}

GxMadeFilesRecord ReadAt(int folderFd, std::vector<std::string>& names, uint64_t& wholeBytes)
{
    names.clear();
    wholeBytes = 0;
    const std::string record(kGxMadeFilesRecordName);
    const int fd = openat(folderFd, record.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? GxMadeFilesRecord::Missing : GxMadeFilesRecord::Unreadable;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return GxMadeFilesRecord::Unreadable;
    }
    // One byte past the bound tells a record that passed it.
    std::string content(static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(st.st_size),
                                                                kGxBoundMadeFilesRecordBytes + 1)),
                        '\0');
    size_t got = 0;
    while (got < content.size()) {
        const ssize_t n = pread(fd, content.data() + got, content.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    const int readError = got < content.size() ? errno : 0;
    close(fd);
    if (readError) return GxMadeFilesRecord::Unreadable;
    content.resize(got);
    return Parse(content, names, wholeBytes);
}

// Held while the record is appended to or rewritten (w.lock held too): the folder's lock, which
// a second process of the engine takes as well. Nested holds lock once.
class FolderLock
{
public:
    explicit FolderLock(Watched& w) : m_W(w)
    {
        if (m_W.lockDepth++ == 0 && m_W.lockFd >= 0)
            while (flock(m_W.lockFd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock()
    {
        if (--m_W.lockDepth == 0 && m_W.lockFd >= 0) flock(m_W.lockFd, LOCK_UN);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    Watched& m_W;
};

// The names the record on disk holds now taken in (folder lock held): what another process of
// the engine added. The appends follow the record at its name, which another's rewrite may have
// replaced. False when the record on disk does not read.
bool TakeInRecord(Watched& w)
{
    if (w.memoryOnly) return false;
    std::vector<std::string> onDisk;
    uint64_t wholeBytes = 0;
    const GxMadeFilesRecord state = ReadAt(w.folderFd, onDisk, wholeBytes);
    if (state != GxMadeFilesRecord::Own && state != GxMadeFilesRecord::Damaged) return false;
    for (std::string& n : onDisk) w.names.insert(std::move(n));
    const std::string record(kGxMadeFilesRecordName);
    struct stat now, held;
    if (fstatat(w.folderFd, record.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return true;
    // Only a record this process writes follows: one that could not be written stays so.
    if (w.recordFd < 0) return true;
    if (fstat(w.recordFd, &held) != 0 || held.st_dev != now.st_dev || held.st_ino != now.st_ino) {
        const int fd = openat(w.folderFd, record.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return true;
        CloseFd(w.recordFd);
        w.recordFd = fd;
        w.recordError = 0;
    }
    w.recordBytes = static_cast<uint64_t>(now.st_size);
    return true;
}

bool SyncFolder(int folderFd)
{
    const int fd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = GxPosixSyncFd(fd) || errno == EINVAL;
    const int saved = errno;
    close(fd);
    errno = saved;
    return ok;
}

bool WriteAll(int fd, std::string_view bytes)
{
    size_t put = 0;
    while (put < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + put, bytes.size() - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        put += static_cast<size_t>(n);
    }
    return true;
}

std::string Content(const std::set<std::string>& names)
{
    std::string content(kHeader);
    for (const std::string& n : names) content.append("+").append(n).append("\n");
    return content;
}

// One line appended (lock held); synced when a file is about to be made under it. A line the
// disk did not take whole (or sync) is cut off again, so that no later line reads joined to it.
int Append(Watched& w, std::string_view sign, std::string_view name, bool sync)
{
    if (w.memoryOnly) return 0;
    if (w.recordFd < 0) return w.recordError ? w.recordError : EIO;
    FolderLock lock(w);
    // Another process's rewrite or appends since: this line goes after them, in the file at the name.
    const std::string record(kGxMadeFilesRecordName);
    struct stat held, now;
    if (w.lockFd >= 0 && fstat(w.recordFd, &held) == 0) {
        if (fstatat(w.folderFd, record.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            (now.st_dev != held.st_dev || now.st_ino != held.st_ino))
            TakeInRecord(w);
        else w.recordBytes = static_cast<uint64_t>(held.st_size);
    }
    std::string line;
    line.append(sign).append(name).append("\n");
    if (!WriteAll(w.recordFd, line) || (sync && !GxPosixSyncFd(w.recordFd))) {
        const int error = errno;
        if (ftruncate(w.recordFd, static_cast<off_t>(w.recordBytes)) != 0) {
            CloseFd(w.recordFd);
            w.recordError = error;
        }
        return error;
    }
    w.recordBytes += line.size();
    return 0;
}

// A new record where there is none (lock held), made whole before anything else is.
int Create(Watched& w)
{
    const std::string record(kGxMadeFilesRecordName);
    const std::string content = Content(w.names);
    const int fd = openat(w.folderFd, record.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0644);
    if (fd < 0) return errno;
    GxDoorForgetListing(w.folderFd);
    if (!WriteAll(fd, content) || !GxPosixSyncFd(fd) || !SyncFolder(w.folderFd)) {
        const int error = errno;
        close(fd);
        return error;
    }
    w.recordFd = fd;
    w.recordError = 0;
    w.recordBytes = content.size();
    return 0;
}

// The record written anew beside the old one and renamed over it (lock held); the temporary
// file is recorded in the old one first, so a run killed meanwhile leaves nothing unnamed.
int Rewrite(Watched& w)
{
    if (w.memoryOnly) return 0;
    FolderLock lock(w);
    const std::string record(kGxMadeFilesRecordName);
    // What another process of the engine recorded stays, where its file stands.
    std::set<std::string> mine = w.names;
    if (TakeInRecord(w)) {
        for (auto it = w.names.begin(); it != w.names.end();) {
            int error = 0;
            if (!mine.count(*it) && (IsRecordTemp(*it) || !Exists(w.folderFd, *it, error))) it = w.names.erase(it);
            else ++it;
        }
    }
    const std::string content = Content(w.names);
    std::string temp;
    const int fd = GxPosixMakeTempName(
        record,
        [&](const std::string& name) {
            int error = 0;
            if (Exists(w.folderFd, name, error) || error) {
                errno = error ? error : EEXIST;
                return -1;
            }
            if ((error = Append(w, "+", name, true)) != 0) {
                errno = error;
                return -1;
            }
            const int made = openat(w.folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (made < 0) {
                error = errno;
                Append(w, "-", name, false);
                errno = error;
            }
            return made;
        },
        temp);
    if (fd < 0) return errno;
    GxDoorForgetListing(w.folderFd);
    int error = 0;
    if (!WriteAll(fd, content) || !GxPosixSyncFd(fd)) error = errno;
    close(fd);
    if (!error && renameat(w.folderFd, temp.c_str(), w.folderFd, record.c_str()) != 0) error = errno;
    if (error) {
        unlinkat(w.folderFd, temp.c_str(), 0);
        Append(w, "-", temp, false);
        return error;
    }
    SyncFolder(w.folderFd);
    CloseFd(w.recordFd);
    w.recordFd = openat(w.folderFd, record.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    w.recordError = w.recordFd < 0 ? errno : 0;
    w.recordBytes = content.size();
    return w.recordError;
}

// The folder at w.folder opened and its record made to hold the names given (lock held).
int Open(Watched& w, const std::vector<std::string>& names)
{
    CloseFd(w.folderFd);
    CloseFd(w.recordFd);
    CloseFd(w.lockFd);
    w.names.clear();
    w.recordError = 0;
    w.memoryOnly = false;
    GxDoorTarget target;
    if (!GxDoorSplit(w.folder, target)) return errno;
    w.folderFd = GxDoorOpen(target, target.rel, O_PATH | O_DIRECTORY, 0, true);
    struct stat st;
    if (w.folderFd < 0 || fstat(w.folderFd, &st) != 0) return errno;
    w.device = st.st_dev;
    w.inode = st.st_ino;
    // Without read access to the folder it is not locked: one process then goes as before.
    w.lockFd = openat(w.folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    FolderLock lock(w);

    std::vector<std::string> recorded;
    uint64_t wholeBytes = 0;
    const GxMadeFilesRecord state = ReadAt(w.folderFd, recorded, wholeBytes);
    const std::string record(kGxMadeFilesRecordName);
    for (const std::string& n : names) {
        int error = 0;
        if (IsPlainName(n) && n != record && !IsRecordTemp(n) && Exists(w.folderFd, n, error)) w.names.insert(n);
    }
    if (state == GxMadeFilesRecord::Unreadable) {
        // Nothing is written at its name (it may be a link, a folder): what the engine makes is
        // known for this run only.
        w.memoryOnly = true;
        return EEXIST;
    }
    // A rewrite of the record that a killed run left half done.
    for (const std::string& n : recorded) {
        if (IsRecordTemp(n) && unlinkat(w.folderFd, n.c_str(), 0) == 0) GxDoorForgetListing(w.folderFd);
    }
    if (state == GxMadeFilesRecord::Own || (state == GxMadeFilesRecord::Damaged && wholeBytes != 0)) {
        w.recordFd = openat(w.folderFd, record.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
        if (w.recordFd < 0) return w.recordError = errno;
        // A line a killed run left half written (and what lies past the bound) goes before another
        // is appended.
        w.recordBytes = wholeBytes;
        if (ftruncate(w.recordFd, static_cast<off_t>(wholeBytes)) != 0) {
            w.recordError = errno;
            CloseFd(w.recordFd);
            return w.recordError;
        }
        // Rewritten to hold what stands; one that cannot be now (a full disk) is appended to as it
        // is, whole lines only.
        Rewrite(w);
        return 0;
    }
    // Cut short in its head: made anew.
    if (state == GxMadeFilesRecord::Damaged && unlinkat(w.folderFd, record.c_str(), 0) != 0) return w.recordError = errno;
    GxDoorForgetListing(w.folderFd);
    return w.recordError = Create(w);
}

}  // namespace

GxMadeFilesRecord GxMadeFilesRead(const std::string& nativeFolder, std::vector<std::string>& names)
{
    names.clear();
    GxDoorTarget target;
    if (!GxDoorSplit(nativeFolder, target)) return GxMadeFilesRecord::Missing;
    const int fd = GxDoorOpen(target, target.rel, O_PATH | O_DIRECTORY, 0, true);
    if (fd < 0) return GxMadeFilesRecord::Missing;
    uint64_t wholeBytes = 0;
    const GxMadeFilesRecord state = ReadAt(fd, names, wholeBytes);
    close(fd);
    return state;
}

int GxMadeFilesWatch(const std::string& nativeFolder, const std::vector<std::string>& names)
{
    Watched& w = State();
    std::lock_guard<std::mutex> g(w.lock);
    w.on = false;
    w.folder = nativeFolder;
    const int error = Open(w, names);
    if (w.folderFd < 0) {
        CloseFd(w.recordFd);
        CloseFd(w.lockFd);
        w.names.clear();
        return error ? error : ENOENT;
    }
    w.on = true;
    return error;
}

void GxMadeFilesStop()
{
    Watched& w = State();
    std::lock_guard<std::mutex> g(w.lock);
    w.on = false;
    CloseFd(w.folderFd);
    CloseFd(w.recordFd);
    CloseFd(w.lockFd);
    w.names.clear();
    w.folder.clear();
    w.memoryOnly = false;
}

bool GxMadeFilesWatching() { return State().on.load(); }

std::vector<std::string> GxMadeFilesNames()
{
    Watched& w = State();
    std::lock_guard<std::mutex> g(w.lock);
    if (!w.on) return {};
    return std::vector<std::string>(w.names.begin(), w.names.end());
}

namespace {

// Whether the folder open at folderFd is the watched one (lock held).
bool IsWatched(const Watched& w, int folderFd)
{
    struct stat st;
    return w.on && fstat(folderFd, &st) == 0 && st.st_dev == w.device && st.st_ino == w.inode;
}

}  // namespace

int GxMadeFilesCheck(int folderFd, std::string_view leaf, GxMadeChange change, bool& claimed)
{
    claimed = false;
    t_Refused = false;
    Watched& w = State();
    if (!w.on) return 0;
    std::lock_guard<std::mutex> g(w.lock);
    if (!IsWatched(w, folderFd)) return 0;
    const std::string name(leaf);
    int error = 0;
    const bool there = Exists(folderFd, name, error);
    if (error) return error;
    if (name == kGxMadeFilesRecordName) {
        t_Refused = true;
        return EPERM;
    }
    if (there) {
        if (w.names.count(name) || change == GxMadeChange::Create) return 0;
        // Not named here: another process of the engine may have recorded it since, or it tells by
        // what it holds that it is the engine's (a save copied in, one a run without the record
        // made); either is recorded now and changed.
        bool named = false;
        {
            FolderLock lock(w);
            named = TakeInRecord(w) && w.names.count(name);
        }
        const auto recorded = [&w](std::string_view other) { return w.names.count(std::string(other)) != 0; };
        if (!named && w.judge && w.judge(folderFd, name, recorded)) {
            Append(w, "+", name, false);
            w.names.insert(name);
            named = true;
        }
        if (named) return 0;
        t_Refused = true;
        return EPERM;
    }
    if (change == GxMadeChange::Remove || change == GxMadeChange::Judge) return 0;
    if (!IsPlainName(name)) return EINVAL;
    if ((error = Append(w, "+", name, true)) != 0) return error;
    w.names.insert(name);
    claimed = true;
    return 0;
}

void GxMadeFilesForget(int folderFd, std::string_view leaf)
{
    Watched& w = State();
    if (!w.on) return;
    const int saved = errno;
    std::lock_guard<std::mutex> g(w.lock);
    if (IsWatched(w, folderFd) && w.names.erase(std::string(leaf))) {
        Append(w, "-", leaf, false);
        // The record holds a line for every change: grown large, it is written again as it stands.
        uint64_t live = kHeader.size();
        for (const std::string& n : w.names) live += n.size() + 2;
        if (w.recordFd >= 0 && w.recordBytes > std::max<uint64_t>(kRewriteBytes, 2 * live)) Rewrite(w);
    }
    errno = saved;
}

bool GxMadeFilesLastRefused() { return t_Refused; }

void GxMadeFilesSetJudge(GxMadeFilesJudge judge)
{
    Watched& w = State();
    std::lock_guard<std::mutex> g(w.lock);
    w.judge = std::move(judge);
}

std::string GxMadeFilesReadHead(int folderFd, std::string_view leaf, size_t bytes)
{
    if (!IsPlainName(leaf)) return {};
    const int fd = openat(folderFd, std::string(leaf).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st;
    std::string head;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        head.resize(bytes);
        size_t got = 0;
        while (got < bytes) {
            const ssize_t n = pread(fd, head.data() + got, bytes - got, static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        head.resize(got);
    }
    close(fd);
    return head;
}

void GxMadeFilesFolderRemade()
{
    Watched& w = State();
    if (!w.on) return;
    std::lock_guard<std::mutex> g(w.lock);
    struct stat st;
    // Only the watched folder removed and made again at its path.
    if (w.folderFd < 0 || fstat(w.folderFd, &st) != 0 || st.st_nlink != 0) return;
    GxDoorTarget target;
    const int fd = GxDoorSplit(w.folder, target) ? GxDoorOpen(target, target.rel, O_PATH | O_DIRECTORY, 0, true) : -1;
    if (fd < 0) return;
    close(fd);
    // Everything the engine had made went with the old folder; the new one is its own.
    Open(w, {});
}
