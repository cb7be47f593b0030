#include "platform/os/GxPosixSafeWrite.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "core/GxString.h"
#include "platform/os/GxPosixDoor.h"
#include "platform/os/GxPosixFile.h"
#include "platform/os/GxPosixMadeFiles.h"

std::string GxPosixWriteTarget(std::u16string_view path)
{
    std::string p = GxPathToNative(path);
    for (char& c : p)
        if (c == '\\') c = '/';
    GxDoorTarget target;
    std::string spelled;
    // A name under no root is given back as it is: its open refuses it.
    if (!GxDoorSplit(p, target) || !GxDoorSpell(target, target.rel, true, spelled)) return p;
    std::string native = target.rootPath + spelled;
    if (native.size() > 1 && native.back() == '/') native.pop_back();
    return native;
}

namespace {

constexpr std::string_view kTempMark = ".tmp";
constexpr size_t kTempRandomChars = 6;  // random letters and digits

GxPosixFsyncFunc g_Fsync = nullptr;
GxPosixCreateCheckFunc g_CreateCheck = nullptr;

int CallFsync(int fd) { return g_Fsync ? g_Fsync(fd) : fsync(fd); }

bool IsAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The record of the engine's files asked about one change of rel beneath its root
// (GxPosixMadeFiles.h): every creation, write, rename and removal of this file passes here.
class MadeFilesCheck
{
public:
    MadeFilesCheck(const GxDoorTarget& target, std::string_view rel, GxMadeChange change)
    {
        if (!GxMadeFilesWatching()) return;
        // A folder that does not open fails the change itself the same way.
        m_Folder = GxDoorOpenParent(target, rel, m_Leaf, O_PATH);
        if (m_Folder >= 0) m_Error = GxMadeFilesCheck(m_Folder, m_Leaf, change, m_Claimed);
    }
    ~MadeFilesCheck()
    {
        if (m_Folder >= 0) close(m_Folder);
    }
    MadeFilesCheck(const MadeFilesCheck&) = delete;
    MadeFilesCheck& operator=(const MadeFilesCheck&) = delete;

    // False, with errno set, when the change may not go on.
    bool Allowed() const
    {
        if (m_Error) errno = m_Error;
        return m_Error == 0;
    }
    // The change failed: a name recorded for it names nothing.
    void Failed() const
    {
        if (m_Claimed) GxMadeFilesForget(m_Folder, m_Leaf);
    }
    // The name has left the folder.
    void Gone() const
    {
        if (m_Folder >= 0) GxMadeFilesForget(m_Folder, m_Leaf);
    }

private:
    int m_Folder = -1;
    std::string m_Leaf;
    int m_Error = 0;
    bool m_Claimed = false;
};

}  // namespace

int GxPosixOpenWrite(const std::string& native, GxPosixWriteMode mode)
{
    GxDoorTarget target;
    if (!GxDoorSplit(native, target)) return -1;
    // O_NONBLOCK: a FIFO shipped under a log's name must not hold the engine at its open.
    int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_CREAT;
    switch (mode) {
    case GxPosixWriteMode::Append: flags |= O_APPEND; break;
    case GxPosixWriteMode::Replace: flags |= O_TRUNC; break;
    case GxPosixWriteMode::CreateNew: flags |= O_EXCL; break;
    }
    const MadeFilesCheck made(target, target.rel,
                              mode == GxPosixWriteMode::CreateNew ? GxMadeChange::Create : GxMadeChange::Write);
    if (!made.Allowed()) return -1;
    const int fd = GxDoorOpen(target, target.rel, flags, 0644, true);
    if (fd < 0) {
        const int saved = errno;
        made.Failed();
        errno = saved;
        return -1;
    }
    // The file may be new in its folder.
    GxDoorForgetParentListing(target, target.rel);
    struct stat st;
    int error = 0;
    if (fstat(fd, &st) != 0) error = errno;
    else if (!S_ISREG(st.st_mode)) error = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    if (error) {
        close(fd);
        errno = error;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool GxPosixIdentityOf(int fd, GxPosixFileIdentity& identity)
{
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    identity.device = static_cast<uint64_t>(st.st_dev);
    identity.inode = static_cast<uint64_t>(st.st_ino);
    identity.size = static_cast<uint64_t>(st.st_size);
    identity.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

bool GxPosixEmptyFile(int fd)
{
    int r;
    do {
        r = ftruncate(fd, 0);
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

bool GxPosixIsLinkRefusal(int error) { return error == ELOOP || error == EXDEV; }

bool GxPosixIsLink(const std::string& native)
{
    GxDoorTarget target;
    std::string leaf;
    if (!GxDoorSplit(native, target)) return false;
    const int dir = GxDoorOpenParent(target, target.rel, leaf, O_PATH);
    if (dir < 0) return false;
    struct stat st;
    const bool link = fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    close(dir);
    return link;
}

GxPosixCreateCheckFunc GxPosixSetCreateCheck(GxPosixCreateCheckFunc check)
{
    GxPosixCreateCheckFunc old = g_CreateCheck;
    g_CreateCheck = check;
    return old;
}

int GxPosixMakeTempName(std::string_view target, const std::function<int(const std::string&)>& create,
                        std::string& made)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<uint32_t> counter{0};
    // A name that exists (a leftover, or a link shipped under a guessed name) is never reused:
    // the next random name is tried instead.
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[kTempRandomChars];
        if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
            // No entropy yet (early boot): the clock and a counter still differ per attempt.
            const uint64_t mix = static_cast<uint64_t>(time(nullptr)) * 2654435761u + counter++ * 40503u + getpid();
            for (size_t i = 0; i < kTempRandomChars; ++i) random[i] = static_cast<unsigned char>(mix >> (i * 8));
        }
        std::string name = std::string(target) + std::string(kTempMark);
        for (unsigned char r : random) name.push_back(kLetters[r % (sizeof kLetters - 1)]);
        const int fd = create(name);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        made = std::move(name);
        return fd;
    }
    errno = EEXIST;
    return -1;
}

int GxPosixCreateTempBeside(const std::string& target, std::string& tempPath)
{
    if (g_CreateCheck) {
        if (const int error = g_CreateCheck(target)) {
            errno = error;
            return -1;
        }
    }
    return GxPosixMakeTempName(
        target,
        [](const std::string& name) {
            const int fd = GxPosixOpenWrite(name, GxPosixWriteMode::CreateNew);
            // A data file is readable like any other the game writes, whatever the umask. Locked
            // while it is written: a start-up of another process of the engine on the folder
            // then tells it from one a killed run left (GxPosixTempInUse).
            if (fd >= 0) {
                fchmod(fd, 0644);
                flock(fd, LOCK_EX | LOCK_NB);
            }
            return fd;
        },
        tempPath);
}

bool GxPosixKeepFileTail(const std::string& native, std::string_view header, std::string_view lineEnd, size_t unit,
                         uint64_t overBytes, uint64_t keepBytes)
{
    GxDoorTarget target;
    if (!GxDoorSplit(native, target)) return false;
    // Read as it is written: no link on the way.
    const int in = GxDoorOpen(target, target.rel, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0, true);
    if (in < 0) return errno == ENOENT;
    GxPosixFileInfo info;
    if (!GxPosixFileInfoOf(in, info) || !info.isRegular) {
        close(in);
        errno = ENXIO;
        return false;
    }
    const uint64_t size = info.size;
    // What is kept is read in one piece.
    keepBytes = std::min<uint64_t>(keepBytes, UINT32_MAX);
    if (size <= overBytes || size <= keepBytes) {
        close(in);
        return true;
    }
    std::string head(header.size(), '\0');
    const bool hasHeader = !header.empty() && pread(in, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
                           head == header;
    const uint64_t base = hasHeader ? header.size() : 0;
    uint64_t from = size - keepBytes;
    if (unit > 1 && (from - base) % unit) from += unit - (from - base) % unit;
    std::string tail(static_cast<size_t>(size - from), '\0');
    tail.resize(GxPosixReadAt(in, tail.data(), static_cast<uint32_t>(tail.size()), from));
    close(in);
    // The first line kept is a whole one: what comes before the first line end is cut too.
    size_t cut = tail.size();
    for (size_t at = 0; at + lineEnd.size() <= tail.size(); at += unit ? unit : 1) {
        if (tail.compare(at, lineEnd.size(), lineEnd) == 0) {
            cut = at + lineEnd.size();
            break;
        }
    }
    std::string kept = hasHeader ? std::string(header) : std::string();
    kept.append(tail, cut, std::string::npos);

    std::string temp;
    const int out = GxPosixCreateTempBeside(native, temp);
    if (out < 0) return false;
    size_t put = 0;
    while (put < kept.size()) {
        const ssize_t n = write(out, kept.data() + put, kept.size() - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        put += static_cast<size_t>(n);
    }
    const bool ok = put == kept.size() && GxPosixSyncFd(out);
    const int saved = errno;
    close(out);
    if (!ok || !GxPosixRename(temp, native)) {
        const int error = ok ? errno : saved;
        GxPosixRemove(temp);
        errno = error;
        return false;
    }
    return true;
}

bool GxPosixIsTempBesideName(std::string_view name, std::string_view& target)
{
    const size_t suffix = kTempMark.size() + kTempRandomChars;
    if (name.size() <= suffix) return false;
    const std::string_view tail = name.substr(name.size() - suffix);
    if (tail.substr(0, kTempMark.size()) != kTempMark) return false;
    for (char c : tail.substr(kTempMark.size()))
        if (!IsAsciiAlnum(c)) return false;
    target = name.substr(0, name.size() - suffix);
    return true;
}

GxPosixFsyncFunc GxPosixSetFsync(GxPosixFsyncFunc fsyncFunc)
{
    GxPosixFsyncFunc old = g_Fsync;
    g_Fsync = fsyncFunc;
    return old;
}

bool GxPosixSyncFd(int fd)
{
    int r;
    do {
        r = CallFsync(fd);
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

bool GxPosixRename(const std::string& from, const std::string& to)
{
    GxDoorTarget fromTarget, toTarget;
    if (!GxDoorSplit(from, fromTarget) || !GxDoorSplit(to, toTarget)) return false;
    std::string fromLeaf, toLeaf;
    const int fromDir = GxDoorOpenParent(fromTarget, fromTarget.rel, fromLeaf, O_PATH);
    if (fromDir < 0) return false;
    const int toDir = GxDoorOpenParent(toTarget, toTarget.rel, toLeaf, O_PATH);
    if (toDir < 0) {
        const int saved = errno;
        close(fromDir);
        errno = saved;
        return false;
    }
    const MadeFilesCheck leaving(fromTarget, fromTarget.rel, GxMadeChange::Remove);
    std::optional<MadeFilesCheck> arriving;
    if (leaving.Allowed()) arriving.emplace(toTarget, toTarget.rel, GxMadeChange::Write);
    const bool ok = arriving && arriving->Allowed() && renameat(fromDir, fromLeaf.c_str(), toDir, toLeaf.c_str()) == 0;
    const int saved = errno;
    if (ok) leaving.Gone();
    else if (arriving) arriving->Failed();
    GxDoorForgetListing(fromDir);
    GxDoorForgetListing(toDir);
    close(fromDir);
    close(toDir);
    errno = saved;
    return ok;
}

bool GxPosixSyncParentFolder(const std::string& path)
{
    GxDoorTarget target;
    std::string leaf;
    if (!GxDoorSplit(path, target)) return false;
    const int fd = GxDoorOpenParent(target, target.rel, leaf, O_RDONLY);
    if (fd < 0) return false;
    bool ok = GxPosixSyncFd(fd) || errno == EINVAL;
    const int saved = errno;
    close(fd);
    errno = saved;
    return ok;
}

namespace {

bool CreateParentFolders(const std::string& target)
{
    GxDoorTarget at;
    if (!GxDoorSplit(target, at)) return false;
    // The root itself went away (the player removed the save folder): it is made and opened again.
    bool made = GxDoorRemakeRoot(at);
    if (made && !GxDoorSplit(target, at)) return false;
    const size_t slash = at.rel.find_last_of('/');
    if (slash == std::string::npos) return made;
    // Each folder on the way, from the top: those that exist are passed by, none through a link.
    for (size_t end = at.rel.find('/'); end != std::string::npos && end <= slash; end = at.rel.find('/', end + 1)) {
        std::string leaf;
        const int dir = GxDoorOpenParent(at, std::string_view(at.rel).substr(0, end), leaf, O_PATH);
        if (dir < 0) return false;
        const int r = mkdirat(dir, leaf.c_str(), 0777);
        const int saved = errno;
        if (r == 0) GxDoorForgetListing(dir);
        close(dir);
        if (r == 0) {
            made = true;
        } else if (saved != EEXIST) {
            errno = saved;
            return false;
        }
    }
    return made;
}

}  // namespace

bool GxPosixCreateParentFolders(const std::string& target)
{
    const bool made = CreateParentFolders(target);
    // The save folder may be among those made again: the engine's, with a record of its own.
    if (made) GxMadeFilesFolderRemade();
    return made;
}

int GxPosixJudgeChange(const std::string& native)
{
    GxDoorTarget target;
    if (!GxDoorSplit(native, target)) return errno ? errno : EINVAL;
    const MadeFilesCheck made(target, target.rel, GxMadeChange::Judge);
    return made.Allowed() ? 0 : errno;
}

bool GxPosixTempInUse(const std::string& native)
{
    GxDoorTarget target;
    if (!GxDoorSplit(native, target)) return false;
    const int fd = GxDoorOpen(target, target.rel, O_RDONLY | O_NONBLOCK, 0, true);
    if (fd < 0) return false;
    const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

bool GxPosixRemove(const std::string& path)
{
    GxDoorTarget target;
    std::string leaf;
    if (!GxDoorSplit(path, target)) return false;
    const int dir = GxDoorOpenParent(target, target.rel, leaf, O_PATH);
    if (dir < 0) return false;
    const MadeFilesCheck made(target, target.rel, GxMadeChange::Remove);
    const bool ok = made.Allowed() && unlinkat(dir, leaf.c_str(), 0) == 0;
    const int saved = errno;
    if (ok) made.Gone();
    GxDoorForgetListing(dir);
    close(dir);
    errno = saved;
    return ok;
}

bool GxPosixListFiles(std::u16string_view folder, std::string& nativeFolder, std::vector<std::string>& names)
{
    names.clear();
    while (folder.size() > 1 && (folder.back() == u'/' || folder.back() == u'\\')) folder.remove_suffix(1);
    if (!GxPosixResolvePath(folder, nativeFolder)) return false;
    GxDoorTarget target;
    if (!GxDoorSplit(nativeFolder, target)) return false;
    const int fd = GxDoorOpen(target, target.rel, O_RDONLY | O_DIRECTORY, 0, true);
    if (fd < 0) return false;
    return GxDoorReadFolder(fd, [&](int dirFd, std::string_view name, unsigned char) {
        struct stat st;
        if (fstatat(dirFd, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            names.emplace_back(name);
    });
}
