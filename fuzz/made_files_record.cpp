// The save folder's record of the engine's files, fed any bytes: it reads as what it is, the
// folder taken with it reads back whole, and a file of another program that the bytes do not
// name is never written, whatever they hold.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os/GxPosixMadeFiles.h"
#include "platform/os/GxPosixSafeWrite.h"

namespace {

const std::string& Folder()
{
    static const std::string folder = [] {
        char tmpl[] = "/tmp/gx_fuzz_made_XXXXXX";
        if (!mkdtemp(tmpl)) abort();
        return std::string(tmpl);
    }();
    return folder;
}

void Put(const std::string& path, const void* bytes, size_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) abort();
    if (size && write(fd, bytes, size) != static_cast<ssize_t>(size)) abort();
    close(fd);
}

std::string Get(const std::string& path)
{
    std::string bytes(64, '\0');
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "<none>";
    const ssize_t n = read(fd, bytes.data(), bytes.size());
    close(fd);
    bytes.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& folder = Folder();
    const std::string record = folder + "/" + std::string(kGxMadeFilesRecordName);
    const std::string theirs = folder + "/gamedata001.gd";
    const std::string mine = folder + "/gamedata002.gd";
    unlink(record.c_str());
    unlink(mine.c_str());
    Put(theirs, "theirs", 6);
    Put(record, data, size);

    std::vector<std::string> names;
    const GxMadeFilesRecord read = GxMadeFilesRead(folder, names);
    for (const std::string& n : names)
        if (n.empty() || n.find('/') != std::string::npos || n.find('\n') != std::string::npos) abort();
    if (read == GxMadeFilesRecord::Unreadable) names.clear();
    const int watched = GxMadeFilesWatch(folder, names);
    if ((read == GxMadeFilesRecord::Unreadable) != (watched == EEXIST)) abort();
    if (watched == 0) {
        std::vector<std::string> now;
        if (GxMadeFilesRead(folder, now) != GxMadeFilesRecord::Own) abort();
        const bool named = std::find(names.begin(), names.end(), "gamedata001.gd") != names.end();
        const int fd = GxPosixOpenWrite(theirs, GxPosixWriteMode::Append);
        if (fd >= 0) {
            if (!named) abort();
            close(fd);
        }
        if (!named && Get(theirs) != "theirs") abort();
        const int made = GxPosixOpenWrite(mine, GxPosixWriteMode::Replace);
        if (made < 0) abort();
        close(made);
        if (GxMadeFilesRead(folder, now) != GxMadeFilesRecord::Own ||
            std::find(now.begin(), now.end(), "gamedata002.gd") == now.end())
            abort();
    }
    if (watched == EEXIST) {
        // Not the record: watched for the run alone, nothing written at its name, and another's
        // file is refused; a new one is made.
        const int fd = GxPosixOpenWrite(theirs, GxPosixWriteMode::Append);
        if (fd >= 0) abort();
        const int made = GxPosixOpenWrite(mine, GxPosixWriteMode::Replace);
        if (made < 0) abort();
        close(made);
        if (Get(record) != std::string(reinterpret_cast<const char*>(data), std::min<size_t>(size, 64))) abort();
    }
    GxMadeFilesStop();
    return 0;
}
