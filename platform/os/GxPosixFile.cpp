#include "platform/os/GxPosixFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include "core/GxString.h"
#include "platform/os/GxPosixDoor.h"

namespace {

std::string ToNative(std::u16string_view path)
{
    // A NUL inside the path would silently name another file.
    if (path.find(u'\0') != std::u16string_view::npos) return std::string();
    std::string p = GxPathToNative(path);
    for (char& c : p) {
        if (c == '\\') c = '/';
    }
    return p;
}

void FillInfo(const struct stat& st, GxPosixFileInfo* info)
{
    if (!info) return;
    info->size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    info->fileTime = GxPosixToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    info->isDirectory = S_ISDIR(st.st_mode);
    info->isRegular = S_ISREG(st.st_mode);
    info->kindKnown = true;
}

// The game's name (engine spelling) split at its root and spelled as on disk, for a read.
bool ResolveRead(std::u16string_view path, GxDoorTarget& target, std::string& spelled)
{
    const std::string p = ToNative(path);
    if (p.empty() || !GxDoorSplit(p, target)) return false;
    return GxDoorSpell(target, target.rel, false, spelled);
}

// Opens a regular file for reading through the door: looked at first without opening it (a
// device is never opened: opening some has effects of its own), non-blocking so that a FIFO put
// in its place meanwhile never stalls the open, and checked again once open.
int OpenRegular(const GxDoorTarget& target, const std::string& rel, GxPosixFileInfo* info, bool* exists)
{
    const int probe = GxDoorOpen(target, rel, O_PATH, 0, false);
    // Only what opens is there: a link that leads out of the root, or a name the system cannot
    // take, is as missing as no entry.
    if (probe < 0) return -1;
    if (exists) *exists = true;
    struct stat before;
    const bool known = fstat(probe, &before) == 0;
    close(probe);
    if (!known || !S_ISREG(before.st_mode)) {
        if (known) FillInfo(before, info);
        errno = EISDIR;
        return -1;
    }
    const int fd = GxDoorOpen(target, rel, O_RDONLY | O_NONBLOCK, 0, false);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EISDIR;
        return -1;
    }
    FillInfo(st, info);
    return fd;
}

bool StatTarget(const GxDoorTarget& target, const std::string& rel, struct stat& st)
{
    const int fd = GxDoorOpen(target, rel, O_PATH, 0, false);
    if (fd < 0) return false;
    const bool ok = fstat(fd, &st) == 0;
    close(fd);
    return ok;
}

}  // namespace

uint64_t GxPosixToFileTime(int64_t seconds, int64_t nanoseconds)
{
    constexpr int64_t kEpochDiff = 11644473600;  // seconds from 1601-01-01 to 1970-01-01
    if (seconds < -kEpochDiff) return 0;
    const uint64_t s = static_cast<uint64_t>(seconds + kEpochDiff);
    if (s > (UINT64_MAX - 9999999) / 10000000) return UINT64_MAX;
    return s * 10000000u + static_cast<uint64_t>(nanoseconds / 100);
}

bool GxPosixResolvePath(std::u16string_view path, std::string& native)
{
    GxDoorTarget target;
    std::string spelled;
    if (!ResolveRead(path, target, spelled)) return false;
    std::string out = target.rootPath + spelled;
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    // Only a relative name that is the game folder itself is spelled empty.
    native = out.empty() ? std::string(".") : std::move(out);
    return true;
}

bool GxPosixStatPath(std::u16string_view path, GxPosixFileInfo& info)
{
    GxDoorTarget target;
    std::string spelled;
    struct stat st;
    if (!ResolveRead(path, target, spelled) || !StatTarget(target, spelled, st)) return false;
    FillInfo(st, &info);
    return true;
}

int GxPosixOpenRead(std::u16string_view path, GxPosixFileInfo* info, bool* exists)
{
    if (exists) *exists = false;
    GxDoorTarget target;
    std::string spelled;
    if (!ResolveRead(path, target, spelled)) return -1;
    return OpenRegular(target, spelled, info, exists);
}

int GxPosixOpenNative(const std::string& native)
{
    GxDoorTarget target;
    if (!GxDoorSplit(native, target)) return -1;
    return OpenRegular(target, target.rel, nullptr, nullptr);
}

int GxPosixOpenSystemFile(const std::string& native)
{
    // The system's own files (fonts fontconfig found), never a name of the game.
    int fd;
    do {
        fd = open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EISDIR;
        return -1;
    }
    return fd;
}

void GxPosixClose(int fd)
{
    if (fd >= 0) close(fd);
}

uint32_t GxPosixReadAt(int fd, void* buffer, uint32_t count, uint64_t offset)
{
    if (fd < 0 || !buffer) return 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        const uint64_t at = offset + done;
        if (at < offset || at > static_cast<uint64_t>(INT64_MAX)) break;
        const size_t want = count - done;
        ssize_t n = pread(fd, out + done, want, static_cast<off_t>(at));
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
    }
    return done;
}

bool GxPosixFileInfoOf(int fd, GxPosixFileInfo& info)
{
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return false;
    FillInfo(st, &info);
    return true;
}

bool GxPosixIsDirectory(std::u16string_view path)
{
    GxPosixFileInfo info;
    return GxPosixStatPath(path, info) && info.isDirectory;
}

bool GxPosixCreateDirectory(std::u16string_view path)
{
    std::string p = ToNative(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    GxDoorTarget target;
    if (p.empty() || !GxDoorSplit(p, target)) return false;
    std::string spelled;
    if (!GxDoorSpell(target, target.rel, true, spelled)) return false;
    std::string leaf;
    const int dir = GxDoorOpenParent(target, spelled, leaf, O_PATH);
    if (dir < 0) return false;
    const bool made = mkdirat(dir, leaf.c_str(), 0777) == 0;
    if (made) GxDoorForgetListing(dir);
    close(dir);
    return made;
}

std::u16string GxPosixGetCurrentDirectory()
{
    std::vector<char> buf(512);
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE || buf.size() > (1u << 20)) return std::u16string();
        buf.resize(buf.size() * 2);
    }
    return GxReplaceChar(GxPathFromNative(buf.data()), u'\\', u'/');
}

namespace {

// The player's folder as the kernel reaches it: the save root is named by this spelling, and a
// name with "." or ".." (a documents folder given as "$HOME/x/../Documents") would be refused
// there. The part that exists is resolved with its links, which are the player's; the part still
// to be made holds no link, so its dots are resolved by name.
std::string SpellPlayersFolder(const std::string& path)
{
    if (path.empty() || path[0] != '/') return path;
    std::vector<std::string> parts;
    for (size_t at = 1; at <= path.size();) {
        const size_t end = std::min(path.find('/', at), path.size());
        if (end > at) parts.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    for (size_t known = parts.size() + 1; known-- > 0;) {
        std::string prefix = "/";
        for (size_t i = 0; i < known; ++i) prefix += (i ? "/" : "") + parts[i];
        char* real = realpath(prefix.c_str(), nullptr);
        if (!real) continue;
        std::vector<std::string> spelled;
        for (size_t at = 1, len = std::strlen(real); at <= len;) {
            const size_t end = std::min(std::string_view(real).find('/', at), len);
            if (end > at) spelled.emplace_back(real + at, end - at);
            at = end + 1;
        }
        std::free(real);
        for (size_t i = known; i < parts.size(); ++i) {
            if (parts[i] == ".") continue;
            if (parts[i] != "..") spelled.push_back(parts[i]);
            else if (!spelled.empty()) spelled.pop_back();
        }
        std::string out;
        for (const std::string& s : spelled) out += "/" + s;
        return out.empty() ? "/" : out;
    }
    return path;
}

}  // namespace

std::u16string GxPosixGetDocumentsPath()
{
    std::u16string path;
    const char* docs = getenv("XDG_DOCUMENTS_DIR");
    if (docs && *docs) {
        path = GxPathFromNative(docs);
    } else {
        const char* home = getenv("HOME");
        if (!home || !*home) return std::u16string();
        path = GxPathFromNative(home);
        if (path.back() != u'/') path.push_back(u'/');
        path += u"Documents";
    }
    path = GxReplaceChar(path, u'\\', u'/');
    while (path.size() > 1 && path.back() == u'/') path.pop_back();
    return GxPathFromNative(SpellPlayersFolder(GxPathToNative(path)));
}
