// The data kept across all plays, independent of saved games: which message lines were read,
// which choices were picked, which replay scenes and event pictures were unlocked, one option
// word for the script, and (through the script host) the permanent script variables. Kept in
// "permanent.dat" in the save folder.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/GxContentFormat.h"
#include "game/GxKeptData.h"

class GxCoreServices;
class GxContentReaderBase;
class GxContentWriterBase;

// A growable bit vector: bit n lies in word n / 32 at bit n mod 32 (bit 0 least significant).
using GxFlagBits = std::vector<uint32_t>;
// Grows the vector to hold the bit (new words zero). A negative bit is ignored.
void GxSetFlagBit(GxFlagBits& bits, int32_t bit);
// False beyond the end and for a negative bit.
bool GxTestFlagBit(const GxFlagBits& bits, int32_t bit);

class GxUserDataPerman
{
public:
    // Keys compare as exact wide strings; the maps and the set are walked in ascending order.
    using FlagMap = std::map<std::u16string, GxFlagBits, std::less<>>;
    using LabelSet = std::set<std::u16string, std::less<>>;
    using CGMap = std::map<std::u16string, int32_t, std::less<>>;
    // Per script, the code identities of its read lines in the order of their bits.
    using CodeMap = std::map<std::u16string, std::vector<uint64_t>, std::less<>>;

    explicit GxUserDataPerman(GxCoreServices* core) : m_Core(core) {}
    virtual ~GxUserDataPerman() = default;

    GxCoreServices* GetCore() const { return m_Core; }

    // Every name a script or a table adds is recorded only when it passes one check: the name
    // within kGxBoundKeptNameUnits and the data with it within kGxBoundKeptDataBytes (counted as
    // stored). The adding operations return the refusal, a script error's text, with nothing
    // changed; an empty text when the names are recorded (or were held already).

    // Read messages: key the script name, bit its line number + 1. The package bounds both, so
    // they are counted but never refused. The file keeps with each read line the identity of
    // its script's code up to that line (GxMoaScript::GetLineIdentity), so that the marks follow
    // the code as saves do: a load keeps a script's marks above its first changed line and
    // clears those from it down.
    void SetReadedMessageFlag(std::u16string_view scriptName, int32_t bit);
    bool GetReadedMessageFlag(std::u16string_view scriptName, int32_t bit) const;
    // Picked choices: key the menu's m_SelectHash, bit the choice index.
    std::u16string SetSelectedMenuFlag(std::u16string_view key, int32_t index);
    bool GetSelectedMenuFlag(std::u16string_view key, int32_t index) const;
    // Empties the labels, then adds the non-empty Label of every row of the replay table.
    std::u16string SetAllPassedReplayLabels();
    std::u16string AddPassedReplayLabel(std::u16string_view label);
    void RemovePassedReplayLabel(std::u16string_view label);
    void ClearPassedReplayLabels();
    // Adds the file title of the name (no folders, nothing from its first ".") with value 1;
    // an existing key keeps its value.
    std::u16string SetShowedCG(std::u16string_view fileName);
    // Adds every non-empty picture cell of the gallery row, as written, with value 1. False for
    // a row outside the table or one whose first picture cell is empty, and for a refusal (its
    // text in *refusal when given).
    bool SetShowedCGGroup(int32_t rowID, std::u16string* refusal = nullptr);
    // Empties the shown pictures, then adds every non-empty picture cell of the gallery table.
    std::u16string SetShowedCGAll();
    void ClearShowedCG();
    // The name check alone, for a name a script sets now and the data records later (a choice's
    // key): empty when the name may be recorded.
    static std::u16string RefuseName(std::u16string_view name);
    // The recorded names and flags as stored in the file's binary form (the permanent script
    // values are the script values' own budget).
    uint64_t GetKeptBytes() const;
    // What the last look at the data (SaveIfChanged, Save) made of it, in bytes: its stored size.
    uint64_t GetLastStoredBytes() const { return m_LastStoredBytes; }

    // Writes the file, binary ("BPD") or text ("TPD"). The old file is replaced only by a whole
    // new one; false (logged with the system's reason) otherwise. After a failed load of an
    // existing file, that file is first kept as path + ".bak".
    bool Save(std::u16string_view path, bool binary = true);
    // The binary Save, only when the data differs from what the file was last read or written
    // with and from what the last failed write held.
    GxKeptWrite SaveIfChanged(std::u16string_view path);
    // The records of the code the file keeps with the read marks (the line records of each
    // script that has marks, most of a second of work near the package bound), taken a slice of
    // about the work given at a time; true once they all are, when a write costs no walk.
    bool TakeReadLineCode(uint64_t work) const;
    // Reads the file (a loose file) in either form. The data changes only when the whole file
    // reads without error; false otherwise, with nothing changed.
    bool Load(std::u16string_view path);

    FlagMap m_ReadedMessageFlags;
    FlagMap m_SelectedMenuFlags;
    LabelSet m_PassedReplayLabels;
    CGMap m_ShowedCGFlags;
    GxBit32 m_ExtraOption = 0;

private:
    enum class Kind { ReadFlags, MenuFlags, Label, Picture };
    // The one check: the names not yet held in the kind's container (all of them when
    // replacesAll, which empties it first) must pass the name bound and fit the total.
    std::u16string RefuseRecord(Kind kind, const std::vector<std::u16string_view>& names, bool replacesAll) const;
    bool Holds(Kind kind, std::u16string_view name) const;
    uint64_t ContainerBytes(Kind kind) const;
    void Recount() const;

    bool Serialize(bool binary, std::string& out) const;
    void WriteContents(GxContentWriterBase& w, bool binary) const;
    bool WriteBytes(std::u16string_view path, const std::string& bytes, bool binary);
    // After a load that took the file: its content in the binary form, for SaveIfChanged.
    void NoteLoaded(std::u16string_view path);
    // The code identities of a script's read lines as the file will keep them: from the running
    // program when it holds the script, else those the file held (empty when unknown).
    std::vector<uint64_t> ReadLineCode(const std::u16string& script, const GxFlagBits& bits) const;
    // After a load: each script's marks from its first read line whose code changed down are
    // cleared; a script the program lacks keeps its marks and their code for when it returns.
    void FollowScriptCode();

    GxCoreServices* m_Core;
    // What the file held of read lines' code, for scripts the running program does not hold.
    CodeMap m_ReadedMessageCode;
    // The file whose load failed; copied aside before a save replaces it.
    std::u16string m_KeepBeforeSave;
    // The binary form the file holds as far as this object knows (empty: unknown), and what
    // the last write that failed held.
    std::u16string m_FilePath;
    std::string m_FileBytes;
    std::string m_FailedBytes;
    uint64_t m_LastStoredBytes = 0;
    // The kept bytes, kept up by the operations above; the containers' sizes when it was last
    // right, so that a change made to the public containers directly is counted again.
    mutable uint64_t m_KeptBytes = 0;
    mutable size_t m_CountedSizes[4] = {};
};
