// The data kept across plays: flag bits, the set-all and group operations over the tables,
// "permanent.dat" in both forms with the script's permanent variables, and what damaged files
// and crashes leave.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "core/GxAtomicFile.h"
#include "core/GxContentWriter.h"
#include "core/GxFile.h"
#include "game/DBCGMode.h"
#include "game/DBRPMode.h"
#include "game/GxUserDataPerman.h"
#include "moa/GxMoaScriptHost.h"
#include "tests/game/game_test_util.h"
#include "tests/graphics/graphics_test_support.h"
#include "tests/support/GxFailingDisk.h"

using gametest::GameFolderTest;

namespace {

// Reads the whole file as bytes; a missing file gives an empty string. The extra parentheses
// around the first iterator keep the line from being parsed as a function declaration.
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(FlagBits, GrowOnSetAndReadFalseBeyondTheEnd)
{
    GxUserDataPerman p(nullptr);
    // Flags are kept in 32-bit words. Bit 40 lies in word 40 / 32 = 1, at bit 40 % 32 = 8, so the
    // vector grows to two words and word 1 holds 1 << 8.
    p.SetReadedMessageFlag(u"script01", 40);
    const GxFlagBits& bits = p.m_ReadedMessageFlags.at(u"script01");
    ASSERT_EQ(bits.size(), 2u);
    EXPECT_EQ(bits[0], 0u);
    EXPECT_EQ(bits[1], 1u << 8);
    EXPECT_TRUE(p.GetReadedMessageFlag(u"script01", 40));
    EXPECT_FALSE(p.GetReadedMessageFlag(u"script01", 39));
    // Reading past the stored words, or at a negative index, gives false.
    EXPECT_FALSE(p.GetReadedMessageFlag(u"script01", 100));
    EXPECT_FALSE(p.GetReadedMessageFlag(u"Script01", 40)) << "keys are case-sensitive";
    EXPECT_FALSE(p.GetReadedMessageFlag(u"script01", -1));
    p.SetSelectedMenuFlag(u"hash", 0);
    p.SetSelectedMenuFlag(u"hash", 31);
    // Bits 0 and 31 share the one word: 0x1 + 0x80000000 = 0x80000001.
    EXPECT_EQ(p.m_SelectedMenuFlags.at(u"hash"), GxFlagBits{0x80000001u});
    EXPECT_TRUE(p.GetSelectedMenuFlag(u"hash", 31));
    EXPECT_FALSE(p.GetSelectedMenuFlag(u"other", 0));
}

// The CG and replay tables are global, so each test begins and ends with them empty and the rows
// set in one test do not reach another.
class PermanTablesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GxGetDBCGMode().Clear();
        GxGetDBRPMode().Clear();
    }
    void TearDown() override
    {
        GxGetDBCGMode().Clear();
        GxGetDBRPMode().Clear();
    }
};

TEST_F(PermanTablesTest, ShownPicturesByTitleGroupAndAll)
{
    GxUserDataPerman p(nullptr);
    // The key is the file name without its folders and without everything from its first dot on,
    // so "event/ev01a.v2.png" becomes "ev01a".
    p.SetShowedCG(u"event/ev01a.v2.png");
    EXPECT_EQ(p.m_ShowedCGFlags.count(u"ev01a"), 1u);
    p.m_ShowedCGFlags[u"ev01a"] = 7;
    p.SetShowedCG(u"ev01a.png");
    EXPECT_EQ(p.m_ShowedCGFlags.at(u"ev01a"), 7) << "an existing key keeps its value";

    // Row 3 names pictures in entries 0 and 2. Entry 1 stays empty and adds nothing, and entry 31
    // is not taken into the group.
    DBCGModeData* row = GxGetDBCGMode().GetRow(3);
    row->FileName[0] = u"EV03a";
    row->FileName[2] = u"EV03c";
    row->FileName[31] = u"ignored";
    GxGetDBCGMode().GetRow(5)->FileName[0] = u"EV05";
    EXPECT_TRUE(p.SetShowedCGGroup(3));
    EXPECT_EQ(p.m_ShowedCGFlags.count(u"EV03a") + p.m_ShowedCGFlags.count(u"EV03c"), 2u);
    EXPECT_EQ(p.m_ShowedCGFlags.count(u"ignored"), 0u);
    // Row 4 names no pictures, so it reports false; 200 and -1 are outside the table and report
    // false as well.
    EXPECT_FALSE(p.SetShowedCGGroup(4));
    EXPECT_FALSE(p.SetShowedCGGroup(200));
    EXPECT_FALSE(p.SetShowedCGGroup(-1));

    // SetShowedCGAll replaces the map with every name of the table, each set to 1. "ev01a", which
    // no row names, is dropped along with its value 7.
    p.SetShowedCGAll();
    EXPECT_EQ(p.m_ShowedCGFlags, (GxUserDataPerman::CGMap{{u"EV03a", 1}, {u"EV03c", 1}, {u"EV05", 1}}))
        << "stale keys are gone";
}

TEST_F(PermanTablesTest, SetAllReplayLabelsReplacesTheSet)
{
    // Only rows 0 and 199 carry labels; the rows between are empty and add nothing.
    GxGetDBRPMode().GetRow(0)->Label = u"*scene1";
    GxGetDBRPMode().GetRow(199)->Label = u"*scene9";
    GxUserDataPerman p(nullptr);
    p.m_PassedReplayLabels.insert(u"*old");
    // The set is replaced rather than added to, so "*old" goes, and a second call leaves the same
    // set.
    p.SetAllPassedReplayLabels();
    const GxUserDataPerman::LabelSet once = p.m_PassedReplayLabels;
    p.SetAllPassedReplayLabels();
    EXPECT_EQ(p.m_PassedReplayLabels, once);
    EXPECT_EQ(once, (GxUserDataPerman::LabelSet{u"*scene1", u"*scene9"}));
}

void Fill(GxUserDataPerman& p)
{
    p.SetReadedMessageFlag(u"script01", 40);
    p.SetReadedMessageFlag(u"script01", 3);
    p.SetReadedMessageFlag(u"日本語", 70);
    p.SetSelectedMenuFlag(u"hash1", 2);
    p.m_PassedReplayLabels = {u"*a", u"*b"};
    p.m_ShowedCGFlags = {{u"ev01", 1}, {u"ev02", -3}};
    p.m_ExtraOption = 0xDEADBEEFu;
}

void ExpectSame(const GxUserDataPerman& a, const GxUserDataPerman& b)
{
    EXPECT_EQ(a.m_ReadedMessageFlags, b.m_ReadedMessageFlags);
    EXPECT_EQ(a.m_SelectedMenuFlags, b.m_SelectedMenuFlags);
    EXPECT_EQ(a.m_PassedReplayLabels, b.m_PassedReplayLabels);
    EXPECT_EQ(a.m_ShowedCGFlags, b.m_ShowedCGFlags);
    EXPECT_EQ(a.m_ExtraOption, b.m_ExtraOption);
}

// The kept count follows every operation that changes the data, as a recount of the same data
// finds it, and lies above what the binary form stores of it.
TEST_F(PermanTablesTest, TheKeptCountFollowsEveryChangeAndBoundsTheStoredForm)
{
    DBCGModeData* row = GxGetDBCGMode().GetRow(3);
    row->FileName[0] = u"EV03a";
    row->FileName[2] = u"イベント03c";
    GxGetDBCGMode().GetRow(5)->FileName[0] = u"EV05";
    GxGetDBRPMode().GetRow(1)->Label = u"scene_one";
    GxGetDBRPMode().GetRow(4)->Label = u"シーン四";
    GxUserDataPerman p(nullptr);
    // A fresh object handed copies of the same containers serves as the recount that p's kept
    // count must match after each step.
    auto recounted = [](const GxUserDataPerman& from) {
        GxUserDataPerman fresh(nullptr);
        fresh.m_ReadedMessageFlags = from.m_ReadedMessageFlags;
        fresh.m_SelectedMenuFlags = from.m_SelectedMenuFlags;
        fresh.m_PassedReplayLabels = from.m_PassedReplayLabels;
        fresh.m_ShowedCGFlags = from.m_ShowedCGFlags;
        return fresh.GetKeptBytes();
    };
    // The steps run in this order on one object, each building on the state the earlier ones left.
    // They include growing a held key, keys outside ASCII, removing an absent label, a group whose
    // names are already held, the table operations and the clears.
    const std::function<void()> steps[] = {
        [&] { p.SetReadedMessageFlag(u"MAIN", 3); },
        [&] { p.SetReadedMessageFlag(u"MAIN", 700); },  // grows the words of a held key
        [&] { p.SetReadedMessageFlag(u"第二章", 1); },
        [&] { EXPECT_TRUE(p.SetSelectedMenuFlag(u"menu:12", 2).empty()); },
        [&] { EXPECT_TRUE(p.AddPassedReplayLabel(u"scene_one").empty()); },
        [&] { EXPECT_TRUE(p.SetAllPassedReplayLabels().empty()); },
        [&] { p.RemovePassedReplayLabel(u"scene_one"); },
        [&] { p.RemovePassedReplayLabel(u"absent"); },
        [&] { EXPECT_TRUE(p.SetShowedCG(u"cg/ev/名前.png").empty()); },
        [&] { EXPECT_TRUE(p.SetShowedCGGroup(3)); },
        [&] { EXPECT_TRUE(p.SetShowedCGAll().empty()); },
        [&] { p.m_ShowedCGFlags[u"direct"] = 1; },  // a change made to the container itself
        [&] { p.ClearPassedReplayLabels(); },
        [&] { p.ClearShowedCG(); },
    };
    int step = 0;
    for (const auto& change : steps) {
        SCOPED_TRACE(step++);
        change();
        EXPECT_EQ(p.GetKeptBytes(), recounted(p));
        std::string stored;
        // Builds the binary bytes of just the labels and the CG entries, one count value and then
        // each entry.
        ASSERT_TRUE(GxWriteContentBytes(true, [&](GxContentWriterBase& w) {
            w.WriteGxU32("m_PassedReplayLabels", static_cast<uint32_t>(p.m_PassedReplayLabels.size()));
            for (const std::u16string& label : p.m_PassedReplayLabels) w.WriteGxStringStdW("Key", label);
            for (const auto& [key, value] : p.m_ShowedCGFlags) {
                w.WriteGxStringStdW("Key", key);
                w.WriteGxS32("Value", value);
            }
        }, stored));
        // Each 32-bit value is a type byte and four data bytes, so the 5 bytes allow for the count
        // value that opens these bytes.
        EXPECT_LE(stored.size(), p.GetKeptBytes() + 5);
    }
}

class PermanFileTest : public GameFolderTest
{
protected:
    // The script host is global; destroying it after each test, before the base tear-down, keeps
    // one test's permanent variables from reaching the next.
    void TearDown() override
    {
        GxDestroyScriptHost();
        GameFolderTest::TearDown();
    }
    // A permanent variable of the script host with a value.
    static void SetPermanentVariable(const char16_t* name, int64_t value)
    {
        GxMoaVariableDefinition def;
        def.m_Name = name;
        def.m_Scope = MOASCOPE_EXTERN_PERMAN;
        g_MoaEx->GetVariableTable().CreateVariableFromDefinition(def);
        GxMoaVariable v;
        v.SetInt64(value);
        g_MoaEx->GetVariableTable().SetVariable(name, &v);
    }
    // Gives -1 when no variable of that name exists, a value no test sets.
    static int64_t PermanentVariable(const char16_t* name)
    {
        GxMoaVariableSet* s = g_MoaEx->GetVariableTable().FindVariable(name);
        return s ? s->m_Value.GetInt64() : -1;
    }
};

TEST_F(PermanFileTest, BothFormsReadBackEqual)
{
    GxUserDataPerman saved(nullptr);
    Fill(saved);
    // The second argument picks the form. true writes the binary form, tagged "BPD", and false the
    // text form, tagged "TPD", as the first bytes show.
    ASSERT_TRUE(saved.Save(u"permanent.dat", true));
    ASSERT_TRUE(saved.Save(u"permanent_text.dat", false));
    EXPECT_EQ(ReadAll(m_Root / "permanent.dat").compare(0, 3, "BPD"), 0);
    EXPECT_EQ(ReadAll(m_Root / "permanent_text.dat").compare(0, 3, "TPD"), 0);
    for (const char16_t* file : {u"permanent.dat", u"permanent_text.dat"}) {
        GxUserDataPerman loaded(nullptr);
        // A label the files do not hold is put in first, so equality shows that Load replaces the
        // set rather than merging into it.
        loaded.m_PassedReplayLabels.insert(u"*stale");
        ASSERT_TRUE(loaded.Load(file));
        ExpectSame(loaded, saved);
    }
}

TEST_F(PermanFileTest, ScriptPermanentVariablesTravelWithTheFile)
{
    // The variable is defined in a host before the save so the file carries it.
    GxCreateScriptHost(nullptr);
    SetPermanentVariable(u"cleared", 42);
    GxUserDataPerman p(nullptr);
    ASSERT_TRUE(p.Save(u"permanent.dat", true));
    GxCreateScriptHost(nullptr);
    // The variable is set to 0 before the load, so the 42 that comes back can only have come from
    // the file.
    SetPermanentVariable(u"cleared", 0);
    ASSERT_TRUE(p.Load(u"permanent.dat"));
    EXPECT_EQ(PermanentVariable(u"cleared"), 42);
}

// The fuzz seeds of version 101 (both forms) load, and without a program that holds their
// scripts the code kept with the read marks goes back into the file unchanged, for when the
// scripts come back. The file of 100 beside them keeps no code.
TEST_F(PermanFileTest, ReadMarksKeepTheirCodeThroughALoadAndASaveWithoutTheirScripts)
{
    GxCreateScriptHost(nullptr);
    SetPermanentVariable(u"cleared", 0);
    // The seeds lie in the source tree, in the fuzz corpus for the permanent data loader, so they
    // are read by path rather than from the game folder.
    const std::filesystem::path seeds = std::filesystem::path(GX_SOURCE_DIR) / "fuzz" / "corpus" / "permanent_load";
    for (const char* seed : {"binary_read_code.dat", "text_read_code.dat", "binary.dat"}) {
        SCOPED_TRACE(seed);
        // Each seed is copied into the game folder under one name so that Load finds it there.
        std::filesystem::copy_file(seeds / seed, m_Root / "seed.dat", std::filesystem::copy_options::overwrite_existing);
        GxUserDataPerman p(nullptr);
        ASSERT_TRUE(p.Load(u"seed.dat"));
        EXPECT_TRUE(p.GetReadedMessageFlag(u"script01", 40));
        EXPECT_TRUE(p.GetReadedMessageFlag(u"日本語", 3));
        // The copy is saved in the text form, whose lines can be searched as plain text.
        ASSERT_TRUE(p.Save(u"again.dat", false));
        const std::string text = ReadAll(m_Root / "again.dat");
        // Only the two seeds named for read code carry the code values; the plain binary seed must
        // write none.
        const bool kept = std::string(seed) != "binary.dat";
        // Each search looks for a CRC line directly followed by its size line, one for each of the
        // two code records.
        EXPECT_EQ(text.find("m_CodeCRC32\t305419896\n06\tm_CodeSize\t120") != std::string::npos, kept) << text;
        EXPECT_EQ(text.find("m_CodeCRC32\t1\n06\tm_CodeSize\t40") != std::string::npos, kept) << text;
    }
}

TEST_F(PermanFileTest, MissingFileReturnsFalseAndEmpty)
{
    GxUserDataPerman p(nullptr);
    // Load fails and leaves the new object as it was made: every container empty and the extra
    // option 0.
    EXPECT_FALSE(p.Load(u"permanent.dat"));
    EXPECT_TRUE(p.m_ReadedMessageFlags.empty() && p.m_SelectedMenuFlags.empty());
    EXPECT_TRUE(p.m_PassedReplayLabels.empty() && p.m_ShowedCGFlags.empty());
    EXPECT_EQ(p.m_ExtraOption, 0u);
}

// Damaged files: every prefix of a good file, a foreign tag, and counts far beyond the bytes.
TEST_F(PermanFileTest, DamagedFilesKeepTheOldDataAndTheScriptVariables)
{
    GxCreateScriptHost(nullptr);
    // The file will carry 42 while the host holds 7 at each load, so a 42 in the host would show
    // that a damaged file had been partly applied.
    SetPermanentVariable(u"cleared", 42);
    GxUserDataPerman good(nullptr);
    Fill(good);
    ASSERT_TRUE(good.Save(u"good.dat", true));
    const std::string bytes = ReadAll(m_Root / "good.dat");
    SetPermanentVariable(u"cleared", 7);

    GxUserDataPerman p(nullptr);
    p.SetReadedMessageFlag(u"mine", 1);
    p.m_ExtraOption = 9;
    const GxUserDataPerman before = p;
    // Every length from one byte to one short of the whole is tried, so a read that stops at any
    // point must fail and apply nothing.
    for (size_t cut = 1; cut < bytes.size(); ++cut) {
        WriteBytes("permanent.dat", bytes.substr(0, cut));
        EXPECT_FALSE(p.Load(u"permanent.dat")) << cut;
        ExpectSame(p, before);
        // ASSERT stops the loop at the first cut that changes the variable, instead of repeating
        // one failure for each later length.
        ASSERT_EQ(PermanentVariable(u"cleared"), 7) << cut;
    }
    std::string foreign = bytes;
    // Only the first byte of the tag differs; the rest is the good file.
    foreign[0] = 'X';
    WriteBytes("permanent.dat", foreign);
    EXPECT_FALSE(p.Load(u"permanent.dat"));
    ExpectSame(p, before);
}

TEST_F(PermanFileTest, OversizedCountsAllocateNothingAndChangeNothing)
{
    // One key and the largest count are both tried, each followed by a flag-word count far above
    // the bytes that follow.
    for (uint32_t keys : {1u, 0xFFFFFFFFu}) {
        FILE* f = std::fopen((m_Root / "permanent.dat").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        GxContentBinaryWriter w(f);
        w.WriteHeader("BPD", 100);
        w.WriteGxU32("m_ReadedMessageFlags", keys);
        w.WriteGxStringStdW("Key", u"s");
        w.WriteGxU32("Flags", 0x7FFFFFFFu);  // far more words than bytes
        w.WriteGxU32("Value", 1);
        std::fclose(f);
        GxUserDataPerman p(nullptr);
        p.m_ExtraOption = 5;
        // Load fails without filling the map, and the extra option keeps the 5 set before.
        EXPECT_FALSE(p.Load(u"permanent.dat"));
        EXPECT_TRUE(p.m_ReadedMessageFlags.empty());
        EXPECT_EQ(p.m_ExtraOption, 5u);
    }
}

// A file larger than its load would take is not written, and the old one stays: the game never
// writes a file that it then refuses.
TEST_F(PermanFileTest, AFileLargerThanItsBoundIsNotWrittenAndTheOldOneStays)
{
    GxUserDataPerman p(nullptr);
    Fill(p);
    ASSERT_TRUE(p.Save(u"permanent.dat", true));
    const std::string old = ReadAll(m_Root / "permanent.dat");
    // The bound is the largest size accepted for permanent data; the file one byte past it below
    // is refused on load.
    const uint64_t bound = GxFileGetBound(GxFileKind::PermanentData).maxBytes;
    // bound / 3 + 1 characters at three bytes each take more than bound bytes; with a bound of
    // 300, 101 characters take 303.
    p.m_PassedReplayLabels.insert(std::u16string(bound / 3 + 1, u'あ'));  // three bytes a character stored
    {
        gametest::LogCapture log;
        EXPECT_FALSE(p.Save(u"permanent.dat", true));
        EXPECT_EQ(log.Count("Error/GxUserDataPerman Save Failed(permanent.dat: Permanent data too large("), 1u)
            << ::testing::PrintToString(log.lines);
    }
    // Compared byte for byte with the copy taken before the refused save.
    EXPECT_TRUE(ReadAll(m_Root / "permanent.dat") == old) << "the old file was replaced";
    p.m_PassedReplayLabels.clear();
    // With the label gone, the same object saves again, so the refusal left nothing that blocks
    // later saves.
    EXPECT_TRUE(p.Save(u"permanent.dat", true));
}

TEST_F(PermanFileTest, AFileThatDidNotLoadIsKeptAsideBeforeTheFirstSave)
{
    // The tag is right but the rest is not a valid file, so Load fails.
    WriteBytes("permanent.dat", "BPDdamaged");
    GxUserDataPerman p(nullptr);
    EXPECT_FALSE(p.Load(u"permanent.dat"));
    p.SetSelectedMenuFlag(u"h", 1);
    // The first save after the failed load copies the old file to "permanent.dat.bak" before
    // writing.
    ASSERT_TRUE(p.Save(u"permanent.dat"));
    EXPECT_EQ(ReadAll(m_Root / "permanent.dat.bak"), "BPDdamaged");
    // Only once: a second save does not overwrite the copy with good data.
    WriteBytes("permanent.dat.bak", "kept");
    ASSERT_TRUE(p.Save(u"permanent.dat"));
    // The second save leaves the copy as it found it.
    EXPECT_EQ(ReadAll(m_Root / "permanent.dat.bak"), "kept");
    GxUserDataPerman q(nullptr);
    ASSERT_TRUE(q.Load(u"permanent.dat"));
    EXPECT_TRUE(q.GetSelectedMenuFlag(u"h", 1));
}

// One too large to load is kept aside whole, not lost: it is moved, never read.
TEST_F(PermanFileTest, AFileTooLargeToLoadIsKeptAsideWhole)
{
    const uint64_t size = GxFileGetBound(GxFileKind::PermanentData).maxBytes + 1;
    WriteBytes("permanent.dat", "BPDlarge");
    std::filesystem::resize_file(m_Root / "permanent.dat", size);  // sparse: no disk taken
    GxUserDataPerman p(nullptr);
    EXPECT_FALSE(p.Load(u"permanent.dat"));
    p.SetSelectedMenuFlag(u"h", 1);
    ASSERT_TRUE(p.Save(u"permanent.dat"));
    // The copy has the full size, so the whole file moved and not a part of it.
    EXPECT_EQ(std::filesystem::file_size(m_Root / "permanent.dat.bak"), size);
    std::ifstream kept(m_Root / "permanent.dat.bak", std::ios::binary);
    std::string head(8, '\0');
    kept.read(head.data(), 8);
    // The first bytes match, so the copy is the file itself and not a new one of the same size.
    EXPECT_EQ(head, "BPDlarge");
    GxUserDataPerman q(nullptr);
    ASSERT_TRUE(q.Load(u"permanent.dat"));
    EXPECT_TRUE(q.GetSelectedMenuFlag(u"h", 1));
}

// Set in the child before the hook is installed; the hook reads them at each stage of the atomic
// write.
GxAtomicWriteStage g_KillAt;
bool g_KillHalf;

// Called with each stage of the atomic write and a file descriptor. At the chosen stage it can
// first cut the file to half its length, as an interrupted write would leave it, and then kills
// the process at once without any cleanup.
void KillHook(GxAtomicWriteStage stage, int fd)
{
    if (stage != g_KillAt) return;
    if (g_KillHalf) {
        const off_t size = lseek(fd, 0, SEEK_END);
        // If the cut fails, the child exits with 3 instead of being killed, which the parent's
        // SIGKILL check reports.
        if (ftruncate(fd, size / 2) != 0) _exit(3);
    }
    raise(SIGKILL);
}

TEST_F(PermanFileTest, KilledSaveLeavesTheOldOrTheNewFileWhole)
{
    // Each case kills the save at one stage: before the rename the old file must still load whole,
    // and only after the rename the new one.
    const struct { GxAtomicWriteStage stage; bool half; bool expectNew; } cases[] = {
        {GxAtomicWriteStage::DataWritten, true, false},
        {GxAtomicWriteStage::DataWritten, false, false},
        {GxAtomicWriteStage::Synced, false, false},
        {GxAtomicWriteStage::Renamed, false, true},
    };
    for (const auto& c : cases) {
        // The old file is written afresh in every case, so each kill starts from the same state.
        GxUserDataPerman oldData(nullptr);
        oldData.SetReadedMessageFlag(u"old", 5);
        ASSERT_TRUE(oldData.Save(u"permanent.dat"));
        GxUserDataPerman newData(nullptr);
        Fill(newData);
        // 2000 more flag keys give the new data thousands of entries, so a half-written file would
        // lack many of them.
        for (int i = 0; i < 2000; ++i) newData.SetReadedMessageFlag(u"s" + GxUtf8ToWide(std::to_string(i)), i);
        // The save runs in a forked child so the kill ends only the child, and the test process
        // goes on to check the file.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            g_KillAt = c.stage;
            g_KillHalf = c.half;
            GxSetAtomicWriteHook(&KillHook);
            newData.Save(u"permanent.dat");
            // Reached only if the hook never fired; the exit code 0 then fails the parent's check
            // for a kill.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        GxUserDataPerman loaded(nullptr);
        ASSERT_TRUE(loaded.Load(u"permanent.dat")) << static_cast<int>(c.stage);
        ExpectSame(loaded, c.expectNew ? newData : oldData);
        // A save after the kill must succeed too, whatever the kill left in the folder.
        EXPECT_TRUE(loaded.Save(u"permanent.dat"));
    }
}

}  // namespace

namespace {

// Only a change is written, the permanent script variables counting; a refused write is logged
// with the system's reason, the file keeps what it held and the same content is not tried again.
TEST_F(PermanFileTest, SaveIfChangedWritesOnlyAChange)
{
    // The failing disk counts writes of each file from here on and can refuse them.
    gxtest::FailingDisk disk;
    GxCreateScriptHost(nullptr);
    SetPermanentVariable(u"p_seen", 1);
    GxUserDataPerman p(nullptr);
    Fill(p);
    // The first call writes, since nothing was written or read before; the second finds the same
    // content.
    EXPECT_EQ(p.SaveIfChanged(u"permanent.dat"), GxKeptWrite::Written);
    EXPECT_EQ(p.SaveIfChanged(u"permanent.dat"), GxKeptWrite::Unchanged);
    GxUserDataPerman loaded(nullptr);
    ASSERT_TRUE(loaded.Load(u"permanent.dat"));
    // Content just loaded counts as written, so the disk sees one write in all.
    EXPECT_EQ(loaded.SaveIfChanged(u"permanent.dat"), GxKeptWrite::Unchanged);
    EXPECT_EQ(disk.Writes("permanent.dat"), 1);
    // A changed permanent script variable counts as a change to the data on its own.
    SetPermanentVariable(u"p_seen", 2);
    EXPECT_EQ(loaded.SaveIfChanged(u"permanent.dat"), GxKeptWrite::Written);
    loaded.SetSelectedMenuFlag(u"hash1", 2);  // already set: nothing new
    EXPECT_EQ(loaded.SaveIfChanged(u"permanent.dat"), GxKeptWrite::Unchanged);
    EXPECT_EQ(disk.Writes("permanent.dat"), 2);

    const std::string before = ReadAll(m_Root / "permanent.dat");
    // From here, writes of "permanent.dat" fail as they would on a full disk.
    disk.Set(gxtest::GxDiskFault::Full, {"permanent.dat"});
    loaded.SetShowedCG(u"ev77");
    EXPECT_EQ(loaded.SaveIfChanged(u"permanent.dat"), GxKeptWrite::Failed);
    // The refused content is remembered, so the same content is not written again.
    EXPECT_EQ(loaded.SaveIfChanged(u"permanent.dat"), GxKeptWrite::Unchanged);
    // The file still holds what the last good write left.
    EXPECT_EQ(ReadAll(m_Root / "permanent.dat"), before);
    EXPECT_NE(gxtest::ReadLog(m_Root / "error.log").find(u"Error/GxUserDataPerman Save Failed(permanent.dat: No space left on device)"),
              std::u16string::npos);
    disk.Set(gxtest::GxDiskFault::None, {});
    loaded.SetShowedCG(u"ev78");
    // Once the refusal is lifted, a new change writes the whole data, "ev77" included, so the
    // refused change is not lost.
    EXPECT_EQ(loaded.SaveIfChanged(u"permanent.dat"), GxKeptWrite::Written);
    GxUserDataPerman again(nullptr);
    ASSERT_TRUE(again.Load(u"permanent.dat"));
    EXPECT_EQ(again.m_ShowedCGFlags.count(u"ev77"), 1u);
    EXPECT_EQ(PermanentVariable(u"p_seen"), 2);
}

}  // namespace
