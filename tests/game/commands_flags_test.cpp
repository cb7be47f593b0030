// The replay-flag and gallery-flag commands through the program's command set, on the data kept
// across plays of a started core.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "core/GxBounds.h"
#include "core/GxString.h"
#include "game/DBCGMode.h"
#include "game/DBRPMode.h"
#include "game/GxUserData.h"
#include "game/GxUserDataPerman.h"
#include "game_core_fixture.h"
#include "game_test_util.h"
#include "moa/GxMoaScriptHost.h"
#include "moa/GxMoaVariable.h"

namespace {

// One optional text argument, as the script passes it; none: no arguments at all.
bool Call(std::u16string_view word, const char16_t* arg = nullptr)
{
    // The choice commands are a band of their own.
    const int32_t index = word.starts_with(u"sel.") ? 2000 : 2200;
    GxMoaVariable array;
    if (arg) {
        array.MakeArray(1);
        array.GetElement(0)->SetString(arg);
    }
    GxMoaExecStack stack;
    GxMoaVariable result;
    return g_MoaBuiltinEx->CallBuiltin(word, index, array, *g_MoaWorkerEx, nullptr, stack, result);
}

class FlagCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Core.initialized);
        m_Perman = m_Core.core->GetUserDataPerman();
        GxGetDBRPMode().GetRow(2)->Label = u"scene_a";
        GxGetDBRPMode().GetRow(5)->Label = u"scene_b";
        DBCGModeData* row = GxGetDBCGMode().GetRow(4);
        row->FileName[0] = u"ev01a";
        row->FileName[1] = u"ev01b";
        row->FileName[3] = u"ev01c";  // a gap in the row
        row->FileName[31] = u"ev01z";
        // A row whose first picture is empty is not in use.
        GxGetDBCGMode().GetRow(9)->FileName[2] = u"ev09x";
    }

    gametest::StartedCore m_Core;
    GxUserDataPerman* m_Perman = nullptr;
};

TEST_F(FlagCommands, ReplayLabelsMustBeInTheTableToBeSetButNotToBeUnset)
{
    gametest::LogCapture log;
    EXPECT_TRUE(Call(u"rp.set", u"scene_b"));
    EXPECT_TRUE(Call(u"rp.set", u"scene_a"));
    EXPECT_FALSE(Call(u"rp.set", u"scene_x"));
    EXPECT_EQ(log.Count("ラベル名[scene_x]はリプレイモード定義と一致しません"), 1u);
    EXPECT_EQ(m_Perman->m_PassedReplayLabels, (GxUserDataPerman::LabelSet{u"scene_a", u"scene_b"}));

    // A label the table does not have can still be taken back (an older play may hold it).
    m_Perman->m_PassedReplayLabels.insert(u"scene_old");
    EXPECT_TRUE(Call(u"rp.unset", u"scene_old"));
    EXPECT_TRUE(Call(u"rp.unset", u"scene_x"));
    EXPECT_TRUE(Call(u"rp.unset", u"scene_a"));
    EXPECT_EQ(m_Perman->m_PassedReplayLabels, (GxUserDataPerman::LabelSet{u"scene_b"}));

    EXPECT_TRUE(Call(u"rp.unsetall"));
    EXPECT_TRUE(m_Perman->m_PassedReplayLabels.empty());
}

TEST_F(FlagCommands, RequiredNamesAreReportedWhenMissingOrEmpty)
{
    struct Case
    {
        const char16_t* word;
        const char16_t* arg;
        const char* message;
    };
    const Case cases[] = {
        {u"rp.set", nullptr, "ラベル名を指定してください"},
        {u"rp.set", u"", "ラベル名を指定してください"},
        {u"rp.unset", nullptr, "ラベル名を指定してください"},
        {u"cg.set", nullptr, "イベント画像名を指定してください"},
        {u"cg.set", u"", "イベント画像名を指定してください"},
        {u"cg.setgroup", nullptr, "イベント画像名を指定してください"},
        {u"cg.setgroup", u"ev99", "定義されていない画像名です"},
        {u"cg.setgroup", u"ev09x", "定義されていない画像名です"},  // its row is not in use
    };
    m_Perman->m_PassedReplayLabels.insert(u"scene_a");
    for (const Case& c : cases) {
        gametest::LogCapture log;
        EXPECT_FALSE(Call(c.word, c.arg)) << c.message;
        EXPECT_EQ(log.Count(c.message), 1u) << c.message;
        EXPECT_EQ(m_Perman->m_PassedReplayLabels.size(), 1u) << c.message;
        EXPECT_TRUE(m_Perman->m_ShowedCGFlags.empty()) << c.message;
    }
}

TEST_F(FlagCommands, GalleryPicturesAreRecordedOneByOneOrByTheirRow)
{
    // A name no gallery row holds is recorded all the same; an entry there keeps its value.
    m_Perman->m_ShowedCGFlags[u"ev01a"] = 7;
    EXPECT_TRUE(Call(u"cg.set", u"ev77"));
    EXPECT_TRUE(Call(u"cg.set", u"ev01a"));
    EXPECT_EQ(m_Perman->m_ShowedCGFlags, (GxUserDataPerman::CGMap{{u"ev01a", 7}, {u"ev77", 1}}));

    // One picture of a row, named as a path with another case, records its whole row.
    EXPECT_TRUE(Call(u"cg.unsetall"));
    EXPECT_TRUE(m_Perman->m_ShowedCGFlags.empty());
    EXPECT_TRUE(Call(u"cg.setgroup", u"cg/ev/EV01C.png"));
    EXPECT_EQ(m_Perman->m_ShowedCGFlags,
              (GxUserDataPerman::CGMap{{u"ev01a", 1}, {u"ev01b", 1}, {u"ev01c", 1}}));
}

// What a script names is recorded only within the name bound and the kept data's total; past
// either the command is a script error and nothing changes, and what is kept still saves.
TEST_F(FlagCommands, NamesPastTheirBoundsAreScriptErrorsThatChangeNothing)
{
    const std::u16string atBound(kGxBoundKeptNameUnits, u'a');
    const std::u16string pastBound(kGxBoundKeptNameUnits + 1, u'b');
    const std::string tooLong = "記録する名前が長すぎます[4097文字/上限4096文字]";
    GxGetDBRPMode().GetRow(7)->Label = pastBound;
    GxGetDBCGMode().GetRow(6)->FileName[0] = u"ev06a";
    GxGetDBCGMode().GetRow(6)->FileName[1] = pastBound;
    EXPECT_TRUE(Call(u"cg.set", atBound.c_str()));
    EXPECT_TRUE(Call(u"cg.set", (u"cg/ev/" + atBound + u".png").c_str())) << "the title is what is recorded";
    struct Case
    {
        const char16_t* word;
        std::u16string arg;
    };
    const Case cases[] = {
        {u"cg.set", pastBound},
        {u"cg.set", u"cg/" + pastBound + u".png"},
        {u"rp.set", pastBound},
        {u"cg.setgroup", u"ev06a"},  // its row holds a name past the bound
        {u"cg.setall", u""},
        {u"rp.setall", u""},
        {u"sel.hash", pastBound},
    };
    const GxUserDataPerman::CGMap pictures = m_Perman->m_ShowedCGFlags;
    const uint64_t kept = m_Perman->GetKeptBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(GxWideToUtf8(c.word));
        gametest::LogCapture log;
        EXPECT_FALSE(Call(c.word, c.arg.empty() ? nullptr : c.arg.c_str()));
        EXPECT_EQ(log.Count(tooLong), 1u) << ::testing::PrintToString(log.lines);
        EXPECT_EQ(m_Perman->m_ShowedCGFlags, pictures);
        EXPECT_TRUE(m_Perman->m_PassedReplayLabels.empty());
        EXPECT_EQ(m_Perman->GetKeptBytes(), kept);
    }
    EXPECT_TRUE(m_Core.core->GetUserData()->m_SelectHash.empty()) << "the choice's key stays as it was";
    EXPECT_TRUE(Call(u"sel.hash", atBound.c_str()));
    EXPECT_EQ(m_Core.core->GetUserData()->m_SelectHash, atBound);
}

TEST_F(FlagCommands, TheKeptDataStopsAtItsTotalAndWhatItKeptSaves)
{
    // Names at their bound, each numbered: some 12 KiB each as stored, until the total refuses.
    const std::u16string stem(kGxBoundKeptNameUnits - 8, u'あ');
    int recorded = 0;
    std::string refusal;
    for (int i = 0; i < 2000 && refusal.empty(); ++i) {
        gametest::LogCapture log;
        const std::u16string name = stem + GxUtf8ToWide(std::to_string(i));
        if (Call(u"cg.set", name.c_str())) {
            ++recorded;
        } else {
            ASSERT_EQ(log.lines.size(), 1u);
            refusal = log.lines[0];
        }
    }
    EXPECT_NE(refusal.find("システムデータの記録が上限を超えます["), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("/上限16384KiB]"), std::string::npos) << refusal;
    EXPECT_EQ(static_cast<int>(m_Perman->m_ShowedCGFlags.size()), recorded);
    EXPECT_GT(m_Perman->GetKeptBytes(), kGxBoundKeptDataBytes - 13 * 1024);
    EXPECT_LE(m_Perman->GetKeptBytes(), kGxBoundKeptDataBytes);
    // A name already held, or one that takes something back, still goes; a new one does not.
    EXPECT_TRUE(Call(u"cg.set", (stem + u"0").c_str()));
    EXPECT_FALSE(Call(u"cg.set", (stem + u"x").c_str()));
    EXPECT_TRUE(Call(u"cg.unsetall"));
    EXPECT_LT(m_Perman->GetKeptBytes(), 1024u);
    EXPECT_TRUE(Call(u"rp.set", u"scene_a"));

    // Filled to its total again, the data saves and reads back whole, within the file's bound.
    for (int i = 0; i < recorded; ++i) ASSERT_TRUE(m_Perman->SetShowedCG(stem + GxUtf8ToWide(std::to_string(i))).empty());
    const std::u16string path = m_Core.core->GetSaveFolder() + u"permanent.dat";
    ASSERT_TRUE(m_Perman->Save(path));
    EXPECT_LE(m_Perman->GetLastStoredBytes(), m_Perman->GetKeptBytes() + 4096);
    GxUserDataPerman back(nullptr);
    ASSERT_TRUE(back.Load(path));
    EXPECT_EQ(back.m_ShowedCGFlags, m_Perman->m_ShowedCGFlags);
    EXPECT_EQ(back.GetKeptBytes(), m_Perman->GetKeptBytes());
}

}  // namespace
