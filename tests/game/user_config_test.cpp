// The player's options: defaults, the attenuation of every volume, "userconf.dat" written and
// read back, and what a damaged or foreign file does.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/GxContentWriter.h"
#include "game/DBRukoChar.h"
#include "game/GxGameStartup.h"
#include "game/GxUserConfig.h"
#include "tests/game/game_test_util.h"
#include "tests/graphics/graphics_test_support.h"
#include "tests/support/GxFailingDisk.h"

using gametest::GameFolderTest;

namespace {

// GxVolumeToAttenuation maps a percentage to an attenuation, 0 at 100 and -9600 at 0. Values
// outside 0..100 are clamped first, so 150 gives the same 0 as 100 and -20 the same -9600 as 0.
// The rows in between are the reference points the volume getters below are checked against; for
// example 80 gives -480 and 50 gives -1440.
TEST(UserConfigVolume, AttenuationOfPercentages)
{
    const struct { int32_t p, a; } table[] = {{100, 0},     {80, -480},   {50, -1440}, {10, -4128},
                                              {1, -6528},   {0, -9600},   {40, -1920}, {150, 0},
                                              {-20, -9600}};
    // The percentage is streamed with each failure so the row that broke is named.
    for (const auto& c : table) EXPECT_EQ(GxVolumeToAttenuation(c.p), c.a) << c.p;
}

// The restrain share lives in the global g_GxBgmRestrainPercent and the voice groups in the global
// character table, so each test starts from a share of 100 and leaves both as it found them for
// the tests after it.
class UserConfigVolumeTest : public ::testing::Test
{
protected:
    void SetUp() override { g_GxBgmRestrainPercent = 100; }
    void TearDown() override
    {
        g_GxBgmRestrainPercent = 100;
        // Clearing the character table drops the rows 7 to 9 that the voice test fills; without it
        // their VoiceVolumeID values would reach later tests.
        GxGetDBRukoChar().Clear();
    }
    GxUserConfig c;
};

TEST_F(UserConfigVolumeTest, MusicBlendsTowardsTheRestrainedShare)
{
    // With the share at 0 the music plays at BGM x RestrainBGM / 100 = 80 x 50 / 100 = 40 percent.
    // At 100 it plays at the full 80 percent, and at 50 it lies halfway, at 60 percent. The master
    // at 0 silences it whatever the share.
    c.m_Volume_BGM = 80;
    c.m_Volume_RestrainBGM = 50;
    g_GxBgmRestrainPercent = 0;
    EXPECT_EQ(c.GetBGMVolume(), -1920);  // 40 %
    g_GxBgmRestrainPercent = 100;
    EXPECT_EQ(c.GetBGMVolume(), -480);  // 80 %
    g_GxBgmRestrainPercent = 50;
    EXPECT_EQ(c.GetBGMVolume(), GxVolumeToAttenuation(60));
    c.m_Volume_Master = 0;
    EXPECT_EQ(c.GetBGMVolume(), -9600);
}

TEST_F(UserConfigVolumeTest, FullVolumesGiveNoAttenuationAndMasterZeroSilencesAll)
{
    c.m_Volume_BGM = 100;
    EXPECT_EQ(c.GetBGMVolume(), 0);
    EXPECT_EQ(c.GetBGVVolume(false), 0);
    EXPECT_EQ(c.GetSoundVolume(), 0);
    EXPECT_EQ(c.GetMovieVolume(), 0);
    EXPECT_EQ(c.GetVoiceVolume(0), 0);
    // The argument true gives -9600 even with every volume full, while false follows the volumes.
    EXPECT_EQ(c.GetBGVVolume(true), -9600);
    // Once the master is 0, every kind, voice included, reaches -9600.
    c.m_Volume_Master = 0;
    for (int32_t v : {c.GetBGMVolume(), c.GetBGVVolume(false), c.GetSoundVolume(), c.GetMovieVolume(),
                      c.GetVoiceVolume(0)})
        EXPECT_EQ(v, -9600);
}

TEST_F(UserConfigVolumeTest, KindsCombineWithTheMaster)
{
    // Each kind is scaled by the master as master x kind / 100. Sound gives 50 x 20 / 100 = 10
    // percent, which is -4128. Movie gives 50 x 100 / 100 = 50 percent, which is -1440. The
    // background voice gives 50 x 2 / 100 = 1 percent, which is -6528.
    c.m_Volume_Master = 50;
    c.m_Volume_Sound = 20;  // 10 %
    c.m_Volume_Movie = 100;
    c.m_Volume_BGV = 2;     // 1 %
    EXPECT_EQ(c.GetSoundVolume(), -4128);
    EXPECT_EQ(c.GetMovieVolume(), -1440);
    EXPECT_EQ(c.GetBGVVolume(false), -6528);
}

TEST_F(UserConfigVolumeTest, VoiceVolumeFollowsTheCharactersGroup)
{
    // A character's row names its voice group through VoiceVolumeID, and that group's entry of
    // m_Volume_Voice is scaled by m_Volume_VoiceMaster. Character 7 in group 3 at 50, with the
    // master voice at 100, plays at 50 percent, -1440. Group 32 lies past the last of the 32
    // entries, and -1 before the first.
    GxGetDBRukoChar().GetRow(7)->VoiceVolumeID = 3;
    GxGetDBRukoChar().GetRow(8)->VoiceVolumeID = 32;
    GxGetDBRukoChar().GetRow(9)->VoiceVolumeID = -1;
    c.m_Volume_Voice[3] = 50;
    c.m_Volume_VoiceMaster = 100;
    EXPECT_EQ(c.GetVoiceVolume(7), -1440);
    c.m_Volume_VoiceMaster = 20;  // 50 x 20 / 100 = 10 %
    EXPECT_EQ(c.GetVoiceVolume(7), -4128);
    // Saved games and data carry these numbers: out of range is silence, never a stray read.
    for (int32_t id : {8, 9, -1, 80, 1000}) EXPECT_EQ(c.GetVoiceVolume(id), -9600) << id;
}

TEST(UserConfigDefaults, SetDefaultKeepsThePageAndTheLastFile)
{
    // A new object starts on page 0 with no last file (-1), a text wait of 60, music at 80 and
    // every voice group at 100.
    GxUserConfig c;
    EXPECT_EQ(c.m_GameDataPage, 0);
    EXPECT_EQ(c.m_LastGameDataFileNum, -1);
    EXPECT_EQ(c.m_TextWaitTime, 60);
    EXPECT_EQ(c.m_Volume_BGM, 80);
    EXPECT_TRUE(c.m_WaitVoiceEndOnAutoMode);
    for (int32_t v : c.m_Volume_Voice) EXPECT_EQ(v, 100);
    c.m_GameDataPage = 4;
    c.m_LastGameDataFileNum = 17;
    c.m_Volume_BGM = 3;
    c.m_Volume_Voice[31] = 1;
    c.m_StopScreenSaver = false;
    // SetDefault puts every option back, the screen saver flag and voice group 31 among them. It
    // leaves the save-data page and the last file number as the player left them.
    c.SetDefault();
    EXPECT_EQ(c.m_GameDataPage, 4);
    EXPECT_EQ(c.m_LastGameDataFileNum, 17);
    EXPECT_EQ(c.m_Volume_BGM, 80);
    EXPECT_EQ(c.m_Volume_Voice[31], 100);
    EXPECT_TRUE(c.m_StopScreenSaver);
}

// Every field away from its default, each to a different value.
GxUserConfig Changed()
{
    GxUserConfig c;
    // The counter gives the voice groups 1 to 32, a different value each, so a file that swapped
    // or shifted two of them would not read back equal.
    int32_t n = 1;
    c.m_ScreenMode = 1;
    c.m_TextWaitTime = 11;
    c.m_TextLongWaitTime = 222;
    c.m_AutoWaitTime = 3333;
    c.m_TextWindowOpacity = 44;
    c.m_AllowSkipUnreadText = true;
    c.m_FastShowReadedText = false;
    c.m_ChangeColorReadedText = false;
    c.m_ChangeColorSelectedMenu = false;
    c.m_KeepAutoModeAfterSelect = true;
    c.m_KeepSkipModeAfterSelect = true;
    c.m_StopScreenSaver = false;
    c.m_VoiceStopTiming = true;
    c.m_WaitVoiceEndOnAutoMode = false;
    c.m_GameDataPage = 5;
    c.m_LastGameDataFileNum = 66;
    c.m_Volume_Master = 91;
    c.m_Volume_BGM = 92;
    c.m_Volume_BGV = 93;
    c.m_Volume_System = 94;
    c.m_Volume_Sound = 95;
    c.m_Volume_Movie = 96;
    c.m_Volume_RestrainBGM = 97;
    c.m_Volume_VoiceMaster = 98;
    for (int32_t& v : c.m_Volume_Voice) v = n++;
    c.m_Game_SkipBattleEffect = true;
    c.m_Game_SkipSpecialAttackEffect = true;
    c.m_Game_SkipBattleVoice = true;
    c.m_Game_MapScrollSpeed_ScreenEdge = 7;
    c.m_Game_MapScrollSpeed_CursorKey = 8;
    return c;
}

// Compares field by field rather than as a whole, so a failure names the option that did not
// survive. A field added to the options is covered only once it is added here and to Changed().
void ExpectEqual(const GxUserConfig& a, const GxUserConfig& b)
{
    EXPECT_EQ(a.m_ScreenMode, b.m_ScreenMode);
    EXPECT_EQ(a.m_TextWaitTime, b.m_TextWaitTime);
    EXPECT_EQ(a.m_TextLongWaitTime, b.m_TextLongWaitTime);
    EXPECT_EQ(a.m_AutoWaitTime, b.m_AutoWaitTime);
    EXPECT_EQ(a.m_TextWindowOpacity, b.m_TextWindowOpacity);
    EXPECT_EQ(a.m_AllowSkipUnreadText, b.m_AllowSkipUnreadText);
    EXPECT_EQ(a.m_FastShowReadedText, b.m_FastShowReadedText);
    EXPECT_EQ(a.m_ChangeColorReadedText, b.m_ChangeColorReadedText);
    EXPECT_EQ(a.m_ChangeColorSelectedMenu, b.m_ChangeColorSelectedMenu);
    EXPECT_EQ(a.m_KeepAutoModeAfterSelect, b.m_KeepAutoModeAfterSelect);
    EXPECT_EQ(a.m_KeepSkipModeAfterSelect, b.m_KeepSkipModeAfterSelect);
    EXPECT_EQ(a.m_StopScreenSaver, b.m_StopScreenSaver);
    EXPECT_EQ(a.m_VoiceStopTiming, b.m_VoiceStopTiming);
    EXPECT_EQ(a.m_WaitVoiceEndOnAutoMode, b.m_WaitVoiceEndOnAutoMode);
    EXPECT_EQ(a.m_GameDataPage, b.m_GameDataPage);
    EXPECT_EQ(a.m_LastGameDataFileNum, b.m_LastGameDataFileNum);
    EXPECT_EQ(a.m_Volume_Master, b.m_Volume_Master);
    EXPECT_EQ(a.m_Volume_BGM, b.m_Volume_BGM);
    EXPECT_EQ(a.m_Volume_BGV, b.m_Volume_BGV);
    EXPECT_EQ(a.m_Volume_System, b.m_Volume_System);
    EXPECT_EQ(a.m_Volume_Sound, b.m_Volume_Sound);
    EXPECT_EQ(a.m_Volume_Movie, b.m_Volume_Movie);
    EXPECT_EQ(a.m_Volume_RestrainBGM, b.m_Volume_RestrainBGM);
    EXPECT_EQ(a.m_Volume_VoiceMaster, b.m_Volume_VoiceMaster);
    for (int i = 0; i < GxUserConfig::kVoiceVolumeCount; ++i) EXPECT_EQ(a.m_Volume_Voice[i], b.m_Volume_Voice[i]) << i;
    EXPECT_EQ(a.m_Game_SkipBattleEffect, b.m_Game_SkipBattleEffect);
    EXPECT_EQ(a.m_Game_SkipSpecialAttackEffect, b.m_Game_SkipSpecialAttackEffect);
    EXPECT_EQ(a.m_Game_SkipBattleVoice, b.m_Game_SkipBattleVoice);
    EXPECT_EQ(a.m_Game_MapScrollSpeed_ScreenEdge, b.m_Game_MapScrollSpeed_ScreenEdge);
    EXPECT_EQ(a.m_Game_MapScrollSpeed_CursorKey, b.m_Game_MapScrollSpeed_CursorKey);
}

class UserConfigFileTest : public GameFolderTest
{
protected:
    // A "BCD" file written value by value, for files the options object would never write.
    template <class Fill>
    void WriteFile(const char* tag, Fill&& fill)
    {
        // The file is opened in binary mode so the writer's bytes reach the disk unchanged. An
        // ASSERT in a void helper only returns from the helper, so the test goes on and its own
        // Load meets whatever file was left.
        FILE* f = std::fopen((m_Root / "userconf.dat").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        GxContentBinaryWriter w(f);
        // The tag is passed as given, with the version 100; fill then writes whatever values the
        // test wants, in the order it wants.
        w.WriteHeader(tag, 100);
        fill(w);
        // A writer error would hand Load something other than the file the test meant to build.
        EXPECT_EQ(w.GetErrorCount(), 0);
        std::fclose(f);
    }
};

TEST_F(UserConfigFileTest, EveryOptionReadsBackInOrder)
{
    const GxUserConfig saved = Changed();
    // The save runs on a temporary copy so that saved stays const and untouched for the
    // comparison.
    ASSERT_TRUE(GxUserConfig(saved).Save(nullptr));
    GxUserConfig loaded;
    ASSERT_TRUE(loaded.Load(nullptr));
    ExpectEqual(loaded, saved);
}

TEST_F(UserConfigFileTest, StoredFormIsTheHeaderThenOneValuePerField)
{
    // Saved with default values, since only the layout is checked here.
    ASSERT_TRUE(GxUserConfig().Save(nullptr));
    std::string bytes;
    {
        FILE* f = std::fopen((m_Root / "userconf.dat").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
        std::fclose(f);
    }
    // A 20-byte header, 49 32-bit values (5 bytes each, the 32 voice volumes among them) and
    // 12 bools (2 bytes each); nothing follows.
    const size_t header = 20;
    // Each value is a one-byte type tag followed by its data, so 4-byte values take 5 bytes and
    // bools take 2: 20 + 49 x 5 + 12 x 2 = 289 bytes.
    ASSERT_EQ(bytes.size(), header + 49u * 5 + 12u * 2);
    // The header opens with the tag "BCD" and a zero byte.
    EXPECT_EQ(bytes.compare(0, 4, std::string("BCD\0", 4)), 0);
    EXPECT_EQ(static_cast<uint8_t>(bytes[header]), VALTYPE_GxS32);  // m_ScreenMode
    // Five 32-bit values precede the first bool, so its type tag sits 5 x 5 = 25 bytes after the
    // header.
    EXPECT_EQ(static_cast<uint8_t>(bytes[header + 25]), VALTYPE_GxBool);  // m_AllowSkipUnreadText
}

// The fixture's m_Root is the folder that Save(nullptr) and Load(nullptr) use, since the tests
// look for "userconf.dat" there after a save.
TEST_F(UserConfigFileTest, MissingFileAndForeignTagChangeNothing)
{
    GxUserConfig c = Changed();
    // With no file yet, Load fails and c keeps every changed value.
    EXPECT_FALSE(c.Load(nullptr));
    // A file under the permanent data's tag "BPD" is refused even though its one value would fit,
    // so nothing is read from it.
    WriteFile("BPD", [](GxContentWriterBase& w) { w.WriteGxS32Alt("m_ScreenMode", 0); });
    EXPECT_FALSE(c.Load(nullptr));
    ExpectEqual(c, Changed());
    // An empty file has no header and is refused the same way.
    WriteBytes("userconf.dat", "");
    EXPECT_FALSE(c.Load(nullptr));
    ExpectEqual(c, Changed());
}

TEST_F(UserConfigFileTest, ShortFileKeepsWhatItLacks)
{
    // Only two values follow the header; the read stops at the end without failing.
    WriteFile("BCD", [](GxContentWriterBase& w) {
        w.WriteGxS32Alt("m_ScreenMode", 1);
        w.WriteGxS32Alt("m_TextWaitTime", 5);
    });
    GxUserConfig c;
    // Load succeeds and takes both values. Every field the file lacks keeps what the object held,
    // here the constructor's 480 and 80.
    EXPECT_TRUE(c.Load(nullptr));
    EXPECT_EQ(c.m_ScreenMode, 1);
    EXPECT_EQ(c.m_TextWaitTime, 5);
    EXPECT_EQ(c.m_TextLongWaitTime, 480);
    EXPECT_EQ(c.m_Volume_BGM, 80);
}

TEST_F(UserConfigFileTest, LoadedVolumesAndOpacityAreClamped)
{
    GxUserConfig wild = Changed();
    // Out-of-range values for the master, music, two voice groups and the opacity are saved and
    // then read back.
    wild.m_Volume_Master = 250;
    wild.m_Volume_BGM = -40;
    wild.m_Volume_Voice[0] = 1000;
    wild.m_Volume_Voice[31] = -1;
    wild.m_TextWindowOpacity = 999;
    ASSERT_TRUE(wild.Save(nullptr));
    GxUserConfig c;
    ASSERT_TRUE(c.Load(nullptr));
    // Volumes come back within 0 to 100 and the opacity at 255 at most. Values already in range,
    // such as voice group 1 at 2, stay as they were.
    EXPECT_EQ(c.m_Volume_Master, 100);
    EXPECT_EQ(c.m_Volume_BGM, 0);
    EXPECT_EQ(c.m_Volume_Voice[0], 100);
    EXPECT_EQ(c.m_Volume_Voice[31], 0);
    EXPECT_EQ(c.m_Volume_Voice[1], 2);
    EXPECT_EQ(c.m_TextWindowOpacity, 255);
    // The clamped master of 100 and the sound at 95 give 100 x 95 / 100 = 95 percent, so the clamp
    // reaches the getters too.
    EXPECT_EQ(c.GetSoundVolume(), GxVolumeToAttenuation(95));
}

TEST_F(UserConfigFileTest, SaveIntoAMissingFolderFails)
{
    GxUserConfig c;
    ASSERT_TRUE(c.Save(nullptr));
    // The options of a folder that cannot be written are not reported as saved.
    std::filesystem::permissions(m_Root, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // The superuser passes permission checks, so the refusal is only expected for other users.
    const bool root = geteuid() == 0;
    if (!root) {
        EXPECT_FALSE(c.Save(nullptr));
    }
    // Full permissions come back, and the file of the first save still loads.
    std::filesystem::permissions(m_Root, std::filesystem::perms::owner_all);
    EXPECT_TRUE(GxUserConfig().Load(nullptr));
}

}  // namespace

namespace {

// Returns the empty string when the file cannot be opened, so a missing file compares like an
// empty one. The name is opened as given, relative to the current directory.
std::string ReadAll(const char* name)
{
    std::string bytes;
    FILE* f = std::fopen(name, "rb");
    if (!f) return bytes;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
    return bytes;
}

// Reads the error log afresh on each call, so every check sees the lines written up to that point.
std::u16string ErrorLog() { return gxtest::ReadLog("error.log"); }

// Only a change is written: what was read or written last, or what a refused write held, is
// not written again; a refusal is logged with the system's reason and the old file stays.
TEST_F(UserConfigFileTest, SaveIfChangedWritesOnlyAChangeAndNamesTheReasonOfARefusal)
{
    // The failing disk counts writes per file name from here on and can refuse them with a chosen
    // condition.
    gxtest::FailingDisk disk;
    GxUserConfig c = Changed();
    ASSERT_TRUE(c.Save(nullptr));
    // Save records what it wrote, so the same content right after is not written again.
    EXPECT_EQ(c.SaveIfChanged(nullptr), GxKeptWrite::Unchanged);
    GxUserConfig loaded;
    ASSERT_TRUE(loaded.Load(nullptr));
    // Load records what it read as well, so a freshly loaded object asks for no write; the counter
    // shows that only the first Save reached the disk.
    EXPECT_EQ(loaded.SaveIfChanged(nullptr), GxKeptWrite::Unchanged);
    EXPECT_EQ(disk.Writes("userconf.dat"), 1);
    loaded.m_AllowSkipUnreadText = false;
    // One changed bool is enough to make the content differ and be written.
    EXPECT_EQ(loaded.SaveIfChanged(nullptr), GxKeptWrite::Written);
    EXPECT_EQ(disk.Writes("userconf.dat"), 2);

    const std::string before = ReadAll("userconf.dat");
    // From here, writes of "userconf.dat" fail as they would on a full disk.
    disk.Set(gxtest::GxDiskFault::Full, {"userconf.dat"});
    loaded.m_Volume_BGM = 1;
    EXPECT_EQ(loaded.SaveIfChanged(nullptr), GxKeptWrite::Failed);
    EXPECT_EQ(loaded.SaveIfChanged(nullptr), GxKeptWrite::Unchanged) << "the refused content is not tried again";
    // The refused write left the earlier file exactly as it was.
    EXPECT_EQ(ReadAll("userconf.dat"), before);
    // The log line names the object, the file and the system's text for the error.
    EXPECT_NE(ErrorLog().find(u"Error/GxUserConfig Save Failed(userconf.dat: No space left on device)"),
              std::u16string::npos)
        << GxWideToUtf8(ErrorLog());
    disk.Set(gxtest::GxDiskFault::ReadOnly, {"userconf.dat"});
    loaded.m_Volume_BGM = 2;
    EXPECT_EQ(loaded.SaveIfChanged(nullptr), GxKeptWrite::Failed);
    // A plain Save reports the same refusal as false.
    EXPECT_FALSE(loaded.Save(nullptr));
    EXPECT_NE(ErrorLog().find(u"Save Failed(userconf.dat: Read-only file system)"), std::u16string::npos);
    // Room again: the next change is written (the refused one waits for it or for the quit).
    disk.Set(gxtest::GxDiskFault::None, {});
    EXPECT_EQ(loaded.SaveIfChanged(nullptr), GxKeptWrite::Unchanged);
    loaded.m_Volume_BGM = 3;
    EXPECT_EQ(loaded.SaveIfChanged(nullptr), GxKeptWrite::Written);
    // A new object reading the file confirms that the write carried the latest value.
    GxUserConfig again;
    ASSERT_TRUE(again.Load(nullptr));
    EXPECT_EQ(again.m_Volume_BGM, 3);
}

}  // namespace
