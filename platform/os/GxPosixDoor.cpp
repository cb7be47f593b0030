#include "platform/os/GxPosixDoor.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <deque>
#include <mutex>
#include <list>
#include <unordered_map>
#include <unordered_set>

#include "core/GxBounds.h"
#include "core/GxString.h"
#include "core/GxWork.h"

namespace {

// As the kernel bounds the links one resolution follows.
constexpr int kMaxLinks = 40;
constexpr int kOpenat2Retries = 8;

std::atomic<bool> g_ForceWalk{false};
std::atomic<bool> g_NoOpenat2{false};

std::vector<std::string> SplitNative(std::string_view path)
{
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        if (j > i && path.substr(i, j - i) != ".") parts.emplace_back(path.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

std::string Join(const std::vector<std::string>& parts, size_t from)
{
    std::string out;
    for (size_t i = from; i < parts.size(); ++i) {
        if (!out.empty()) out.push_back('/');
        out += parts[i];
    }
    return out;
}

struct Root
{
    std::string path;                 // "/"-ended
    std::vector<std::string> parts;   // its components
    int fd = -1;
    int parent = -1;                  // the root it was opened beneath, or -1 (followed as it is)
    std::string rel;                  // beneath that parent
};

struct Roots
{
    std::mutex lock;
    bool confined = false;
    std::vector<Root> list;  // [0] is the game root
};

Roots& GetRoots()
{
    static Roots r;
    return r;
}

int SlashFd()
{
    static const int fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

void CloseFd(int fd)
{
    if (fd >= 0) close(fd);
}

// The walk that stands for openat2 where it is missing: each component is looked at without
// following it; a link is refused for a write and resolved by hand for a read (a relative target
// continues from the link's folder, an absolute one or a ".." above the root leads out: EXDEV).
int Walk(int rootFd, std::string_view rel, int flags, mode_t mode, bool write)
{
    if (!rel.empty() && rel[0] == '/') {
        errno = EXDEV;
        return -1;
    }
    // The kernel takes no name of PATH_MAX bytes or more, whatever its components: the walk,
    // which could reach further one component at a time, answers the same.
    if (rel.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // A trailing "/" names a folder; a file to be made cannot be one.
    const bool folderOnly = !rel.empty() && rel.back() == '/';
    std::deque<std::string> rest;
    for (std::string& p : SplitNative(rel)) rest.push_back(std::move(p));
    std::vector<int> stack;  // folders entered below the root, owned
    auto cur = [&] { return stack.empty() ? rootFd : stack.back(); };
    auto fail = [&](int error) {
        for (int fd : stack) close(fd);
        errno = error;
        return -1;
    };
    int links = 0;
    while (!rest.empty()) {
        const std::string comp = std::move(rest.front());
        rest.pop_front();
        if (comp == "..") {
            if (stack.empty()) return fail(EXDEV);
            close(stack.back());
            stack.pop_back();
            continue;
        }
        if (rest.empty() && folderOnly && (flags & O_CREAT)) return fail(EISDIR);
        struct stat st;
        if (fstatat(cur(), comp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            if (write || ++links > kMaxLinks) return fail(ELOOP);
            char target[PATH_MAX];
            const ssize_t n = readlinkat(cur(), comp.c_str(), target, sizeof target);
            if (n < 0) return fail(errno);
            if (n == 0) return fail(ENOENT);
            if (static_cast<size_t>(n) >= sizeof target) return fail(ENAMETOOLONG);
            if (target[0] == '/') return fail(EXDEV);
            std::vector<std::string> parts = SplitNative(std::string_view(target, static_cast<size_t>(n)));
            rest.insert(rest.begin(), parts.begin(), parts.end());
            continue;
        }
        if (!rest.empty()) {
            const int fd = openat(cur(), comp.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) return fail(errno);
            stack.push_back(fd);
            continue;
        }
        int fd;
        do {
            fd = openat(cur(), comp.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | (folderOnly ? O_DIRECTORY : 0), mode);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return fail(errno);
        for (int f : stack) close(f);
        return fd;
    }
    // Nothing named, or the name ended at a folder by "..".
    const int fd = openat(cur(), ".", (flags & ~(O_CREAT | O_EXCL | O_TRUNC)) | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    for (int f : stack) close(f);
    return fd;
}

// Folder listings searched for case variants. A listing is kept whatever the folder's
// modification time says (a game folder's come from archives, the future included) while its
// change time, which only the system sets, stays as it was when it was read (another folder
// made at the same inode, or another program's change, has it read again); the engine's own
// writes in the folder forget it at once (GxDoorForgetListing), so that no change of the
// engine's waits for the clock to tick. The least recently used go when those kept pass their
// bound. A folder past a listing's bound is kept as such, told once, and only exact names are
// found in it.
struct DirEntryName
{
    std::string name;
    unsigned char type = DT_UNKNOWN;
};

struct DirEntryRef
{
    uint64_t hash = 0;   // of the name folded
    uint32_t offset = 0; // into the listing's names
    uint32_t length = 0;
    unsigned char type = DT_UNKNOWN;
};

struct DirListing
{
    std::string names;                // every entry's name, one after another
    std::vector<DirEntryRef> entries; // by hash, then by name byte-wise
    bool pastBound = false;
    timespec ctime{};
    uint64_t heldBytes = 0;
    std::list<std::string>::iterator use;  // its place in the cache's order of use
};

struct DirListingCache
{
    std::mutex mutex;
    std::unordered_map<std::string, DirListing> listings;  // by device and inode
    std::list<std::string> order;                          // most recently used first
    uint64_t heldBytes = 0;
    std::unordered_set<std::string> told;                  // folders past the bound, said
    std::vector<std::string> notices;                      // lines not yet logged
};

DirListingCache& GetListingCache()
{
    static DirListingCache cache;
    return cache;
}

// The folders told past the bound are remembered up to this many, so that each is said once.
constexpr size_t kMaxToldFolders = 4096;
// Bounds the search through case variants of folders (only a folder holding several names that
// differ in case alone makes it branch).
constexpr int kMaxVariantTries = 64;

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

uint64_t FoldedHash(std::string_view s)
{
    uint64_t h = 1469598103934665603ull;
    for (char c : s) {
        h ^= static_cast<unsigned char>(FoldAscii(c));
        h *= 1099511628211ull;
    }
    return h;
}

bool SameFolded(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

std::string ListingKey(const struct stat& st) { return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino); }

// Reads the folder's entries, each charged as work, up to the listing's bounds.
bool ReadListing(int dirFd, DirListing& out)
{
    const int fd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* d = fdopendir(fd);
    if (!d) {
        close(fd);
        return false;
    }
    uint64_t read = 0;
    while (dirent* e = readdir(d)) {
        ++read;
        const std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        if (out.entries.size() >= kGxBoundFolderListingEntries ||
            out.names.size() + name.size() > kGxBoundFolderListingBytes) {
            out.pastBound = true;
            break;
        }
        DirEntryRef ref;
        ref.hash = FoldedHash(name);
        ref.offset = static_cast<uint32_t>(out.names.size());
        ref.length = static_cast<uint32_t>(name.size());
        ref.type = e->d_type;
        out.names += name;
        out.entries.push_back(ref);
    }
    closedir(d);
    GxChargeWork(read * kGxWorkPerFolderEntry + out.names.size());
    if (out.pastBound) {
        std::string().swap(out.names);
        std::vector<DirEntryRef>().swap(out.entries);
        return true;
    }
    const std::string& names = out.names;
    std::sort(out.entries.begin(), out.entries.end(), [&names](const DirEntryRef& a, const DirEntryRef& b) {
        if (a.hash != b.hash) return a.hash < b.hash;
        return std::string_view(names).substr(a.offset, a.length) < std::string_view(names).substr(b.offset, b.length);
    });
    out.names.shrink_to_fit();
    out.entries.shrink_to_fit();
    return true;
}

// As SameFolded over CP932 bytes: the second byte of a double-byte character is compared as it
// is, since it may be an ASCII letter's byte (the hash folds it, so the listing's order holds).
bool SameFoldedCp932(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(a[i]);
        if (((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && i + 1 < a.size()) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
            ++i;
        } else if (FoldAscii(a[i]) != FoldAscii(b[i])) {
            return false;
        }
    }
    return true;
}

// The CP932 spelling of a UTF-8 name that holds other than ASCII (an archive made on a Japanese
// desktop and unpacked here keeps its names so); empty when it has none. Charged as the bytes
// it converts.
std::string Cp932Spelling(std::string_view component)
{
    if (std::all_of(component.begin(), component.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return {};
    GxChargeWork(component.size());
    const std::u16string wide = GxPathFromNative(component);
    std::string cp932;
    // A name with bytes UTF-8 does not take (escaped in its wide form) is no UTF-8 spelling.
    if (GxUtf8ToWide(component) != wide || !GxWideToAnsiExact(wide, cp932)) return {};
    return cp932 == component ? std::string() : cp932;
}

// Entries of the listing whose names equal component without regard to ASCII case: the exact
// spelling first, then the others byte-wise.
void TakeVariants(const DirListing& l, std::string_view component, std::vector<DirEntryName>& found,
                  bool cp932 = false)
{
    const uint64_t hash = FoldedHash(component);
    auto it = std::lower_bound(l.entries.begin(), l.entries.end(), hash,
                               [](const DirEntryRef& e, uint64_t h) { return e.hash < h; });
    for (; it != l.entries.end() && it->hash == hash; ++it) {
        const std::string_view name = std::string_view(l.names).substr(it->offset, it->length);
        if (!(cp932 ? SameFoldedCp932(name, component) : SameFolded(name, component))) continue;
        if (name == component) found.insert(found.begin(), DirEntryName{std::string(name), it->type});
        else found.push_back(DirEntryName{std::string(name), it->type});
    }
}

// The exact name alone, when the folder holds it (a folder past the listing's bound).
void TakeExactName(int dirFd, std::string_view component, std::vector<DirEntryName>& found)
{
    struct stat st;
    const std::string name(component);
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    unsigned char type = DT_UNKNOWN;
    if (S_ISLNK(st.st_mode)) type = DT_LNK;
    else if (S_ISDIR(st.st_mode)) type = DT_DIR;
    else if (S_ISREG(st.st_mode)) type = DT_REG;
    found.push_back(DirEntryName{name, type});
}

void Keep(DirListingCache& cache, const std::string& key, DirListing&& listing)
{
    listing.heldBytes = listing.names.capacity() + listing.entries.capacity() * sizeof(DirEntryRef) + key.size() + 128;
    while (!cache.order.empty() && cache.heldBytes + listing.heldBytes > kGxBoundFolderListingsHeldBytes) {
        auto last = cache.listings.find(cache.order.back());
        cache.heldBytes -= last->second.heldBytes;
        cache.listings.erase(last);
        cache.order.pop_back();
    }
    cache.order.push_front(key);
    listing.use = cache.order.begin();
    cache.heldBytes += listing.heldBytes;
    cache.listings[key] = std::move(listing);
}

void ForgetAllListings()
{
    DirListingCache& cache = GetListingCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.listings.clear();
    cache.order.clear();
    cache.heldBytes = 0;
}

void Forget(DirListingCache& cache, const std::string& key)
{
    auto it = cache.listings.find(key);
    if (it == cache.listings.end()) return;
    cache.heldBytes -= it->second.heldBytes;
    cache.order.erase(it->second.use);
    cache.listings.erase(it);
}

// Entries of the folder whose names equal component without regard to ASCII case: the exact
// spelling first, then the others byte-wise. folderName names the folder in the notice of a
// listing past its bound.
bool FindCaseVariants(int dirFd, std::string_view component, std::vector<DirEntryName>& found,
                      const std::string& folderName, bool cp932 = false);

// As FindCaseVariants, and for a read, after the UTF-8 spellings those of the name in CP932: a
// folder that holds both takes the UTF-8 one, and says so once.
bool FindSpellings(int dirFd, std::string_view component, std::vector<DirEntryName>& found,
                   const std::string& folderName, bool write)
{
    if (!FindCaseVariants(dirFd, component, found, folderName)) return false;
    const std::string cp932 = write ? std::string() : Cp932Spelling(component);
    if (cp932.empty()) return true;
    std::vector<DirEntryName> other;
    if (!FindCaseVariants(dirFd, cp932, other, folderName, true)) return true;
    if (!other.empty() && !found.empty()) {
        DirListingCache& cache = GetListingCache();
        std::lock_guard<std::mutex> lock(cache.mutex);
        const std::string key = "both:" + folderName + "/" + found[0].name;
        if (cache.told.size() < kMaxToldFolders && cache.told.insert(key).second)
            cache.notices.push_back("Warning/GxDoorFindName The folder holds a name both in UTF-8 and in CP932: the "
                                    "UTF-8 one is taken(" +
                                    (folderName.empty() ? std::string(".") : folderName) + "/" + found[0].name + ")");
    }
    found.insert(found.end(), other.begin(), other.end());
    return true;
}

bool FindCaseVariants(int dirFd, std::string_view component, std::vector<DirEntryName>& found,
                      const std::string& folderName, bool cp932)
{
    found.clear();
    struct stat st;
    if (fstat(dirFd, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    const std::string key = ListingKey(st);
    DirListingCache& cache = GetListingCache();
    bool pastBound = false;
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        auto it = cache.listings.find(key);
        if (it != cache.listings.end() && (it->second.ctime.tv_sec != st.st_ctim.tv_sec ||
                                           it->second.ctime.tv_nsec != st.st_ctim.tv_nsec)) {
            Forget(cache, key);
            it = cache.listings.end();
        }
        if (it != cache.listings.end()) {
            DirListing& l = it->second;
            cache.order.splice(cache.order.begin(), cache.order, l.use);
            if (!l.pastBound) {
                TakeVariants(l, component, found, cp932);
                return true;
            }
            pastBound = true;
        }
    }
    if (!pastBound) {
        DirListing listing;
        listing.ctime = st.st_ctim;
        if (!ReadListing(dirFd, listing)) return false;
        pastBound = listing.pastBound;
        if (!pastBound) TakeVariants(listing, component, found, cp932);
        std::lock_guard<std::mutex> lock(cache.mutex);
        if (pastBound && cache.told.size() < kMaxToldFolders && cache.told.insert(key).second) {
            cache.notices.push_back("Error/GxDoorListFolder Too many entries(more than " +
                                    std::to_string(kGxBoundFolderListingEntries) + " or " +
                                    std::to_string(kGxBoundFolderListingBytes) +
                                    " bytes of names): only names spelt as on the disk are found in " +
                                    (folderName.empty() ? std::string(".") : folderName));
        }
        Forget(cache, key);
        Keep(cache, key, std::move(listing));
    }
    if (pastBound) TakeExactName(dirFd, component, found);
    return true;
}

bool IsLinkEntry(int dirFd, const DirEntryName& e)
{
    if (e.type == DT_LNK) return true;
    if (e.type != DT_UNKNOWN) return false;
    struct stat st;
    return fstatat(dirFd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

bool Opens(const GxDoorTarget& target, const std::string& rel, int flags, bool write)
{
    const int fd = GxDoorOpen(target, rel, flags, 0, write);
    CloseFd(fd);
    return fd >= 0;
}

std::string Append(const std::string& cur, const std::string& name) { return cur.empty() ? name : cur + "/" + name; }

bool ResolveFrom(const GxDoorTarget& target, const std::vector<std::string>& parts, size_t index, const std::string& cur,
                 bool write, bool folderOnly, std::string& out, int& tries)
{
    if (index == parts.size()) {
        out = cur;
        return true;
    }
    if (++tries > kMaxVariantTries) return false;
    const bool last = index + 1 == parts.size();
    const int dirFd = GxDoorOpen(target, cur, O_PATH | O_DIRECTORY, 0, write);
    if (dirFd < 0) return false;
    std::vector<DirEntryName> variants;
    const bool listed = FindSpellings(dirFd, parts[index], variants, target.rootPath + cur, write);
    std::vector<bool> links;
    for (const DirEntryName& v : variants) links.push_back(IsLinkEntry(dirFd, v));
    close(dirFd);
    if (!listed) return false;
    for (size_t i = 0; i < variants.size(); ++i) {
        // A write never goes through a link, so it never picks one.
        if (write && links[i]) continue;
        const std::string next = Append(cur, variants[i].name);
        if (last) {
            if (write || Opens(target, next, O_PATH | (folderOnly ? O_DIRECTORY : 0), false)) {
                out = next;
                return true;
            }
            continue;
        }
        if (Opens(target, next, O_PATH | O_DIRECTORY, write) &&
            ResolveFrom(target, parts, index + 1, next, write, folderOnly, out, tries))
            return true;
        if (++tries > kMaxVariantTries) return false;
    }
    if (last && write) {
        out = Append(cur, parts[index]);
        return true;
    }
    return false;
}

// The root that holds the absolute path's components (the longest), or -1.
int FindRoot(const std::vector<Root>& roots, const std::vector<std::string>& parts)
{
    int best = -1;
    for (size_t i = 0; i < roots.size(); ++i) {
        const Root& r = roots[i];
        if (r.parts.size() > parts.size() || !std::equal(r.parts.begin(), r.parts.end(), parts.begin())) continue;
        if (best < 0 || r.parts.size() > roots[best].parts.size()) best = static_cast<int>(i);
    }
    return best;
}

int OpenFolderFollowed(const std::string& folder) { return open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }

}  // namespace

void GxDoorForceWalk(bool walk) { g_ForceWalk = walk; }

void GxDoorForgetListing(int folderFd)
{
    struct stat st;
    if (folderFd < 0 || fstat(folderFd, &st) != 0) return;
    DirListingCache& cache = GetListingCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    Forget(cache, ListingKey(st));
}

void GxDoorForgetParentListing(const GxDoorTarget& target, std::string_view rel)
{
    std::string leaf;
    const int dir = GxDoorOpenParent(target, rel, leaf, O_PATH);
    if (dir < 0) return;
    GxDoorForgetListing(dir);
    close(dir);
}

std::vector<std::string> GxDoorTakeListingNotices()
{
    DirListingCache& cache = GetListingCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    std::vector<std::string> notices;
    notices.swap(cache.notices);
    return notices;
}

int GxDoorOpenAt(int rootFd, std::string_view rel, int flags, mode_t mode, bool write)
{
    if (rel.find('\0') != std::string_view::npos) {
        errno = EINVAL;
        return -1;
    }
    const std::string name = rel.empty() ? std::string(".") : std::string(rel);
    if (!g_ForceWalk && !g_NoOpenat2) {
        open_how how{};
        how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
        how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | (write ? RESOLVE_NO_SYMLINKS : 0);
        long r;
        // EAGAIN: a rename or mount anywhere on the system while a ".." was resolved leaves the
        // kernel unsure it stayed beneath; it is asked again, and the walk answers at last.
        int again = 0;
        do {
            r = syscall(SYS_openat2, rootFd, name.c_str(), &how, sizeof how);
        } while (r < 0 && (errno == EINTR || (errno == EAGAIN && ++again < kOpenat2Retries)));
        if (r >= 0) return static_cast<int>(r);
        // A sandbox may refuse the call itself (EPERM); the walk then gives the real answer.
        if (errno != ENOSYS && errno != EPERM && errno != EAGAIN) return -1;
        if (errno == ENOSYS) g_NoOpenat2 = true;
    }
    return Walk(rootFd, name, flags, mode, write);
}

int GxDoorOpen(const GxDoorTarget& target, std::string_view rel, int flags, mode_t mode, bool write)
{
    if (!target.confined && !write) {
        // The caller's own absolute path, read as given.
        const std::string name = rel.empty() ? std::string(".") : std::string(rel);
        int fd;
        do {
            fd = openat(target.rootFd, name.c_str(), flags | O_CLOEXEC, mode);
        } while (fd < 0 && errno == EINTR);
        return fd;
    }
    return GxDoorOpenAt(target.rootFd, rel, flags, mode, write);
}

bool GxDoorSplit(std::string_view native, GxDoorTarget& target)
{
    target = GxDoorTarget{};
    if (native.find('\0') != std::string_view::npos) {
        errno = EINVAL;
        return false;
    }
    Roots& roots = GetRoots();
    std::lock_guard<std::mutex> g(roots.lock);
    const bool absolute = !native.empty() && native[0] == '/';
    // A trailing "/" names a folder: it stays on the name, so that a file never answers for it.
    const bool folderOnly = !native.empty() && native.back() == '/';
    auto keepSlash = [&] {
        if (folderOnly && !target.rel.empty()) target.rel.push_back('/');
    };
    if (!absolute) {
        target.rootFd = roots.confined && !roots.list.empty() ? roots.list[0].fd : AT_FDCWD;
        target.rel = Join(SplitNative(native), 0);
        keepSlash();
        return true;
    }
    const std::vector<std::string> parts = SplitNative(native);
    if (!roots.confined) {
        target.rootFd = SlashFd();
        target.confined = false;
        target.rootPath = "/";
        target.rel = Join(parts, 0);
        keepSlash();
        return target.rootFd >= 0;
    }
    const int at = FindRoot(roots.list, parts);
    if (at < 0) {
        errno = EXDEV;
        return false;
    }
    const Root& r = roots.list[at];
    target.rootFd = r.fd;
    target.rootPath = r.path;
    target.rel = Join(parts, r.parts.size());
    keepSlash();
    return true;
}

bool GxDoorSpell(const GxDoorTarget& target, const std::string& rel, bool write, std::string& spelled)
{
    const int fd = GxDoorOpen(target, rel, O_PATH, 0, write);
    if (fd >= 0) {
        close(fd);
        spelled = rel;
        return true;
    }
    const int error = errno;
    const std::vector<std::string> parts = SplitNative(rel);
    const bool parentStep = std::find(parts.begin(), parts.end(), "..") != parts.end();
    if (write) {
        // A link on the way, or a name that climbs: the open says so itself.
        if ((error != ENOENT && error != ENOTDIR) || parentStep || parts.empty()) {
            spelled = rel;
            return true;
        }
    } else {
        // Only a name that opens is there: any other answer (a name too long for the system, a
        // folder that may not be searched) is as missing as no entry. A link that leads out is
        // too, and a case variant may still stand beneath the root.
        if (error != ENOENT && error != ENOTDIR && error != EXDEV && error != ELOOP) return false;
        if (parentStep || parts.empty()) return false;
    }
    const bool folderOnly = !rel.empty() && rel.back() == '/';
    int tries = 0;
    if (!ResolveFrom(target, parts, 0, std::string(), write, folderOnly, spelled, tries)) return false;
    if (folderOnly) spelled.push_back('/');
    return true;
}

int GxDoorOpenParent(const GxDoorTarget& target, std::string_view rel, std::string& leaf, int flags)
{
    const size_t slash = rel.find_last_of('/');
    leaf = std::string(slash == std::string_view::npos ? rel : rel.substr(slash + 1));
    if (leaf.empty() || leaf == "." || leaf == "..") {
        errno = EINVAL;
        return -1;
    }
    const std::string_view folder = slash == std::string_view::npos ? std::string_view() : rel.substr(0, slash);
    return GxDoorOpen(target, folder, flags | O_DIRECTORY, 0, true);
}

namespace {

// The game root, held by the descriptor (taken) of the folder that gameFolder spells.
void ConfineTo(const std::string& gameFolder, int fd)
{
    // Another game folder: what was listed before says nothing of it.
    ForgetAllListings();
    Roots& roots = GetRoots();
    std::lock_guard<std::mutex> g(roots.lock);
    for (Root& r : roots.list) CloseFd(r.fd);
    roots.list.clear();
    Root game;
    game.parts = SplitNative(gameFolder);
    game.path = "/" + Join(game.parts, 0);
    if (game.path.back() != '/') game.path.push_back('/');
    // A folder whose path is not known places no absolute name (no component is empty).
    if (gameFolder.empty()) game.parts = {std::string()};
    game.fd = fd;
    roots.list.push_back(std::move(game));
    roots.confined = true;
}

}  // namespace

void GxDoorConfine(const std::string& gameFolder)
{
    ConfineTo(gameFolder, open(gameFolder.empty() ? "." : gameFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

void GxDoorConfineToCurrentFolder()
{
    // Held by the current folder itself, never by its path read back: whatever bytes its name
    // holds, the root is the folder the program was started in. Its path (the system's bytes)
    // only places the absolute names that lie under it.
    std::vector<char> buf(PATH_MAX);
    bool known;
    while (!(known = getcwd(buf.data(), buf.size()) != nullptr) && errno == ERANGE && buf.size() < (1u << 20))
        buf.resize(buf.size() * 2);
    const std::string path = known && buf[0] == '/' ? std::string(buf.data()) : std::string();
    ConfineTo(path, open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
}

int GxDoorAddRoot(const std::string& folder)
{
    Roots& roots = GetRoots();
    std::lock_guard<std::mutex> g(roots.lock);
    Root r;
    r.parts = SplitNative(folder);
    if (std::find(r.parts.begin(), r.parts.end(), "..") != r.parts.end() || folder.empty() || folder[0] != '/')
        return EXDEV;
    r.path = "/" + Join(r.parts, 0);
    if (r.path.back() != '/') r.path.push_back('/');
    r.parent = roots.confined ? FindRoot(roots.list, r.parts) : -1;
    if (r.parent >= 0) {
        // A folder the game could have shipped: beneath its root, no link on the way.
        r.rel = Join(r.parts, roots.list[r.parent].parts.size());
        r.fd = GxDoorOpenAt(roots.list[r.parent].fd, r.rel, O_PATH | O_DIRECTORY, 0, true);
    } else {
        // The player's own folder, a link they made included: followed now and never again below.
        r.fd = OpenFolderFollowed(folder);
    }
    if (r.fd < 0) return errno ? errno : ENOENT;
    for (Root& old : roots.list) {
        if (old.path == r.path && &old != &roots.list[0]) {
            CloseFd(old.fd);
            old = std::move(r);
            return 0;
        }
    }
    roots.list.push_back(std::move(r));
    return 0;
}

void GxDoorEndConfinement()
{
    ForgetAllListings();
    Roots& roots = GetRoots();
    std::lock_guard<std::mutex> g(roots.lock);
    for (Root& r : roots.list) CloseFd(r.fd);
    roots.list.clear();
    roots.confined = false;
}

bool GxDoorIsConfined()
{
    Roots& roots = GetRoots();
    std::lock_guard<std::mutex> g(roots.lock);
    return roots.confined;
}

bool GxDoorRemakeRoot(const GxDoorTarget& target)
{
    Roots& roots = GetRoots();
    std::lock_guard<std::mutex> g(roots.lock);
    for (size_t i = 1; i < roots.list.size(); ++i) {
        Root& r = roots.list[i];
        if (r.fd != target.rootFd) continue;
        struct stat st;
        if (fstat(r.fd, &st) != 0 || st.st_nlink != 0) return false;
        int fd;
        if (r.parent >= 0) {
            const int parentFd = roots.list[r.parent].fd;
            std::string made;
            for (const std::string& part : SplitNative(r.rel)) {
                made = Append(made, part);
                std::string leaf;
                GxDoorTarget t;
                t.rootFd = parentFd;
                const int dir = GxDoorOpenParent(t, made, leaf, O_PATH);
                if (dir < 0) return false;
                const bool ok = mkdirat(dir, leaf.c_str(), 0777) == 0 || errno == EEXIST;
                GxDoorForgetListing(dir);
                close(dir);
                if (!ok) return false;
            }
            fd = GxDoorOpenAt(parentFd, r.rel, O_PATH | O_DIRECTORY, 0, true);
        } else {
            // The player's folder: its parent is theirs too; the folder itself is made anew and
            // opened without following a link.
            if (mkdir(r.path.c_str(), 0777) != 0 && errno != EEXIST) return false;
            fd = open(r.path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0) return false;
        close(r.fd);
        r.fd = fd;
        return true;
    }
    return false;
}

bool GxDoorReadFolder(int folderFd, const std::function<void(int dirFd, std::string_view name, unsigned char type)>& each)
{
    DIR* d = fdopendir(folderFd);
    if (!d) {
        close(folderFd);
        return false;
    }
    while (dirent* e = readdir(d)) {
        const std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        each(dirfd(d), name, e->d_type);
    }
    closedir(d);
    return true;
}
