// The one door, fed any name: whatever it resolves, for a read or a write, lies beneath the game
// folder, and the walk that stands for openat2 gives the same answer as openat2.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/os/GxPosixDoor.h"

namespace {

struct Tree
{
    std::string game;
    dev_t outsideDev = 0;
    ino_t outsideIno = 0, secretIno = 0;
    int rootFd = -1;
};

void Put(const std::string& path, const char* text)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        if (write(fd, text, 1) < 0) abort();
        close(fd);
    }
}

// A game folder whose links lead in and out, beside an outside folder with a secret.
const Tree& GetTree()
{
    static Tree t = [] {
        Tree r;
        char tmpl[] = "/tmp/gx_fuzz_door_XXXXXX";
        if (!mkdtemp(tmpl)) abort();
        const std::string root = tmpl;
        r.game = root + "/game";
        const std::string outside = root + "/outside";
        mkdir(r.game.c_str(), 0755);
        mkdir((r.game + "/sub").c_str(), 0755);
        mkdir((r.game + "/mixed").c_str(), 0755);
        mkdir(outside.c_str(), 0755);
        Put(outside + "/secret.txt", "s");
        Put(r.game + "/sub/inner.txt", "i");
        Put(r.game + "/mixed/in.txt", "m");
        if (symlink("sub", (r.game + "/dirlink").c_str()) || symlink("../outside", (r.game + "/outdir").c_str()) ||
            symlink("/", (r.game + "/root").c_str()) || symlink("../outside", (r.game + "/MIXED").c_str()) ||
            symlink("sub/../../outside/secret.txt", (r.game + "/sneak").c_str()) ||
            symlink("loop", (r.game + "/loop").c_str()))
            abort();
        struct stat st;
        if (stat(outside.c_str(), &st) != 0) abort();
        r.outsideDev = st.st_dev;
        r.outsideIno = st.st_ino;
        if (stat((outside + "/secret.txt").c_str(), &st) != 0) abort();
        r.secretIno = st.st_ino;
        r.rootFd = open(r.game.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        GxDoorConfine(r.game);
        return r;
    }();
    return t;
}

bool Outside(const Tree& t, int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    return st.st_dev == t.outsideDev && (st.st_ino == t.outsideIno || st.st_ino == t.secretIno);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Tree& t = GetTree();
    if (size == 0 || size > 512) return 0;
    const bool write = data[0] & 1;
    std::string name(reinterpret_cast<const char*>(data + 1), size - 1);
    for (char& c : name)
        if (c == '\0') c = '/';
    // Names past what the system takes: the name repeated to about PATH_MAX or beyond it.
    if ((data[0] & 4) && !name.empty()) {
        const size_t length = 3968 + static_cast<size_t>(data[0] >> 3) * 16;  // 3968 to 4464 bytes
        while (name.size() < length) name += name;
        name.resize(length);
    }
    // An absolute name under the game folder's spelling is taken beneath it too.
    if (data[0] & 2) name = t.game + "/" + name;

    GxDoorTarget target;
    if (!GxDoorSplit(name, target)) return 0;
    std::string spelled;
    if (GxDoorSpell(target, target.rel, write, spelled)) {
        const int fd = GxDoorOpen(target, spelled, O_PATH, 0, write);
        if (fd >= 0) {
            if (Outside(t, fd)) abort();
            // A trailing "/" names a folder: nothing else answers for it.
            struct stat st;
            if (!target.rel.empty() && target.rel.back() == '/' && (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)))
                abort();
            close(fd);
        }
    }
    // Both roads give the same answer.
    GxDoorForceWalk(false);
    const int a = GxDoorOpenAt(t.rootFd, target.rel, O_PATH, 0, write);
    const int errA = a < 0 ? errno : 0;
    GxDoorForceWalk(true);
    const int b = GxDoorOpenAt(t.rootFd, target.rel, O_PATH, 0, write);
    const int errB = b < 0 ? errno : 0;
    GxDoorForceWalk(false);
    struct stat sa{}, sb{};
    if (a >= 0) fstat(a, &sa);
    if (b >= 0) fstat(b, &sb);
    // A refusal for a link is one answer whether it is called a loop or a way out: the kernel
    // counts the links of a path walked again after an RCU miss twice, and may say ELOOP where
    // the walk, which counts each once, reaches the ".." above the root first.
    auto kind = [](int e) { return e == ELOOP ? EXDEV : e; };
    if ((a >= 0) != (b >= 0) || kind(errA) != kind(errB) || sa.st_ino != sb.st_ino) abort();
    if ((a >= 0 && Outside(t, a)) || (b >= 0 && Outside(t, b))) abort();
    if (a >= 0) close(a);
    if (b >= 0) close(b);
    return 0;
}
