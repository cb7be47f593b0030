// The running game's state: its reset, the choice menu, the back log with its voice snapshots,
// and the resets for a new game and for the battle map against a recording sound layer.
#include <gtest/gtest.h>

#include "game/GxGameFunctions.h"
#include "game/GxGameStartup.h"
#include "game/GxUserData.h"
#include "ui/GxMessageLayout.h"
#include "core/GxString.h"

#include <algorithm>
#include <cstdio>
#include <vector>
#include "media/GxTextureMovie.h"
#include "media/GxMovie.h"
#include "tests/support/GxMovieWriter.h"
#include "tests/support/GxPackWriter.h"
#include "tests/support/GxRecordingSound.h"

namespace {

// Gives every field the three resets touch a value other than its default, so a field a reset
// leaves alone shows up as unchanged. The option word gets 0x55 so its survival can be seen.
void FillEverything(GxUserData& d)
{
    d.m_GameDataTitle = u"title";
    d.m_RestoreSequence = u"SeqRukoMain";
    d.m_RestoreSubParam = u"sub";
    d.m_GameDataOption = 0x55;
    d.m_IsSelecting = true;
    d.m_LastSelectNum = 3;
    d.m_CancelSelectNum = 2;
    d.m_SelectHash = u"menu";
    d.m_SelectItems[4].m_Text = u"go";
    d.m_SelectItems[4].m_Enable = false;
    d.m_SelectItems[4].m_UseGosub = true;
    d.m_Hold_WaitClick = 3;
    d.m_Hold_WaitTime = 1;
    d.m_Hold_WaitTime_TimeLeft = 500;
    // The chained assignment sets all three layer and movie hold words to 0xF in one statement;
    // the four sound hold words below are set the same way.
    d.m_Hold_EndOfMovie = d.m_Hold_EndOfLayerActionAll = d.m_Hold_EndOfLayerActionSeparate = 0xF;
    d.m_Hold_EndOfLayerActionSeparate_LayerName = u"$BGLAYER:SeqRukoMain";
    d.m_Hold_EndOfBGM = d.m_Hold_EndOfBGV = d.m_Hold_EndOfSE = d.m_Hold_EndOfVoice = 0xF;
    d.m_NameIdentifyMode = 0;
    d.m_IgnoreKinsoku = true;
    d.m_LastDialogResult = 1;
    // This is appended before the sound records below are filled, so its voice snapshot holds what
    // the records held at construction. The battle-map test counts on exactly this one log entry.
    d.AppendMessageLog(u"n", u"m", false, false);
    // The tests below read 20 back as the loop position. In the voice records, the last value
    // becomes the character ID, as the back-log test confirms.
    d.m_BGMRecord = {u"bgm01", 0, 10, 20, 30, 0};
    d.m_BGVRecord = {u"bgv01", 1, 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) d.m_SERecord[i] = {u"se", 1, 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) d.m_VoiceRecord[i] = {u"vo", 1, 0, 0, 0, 5};
    d.m_ReplayMode = true;
    d.m_HideWindowByCommandFlag = true;
}

// Shared by the plain reset and both fixture resets. It checks that every hold word is zero and
// that the separate layer name is empty.
void ExpectWaitWordsClear(const GxUserData& d)
{
    // The braced list copies the ten words into an initializer list of int32_t, so one EXPECT
    // covers each of them.
    for (int32_t w : {d.m_Hold_WaitClick, d.m_Hold_WaitTime, d.m_Hold_WaitTime_TimeLeft, d.m_Hold_EndOfMovie,
                      d.m_Hold_EndOfLayerActionAll, d.m_Hold_EndOfLayerActionSeparate, d.m_Hold_EndOfBGM,
                      d.m_Hold_EndOfBGV, d.m_Hold_EndOfSE, d.m_Hold_EndOfVoice})
        EXPECT_EQ(w, 0);
    EXPECT_TRUE(d.m_Hold_EndOfLayerActionSeparate_LayerName.empty());
}

// Reset is checked against a fully filled object, so any field it leaves unchanged fails here. The
// option word is the one value expected to survive.
TEST(UserData, ResetClearsEverythingButTheOptionWord)
{
    GxUserData d(nullptr);
    // The size is checked before and after Reset, so the eleven menu items are cleared in place
    // and not resized away.
    ASSERT_EQ(d.m_SelectItems.size(), 11u);
    FillEverything(d);
    d.Reset();
    EXPECT_TRUE(d.m_GameDataTitle.empty());
    EXPECT_TRUE(d.m_RestoreSequence.empty());
    EXPECT_TRUE(d.m_RestoreSubParam.empty());
    EXPECT_EQ(d.m_GameDataOption, 0x55u);
    EXPECT_FALSE(d.m_IsSelecting);
    EXPECT_EQ(d.m_LastSelectNum, 0);
    EXPECT_EQ(d.m_CancelSelectNum, 0);
    EXPECT_TRUE(d.m_SelectHash.empty());
    ASSERT_EQ(d.m_SelectItems.size(), 11u);
    for (const GxSelectMenuItem& item : d.m_SelectItems) {
        EXPECT_TRUE(item.m_Text.empty());
        // A cleared item is enabled and visible and carries no selection or gosub flag. Item 4 was
        // filled with the opposite, so a reset that skipped items would fail here.
        EXPECT_TRUE(item.m_Enable && item.m_Visible);
        EXPECT_FALSE(item.m_BeforeSelected || item.m_UseGosub);
    }
    ExpectWaitWordsClear(d);
    // The mode returns to 2, not 0. FillEverything set 0, so a reset that merely zeroed this field
    // would fail.
    EXPECT_EQ(d.m_NameIdentifyMode, 2);
    EXPECT_FALSE(d.m_IgnoreKinsoku);
    EXPECT_EQ(d.m_LastDialogResult, 0);
    EXPECT_TRUE(d.m_MessageLog.empty());
    EXPECT_TRUE(d.m_BGMRecord.m_FileName.empty());
    EXPECT_EQ(d.m_BGMRecord.m_StartSeekPosTime, 0u);
    EXPECT_TRUE(d.m_BGVRecord.m_FileName.empty());
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(d.m_SERecord[i].m_FileName.empty());
        EXPECT_TRUE(d.m_VoiceRecord[i].m_FileName.empty());
        EXPECT_EQ(d.m_VoiceRecord[i].m_CharID, 0);
    }
    EXPECT_FALSE(d.m_ReplayMode);
    EXPECT_FALSE(d.m_HideWindowByCommandFlag);
}

// ClearSelectMenu empties the menu and the selecting flag but keeps m_LastSelectNum, which is
// still 3 from FillEverything afterwards.
TEST(UserData, ClearSelectMenuKeepsTheLastPick)
{
    GxUserData d(nullptr);
    FillEverything(d);
    d.ClearSelectMenu();
    EXPECT_EQ(d.m_LastSelectNum, 3);
    EXPECT_FALSE(d.m_IsSelecting);
    EXPECT_TRUE(d.m_SelectHash.empty());
    EXPECT_TRUE(d.m_SelectItems[4].m_Enable);
    EXPECT_FALSE(d.m_SelectItems[4].m_UseGosub);
    EXPECT_TRUE(d.m_SelectItems[4].m_Text.empty());
}

// 150 appends against a cap of 100, so the first 50 entries must be dropped and index 0 must hold
// append 51.
TEST(UserData, BackLogKeepsTheLastHundredWithTheirVoices)
{
    GxUserData d(nullptr);
    for (int i = 1; i <= 150; ++i) {
        const std::u16string n = GxUtf8ToWide(std::to_string(i));
        // i % 4 rotates the voice channel. Each append snapshots all four records, so one channel
        // changes between consecutive entries.
        d.m_VoiceRecord[i % 4] = {u"v" + n, 1, 0, 0, 0, i};
        // The flags follow i % 2 and i % 3, giving entries distinct flag patterns that a shifted
        // or reordered log would not match.
        d.AppendMessageLog(u"name" + n, u"text" + n, i % 2 == 0, i % 3 == 0);
    }
    // The voices stop and their records empty; the log keeps what stood at each append.
    GxStopAllVoice(&d);
    ASSERT_EQ(d.m_MessageLog.size(), 100u);
    for (int i = 51; i <= 150; ++i) {
        // Append i sits at index i - 51. For example, i = 51 reads index 0 and i = 150 reads index
        // 99.
        const GxMessageLogElement& e = d.m_MessageLog[static_cast<size_t>(i - 51)];
        const std::u16string n = GxUtf8ToWide(std::to_string(i));
        EXPECT_EQ(e.m_Name, u"name" + n);
        EXPECT_EQ(e.m_Message, u"text" + n);
        EXPECT_EQ(e.m_IgnoreKinsoku, i % 2 == 0);
        EXPECT_EQ(e.m_DisenableAutoNewline, i % 3 == 0);
        // Never passed to AppendMessageLog, yet each entry is expected to hold true.
        EXPECT_TRUE(e.m_ShowNameByText);
        // The channel of this append holds its own voice; the other three hold earlier ones.
        EXPECT_EQ(e.m_VoiceFileName[i % 4], u"v" + n);
        EXPECT_EQ(e.m_VoiceCharID[i % 4], i);
        // (i + 3) % 4 is the previous append's channel. For i = 51, channel 3 holds v51 with ID
        // 51, and channel 2 still holds the voice of append 50 with ID 50.
        EXPECT_EQ(e.m_VoiceCharID[(i + 3) % 4], i - 1);
    }
}

// A message is logged a page at a time, as the window turns its pages: each page an entry of its
// own with the speaker and the line's voices, behind the colour the pages before left in force.
TEST(UserData, EachPageOfAMessageIsAnEntryOfItsOwn)
{
    // Each case gives a message and the pages GxSplitLogPages should return. The colour case shows
    // a colour carried into the next page written out as eight hex digits with FF on top. A lone
    // "%a" reset is also carried into the next page.
    const struct
    {
        const char* what;
        std::u16string message;
        std::vector<std::u16string> pages;
    } cases[] = {
        {"a page the reader turns", u"空はよく晴れています。%c%p風が気持ちのいい日です。",
         {u"空はよく晴れています。%c", u"風が気持ちのいい日です。"}},
        {"a page turned at once, and three pages", u"あ%pい%c%pう", {u"あ", u"い%c", u"う"}},
        {"a colour that runs on into the next page", u"あ%a(0x00FF00)い%c%pう",
         {u"あ%a(0x00FF00)い%c", u"%a(0xFF00FF00)う"}},
        {"a colour reset before the page turns", u"%a(0xFF0000)あ%a%c%pい", {u"%a(0xFF0000)あ%a%c", u"%aい"}},
        {"a page where nothing is placed is left out", u"%p%c%pあ%r%c%p", {u"あ%r%c"}},
        {"\"%%p\" is a percent sign and a p", u"100%%pです", {u"100%%pです"}},
        {"\"%p\" inside a ruby base is no new page", u"≪前%p後／よみ≫です", {u"≪前%p後／よみ≫です"}},
        {"a text with nothing on any page is kept as it is", u"%c%p", {u"%c%p"}},
        {"a U+0000 ends the pages", std::u16string(u"あ%pい") + u'\0' + u"%pう",
         {u"あ", std::u16string(u"い") + u'\0' + u"%pう"}},
    };
    // SCOPED_TRACE labels any failure inside the loop with the case's description.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GxSplitLogPages(c.message), c.pages);
    }

    GxUserData d(nullptr);
    d.m_VoiceRecord[1] = {u"v1", 1, 0, 0, 0, 7};
    // One two-page message appended once yields two entries. Both share the speaker, the kinsoku
    // flag and the voice snapshot of channel 1.
    d.AppendMessageLog(u"ルコ", cases[0].message, true, false);
    ASSERT_EQ(d.m_MessageLog.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const GxMessageLogElement& e = d.m_MessageLog[i];
        EXPECT_EQ(e.m_Message, cases[0].pages[i]);
        EXPECT_EQ(e.m_Name, u"ルコ");
        EXPECT_TRUE(e.m_IgnoreKinsoku);
        EXPECT_EQ(e.m_VoiceFileName[1], u"v1");
        EXPECT_EQ(e.m_VoiceCharID[1], 7);
    }
}

// SetUp fills the user data, writes and plays a movie on slot 1, and marks channels 0, 2 and 4 to
// 11 as playing. It also lowers the BGM restraint, so each reset's effect on all of these can be
// read afterwards.
class UserDataResetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder must be valid before the movie is written into it, and GxMovie::Create must
        // come before Open and Play.
        ASSERT_TRUE(m_Folder.IsValid());
        ASSERT_FALSE(GxLongTestMovie().empty());
        ASSERT_TRUE(m_Folder.Write("a.mpg", GxLongTestMovie()));
        GxMovie::Create();
        ASSERT_TRUE(GxMovie::Open(1, u"a.mpg", &m_Texture, 1, 0));
        ASSERT_TRUE(GxMovie::Play(1, 0, 0));
        FillEverything(m_Data);
        for (uint32_t ch : {0u, 2u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u}) m_Sound.SetPlaying(ch, "x");
        // The value 30 differs from the 100 the resets are expected to restore. TearDown puts 100
        // back so later tests start from it.
        g_GxBgmRestrainPercent = 30;
    }
    void TearDown() override
    {
        GxMovie::Release();
        g_GxBgmRestrainPercent = 100;
    }
    // An exact match against the recorded call lines. A different argument, such as "StopBGM 1",
    // does not count.
    bool Called(const std::vector<std::string>& calls, const std::string& line)
    {
        return std::find(calls.begin(), calls.end(), line) != calls.end();
    }

    GxTestGameFolder m_Folder;
    GxRecordingSound m_Sound;
    GxTextureMovie m_Texture;
    GxUserData m_Data{nullptr};
};

// With false, only the music survives a new game. Every other channel gets a zero-time fade-out,
// the movie stops, the restraint returns to 100, and the log and hold words clear.
TEST_F(UserDataResetTest, NewGameKeepingTheMusicStopsEverythingElse)
{
    m_Data.ResetForNewGame(false);
    // The recorded calls are taken once into a local and searched by the checks below.
    const std::vector<std::string> calls = m_Sound.TakeCalls();
    EXPECT_FALSE(Called(calls, "StopBGM 0"));
    EXPECT_TRUE(m_Sound.channels[0].playing);
    EXPECT_EQ(m_Data.m_BGMRecord.m_FileName, u"bgm01");
    EXPECT_EQ(m_Data.m_BGMRecord.m_LoopPosTime, 20u);
    for (uint32_t ch : {2u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u}) {
        EXPECT_FALSE(m_Sound.channels[ch].playing) << ch;
        EXPECT_TRUE(Called(calls, "FadeOutStream " + std::to_string(ch) + " 0")) << ch;
    }
    EXPECT_TRUE(m_Data.m_BGVRecord.m_FileName.empty());
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(m_Data.m_SERecord[i].m_FileName.empty());
        EXPECT_TRUE(m_Data.m_VoiceRecord[i].m_FileName.empty());
    }
    EXPECT_FALSE(GxMovie::IsPlaying(1));
    EXPECT_EQ(g_GxBgmRestrainPercent, 100);
    EXPECT_TRUE(m_Data.m_MessageLog.empty());
    ExpectWaitWordsClear(m_Data);
    // The window-hide flag set by FillEverything is expected to outlast a new-game reset.
    EXPECT_TRUE(m_Data.m_HideWindowByCommandFlag);
}

// With true, the music stops through StopBGM 0 and its record is emptied as well.
TEST_F(UserDataResetTest, NewGameWithTheStopFlagStopsTheMusicAtOnce)
{
    m_Data.ResetForNewGame(true);
    EXPECT_TRUE(Called(m_Sound.TakeCalls(), "StopBGM 0"));
    EXPECT_FALSE(m_Sound.channels[0].playing);
    EXPECT_TRUE(m_Data.m_BGMRecord.m_FileName.empty());
}

// The battle-map reset keeps the log, the open choice menu, the title, the music and the movie. It
// stops ambience and effects, and empties the sound records.
TEST_F(UserDataResetTest, BattleMapKeepsLogChoicesAndMusic)
{
    m_Data.ResetForBattleMap();
    const std::vector<std::string> calls = m_Sound.TakeCalls();
    EXPECT_EQ(m_Data.m_MessageLog.size(), 1u);
    EXPECT_TRUE(m_Data.m_IsSelecting);
    EXPECT_EQ(m_Data.m_SelectHash, u"menu");
    EXPECT_EQ(m_Data.m_LastSelectNum, 3);
    EXPECT_EQ(m_Data.m_BGMRecord.m_FileName, u"bgm01");
    EXPECT_TRUE(m_Sound.channels[0].playing);
    EXPECT_FALSE(Called(calls, "StopBGM 0"));
    // Ambience and effects stop; voices play on with their records emptied.
    EXPECT_FALSE(m_Sound.channels[2].playing);
    for (uint32_t ch = 4; ch < 8; ++ch) EXPECT_FALSE(m_Sound.channels[ch].playing) << ch;
    // Voice channels 8 to 11 keep playing even though their records are emptied.
    for (uint32_t ch = 8; ch < 12; ++ch) EXPECT_TRUE(m_Sound.channels[ch].playing) << ch;
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(m_Data.m_SERecord[i].m_FileName.empty());
        EXPECT_TRUE(m_Data.m_VoiceRecord[i].m_FileName.empty());
    }
    EXPECT_TRUE(m_Data.m_BGVRecord.m_FileName.empty());
    ExpectWaitWordsClear(m_Data);
    EXPECT_TRUE(m_Data.m_HideWindowByCommandFlag);
    EXPECT_TRUE(GxMovie::IsPlaying(1));
    EXPECT_EQ(m_Data.m_GameDataTitle, u"title");
}

// Against the null layer, every play and query returns false, while stopping and updating return
// true.
TEST(SoundFacade, NullLayerRefusesEveryPlayAndChannelsOutOfRange)
{
    GxNullSoundBackend none;
    GxSound::SetBackend(&none);
    EXPECT_FALSE(GxSound::Create(0, 0));
    EXPECT_FALSE(GxSound::PlayBGM(u"a.ogg", 0, 0, 0, 0, 0, 0));
    EXPECT_FALSE(GxSound::PlayStreamFromFile(4, u"a.ogg", 0, 0, 0, 0, 0, 0));
    EXPECT_FALSE(GxSound::PlayOneShot(nullptr, u"a.ogg", 0, 0, 0, 0, 0));
    EXPECT_FALSE(GxSound::IsStreamPlaying(0));
    EXPECT_TRUE(GxSound::StopBGM(0));
    EXPECT_TRUE(GxSound::StopAllOneShot());
    EXPECT_TRUE(GxSound::Update());
    GxSound::Release();
    // After Release, a recording layer is made. Channels 32 and 40 are refused, and its call list
    // stays empty.
    GxRecordingSound sound;
    EXPECT_FALSE(GxSound::PlayStreamFromFile(32, u"a.ogg", 0, 0, 0, 0, 0, 0));
    EXPECT_FALSE(GxSound::StopStream(32));
    EXPECT_FALSE(GxSound::FadeOutStream(40, 0));
    EXPECT_TRUE(sound.calls.empty());
}

}  // namespace
namespace {

// What a back-log row shows of an entry: its text laid out whole as the row's text window lays
// it out, the last page's records.
struct RowPicture
{
    // The laid-out characters, with their positions and colours, that ExpectRowShows compares.
    std::vector<GxMessageCharElement> chars;
    std::vector<GxMessageRubyElement> rubies;
};

// Builds a row the way the back log shows it: the name in 【】, a %r line break, then the message,
// cut at the first U+0000. It lays the row out to the end with fixed font sizes and the given
// width.
RowPicture LayRow(const std::u16string& name, const std::u16string& message, int32_t width, bool noWrap)
{
    std::u16string row = name.empty() ? message : u"【" + name + u"】%r" + message;
    // find returns npos when there is no U+0000, and substr(0, npos) then keeps the whole row.
    row = row.substr(0, row.find(u'\0'));
    GxMessageLayout l(&row, false);
    l.Bind(0xFFEEEEEEu);
    l.Restart();
    l.SetTextRegion(0, 0, width, 200);
    l.m_TextFontSize = 20;
    l.m_RubyFontSize = 10;
    l.m_TextTotalHeight = 31;
    l.m_DisenableAutoNewline = noWrap;
    l.m_TextColor = 0xFFEEEEEEu;
    // The do-while processes at least one character even if the count is already zero.
    do {
        l.ProcessNextChar();
    } while (l.GetRestCharCount() > 0);
    return {l.m_ShowChars, l.m_Rubies};
}

// The records of the kept entry are the first ones of the whole entry's (all of them when same).
void ExpectRowShows(const RowPicture& kept, const RowPicture& whole, bool same)
{
    // With same, the kept row must have exactly as many characters and rubies as the whole page.
    // Otherwise it may be only a prefix of them.
    if (same) {
        EXPECT_EQ(kept.chars.size(), whole.chars.size());
        EXPECT_EQ(kept.rubies.size(), whole.rubies.size());
    }
    // These bounds checks come before the loops index whole with kept's indices.
    ASSERT_LE(kept.chars.size(), whole.chars.size());
    ASSERT_LE(kept.rubies.size(), whole.rubies.size());
    for (size_t i = 0; i < kept.chars.size(); ++i) {
        const GxMessageCharElement &a = kept.chars[i], &b = whole.chars[i];
        ASSERT_TRUE(a.m_Char == b.m_Char && a.m_OffsetPos.x == b.m_OffsetPos.x && a.m_OffsetPos.y == b.m_OffsetPos.y &&
                    a.m_Color == b.m_Color)
            << "character " << i;
    }
    for (size_t i = 0; i < kept.rubies.size(); ++i) {
        const GxMessageRubyElement &a = kept.rubies[i], &b = whole.rubies[i];
        ASSERT_TRUE(a.m_Text == b.m_Text && a.m_RubyCharWidth == b.m_RubyCharWidth &&
                    a.m_RubyUnderCharWidth == b.m_RubyUnderCharWidth && a.m_OffsetPos.x == b.m_OffsetPos.x &&
                    a.m_OffsetPos.y == b.m_OffsetPos.y)
            << "ruby " << i;
    }
}

// Reserves part.size() * times up front; the back-log tests build strings of millions of units
// this way.
std::u16string Repeat(std::u16string_view part, size_t times)
{
    std::u16string s;
    s.reserve(part.size() * times);
    for (size_t i = 0; i < times; ++i) s += part;
    return s;
}

TEST(UserData, BackLogKeepsOfAMessageWhatARowCanShow)
{
    // The ruby symbols of the settings' defaults: ≪base／reading≫.
    const std::u16string page = u"%a(0xFF102030)色のついた≪漢字／かんじ≫と%a元の色。";
    struct Case
    {
        const char* what;
        std::u16string name, message;
        bool same;         // a row no wider than the pen's reach shows all it showed before
        // Bounds the entry's name and message lengths together, in UTF-16 units.
        size_t maxUnits;   // what the entry may keep of name and message together
    };
    const std::u16string plain = u"はじめの字";
    // 5 units repeated 400000 times gives a run of 2,000,000 units, far beyond any kept bound.
    const std::u16string longRun = Repeat(u"あいうえお", 400000);
    const Case cases[] = {
        {"a short message is kept as it is", u"ルコ", page, true, 64},
        {"a long message with a short last page keeps that page and its colour", u"ルコ",
         longRun + u"%a(0x00FF00)" + longRun + u"%p" + plain + page, true, 128},
        {"a colour reset before the last page is put back", u"",
         u"%a(0xFF00FF)" + longRun + u"%a%p(括弧で始まる)" + page, true, 128},
        {"a name's colour reaches a message whose pages set none", u"%a(0x123456)ルコ",
         longRun + u"%p" + plain + page, true, 128},
        {"a long page keeps what a page can hold", u"", longRun, true, kGxBoundMessagePageChars},
        {"\"%p\" inside a ruby base is no new page", u"",
         longRun + u"%p≪前%p後／よみ≫" + plain + page, true, 128},
        {"a line of more characters than a page holds ends what is kept", u"", longRun + u"%r" + plain, false,
         kGxBoundMessagePageChars},
        {"a page of commands keeps its first units", u"", Repeat(u"%w", 200000) + page, false, kGxBoundBackLogPageUnits},
        {"a ruby reading of megabytes is not cut inside", u"",
         page + u"≪字／" + Repeat(u"よ", 1000000) + u"≫" + page, false, kGxBoundBackLogPageUnits},
        {"of several long pages the last is kept", u"",
         longRun + u"%p" + longRun + u"%a(0x00FF00)%p" + longRun + u"%p" + plain + page, true, 128},
        {"a U+0000 still ends the row", u"", longRun + u"%p" + page + std::u16string(1, u'\0') + longRun, true, 128},
        {"a page of many short lines", u"", Repeat(u"あ%r", 300000), true, 3 * kGxBoundMessagePageChars},
    };
    GxUserData d(nullptr);
    // The same object takes every case in turn, so each check reads the entry it just appended
    // with back().
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d.AppendMessageLog(c.name, c.message, false, false);
        const GxMessageLogElement& e = d.m_MessageLog.back();
        // The first case is a short page, and it must still be stored whole, as the check after
        // the loop confirms.
        EXPECT_LE(e.m_Name.size() + e.m_Message.size(), c.maxUnits);
        // The last entry is the message's last page, a row of its own under the speaker's name.
        const std::u16string lastPage = GxSplitLogPages(c.message).back();
        // Rows are laid at two widths, wrapped and unwrapped. Full equality is only required when
        // the width is within kShowLimitX.
        for (int32_t width : {300, 5000})
            for (bool noWrap : {false, true})
                ExpectRowShows(LayRow(e.m_Name, e.m_Message, width, noWrap), LayRow(c.name, lastPage, width, noWrap),
                               c.same && width <= GxMessageLayout::kShowLimitX);
    }
    // The text that fits stays byte for byte.
    EXPECT_EQ(d.m_MessageLog.front().m_Message, page);
    // Of a long first page and a short second, only the page marker and the last page remain.
    EXPECT_EQ(GxBoundLogText(longRun + u"%p" + page), u"%p" + page);
}

// 120 appends of about 1 Mi units each: 2^20 × "あ", 2^19 × "%w", and 2^18 × "ab%r". A name of the
// same text is given on odd appends.
TEST(UserData, AHundredHugeMessagesKeepABoundedBackLog)
{
    // Each its own shape: characters alone, commands, and both with a name of the same size.
    const std::u16string shapes[] = {Repeat(u"あ", 1 << 20), Repeat(u"%w", 1 << 19), Repeat(u"ab%r", 1 << 18)};
    GxUserData d(nullptr);
    for (int i = 0; i < 120; ++i) {
        const std::u16string& text = shapes[i % 3];
        d.AppendMessageLog(i % 2 ? text : u"", text, false, false);
    }
    // The cap of 100 entries holds even for huge entries.
    ASSERT_EQ(d.m_MessageLog.size(), 100u);
    size_t bytes = 0;
    for (const GxMessageLogElement& e : d.m_MessageLog)
        bytes += (e.m_Name.capacity() + e.m_Message.capacity()) * sizeof(char16_t);
    // 100 entries of 2 x 1 Mi units held 400 MiB before; a name and a page of 32 Ki units each
    // at most now.
    EXPECT_LE(bytes, 100u * 2 * (kGxBoundBackLogPageUnits + 16) * sizeof(char16_t));
    // Prints the measured total for reading and does not affect the result.
    std::printf("100 back-log entries of huge messages keep %zu KiB\n", bytes / 1024);
}

}  // namespace
