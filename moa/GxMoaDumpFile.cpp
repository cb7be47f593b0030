#include "moa/GxMoaDumpFile.h"

#include <algorithm>
#include <cstdio>

#include "core/GxAtomicFile.h"
#include "core/GxFile.h"
#include "core/GxFormat.h"
#include "core/GxLog.h"
#include "core/GxScriptFile.h"
#include "core/GxString.h"
#include "moa/GxMoaVariable.h"

namespace {

// Handed to the output at this size; a piece is encoded a slice at a time, so that the buffer
// never holds much more.
constexpr size_t kHandBytes = 64 * 1024;
constexpr size_t kSliceUnits = kHandBytes / 4;

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c < 0xDC00; }

uint64_t EncodedBytes(std::u16string_view text)
{
    uint64_t n = 0;
    for (char16_t c : text) n += c == u'\n' ? 4 : 2;
    return n;
}

std::u16string CutLine(GxMoaDumpWriter::End end, uint64_t bound)
{
    if (end == GxMoaDumpWriter::End::Stopped) return u"\n--Dump cut here: the program is quitting\n";
    return GxFormatString(u"\n--Dump cut here: it passed its bound of %I64u bytes\n", bound);
}

}  // namespace

GxMoaDumpWriter::GxMoaDumpWriter(Output output, uint64_t bound) : m_Output(std::move(output)), m_Bound(bound)
{
    const uint64_t cut = std::max(EncodedBytes(CutLine(End::Bound, bound)), EncodedBytes(CutLine(End::Stopped, bound)));
    m_Room = bound > cut + 2 ? bound - cut : 2;
    Encode(u"\uFEFF");
}

void GxMoaDumpWriter::Encode(std::u16string_view text)
{
    const size_t at = m_Held.size();
    m_Held.resize(at + 4 * text.size());
    char* p = m_Held.data() + at;
    for (char16_t c : text) {
        if (c == u'\n') {
            *p++ = '\r';
            *p++ = '\0';
        }
        *p++ = static_cast<char>(c & 0xFF);
        *p++ = static_cast<char>(c >> 8);
    }
    m_Held.resize(static_cast<size_t>(p - m_Held.data()));
    // A pair of surrogates is never cut apart.
    const uint64_t end = m_Handed + m_Held.size();
    if (!text.empty() && end <= m_Room) m_Safe = IsHighSurrogate(text.back()) ? end - 2 : end;
}

bool GxMoaDumpWriter::Hand(size_t count)
{
    if (count == 0) return true;
    const bool ok = m_Output(std::string_view(m_Held.data(), count));
    m_Held.erase(0, count);
    m_Handed += count;
    return ok;
}

// Unit by unit near the bound: each is checked against it, and the end of the last whole
// character within the room is kept, where a cut goes.
bool GxMoaDumpWriter::PutSlowly(std::u16string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const uint64_t need = text[i] == u'\n' ? 4 : 2;
        if (m_Handed + m_Held.size() + need > m_Bound) {
            m_End = End::Bound;
            return false;
        }
        Encode(text.substr(i, 1));
    }
    return true;
}

bool GxMoaDumpWriter::Put(std::u16string_view text)
{
    if (m_End != End::Whole) return false;
    while (!text.empty()) {
        const std::u16string_view slice = text.substr(0, kSliceUnits);
        text.remove_prefix(slice.size());
        // Charged before it is encoded; a quit asked meanwhile stops the dump here.
        if (!GxMoaChargeWork(slice.size())) {
            m_End = End::Stopped;
            return false;
        }
        if (m_Handed + m_Held.size() + 4 * slice.size() <= m_Room) Encode(slice);
        else if (!PutSlowly(slice)) return false;
        // Only what lies before the last safe end is handed on: a cut may still take the rest.
        if (m_Held.size() >= kHandBytes && !Hand(static_cast<size_t>(m_Safe - m_Handed))) {
            m_End = End::Failed;
            return false;
        }
    }
    return true;
}

GxMoaDumpWriter::End GxMoaDumpWriter::Finish()
{
    if (m_End == End::Failed) return m_End;
    if (m_End != End::Whole) {
        m_Held.resize(static_cast<size_t>(m_Safe - m_Handed));
        Encode(CutLine(m_End, m_Bound));
    }
    if (!Hand(m_Held.size())) m_End = End::Failed;
    return m_End;
}

namespace {

// Writes the dump into the open file and closes it (close). False, with one line, when it is not
// whole.
bool WriteDump(FILE* f, const GxMoaDumpMaker& make, const std::function<bool(FILE*)>& close,
               std::u16string_view operation, std::u16string_view path)
{
    GxMoaDumpWriter writer([f](std::string_view bytes) { return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(); });
    make(writer);
    const bool whole = writer.Finish() != GxMoaDumpWriter::End::Failed;
    const bool closed = close(f);
    if (whole && closed) return true;
    GxPrintErrorLog(u"Error/%s could not write the dump(%s)\n", std::u16string(operation), std::u16string(path));
    return false;
}

// The dump's name in the dump folder, or why the script may not name it so.
std::u16string ScriptDumpName(std::u16string_view path, std::u16string& name)
{
    const std::u16string folder = GxFileGetSaveFolder();
    if (folder.empty()) return u"there is no save folder";
    name = GxReplaceChar(path, u'\\', u'/');
    const std::u16string prefix = folder + u"/";
    if (name.compare(0, prefix.size(), prefix) == 0) name.erase(0, prefix.size());
    else if (!name.empty() && name[0] == u'/') return u"a dump is written only into the save folder";
    // A name with a folder is refused rather than flattened: two names would meet in one file,
    // and the script would read its dump where it never went.
    if (name.empty() || name == u"." || name == u".." || name.find(u'/') != std::u16string::npos)
        return u"a dump is named by a file name alone";
    return {};
}

}  // namespace

bool GxMoaWriteDumpFile(std::u16string_view path, const GxMoaDumpMaker& make)
{
    // The engine names these files itself (in the save folder); a link is never written through.
    if (!GxFileCheckName(path, u"GxMoaWriteDumpFile")) return false;
    FILE* f = GxOpenFileForWriting(path, u"GxMoaWriteDumpFile");
    if (!f) return false;
    return WriteDump(f, make, [](FILE* file) { return std::fclose(file) == 0; }, u"GxMoaWriteDumpFile", path);
}

bool GxMoaWriteScriptDump(std::u16string_view path, const GxMoaDumpMaker& make)
{
    std::u16string name, file;
    std::u16string why = ScriptDumpName(path, name);
    FILE* f = nullptr;
    if (why.empty()) {
        size_t looked = 0;
        f = GxOpenScriptNamedFile(kGxScriptDumpFolder, name, file, why, looked);
        GxMoaChargeWork(looked);
    }
    if (!f) {
        GxPrintErrorLog(u"Error/GxMoaWriteScriptDump refused: %s(%s)\n", why, path);
        return false;
    }
    const auto close = [&file](FILE* written) { return GxCloseScriptNamedFile(written, file); };
    if (WriteDump(f, make, close, u"GxMoaWriteScriptDump", file)) return true;
    GxDropScriptNamedFile(file);
    return false;
}
