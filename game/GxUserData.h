// The running game's state: everything about the story in progress that is not a script
// variable. The title of the play, where a loaded game returns to, the choice menu, the wait
// words through which the script commands pause the script, the back log, what plays on the
// game's sound channels, and a few display switches. One object, created at start-up and kept
// until shutdown; a new game, a load and a replay reset it in place.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "core/GxBounds.h"
#include "core/GxContentFormat.h"

class GxBinBuffer;
class GxCoreServices;
struct GxMoaScriptIdentity;
struct GxSaveReader;
class GxContentReaderBase;
class GxContentWriterBase;
class GxMoaWorker;

// What the game's sound functions record when they start a sound, so that a saved game can
// start it again. An empty file name means nothing plays.
struct GxSoundChannelRecord
{
    std::u16string m_FileName;
    int32_t m_Loop = 0;               // play count as given: 1 once, 0 forever
    uint32_t m_StartSeekPosTime = 0;  // ms
    uint32_t m_LoopPosTime = 0;       // ms
    int32_t m_FadeInTime = 0;         // ms
    int32_t m_CharID = 0;             // whose voice volume applies (voice records)

    void Clear() { *this = GxSoundChannelRecord(); }
};

struct GxSelectMenuItem
{
    std::u16string m_Text;
    std::u16string m_Label;
    bool m_Enable = false;
    bool m_Visible = false;
    bool m_BeforeSelected = false;
    bool m_UseGosub = false;  // call the label instead of jumping to it
};

// One back-log entry.
struct GxMessageLogElement
{
    static constexpr int kVoiceCount = 4;

    std::u16string m_Name;
    std::u16string m_Message;
    bool m_IgnoreKinsoku = false;
    bool m_DisenableAutoNewline = false;
    bool m_ShowNameByText = false;
    // The four voice records as they stood when the message was logged.
    std::u16string m_VoiceFileName[kVoiceCount];
    int32_t m_VoiceCharID[kVoiceCount] = {};
};

// What the back log keeps of a message or a speaker's name. A back-log row lays its text out
// whole and shows only the last page, and no more of a page than the message window would keep;
// so an entry keeps only that page (behind a "%p" that clears what a row shows before it, and the
// colour the earlier pages left in force), and of that page the text up to its
// kGxBoundMessagePageChars-th character or kGxBoundBackLogPageUnits units, cut between two steps
// of the layout outside a ruby group, never inside a command. A text of kGxBoundMessagePageChars
// units or fewer is kept as it is; a row shows any kept text as it would have shown the whole one, up to the
// cut. A U+0000, where a row stops, is kept.
std::u16string GxBoundLogText(const std::u16string& text);
// The pages of a message as the window turns them at its "%p"s, each behind the colour command
// that puts back the colour in force at its start (none for the first); a page where nothing is
// placed (the end of a text that ends in "%c%p") is left out. A text without a "%p", or with
// nothing placed on any page, is its one page.
std::vector<std::u16string> GxSplitLogPages(const std::u16string& text);

// The head of a saved game, as the save and load lists show it.
struct GxGameDataHeader
{
    bool valid = false;  // the file was read and its tag matched
    std::u16string m_SaveTime;
    std::u16string m_GameDataTitle;
    std::u16string m_RestoreSequence;
    std::u16string m_RestoreSubParam;
    GxBit32 m_GameDataOption = 0;
    // The save records scripts (or, from an older version, a package) that the loaded program
    // no longer holds as they were: its load would be refused.
    bool m_StoryChanged = false;
};

// Why a saved game was not loaded.
enum class GxLoadRefusal : int32_t
{
    None = 0,
    Damaged,       // missing, empty, foreign, cut short or not readable whole
    StoryChanged,  // made with scripts that have changed where it stands
};

// What the player is told of a refused load.
const char16_t* GxLoadRefusalText(GxLoadRefusal refusal);

// What the game state asks of the main play screen; the screen implements it and is found by
// its task name "SeqRukoMain".
class GxMainScreenResets
{
public:
    virtual ~GxMainScreenResets() = default;
    // The display reset before a new game, a load or a replay.
    virtual void ResetWindows() = 0;
    // The display reset when the battle-map selection screen is entered.
    virtual void ResetVisuals() = 0;
};

class GxUserData
{
public:
    static constexpr int kSECount = 4;
    static constexpr int kVoiceCount = 4;

    // Stores the owner (may be null in tests) and resets.
    explicit GxUserData(GxCoreServices* core);
    virtual ~GxUserData() = default;

    GxCoreServices* GetCore() const { return m_Core; }

    // The reset of the whole state of the game in progress.
    void Reset();
    // Choice state back to no menu: every item enabled, visible, empty. m_LastSelectNum stays.
    void ClearSelectMenu();
    // Empties the four voice records; the voices themselves play on.
    void ClearVoiceRecords();
    void SetGameDataTitle(const std::u16string& title) { m_GameDataTitle = title; }
    void SetRestoreSequence(const std::u16string& taskName) { m_RestoreSequence = taskName; }
    std::u16string GetRestoreSequence() const { return m_RestoreSequence; }
    // Appends a back-log entry per page of the message (GxSplitLogPages; name and page as
    // GxBoundLogText keeps them), each with a snapshot of the voice records, then drops the
    // oldest entries beyond the back-log capacity of the settings.
    void AppendMessageLog(const std::u16string& name, const std::u16string& message, bool ignoreKinsoku,
                          bool disableAutoNewline);
    // The full reset before a new game, a load, a quick load or a replay: stops what plays
    // (the music only when stopBGM is set), resets the state, the main play screen's display
    // and the script (an error stop and the program's error counts included), and covers the
    // screen.
    void ResetForNewGame(bool stopBGM);
    // The partial reset when the battle-map selection screen is entered: the log, the choices
    // and the music stay.
    void ResetForBattleMap();
    // Every wait word and the time left to 0, the layer name empty.
    void ClearWaitWords();

    // Saved games (game/GxSaveGame.cpp, game/GxSaveStory.cpp). A saved game holds this state,
    // the script's in-game variables and position, what plays on the sound channels, and the
    // main play screen's layers, windows and choice buttons. Right after the header, version 104
    // holds the list "m_FrameIdentity": per block of its exec stack, the script, the line and
    // the identity of the script's code up to that line (GxMoaScript::GetLineIdentity), so a
    // change below every saved position keeps the save. Version 103 held the same list with
    // another identity of the same code (GxMoaScript::GetPrefixIdentity). Version 102 held the list
    // "m_ScriptIdentity" of the whole scripts its stack stands in (each: "m_ScriptName" string,
    // "m_CodeCRC32" and "m_CodeSize" U32, GxMoaScript::GetCodeIdentity); version 101 the
    // identity of the whole package (GxGetCompiledScriptIdentity, U64 "m_ProgramIdentity");
    // version 100 none.
    static constexpr uint32_t kSaveVersion = 104;
    // The newest back-log entries a saved game keeps.
    static constexpr size_t kSavedLogLimit = 100;

    // Writes the file through the atomic writer (binary: tag "BGD", else text: "TGD"), so a
    // failed or interrupted save, one larger than its load takes, or one its load would refuse
    // (checked on the bytes made, as a load checks them) leaves the previous file whole. Empties the records of the channels that are silent first. True when every byte
    // reached the disk and every task of the main play screen that a save holds was there to
    // write its part. why: the failure's reason, as its log line gives it.
    bool SaveGameData(std::u16string_view path, bool binary = true, std::u16string* why = nullptr);
    // Reads a file of either form (at most the bound of GxFileKind::SavedGame). The whole file is
    // checked first (tag, and every value read into scratch objects or walked to its end; with
    // restoreAll also the scripts: a save is refused when the code a block of its stack stands
    // on has changed (of 102, a script it records; of 101, the package), and the script
    // positions it holds must each lie in a script of the loaded program; and the values must
    // fit the total once the load has given back what it replaces); a file that fails changes nothing, gives false and leaves why in
    // GetLastLoadRefusal. Then, with restoreAll, the
    // game is reset (ResetForNewGame(true), so callers do not reset first) and everything is
    // restored: script, sounds, layers, windows, choice buttons. Without restoreAll only this state is replaced. True when the restore read without error.
    bool LoadGameData(std::u16string_view path, bool restoreAll = true);
    // Why the last LoadGameData or CheckGameDataFile refused its file (None after a load).
    GxLoadRefusal GetLastLoadRefusal() const { return m_LastLoadRefusal; }
    // The check of LoadGameData (restore all) alone: nothing changes but the refusal kept.
    GxLoadRefusal CheckGameDataFile(std::u16string_view path);
    // The head only; header.valid and true when the file was read and its tag matched. The
    // script identities of the file are compared with the loaded program for m_StoryChanged.
    static bool LoadGameDataHeader(std::u16string_view path, GxGameDataHeader& header);
    // The same without the comparison, which a plate makes over frames (GxSaveStoryRecords):
    // what the file records of its story is left in story. Only the file's first bytes are read
    // (at most kGxBoundSavePlateHeadBytes), and of the save time and the title at most
    // kGxBoundSavePlateTextUnits units: a plate reads what it shows. A save whose head passes
    // that bound reads as one that is not a save.
    static bool ReadGameDataHead(std::u16string_view path, GxGameDataHeader& header, GxSaveReader& story);

    // The parts of a save; each is true when the stream's error count is 0 afterwards and, for
    // the screen's parts, every task they write that the game's main play screen makes was
    // found (without one the file would be short of its record). The windows and choice buttons
    // count only where the game's UI tables have them made.
    bool WriteSoundRecords(GxContentWriterBase& writer);
    // Stops every sound, reads the ten records, then starts the music (1000 ms fade-in), the
    // ambient sound (1000 ms fade-in) and the effects again; voices are never replayed.
    bool ReadSoundRecords(GxContentReaderBase& reader);
    bool WriteLayers(GxContentWriterBase& writer);
    // Stops every movie first. A stand stratum whose layer no longer exists is passed over.
    bool ReadLayers(GxContentReaderBase& reader);
    bool WriteMessageWindows(GxContentWriterBase& writer);
    // The current settings and options then win over the saved margin and window opacity.
    bool ReadMessageWindows(GxContentReaderBase& reader);
    bool WriteSelectButtons(GxContentWriterBase& writer);
    bool ReadSelectButtons(GxContentReaderBase& reader);
    static bool WriteSelectMenuItem(GxContentWriterBase& writer, const GxSelectMenuItem& item);
    static bool ReadSelectMenuItem(GxContentReaderBase& reader, GxSelectMenuItem& item);
    static bool WriteMessageLogElement(GxContentWriterBase& writer, const GxMessageLogElement& element);
    static bool ReadMessageLogElement(GxContentReaderBase& reader, GxMessageLogElement& element);
    static bool WriteSoundChannelRecord(GxContentWriterBase& writer, const GxSoundChannelRecord& record);
    static bool ReadSoundChannelRecord(GxContentReaderBase& reader, GxSoundChannelRecord& record);

    std::u16string m_GameDataTitle;
    std::u16string m_RestoreSequence;
    std::u16string m_RestoreSubParam;
    GxBit32 m_GameDataOption = 0;
    bool m_IsSelecting = false;
    int32_t m_LastSelectNum = 0;
    int32_t m_CancelSelectNum = 0;
    std::u16string m_SelectHash;
    std::vector<GxSelectMenuItem> m_SelectItems;  // item 0 is no button; 1..10 are "btn_select"

    // Wait words: input masks, 0 = no wait. The script runs only while all are 0.
    int32_t m_Hold_WaitClick = 0;
    int32_t m_Hold_WaitTime = 0;
    int32_t m_Hold_WaitTime_TimeLeft = 0;  // ms
    int32_t m_Hold_EndOfMovie = 0;
    int32_t m_Hold_EndOfLayerActionAll = 0;
    int32_t m_Hold_EndOfLayerActionSeparate = 0;
    std::u16string m_Hold_EndOfLayerActionSeparate_LayerName;
    int32_t m_Hold_EndOfBGM = 0;
    int32_t m_Hold_EndOfBGV = 0;
    int32_t m_Hold_EndOfSE = 0;
    int32_t m_Hold_EndOfVoice = 0;

    int32_t m_NameIdentifyMode = 2;
    bool m_IgnoreKinsoku = false;
    // 1 after yes or OK, 0 after no or cancel of the user dialog.
    int32_t m_LastDialogResult = 0;
    std::deque<GxMessageLogElement> m_MessageLog;  // oldest first

    GxSoundChannelRecord m_BGMRecord;
    GxSoundChannelRecord m_BGVRecord;
    GxSoundChannelRecord m_SERecord[kSECount];
    GxSoundChannelRecord m_VoiceRecord[kVoiceCount];

    bool m_ReplayMode = false;
    bool m_HideWindowByCommandFlag = false;
    // The message window holds the line a load restored, not one the script has shown since.
    // That line was marked read when it was first shown, before the save, whatever read state
    // the window kept for its colour: the main play screen lets skip pass it. Not saved.
    bool m_MessageRestored = false;

private:
    GxMainScreenResets* FindMainScreen() const;
    // The running-state rows of a saved game (after the header, before the script blocks).
    bool WriteGameStateRows(GxContentWriterBase& writer) const;
    bool ReadGameStateRows(GxContentReaderBase& reader);
    // The whole stream read into scratch objects and walked to its end; nothing changes. With
    // the identities the file records of its story (102 on), every block of the saved exec stack
    // must have its record.
    GxLoadRefusal CheckGameData(const GxSaveReader& open, bool restoreAll) const;
    // Whether every block of the exec stack a save holds (read into saved) stands in the program
    // the game's worker runs now: its script there, its position inside it. Logs the first
    // that does not.
    static bool RunStateFitsProgram(const GxMoaWorker& saved);
    // How many outer values the screen's tasks write now; -1 when that fails.
    int64_t CountScreenValues() const;
    // The whole save made into made; why not (a part could not be written, it is larger than a
    // load takes), or empty when it was made.
    std::u16string WriteGameData(bool binary, GxBinBuffer& made);
    // SaveGameData and LoadGameData without their one line: why the save failed (empty when it
    // was written); whether the load read.
    std::u16string SaveGameDataSteps(std::u16string_view path, bool binary);
    bool LoadGameDataSteps(std::u16string_view path, bool restoreAll);
    // The file read whole and checked; None when it may be loaded.
    GxLoadRefusal CheckSave(std::u16string_view path, const GxBinBuffer& buffer, bool restoreAll) const;

    GxCoreServices* m_Core;
    GxLoadRefusal m_LastLoadRefusal = GxLoadRefusal::None;
};
