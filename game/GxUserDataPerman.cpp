/*
 * Keeps the data that outlives every play: the read marks of each script's lines, the chosen menu
 * entries, the passed replay labels, the shown pictures and an option word, together with the
 * script's permanent variables. Each setter except SetReadedMessageFlag first asks RefuseRecord
 * whether the stored form would pass kGxBoundKeptDataBytes. It then adds its growth to m_KeptBytes
 * and notes the container sizes, which GetKeptBytes uses to spot a change made behind its back.
 * Save and SaveIfChanged serialize the state, and WriteBytes writes it atomically, remembering
 * which bytes are on disk. Load reads the whole file into scratch objects before anything changes,
 * then drops the read marks from the lines whose code has changed.
 */
#include "game/GxUserDataPerman.h"

#include <bit>

#include "core/GxAtomicFile.h"
#include "core/GxBinBuffer.h"
#include "core/GxBounds.h"
#include "core/GxContentReader.h"
#include "core/GxContentTextReader.h"
#include "core/GxContentWriter.h"
#include "core/GxFile.h"
#include "core/GxLog.h"
#include "core/GxString.h"
#include "core/GxWork.h"
#include "game/DBCGMode.h"
#include "game/DBRPMode.h"
#include "game/GxKeptData.h"
#include "game/GxSaveStory.h"
#include "moa/GxMoa.h"
#include "moa/GxMoaScriptHost.h"

namespace {

// From 101 the file ends with the code identities of the read lines ("m_ReadedMessageCode");
// a file of 100 holds none, and its marks are taken as they are.
constexpr uint32_t kVersion = 101;
// Files older than this skip ReadCodeMap, so m_ReadedMessageCode stays empty and FollowScriptCode
// leaves their read marks as they are.
constexpr uint32_t kFirstReadCodeVersion = 101;
// Picture cells of a gallery row that take part (the 32nd is kept but unused).
constexpr int kCGCells = 31;

// The five parts of the file, gathered before the live data is touched; Load moves them in only
// when the script blocks and the code map after them also read without error.
struct Contents
{
    GxUserDataPerman::FlagMap readed;
    GxUserDataPerman::CodeMap readCode;
    GxUserDataPerman::FlagMap selected;
    GxUserDataPerman::LabelSet labels;
    GxUserDataPerman::CGMap cg;
    GxBit32 extra = 0;
};

// Layout: the key count under the map's name, then per key "Key", the word count "Flags" and each
// 32-bit word as "Value", in the map's own order; ReadFlagMap reads the same sequence.
void WriteFlagMap(GxContentWriterBase& w, const char* name, const GxUserDataPerman::FlagMap& map)
{
    w.WriteGxU32(name, static_cast<uint32_t>(map.size()));
    for (const auto& [key, bits] : map) {
        w.WriteGxStringStdW("Key", key);
        w.WriteGxU32("Flags", static_cast<uint32_t>(bits.size()));
        for (uint32_t word : bits) w.WriteGxU32("Value", word);
    }
}

// Counts come from the file: nothing is sized from them, every element is read before it is
// stored, and reading stops at the first error, so a damaged count costs no more memory than
// the bytes that are there.
void ReadFlagMap(GxContentReaderBase& r, const char* name, GxUserDataPerman::FlagMap& map)
{
    // The baseline is taken here, so an error from an earlier part does not stop this loop; only
    // an error met inside it does.
    const int errors = r.GetErrorCount();
    uint32_t count = 0;
    r.ReadGxU32(name, count);
    for (uint32_t i = 0; i < count && r.GetErrorCount() == errors; ++i) {
        std::u16string key;
        uint32_t words = 0;
        r.ReadGxStringStdW("Key", key);
        r.ReadGxU32("Flags", words);
        GxFlagBits bits;
        for (uint32_t k = 0; k < words && r.GetErrorCount() == errors; ++k) {
            uint32_t word = 0;
            if (r.ReadGxU32("Value", word)) bits.push_back(word);
        }
        // A key that appears twice in the file keeps its last flags.
        if (r.GetErrorCount() == errors) map.insert_or_assign(std::move(key), std::move(bits));
    }
}

// The order matches WriteContents. The script blocks and the code map that follow are read by Load
// itself.
void ReadContents(GxContentReaderBase& r, Contents& c)
{
    ReadFlagMap(r, "m_ReadedMessageFlags", c.readed);
    ReadFlagMap(r, "m_SelectedMenuFlags", c.selected);
    const int errors = r.GetErrorCount();
    uint32_t count = 0;
    if (r.GetErrorCount() == errors) r.ReadGxU32("m_PassedReplayLabels", count);
    for (uint32_t i = 0; i < count && r.GetErrorCount() == errors; ++i) {
        std::u16string key;
        if (r.ReadGxStringStdW("Key", key)) c.labels.insert(std::move(key));
    }
    count = 0;
    if (r.GetErrorCount() == errors) r.ReadGxU32("m_ShowedCGFlags", count);
    for (uint32_t i = 0; i < count && r.GetErrorCount() == errors; ++i) {
        std::u16string key;
        int32_t value = 0;
        r.ReadGxStringStdW("Key", key);
        r.ReadGxS32("Value", value);
        if (r.GetErrorCount() == errors) c.cg.insert_or_assign(std::move(key), value);
    }
    if (r.GetErrorCount() == errors) r.ReadGxBit32("m_ExtraOption", c.extra);
}

// The set bits in ascending order, each charged.
template <typename F>
void ForEachSetBit(const GxFlagBits& bits, F f)
{
    // Bit b of word w gives w*32+b: words {0x5} give 0 and 2, and words {0, 0x1} give 32. word &=
    // word-1 clears the lowest set bit, so each pass costs one unit of work per word plus one per
    // set bit.
    for (size_t w = 0; w < bits.size(); ++w) {
        GxChargeWork(1);
        for (uint32_t word = bits[w]; word != 0; word &= word - 1) {
            GxChargeWork(1);
            f(static_cast<int32_t>(w * 32 + static_cast<size_t>(std::countr_zero(word))));
        }
    }
}

// The number of read lines; a code list is used only when its length equals this.
size_t CountSetBits(const GxFlagBits& bits)
{
    size_t n = 0;
    for (uint32_t word : bits) n += static_cast<size_t>(std::popcount(word));
    return n;
}

// "m_ReadedMessageCode": the number of keys, then per key "Key", "Lines" (a count) and per line
// "m_CodeCRC32" and "m_CodeSize". Read as the flag maps are: each value before it is kept.
void ReadCodeMap(GxContentReaderBase& r, GxUserDataPerman::CodeMap& map)
{
    const int errors = r.GetErrorCount();
    uint32_t count = 0;
    r.ReadGxU32("m_ReadedMessageCode", count);
    for (uint32_t i = 0; i < count && r.GetErrorCount() == errors; ++i) {
        std::u16string key;
        uint32_t lines = 0;
        r.ReadGxStringStdW("Key", key);
        r.ReadGxU32("Lines", lines);
        std::vector<uint64_t> code;
        for (uint32_t k = 0; k < lines && r.GetErrorCount() == errors; ++k) {
            uint32_t crc = 0, size = 0;
            r.ReadGxU32("m_CodeCRC32", crc);
            r.ReadGxU32("m_CodeSize", size);
            // The CRC goes in the upper 32 bits and the size in the lower 32, the same split
            // WriteContents undoes: CRC 0x1 and size 0x10 give 0x0000000100000010.
            if (r.GetErrorCount() == errors) code.push_back(static_cast<uint64_t>(crc) << 32 | size);
        }
        if (r.GetErrorCount() == errors) map.insert_or_assign(std::move(key), std::move(code));
    }
}

// What the binary form stores, as an upper bound: a name is its record (code, length,
// terminator) and at most 3 bytes a unit; a count, a flag word or a value 5 bytes.
constexpr uint64_t kStoredNumber = 5;
// For example, a 10-unit name is at most 6 + 30 = 36 bytes, and StoredFlags(10, 2) adds 5 for the
// word count and 5 for each word: 36 + 15 = 51.
uint64_t StoredName(size_t units) { return 6 + 3 * static_cast<uint64_t>(units); }
uint64_t StoredFlags(size_t units, size_t words) { return StoredName(units) + kStoredNumber * (1 + words); }

uint64_t FlagMapBytes(const GxUserDataPerman::FlagMap& map)
{
    uint64_t bytes = 0;
    for (const auto& [key, bits] : map) bytes += StoredFlags(key.size(), bits.size());
    return bytes;
}
// The code of a script's read lines: its key and count again, and two numbers a read line.
uint64_t StoredReadCode(size_t units, size_t lines) { return StoredName(units) + kStoredNumber * (1 + 2 * lines); }
// Prices the code list WriteContents emits for each read-flag key: the key, its line count, and
// two numbers per set bit. A 4-unit key with 3 marks costs 18 + 5 * 7 = 53.
uint64_t ReadCodeBytes(const GxUserDataPerman::FlagMap& map)
{
    uint64_t bytes = 0;
    for (const auto& [key, bits] : map) bytes += StoredReadCode(key.size(), CountSetBits(bits));
    return bytes;
}

// Rounds up, so 1025 bytes read as 2 KiB in the refusal message.
uint64_t CeilKiB(uint64_t bytes) { return (bytes + 1023) >> 10; }
// A count taken back, never below 0 (a container changed directly is counted again anyway).
uint64_t Less(uint64_t total, uint64_t part) { return total > part ? total - part : 0; }

// A text form starts with 'T', so that byte picks the tag ReadHeader expects; any other first byte
// is taken as binary.
std::unique_ptr<GxContentReaderBase> MakeReader(const GxBinBuffer& buffer, const char*& tag)
{
    tag = buffer.GetFirstByte() == 'T' ? "TPD" : "BPD";
    return GxMakeKeptReader(buffer);
}

}  // namespace

// Negative bits are ignored. The vector grows zero-filled to reach the word: bit 40 on an empty
// vector resizes it to 2 words and sets 1 << 8 in word 1.
void GxSetFlagBit(GxFlagBits& bits, int32_t bit)
{
    if (bit < 0) return;
    const size_t word = static_cast<size_t>(bit) / 32;
    if (word >= bits.size()) bits.resize(word + 1, 0);
    bits[word] |= 1u << (bit % 32);
}

// A negative bit, or one beyond the stored words, reads as unset.
bool GxTestFlagBit(const GxFlagBits& bits, int32_t bit)
{
    if (bit < 0) return false;
    const size_t word = static_cast<size_t>(bit) / 32;
    return word < bits.size() && (bits[word] >> (bit % 32) & 1u) != 0;
}

// ---- what is recorded, and the one check before it ----

std::u16string GxUserDataPerman::RefuseName(std::u16string_view name)
{
    // An empty result means the name is accepted; otherwise it is the message giving the name's
    // length and the limit.
    if (name.size() <= static_cast<size_t>(kGxBoundKeptNameUnits)) return std::u16string();
    return GxFormatString(u"記録する名前が長すぎます[%I64d文字/上限%I64d文字]", static_cast<int64_t>(name.size()),
                          static_cast<int64_t>(kGxBoundKeptNameUnits));
}

bool GxUserDataPerman::Holds(Kind kind, std::u16string_view name) const
{
    switch (kind) {
    case Kind::ReadFlags: return m_ReadedMessageFlags.find(name) != m_ReadedMessageFlags.end();
    case Kind::MenuFlags: return m_SelectedMenuFlags.find(name) != m_SelectedMenuFlags.end();
    case Kind::Label: return m_PassedReplayLabels.find(name) != m_PassedReplayLabels.end();
    case Kind::Picture: return m_ShowedCGFlags.find(name) != m_ShowedCGFlags.end();
    }
    return false;
}

// A full walk of one container. Read flags also count their code list, since WriteContents writes
// one for every read-flag key.
uint64_t GxUserDataPerman::ContainerBytes(Kind kind) const
{
    uint64_t bytes = 0;
    switch (kind) {
    case Kind::ReadFlags: return FlagMapBytes(m_ReadedMessageFlags) + ReadCodeBytes(m_ReadedMessageFlags);
    case Kind::MenuFlags: return FlagMapBytes(m_SelectedMenuFlags);
    case Kind::Label:
        for (const std::u16string& label : m_PassedReplayLabels) bytes += StoredName(label.size());
        return bytes;
    case Kind::Picture:
        for (const auto& entry : m_ShowedCGFlags) bytes += StoredName(entry.first.size()) + kStoredNumber;
        return bytes;
    }
    return 0;
}

// The size snapshot lets GetKeptBytes tell when a container's size has changed without the running
// total; it recounts only when a size differs.
void GxUserDataPerman::Recount() const
{
    m_KeptBytes = ContainerBytes(Kind::ReadFlags) + ContainerBytes(Kind::MenuFlags) + ContainerBytes(Kind::Label) +
                  ContainerBytes(Kind::Picture);
    m_CountedSizes[0] = m_ReadedMessageFlags.size();
    m_CountedSizes[1] = m_SelectedMenuFlags.size();
    m_CountedSizes[2] = m_PassedReplayLabels.size();
    m_CountedSizes[3] = m_ShowedCGFlags.size();
}

uint64_t GxUserDataPerman::GetKeptBytes() const
{
    if (m_CountedSizes[0] != m_ReadedMessageFlags.size() || m_CountedSizes[1] != m_SelectedMenuFlags.size() ||
        m_CountedSizes[2] != m_PassedReplayLabels.size() || m_CountedSizes[3] != m_ShowedCGFlags.size())
        Recount();
    return m_KeptBytes;
}

// Without replacesAll, names already held cost nothing. With it, every name counts and the
// container's present bytes are taken off the total it will replace. Labels are priced as a name
// alone and other kinds as a flag entry with one word, which for a picture is more than its name
// plus one number. Example: kept 1000, picture container 300, names adding 400 give 1100 against
// the limit.
std::u16string GxUserDataPerman::RefuseRecord(Kind kind, const std::vector<std::u16string_view>& names,
                                              bool replacesAll) const
{
    uint64_t added = 0;
    for (std::u16string_view name : names) {
        if (!replacesAll && Holds(kind, name)) continue;
        std::u16string tooLong = RefuseName(name);
        if (!tooLong.empty()) return tooLong;
        added += kind == Kind::Label ? StoredName(name.size()) : StoredFlags(name.size(), 1);
    }
    const uint64_t kept = Less(GetKeptBytes(), replacesAll ? ContainerBytes(kind) : 0);
    if (kept + added <= kGxBoundKeptDataBytes) return std::u16string();
    return GxFormatString(u"システムデータの記録が上限を超えます[%I64dKiB/上限%I64dKiB]",
                          static_cast<int64_t>(CeilKiB(kept + added)), static_cast<int64_t>(CeilKiB(kGxBoundKeptDataBytes)));
}

namespace {

// Sets the bit and says what the flags' stored form grew by.
uint64_t SetCountedFlag(GxUserDataPerman::FlagMap& map, std::u16string_view key, int32_t bit)
{
    // A new key costs its name and word count; each word added costs 5. A new 3-unit key with bit
    // 40 costs 15, plus 10 for two words, so 25.
    uint64_t grown = 0;
    auto it = map.find(key);
    if (it == map.end()) {
        it = map.emplace(std::u16string(key), GxFlagBits()).first;
        grown = StoredFlags(key.size(), 0);
    }
    const size_t words = it->second.size();
    GxSetFlagBit(it->second, bit);
    return grown + kStoredNumber * (it->second.size() - words);
}

}  // namespace

// This setter has no refusal check, so it always records. A new script also opens its code-list
// entry, and each newly set bit adds two numbers to that list. A negative bit on an unknown script
// still creates an empty entry, because SetCountedFlag adds the key before GxSetFlagBit ignores
// the bit.
void GxUserDataPerman::SetReadedMessageFlag(std::u16string_view scriptName, int32_t bit)
{
    // Taken before the change: once the map's size differs from the snapshot, GetKeptBytes would
    // recount with the new key and the growth would be added twice.
    const uint64_t kept = GetKeptBytes();
    const bool known = m_ReadedMessageFlags.find(scriptName) != m_ReadedMessageFlags.end();
    const bool wasSet = GetReadedMessageFlag(scriptName, bit);
    uint64_t grown = SetCountedFlag(m_ReadedMessageFlags, scriptName, bit);
    if (!known) grown += StoredReadCode(scriptName.size(), 0);
    if (!wasSet && bit >= 0) grown += 2 * kStoredNumber;
    m_KeptBytes = kept + grown;
    m_CountedSizes[0] = m_ReadedMessageFlags.size();
}

bool GxUserDataPerman::GetReadedMessageFlag(std::u16string_view scriptName, int32_t bit) const
{
    auto it = m_ReadedMessageFlags.find(scriptName);
    return it != m_ReadedMessageFlags.end() && GxTestFlagBit(it->second, bit);
}

// Returns the refusal unchanged, empty when the flag was set.
std::u16string GxUserDataPerman::SetSelectedMenuFlag(std::u16string_view key, int32_t index)
{
    std::u16string refusal = RefuseRecord(Kind::MenuFlags, {key}, false);
    if (!refusal.empty()) return refusal;
    const uint64_t kept = GetKeptBytes();
    m_KeptBytes = kept + SetCountedFlag(m_SelectedMenuFlags, key, index);
    m_CountedSizes[1] = m_SelectedMenuFlags.size();
    return refusal;
}

bool GxUserDataPerman::GetSelectedMenuFlag(std::u16string_view key, int32_t index) const
{
    auto it = m_SelectedMenuFlags.find(key);
    return it != m_SelectedMenuFlags.end() && GxTestFlagBit(it->second, index);
}

// Collects every non-empty label of the replay table and checks them as a replacement of the whole
// set. The total is then rebuilt from the container, since a label repeated in the table collapses
// into one set entry.
std::u16string GxUserDataPerman::SetAllPassedReplayLabels()
{
    const DBRPMode& table = GxGetDBRPMode();
    std::vector<std::u16string_view> labels;
    for (int32_t i = 0; i < DBRPMode::kRowCapacity; ++i) {
        const std::u16string& label = table.GetRow(i)->Label;
        GxChargeWork(1 + label.size());
        if (!label.empty()) labels.push_back(label);
    }
    std::u16string refusal = RefuseRecord(Kind::Label, labels, true);
    if (!refusal.empty()) return refusal;
    // Cleared before kept is read, so kept no longer includes the old labels and the new set's
    // bytes are added once.
    ClearPassedReplayLabels();
    const uint64_t kept = GetKeptBytes();
    for (std::u16string_view label : labels) m_PassedReplayLabels.emplace(label);
    m_KeptBytes = kept + ContainerBytes(Kind::Label);
    m_CountedSizes[2] = m_PassedReplayLabels.size();
    return refusal;
}

std::u16string GxUserDataPerman::AddPassedReplayLabel(std::u16string_view label)
{
    std::u16string refusal = RefuseRecord(Kind::Label, {label}, false);
    if (!refusal.empty()) return refusal;
    const uint64_t kept = GetKeptBytes();
    // A label already held changes neither the set nor the total.
    if (m_PassedReplayLabels.emplace(label).second) m_KeptBytes = kept + StoredName(label.size());
    m_CountedSizes[2] = m_PassedReplayLabels.size();
    return refusal;
}

void GxUserDataPerman::RemovePassedReplayLabel(std::u16string_view label)
{
    // Read before the erase for the same reason as in SetReadedMessageFlag; a label that is not
    // held returns with nothing changed.
    const uint64_t kept = GetKeptBytes();
    auto it = m_PassedReplayLabels.find(label);
    if (it == m_PassedReplayLabels.end()) return;
    m_PassedReplayLabels.erase(it);
    m_KeptBytes = Less(kept, StoredName(label.size()));
    m_CountedSizes[2] = m_PassedReplayLabels.size();
}

void GxUserDataPerman::ClearPassedReplayLabels()
{
    // The container's bytes are taken off before it empties; Less keeps the total from going below
    // 0.
    const uint64_t kept = Less(GetKeptBytes(), ContainerBytes(Kind::Label));
    m_PassedReplayLabels.clear();
    m_KeptBytes = kept;
    m_CountedSizes[2] = 0;
}

std::u16string GxUserDataPerman::SetShowedCG(std::u16string_view fileName)
{
    // What is recorded, with value 1, is the file title from GxGetFileTitle, not the name as
    // passed, and the check prices that title.
    const std::u16string title = GxGetFileTitle(fileName);
    std::u16string refusal = RefuseRecord(Kind::Picture, {title}, false);
    if (!refusal.empty()) return refusal;
    const uint64_t kept = GetKeptBytes();
    if (m_ShowedCGFlags.emplace(title, 1).second) m_KeptBytes = kept + StoredName(title.size()) + kStoredNumber;
    m_CountedSizes[3] = m_ShowedCGFlags.size();
    return refusal;
}

// Returns false for a row outside the table, a row whose first cell is empty, or a refused record.
// The refusal text is cleared first, so it is empty in every case but the last. The cells' names
// are stored as the table holds them.
bool GxUserDataPerman::SetShowedCGGroup(int32_t rowID, std::u16string* refusal)
{
    if (refusal) refusal->clear();
    if (rowID < 0 || rowID >= DBCGMode::kRowCapacity) return false;
    const DBCGModeData* row = static_cast<const DBCGMode&>(GxGetDBCGMode()).GetRow(rowID);
    if (row->FileName[0].empty()) return false;
    std::vector<std::u16string_view> names;
    for (int k = 0; k < kCGCells; ++k) {
        GxChargeWork(1 + row->FileName[k].size());
        if (!row->FileName[k].empty()) names.push_back(row->FileName[k]);
    }
    std::u16string refused = RefuseRecord(Kind::Picture, names, false);
    if (!refused.empty()) {
        if (refusal) *refusal = std::move(refused);
        return false;
    }
    // Only names not yet held add to the total.
    uint64_t kept = GetKeptBytes();
    for (std::u16string_view name : names)
        if (m_ShowedCGFlags.emplace(name, 1).second) kept += StoredName(name.size()) + kStoredNumber;
    m_KeptBytes = kept;
    m_CountedSizes[3] = m_ShowedCGFlags.size();
    return true;
}

// Every cell of every row, checked as a replacement of all pictures; insert_or_assign sets each to
// 1, and the total is rebuilt from the container so that duplicate cells count once.
std::u16string GxUserDataPerman::SetShowedCGAll()
{
    const DBCGMode& table = GxGetDBCGMode();
    std::vector<std::u16string_view> names;
    for (int32_t i = 0; i < DBCGMode::kRowCapacity; ++i) {
        const DBCGModeData* row = table.GetRow(i);
        for (int k = 0; k < kCGCells; ++k) {
            GxChargeWork(1 + row->FileName[k].size());
            if (!row->FileName[k].empty()) names.push_back(row->FileName[k]);
        }
    }
    std::u16string refusal = RefuseRecord(Kind::Picture, names, true);
    if (!refusal.empty()) return refusal;
    ClearShowedCG();
    const uint64_t kept = GetKeptBytes();
    for (std::u16string_view name : names) m_ShowedCGFlags.insert_or_assign(std::u16string(name), 1);
    m_KeptBytes = kept + ContainerBytes(Kind::Picture);
    m_CountedSizes[3] = m_ShowedCGFlags.size();
    return refusal;
}

void GxUserDataPerman::ClearShowedCG()
{
    const uint64_t kept = Less(GetKeptBytes(), ContainerBytes(Kind::Picture));
    m_ShowedCGFlags.clear();
    m_KeptBytes = kept;
    m_CountedSizes[3] = 0;
}

void GxUserDataPerman::WriteContents(GxContentWriterBase& w, bool binary) const
{
    // The write order is the format Load reads: header, the two flag maps, labels, pictures,
    // option word, the program's permanent variables, the worker's script variables, and then the
    // code map.
    w.WriteHeader(binary ? "BPD" : "TPD", kVersion);
    WriteFlagMap(w, "m_ReadedMessageFlags", m_ReadedMessageFlags);
    WriteFlagMap(w, "m_SelectedMenuFlags", m_SelectedMenuFlags);
    w.WriteGxU32("m_PassedReplayLabels", static_cast<uint32_t>(m_PassedReplayLabels.size()));
    for (const std::u16string& label : m_PassedReplayLabels) w.WriteGxStringStdW("Key", label);
    w.WriteGxU32("m_ShowedCGFlags", static_cast<uint32_t>(m_ShowedCGFlags.size()));
    for (const auto& [key, value] : m_ShowedCGFlags) {
        w.WriteGxStringStdW("Key", key);
        w.WriteGxS32("Value", value);
    }
    w.WriteGxBit32("m_ExtraOption", m_ExtraOption);
    if (g_MoaEx) {
        g_MoaEx->WriteVariables(w, MOASAVE_PERMAN);
    } else {
        // A throw-away worker does the same below, so the code map always sits where the reader
        // looks for it.
        GxMoa none;  // no script: an empty block keeps the file readable
        none.WriteVariables(w, MOASAVE_PERMAN);
    }
    if (g_MoaWorkerEx) {
        g_MoaWorkerEx->WriteScriptVariables(w, MOASAVE_PERMAN);
    } else {
        GxMoa host;
        GxMoaWorker none(&host);
        none.WriteScriptVariables(w, MOASAVE_PERMAN);
    }
    // One entry per read-flag key, its lines taken from ReadLineCode; ReadCodeBytes prices exactly
    // this.
    w.WriteGxU32("m_ReadedMessageCode", static_cast<uint32_t>(m_ReadedMessageFlags.size()));
    for (const auto& [key, bits] : m_ReadedMessageFlags) {
        const std::vector<uint64_t> code = ReadLineCode(key, bits);
        w.WriteGxStringStdW("Key", key);
        w.WriteGxU32("Lines", static_cast<uint32_t>(code.size()));
        for (uint64_t c : code) {
            w.WriteGxU32("m_CodeCRC32", static_cast<uint32_t>(c >> 32));
            w.WriteGxU32("m_CodeSize", static_cast<uint32_t>(c));
        }
    }
}

// When the running program holds the script, each set bit gives the identity of line bit - 1.
// Otherwise the code the file held is returned, but only while its length still equals the number
// of marks; if not, the list is empty and the script is written with "Lines" 0.
std::vector<uint64_t> GxUserDataPerman::ReadLineCode(const std::u16string& script, const GxFlagBits& bits) const
{
    std::vector<uint64_t> code;
    const GxMoa* program = GxSaveRunningProgram();
    if (const GxMoaScript* now = program ? program->FindScript(script) : nullptr) {
        ForEachSetBit(bits, [&](int32_t bit) { code.push_back(now->GetLineIdentity(bit - 1)); });
        return code;
    }
    auto held = m_ReadedMessageCode.find(script);
    if (held != m_ReadedMessageCode.end() && held->second.size() == CountSetBits(bits)) code = held->second;
    return code;
}

// Gives each read script the running program holds what is left of the work budget, or 0 once it
// is spent, counting from this call's start. Returns false at the first script whose
// TakeLineIdentities call returns false, and true when there is no program.
bool GxUserDataPerman::TakeReadLineCode(uint64_t work) const
{
    const GxMoa* program = GxSaveRunningProgram();
    if (!program) return true;
    const uint64_t start = GxGetWork();
    for (const auto& [key, bits] : m_ReadedMessageFlags) {
        const GxMoaScript* script = program->FindScript(key);
        const uint64_t spent = GxGetWork() - start;
        if (script && !script->TakeLineIdentities(spent < work ? work - spent : 0)) return false;
    }
    return true;
}

// Each held code list for a script the program holds is used up here; lists for scripts it lacks
// stay for ReadLineCode to write back. If a list's length differs from the marks, the marks are
// kept. Otherwise the first mark whose line identity differs becomes changedAt, and that mark and
// every later one are cleared.
void GxUserDataPerman::FollowScriptCode()
{
    const GxMoa* program = GxSaveRunningProgram();
    if (!program) return;
    for (auto& [key, bits] : m_ReadedMessageFlags) {
        const GxMoaScript* now = program->FindScript(key);
        auto held = m_ReadedMessageCode.find(key);
        // Marks of a file that kept no code for them (one of 100) are taken as they are.
        if (!now || held == m_ReadedMessageCode.end()) continue;
        const std::vector<uint64_t> code = std::move(held->second);
        m_ReadedMessageCode.erase(held);
        if (code.size() != CountSetBits(bits)) continue;
        size_t i = 0;
        int32_t changedAt = -1;
        ForEachSetBit(bits, [&](int32_t bit) {
            if (changedAt < 0 && code[i] != now->GetLineIdentity(bit - 1)) changedAt = bit;
            ++i;
        });
        if (changedAt < 0) continue;
        const size_t cleared = CountSetBits(bits);
        const size_t word = static_cast<size_t>(changedAt) / 32;
        // With marks 2, 3 and 5 in word 0 and changedAt 3, the mask is 0b111, so only mark 2
        // stays; higher words are dropped and zero words trimmed.
        bits[word] &= (1u << (changedAt % 32)) - 1u;
        bits.resize(word + 1);
        while (!bits.empty() && bits.back() == 0) bits.pop_back();
        GxPrintDebugLog(u"GxUserDataPerman Load: the script \"%s\" changed from its line %d on: %d read marks from there "
                        u"cleared\n",
                        key, changedAt, static_cast<int32_t>(cleared - CountSetBits(bits)));
    }
}

bool GxUserDataPerman::Serialize(bool binary, std::string& out) const
{
    return GxWriteContentBytes(binary, [&](GxContentWriterBase& w) { WriteContents(w, binary); }, out);
}

namespace {

// The file that did not load moved aside, to path + ".bak", or, when another program's file has
// that name, to the first fresh one of path + ".bak1" to ".bak9": kept data is never left
// unwritten for a name it may not take.
bool MoveAside(std::u16string_view path)
{
    // GxMayReplaceFile decides whether ".bak" may be taken; the move fails when all nine numbered
    // names exist.
    const std::u16string aside = std::u16string(path) + u".bak";
    if (GxMayReplaceFile(aside)) return GxMoveFileAside(path, aside);
    for (char16_t n = u'1'; n <= u'9'; ++n) {
        const std::u16string fresh = aside + n;
        if (!GxDiskFileExists(fresh)) return GxMoveFileAside(path, fresh);
    }
    return false;
}

}  // namespace

// The checks run in order: size, then the one-time keeping aside, then the atomic write. On any
// failure, binary bytes go to m_FailedBytes so SaveIfChanged will not try the same bytes again.
bool GxUserDataPerman::WriteBytes(std::u16string_view path, const std::string& bytes, bool binary)
{
    // A file that its load would refuse for its size is not written: the old one stays.
    const std::u16string tooLarge = GxFileSizeRefusal(GxFileKind::PermanentData, bytes.size());
    if (!tooLarge.empty()) {
        GxPrintErrorLog(u"Error/GxUserDataPerman Save Failed(%s: %s)\n", std::u16string(path), tooLarge);
        if (binary) m_FailedBytes = bytes;
        return false;
    }
    // m_KeepBeforeSave is set by a Load that could not read this path.
    if (!m_KeepBeforeSave.empty() && m_KeepBeforeSave == path) {
        // The file that did not load may still hold the player's progress: keep it aside once. It
        // is moved, not read: one too large to load, or a link, is kept as it is.
        if (GxDiskFileExists(path) && !MoveAside(path)) {
            GxPrintErrorLog(u"Error/GxUserDataPerman Save Failed(%s.bak: %s)\n", m_KeepBeforeSave,
                            GxGetAtomicWriteFailure());
            if (binary) m_FailedBytes = bytes;
            return false;
        }
        // Cleared only once the file was moved or is gone, so a failed move is tried again at the
        // next save.
        m_KeepBeforeSave.clear();
    }
    if (!GxAtomicWriteFile(path, bytes.data(), bytes.size())) {
        GxPrintErrorLog(u"Error/GxUserDataPerman Save Failed(%s: %s)\n", std::u16string(path), GxGetAtomicWriteFailure());
        if (binary) m_FailedBytes = bytes;
        return false;
    }
    m_FilePath.assign(path);
    m_FailedBytes.clear();
    // SaveIfChanged compares binary bytes, which a text file never equals.
    if (binary) m_FileBytes = bytes;
    else m_FileBytes.clear();  // the file holds the text form now
    return true;
}

// Keeps the binary form of what was just loaded, so SaveIfChanged does not write back identical
// data after a load, even from a text file.
void GxUserDataPerman::NoteLoaded(std::u16string_view path)
{
    m_FilePath.assign(path);
    m_FailedBytes.clear();
    if (!Serialize(true, m_FileBytes)) m_FileBytes.clear();
}

bool GxUserDataPerman::Save(std::u16string_view path, bool binary)
{
    std::string bytes;
    if (!Serialize(binary, bytes)) {
        GxPrintErrorLog(u"Error/GxUserDataPerman Save Failed(%s)\n", std::u16string(path));
        return false;
    }
    // Recorded before the write, so it holds even when the write fails.
    m_LastStoredBytes = bytes.size();
    return WriteBytes(path, bytes, binary);
}

GxKeptWrite GxUserDataPerman::SaveIfChanged(std::u16string_view path)
{
    std::string bytes;
    if (!Serialize(true, bytes)) {
        GxPrintErrorLog(u"Error/GxUserDataPerman Save Failed(%s)\n", std::u16string(path));
        return GxKeptWrite::Failed;
    }
    m_LastStoredBytes = bytes.size();
    // Only binary bytes are compared: a save is skipped when the path is the same and the bytes
    // equal the last written or the last failed ones.
    if (path == m_FilePath && (bytes == m_FileBytes || bytes == m_FailedBytes)) return GxKeptWrite::Unchanged;
    return WriteBytes(path, bytes, true) ? GxKeptWrite::Written : GxKeptWrite::Failed;
}

bool GxUserDataPerman::Load(std::u16string_view path)
{
    // A missing file is not marked for keeping aside: there is nothing to keep.
    if (!GxDiskFileExists(path)) return false;
    const std::u16string file(path);
    GxBinBuffer buffer;
    if (!GxFileLoadToBinBuffer(buffer, path, false, false, GxFileKind::PermanentData) || buffer.GetSize() == 0) {
        m_KeepBeforeSave = file;
        return false;
    }

    // First the whole file into temporaries and throw-away script objects: the data changes
    // only when everything reads, so a damaged file never leaves a mix for the next save.
    Contents read;
    {
        const char* tag = nullptr;
        std::unique_ptr<GxContentReaderBase> reader = MakeReader(buffer, tag);
        uint32_t version = 0;
        if (!reader->ReadHeader(tag, version)) {
            m_KeepBeforeSave = file;
            return false;
        }
        ReadContents(*reader, read);
        GxMoa host;
        GxMoaWorker worker(&host);
        // The throw-away host and worker consume the script blocks, so the code map behind them
        // can be reached and its errors counted.
        if (reader->GetErrorCount() == 0) host.ReadVariables(*reader, MOASAVE_PERMAN);
        if (reader->GetErrorCount() == 0) worker.ReadScriptVariables(*reader, MOASAVE_PERMAN);
        if (reader->GetErrorCount() == 0 && version >= kFirstReadCodeVersion) ReadCodeMap(*reader, read.readCode);
        if (reader->GetErrorCount() != 0) {
            GxPrintErrorLog(u"Error/GxUserDataPerman Load Failed(%s)\n", file);
            m_KeepBeforeSave = file;
            return false;
        }
    }

    m_ReadedMessageFlags = std::move(read.readed);
    // The code map must be in place with the read marks before FollowScriptCode compares them.
    m_ReadedMessageCode = std::move(read.readCode);
    FollowScriptCode();
    m_SelectedMenuFlags = std::move(read.selected);
    m_PassedReplayLabels = std::move(read.labels);
    m_ShowedCGFlags = std::move(read.cg);
    m_ExtraOption = read.extra;
    m_KeepBeforeSave.clear();
    // The containers were replaced whole, so the total is counted again from scratch.
    Recount();

    // The file is known sound: read it again for the script's permanent variables.
    if (g_MoaEx || g_MoaWorkerEx) {
        const char* tag = nullptr;
        std::unique_ptr<GxContentReaderBase> reader = MakeReader(buffer, tag);
        uint32_t version = 0;
        reader->ReadHeader(tag, version);
        Contents skip;
        ReadContents(*reader, skip);
        GxMoa host;
        if (g_MoaEx) g_MoaEx->ReadVariables(*reader, MOASAVE_PERMAN);
        else host.ReadVariables(*reader, MOASAVE_PERMAN);
        if (g_MoaWorkerEx) g_MoaWorkerEx->ReadScriptVariables(*reader, MOASAVE_PERMAN);
        NoteLoaded(path);
        return reader->GetErrorCount() == 0;
    }
    NoteLoaded(path);
    return true;
}
