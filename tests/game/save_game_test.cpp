// Saved games through the started application object: a fixture tree with the main play
// screen's task names, the script package that start-up loads and the recording sound layer.
// Round trips in both forms, the sound records, damaged and foreign files refused before
// anything changes, a stand picture whose character is gone, a save killed mid-write, and a
// folder fsync that fails after the rename.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "task/GxTaskFolder.h"
#include "task/GxTaskManage.h"
#include "core/GxAtomicFile.h"
#include "core/GxBounds.h"
#include "core/GxContentReader.h"
#include "core/GxContentWriter.h"
#include "core/GxFile.h"
#include "core/GxWork.h"
#include "game/DBRukoChar.h"
#include "game/GxSystemConfig.h"
#include "game/GxUserConfig.h"
#include "game/GxUserData.h"
#include "ui/GxMessageLayout.h"
#include "game/GxUserDataPerman.h"
#include "layer/GxTaskLayer.h"
#include "screen/DBUILayout.h"
#include "screen/DBUIModule.h"
#include "moa/GxMoaScriptHost.h"
#include "moa/GxMoaVariable.h"
#include "screen/GxSeqBase.h"
#include "platform/os/GxPosixSafeWrite.h"
#include "tests/game/game_core_fixture.h"
#include "tests/game/game_test_util.h"
#include "tests/support/GxHideScreen.h"
#include "tests/support/GxMoaPackageBuilder.h"
#include "ui/GxTaskUIMessageWindow.h"
#include "ui/GxTaskUITextWidgets.h"

namespace {

using gametest::StartedCore;

std::u16string W(const std::string& s) { return GxUtf8ToWide(s); }
std::string U8(const std::u16string& s) { return GxWideToUtf8(s); }

// A stand layer whose own content holds a nested stratum, as a richer layer may write.
class NestedStandLayer : public GxTaskLayer
{
public:
    using GxTaskLayer::GxTaskLayer;
    bool WriteContent(GxContentWriterBase& w) override
    {
        GxTaskLayer::WriteContent(w);
        w.WriteTreeStratumBegin();
        w.WriteGxS32("inner", inner);
        w.WriteTreeStratumEnd();
        return w.GetErrorCount() == 0;
    }
    bool ReadContent(GxContentReaderBase& r) override
    {
        GxTaskLayer::ReadContent(r);
        r.ReadTreeStratumBegin();
        r.ReadGxS32("inner", inner);
        r.ReadTreeStratumEnd();
        return r.GetErrorCount() == 0;
    }
    int32_t inner = 0;
};

// The tasks the save reads and writes, under the names the main play screen gives them.
struct MainScreenTree
{
    explicit MainScreenTree(GxTaskManage* tm)
    {
        // A bare stand-in under the screen's name: the save reaches the tasks by name only.
        gxtest::HideProgramMainScreen(tm);
        screen = new GxSeqBase(u"SeqRukoMain", tm->GetRootTask());
        auto* root = new GxTaskFolder(u"$ROOT:SeqRukoMain", nullptr, 0, screen);
        visual = new GxTaskLayer(u"$VISUAL:SeqRukoMain", nullptr, 0, root);
        layers[0] = visual;
        layers[1] = new GxTaskLayer(u"$BGLAYER:SeqRukoMain", nullptr, 0, visual);
        layers[2] = new GxTaskLayer(u"$BGWLAYER:SeqRukoMain", nullptr, 0, layers[1]);
        layers[3] = new GxTaskLayer(u"$MOVIELAYER:SeqRukoMain", nullptr, 0, visual);
        layers[4] = new GxTaskLayer(u"$GLOBALFLASH:SeqRukoMain", nullptr, 0, visual);
        layers[5] = new GxTaskLayer(u"$GLOBALFADE:SeqRukoMain", nullptr, 0, visual);
        stand = new GxTaskFolder(u"$STAND:SeqRukoMain", nullptr, 0, visual);
        auto* ui = new GxTaskFolder(u"$UI:SeqRukoMain", nullptr, 0, root);
        meswin = new GxTaskUIMessageWindowFx(ui, u"$MESWIN:SeqRukoMain", nullptr, 0);
        namewin = new GxTaskUITextPanelFx(ui, u"$NAMEWIN:SeqRukoMain", nullptr, 0);
        nameimage = new GxTaskLayer(u"$NAMEIMAGE:SeqRukoMain", nullptr, 0, namewin);
        select = new GxTaskFolder(u"$SELECT:SeqRukoMain", nullptr, 0, ui);
        for (int i = 1; i <= 10; ++i) buttons[i] = new GxTaskUITextButtonIs(select, nullptr, u"btn_select", i);
    }
    GxSeqBase* screen;
    GxTaskLayer* visual;
    GxTaskLayer* layers[6];
    GxTaskFolder* stand;
    GxTaskUIMessageWindowFx* meswin;
    GxTaskUITextPanelFx* namewin;
    GxTaskLayer* nameimage;
    GxTaskFolder* select;
    GxTaskUITextButtonIs* buttons[11] = {};
};

void WritePackage(const std::filesystem::path& game)
{
    GxMoaPackageBuilder b;
    ASSERT_TRUE(b.AddScript(u"MAIN", "EXTERN INGAME score = 0\nGLOBAL INGAME flag = 0\n*start\n> one\n> two\n*later\n> three\n"))
        << b.GetErrors();
    std::filesystem::create_directories(game / "bincode");
    b.WriteFile((game / "bincode" / "moacode.mwb").string());
}

std::string ReadFile(const std::u16string& path)
{
    std::ifstream in(U8(path), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
void WriteFile(const std::u16string& path, const std::string& bytes)
{
    std::ofstream out(U8(path), std::ios::binary | std::ios::trunc);
    out << bytes;
}

// What a part writes, as the binary writer stores it.
template <typename Write>
std::string WrittenBytes(Write&& write)
{
    FILE* f = std::tmpfile();
    GxContentBinaryWriter w(f);
    write(w);
    std::fflush(f);
    std::string out(static_cast<size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    EXPECT_EQ(std::fread(out.data(), 1, out.size(), f), out.size());
    std::fclose(f);
    return out;
}
// One log entry's bytes.
std::string ElementBytes(const GxMessageLogElement& e)
{
    return WrittenBytes([&](GxContentWriterBase& w) { GxUserData::WriteMessageLogElement(w, e); });
}
// One choice item's bytes.
std::string ItemBytes(const GxSelectMenuItem& item)
{
    return WrittenBytes([&](GxContentWriterBase& w) { GxUserData::WriteSelectMenuItem(w, item); });
}
std::string BE32(uint32_t v)
{
    std::string s(4, '\0');
    GxStoreBE32(reinterpret_cast<uint8_t*>(s.data()), v);
    return s;
}

// Where the list of script (102) or block (103 on) identities that follows the header of a
// binary save ends; npos when the bytes there are not that list.
size_t ScriptListEnd(const std::string& save)
{
    auto be32 = [&](size_t at) {
        return uint32_t(uint8_t(save[at])) << 24 | uint32_t(uint8_t(save[at + 1])) << 16 |
               uint32_t(uint8_t(save[at + 2])) << 8 | uint32_t(uint8_t(save[at + 3]));
    };
    size_t at = 20;
    if (save.size() < at + 5 || save[at] != '\x20') return std::string::npos;
    const uint32_t count = be32(at + 1);
    // The name, then two U32 records; from 103 on an S32 line before them.
    const size_t records = be32(16) >= 103 ? 15 : 10;
    at += 5;
    for (uint32_t i = 0; i < count; ++i) {
        if (save.size() < at + 5 || save[at] != '\x1A') return std::string::npos;
        at += 5 + be32(at + 1) + 1 + records;
    }
    return at < save.size() && save[at] == '\x21' ? at + 1 : std::string::npos;
}

// The binary save as the version before recorded identities wrote it (100).
std::string AsVersion100(const std::string& save)
{
    const size_t end = ScriptListEnd(save);
    EXPECT_NE(end, std::string::npos);
    return end == std::string::npos ? save : save.substr(0, 16) + BE32(100) + save.substr(end);
}


class SaveGameTest : public ::testing::Test
{
protected:
    SaveGameTest() : app(&WritePackage) {}
    void SetUp() override
    {
        ASSERT_TRUE(app.initialized);
        ASSERT_NE(g_MoaWorkerEx, nullptr);
        data = app.core->GetUserData();
        DBRukoChar& chars = GxGetDBRukoChar();
        chars.GetRow(1)->CharName = u"ruko";
        chars.GetRow(2)->CharName = u"mio";
        chars.GetRow(3)->CharName = u"*";
        chars.GetRow(5)->CharName = u"kai";
        tree.emplace(app.core->GetTaskManage());
        ruko = new GxTaskLayer(nullptr, u"ruko", 0, tree->stand);
        mio = new NestedStandLayer(nullptr, u"mio", 0, tree->stand);
        kai = new GxTaskLayer(nullptr, u"kai", 0, tree->stand);
    }
    std::u16string Slot(int n) const
    {
        char name[32];
        std::snprintf(name, sizeof name, "gamedata%03d.gd", n);
        return app.core->GetSaveFolder() + W(name);
    }

    // A game in progress with every part of the state set apart from its defaults.
    void FillGame()
    {
        data->m_GameDataTitle = u"第一章";
        data->m_RestoreSequence = u"SeqRukoMain";
        data->m_RestoreSubParam = u"sub";
        data->m_GameDataOption = 0x80000005u;
        data->m_IsSelecting = true;
        data->m_LastSelectNum = 3;
        data->m_CancelSelectNum = 2;
        data->m_SelectHash = u"menu1";
        for (int i = 1; i <= 3; ++i) {
            GxSelectMenuItem& item = data->m_SelectItems[static_cast<size_t>(i)];
            item.m_Text = W("choice " + std::to_string(i));
            item.m_Label = W("*label" + std::to_string(i));
            item.m_Enable = i != 2;
            item.m_Visible = i != 3;
            item.m_BeforeSelected = i == 1;
            item.m_UseGosub = i == 3;
        }
        data->m_Hold_WaitClick = 2;
        data->m_Hold_WaitTime = 10;
        data->m_Hold_WaitTime_TimeLeft = 1234;
        data->m_Hold_EndOfMovie = 3;
        data->m_Hold_EndOfLayerActionAll = 4;
        data->m_Hold_EndOfLayerActionSeparate = 5;
        data->m_Hold_EndOfLayerActionSeparate_LayerName = u"ruko";
        data->m_Hold_EndOfBGM = 6;
        data->m_Hold_EndOfBGV = 7;
        data->m_Hold_EndOfSE = 8;
        data->m_Hold_EndOfVoice = 9;
        data->m_NameIdentifyMode = 1;
        data->m_IgnoreKinsoku = true;
        data->m_LastDialogResult = 1;
        data->m_MessageLog.clear();
        for (int i = 0; i < 100; ++i) {
            for (int k = 0; k < GxUserData::kVoiceCount; ++k) {
                data->m_VoiceRecord[k].m_FileName = W("vo/" + std::to_string(i) + "_" + std::to_string(k));
                data->m_VoiceRecord[k].m_CharID = (i + k) % 80;
            }
            data->AppendMessageLog(W("name" + std::to_string(i)), W("メッセージ " + std::to_string(i)), i % 2 == 0,
                                   i % 3 == 0);
            data->m_MessageLog.back().m_ShowNameByText = i % 5 != 0;
        }
        data->ClearVoiceRecords();
        data->m_HideWindowByCommandFlag = false;

        g_MoaWorkerEx->FindVariable(u"score")->m_Value.SetInt64(42);
        g_MoaWorkerEx->FindVariable(u"flag")->m_Value.SetInt64(7);
        ASSERT_TRUE(g_MoaWorkerEx->StartAtLabel(u"later", nullptr));

        for (int i = 0; i < 6; ++i) tree->layers[i]->SetAlpha(10 + i);
        tree->layers[1]->SetPos(GxVector3(12, 34, 0));
        ruko->SetAlpha(101);
        if (mio) mio->SetAlpha(102);
        if (mio) mio->inner = 55;
        kai->SetAlpha(103);
        kai->SetPos(GxVector3(-5, 6, 0));
        tree->meswin->SetText(u"こんにちは");
        tree->namewin->SetText(u"ルコ");
        tree->nameimage->SetAlpha(44);
        tree->buttons[1]->SetText(u"choice 1");
        tree->buttons[2]->SetText(u"choice 2");
        app.core->GetUserDataPerman()->SetSelectedMenuFlag(u"menu1", 2);
    }

    // Everything FillGame set, as the state and the tree hold it now.
    struct Snapshot
    {
        std::vector<std::string> state;
        std::vector<int32_t> alphas;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot Take() const
    {
        Snapshot s;
        auto add = [&](const std::string& k, const std::string& v) { s.state.push_back(k + "=" + v); };
        add("title", U8(data->m_GameDataTitle));
        add("seq", U8(data->m_RestoreSequence));
        add("sub", U8(data->m_RestoreSubParam));
        add("option", std::to_string(data->m_GameDataOption));
        add("selecting", std::to_string(data->m_IsSelecting));
        add("last", std::to_string(data->m_LastSelectNum));
        add("cancel", std::to_string(data->m_CancelSelectNum));
        add("hash", U8(data->m_SelectHash));
        add("items", std::to_string(data->m_SelectItems.size()));
        for (const GxSelectMenuItem& i : data->m_SelectItems)
            add("item", U8(i.m_Text) + "|" + U8(i.m_Label) + "|" + std::to_string(i.m_Enable) +
                            std::to_string(i.m_Visible) + std::to_string(i.m_BeforeSelected) +
                            std::to_string(i.m_UseGosub));
        const int32_t holds[] = {data->m_Hold_WaitClick,        data->m_Hold_WaitTime,
                                 data->m_Hold_WaitTime_TimeLeft, data->m_Hold_EndOfMovie,
                                 data->m_Hold_EndOfLayerActionAll, data->m_Hold_EndOfLayerActionSeparate,
                                 data->m_Hold_EndOfBGM,          data->m_Hold_EndOfBGV,
                                 data->m_Hold_EndOfSE,           data->m_Hold_EndOfVoice,
                                 data->m_NameIdentifyMode,       data->m_LastDialogResult};
        for (int32_t h : holds) add("hold", std::to_string(h));
        add("holdLayer", U8(data->m_Hold_EndOfLayerActionSeparate_LayerName));
        add("kinsoku", std::to_string(data->m_IgnoreKinsoku));
        add("hide", std::to_string(data->m_HideWindowByCommandFlag));
        add("log", std::to_string(data->m_MessageLog.size()));
        for (const GxMessageLogElement& e : data->m_MessageLog) {
            std::string v = U8(e.m_Name) + "|" + U8(e.m_Message) + "|" + std::to_string(e.m_IgnoreKinsoku) +
                            std::to_string(e.m_DisenableAutoNewline) + std::to_string(e.m_ShowNameByText);
            for (int k = 0; k < GxMessageLogElement::kVoiceCount; ++k)
                v += "|" + U8(e.m_VoiceFileName[k]) + ":" + std::to_string(e.m_VoiceCharID[k]);
            add("entry", v);
        }
        add("score", std::to_string(g_MoaWorkerEx->FindVariable(u"score")->m_Value.GetInt()));
        add("flag", std::to_string(g_MoaWorkerEx->FindVariable(u"flag")->m_Value.GetInt()));
        add("running", std::to_string(g_MoaWorkerEx->IsRunning()));
        add("line", std::to_string(g_MoaWorkerEx->GetLine(nullptr)));
        add("bgpos", std::to_string(tree->layers[1]->GetPos().x) + "," + std::to_string(tree->layers[1]->GetPos().y));
        add("kaipos", std::to_string(kai->GetPos().x) + "," + std::to_string(kai->GetPos().y));
        add("meswin", U8(tree->meswin->GetText()));
        add("namewin", U8(tree->namewin->GetText()));
        add("button1", U8(tree->buttons[1]->GetText()));
        add("button2", U8(tree->buttons[2]->GetText()));
        add("inner", mio ? std::to_string(mio->inner) : "-");
        for (int i = 0; i < 6; ++i) s.alphas.push_back(tree->layers[i]->GetAlpha());
        for (GxTaskLayer* l : {ruko, static_cast<GxTaskLayer*>(mio), kai, tree->nameimage})
            s.alphas.push_back(l ? l->GetAlpha() : -1);
        return s;
    }

    // Everything moved away from what FillGame set.
    void Disturb()
    {
        data->ResetForNewGame(true);
        data->m_GameDataTitle = u"other";
        data->m_HideWindowByCommandFlag = false;
        for (int i = 0; i < 6; ++i) tree->layers[i]->SetAlpha(200);
        tree->layers[1]->SetPos(GxVector3(0, 0, 0));
        for (GxTaskLayer* l : {ruko, static_cast<GxTaskLayer*>(mio), kai, tree->nameimage})
            if (l) l->SetAlpha(200);
        if (mio) mio->inner = 0;
        kai->SetPos(GxVector3(0, 0, 0));
        tree->meswin->SetText(u"later text");
        tree->namewin->SetText(u"");
        tree->buttons[1]->SetText(u"");
        tree->buttons[2]->SetText(u"");
        app.sound.TakeCalls();
    }

    // A game in progress away from any save, titled "untouched", and its snapshot, for a load
    // that must change nothing; no sound call is pending.
    Snapshot Untouched()
    {
        Disturb();
        FillGame();
        data->m_GameDataTitle = u"untouched";
        const Snapshot before = Take();
        app.sound.TakeCalls();
        return before;
    }

    StartedCore app;
    GxUserData* data = nullptr;
    std::optional<MainScreenTree> tree;
    GxTaskLayer* ruko = nullptr;
    NestedStandLayer* mio = nullptr;
    GxTaskLayer* kai = nullptr;
};

TEST_F(SaveGameTest, RoundTripRestoresTheWholeGameInBothForms)
{
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        FillGame();
        const Snapshot saved = Take();
        ASSERT_EQ(data->m_MessageLog.size(), 100u);
        ASSERT_TRUE(data->SaveGameData(Slot(1), binary));
        EXPECT_EQ(ReadFile(Slot(1)).substr(0, 3), binary ? "BGD" : "TGD");
        Disturb();
        ASSERT_NE(Take(), saved);

        app.core->GetUserConfig()->m_TextWindowOpacity = 180;
        app.core->GetSystemConfig()->m_MeswinLetterMarginWidth = 9;
        ASSERT_TRUE(data->LoadGameData(Slot(1), true));
        EXPECT_EQ(Take().state, saved.state);
        EXPECT_EQ(Take().alphas, saved.alphas);
        // The current options and settings win over the saved window look.
        EXPECT_EQ(tree->meswin->GetImageAlpha(), 180);
        EXPECT_EQ(tree->namewin->GetImageAlpha(), 180);
        EXPECT_EQ(tree->meswin->GetLetterMarginWidth(), 9);
        // A visible choice picked before under the menu's hash takes the second colour.
        const GxSystemConfig* sc = app.core->GetSystemConfig();
        EXPECT_EQ(tree->buttons[1]->GetTextColor(), sc->m_SelectTextColor0);
        EXPECT_EQ(tree->buttons[2]->GetTextColor(), sc->m_SelectTextColor1);
        app.core->GetUserConfig()->m_TextWindowOpacity = 255;
    }
}

TEST_F(SaveGameTest, HeaderAndStateOnlyLoads)
{
    FillGame();
    ASSERT_TRUE(data->SaveGameData(Slot(7)));
    GxGameDataHeader h;
    ASSERT_TRUE(GxUserData::LoadGameDataHeader(Slot(7), h));
    EXPECT_TRUE(h.valid);
    EXPECT_EQ(U8(h.m_GameDataTitle), "第一章");
    EXPECT_EQ(U8(h.m_RestoreSequence), "SeqRukoMain");
    EXPECT_EQ(U8(h.m_RestoreSubParam), "sub");
    EXPECT_EQ(h.m_GameDataOption, 0x80000005u);
    EXPECT_TRUE(std::regex_match(U8(h.m_SaveTime), std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)"))) << U8(h.m_SaveTime);

    GxGameDataHeader missing;
    missing.valid = true;
    EXPECT_FALSE(GxUserData::LoadGameDataHeader(Slot(8), missing));
    EXPECT_FALSE(missing.valid);

    // Without restore-all only the running state comes back: no sound, script or layer.
    const Snapshot saved = Take();
    data->m_GameDataTitle = u"other";
    data->m_MessageLog.clear();
    ruko->SetAlpha(200);
    app.sound.TakeCalls();
    ASSERT_TRUE(data->LoadGameData(Slot(7), false));
    EXPECT_EQ(U8(data->m_GameDataTitle), "第一章");
    EXPECT_EQ(data->m_MessageLog.size(), 100u);
    EXPECT_EQ(ruko->GetAlpha(), 200);
    EXPECT_TRUE(app.sound.TakeCalls().empty());
}

TEST_F(SaveGameTest, SoundRecordsRestartMusicAmbienceAndEffectsButNeverVoices)
{
    data->m_BGMRecord = {u"bgm/theme", 0, 1200, 3000, 500, 0};
    app.sound.SetPlaying(0, "bgm/theme");
    data->m_BGVRecord = {u"bgv/wind", 0, 0, 0, 0, 0};
    app.sound.SetPlaying(2, "bgv/wind");
    data->m_SERecord[1] = {u"se/door", 1, 0, 0, 0, 0};  // ended: its channel is silent
    data->m_SERecord[2] = {u"se/rain", 0, 50, 60, 300, 0};
    app.sound.SetPlaying(6, "se/rain");
    data->m_VoiceRecord[0] = {u"vo/a001", 1, 0, 0, 0, 3};
    app.sound.SetPlaying(8, "vo/a001");

    ASSERT_TRUE(data->SaveGameData(Slot(2)));
    EXPECT_TRUE(data->m_SERecord[1].m_FileName.empty()) << "a silent channel's record is emptied at save";
    EXPECT_EQ(U8(data->m_SERecord[2].m_FileName), "se/rain");

    data->m_VoiceRecord[0].Clear();
    app.sound.TakeCalls();
    ASSERT_TRUE(data->LoadGameData(Slot(2), true));
    const std::vector<std::string> calls = app.sound.TakeCalls();
    auto has = [&](const std::string& prefix) {
        return std::any_of(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    };
    EXPECT_TRUE(has("StopBGM 0"));
    EXPECT_TRUE(has("StopAllOneShot"));
    const int32_t bgmVolume = app.core->GetUserConfig()->GetBGMVolume();
    EXPECT_TRUE(has("PlayBGM bgm/theme -1 1200 1000 " + std::to_string(bgmVolume) + " 0 3000")) << ::testing::PrintToString(calls);
    EXPECT_TRUE(has("PlayStream 2 bgv/wind -1 0 1000 "));
    EXPECT_TRUE(has("PlayStream 6 se/rain -1 50 0 "));
    EXPECT_FALSE(has("PlayStream 5 ")) << "an ended effect is not restarted";
    EXPECT_FALSE(has("PlayStream 8 ")) << "a voice is never replayed";
    EXPECT_EQ(data->m_BGMRecord.m_FadeInTime, 1000);
    EXPECT_EQ(data->m_BGMRecord.m_StartSeekPosTime, 1200u);
    EXPECT_EQ(U8(data->m_VoiceRecord[0].m_FileName), "vo/a001");
    EXPECT_EQ(data->m_VoiceRecord[0].m_CharID, 3);
    EXPECT_TRUE(data->m_SERecord[1].m_FileName.empty());
    EXPECT_TRUE(app.sound.channels[0].playing || app.sound.channels[1].playing);
    EXPECT_FALSE(app.sound.channels[8].playing);
}

// Every file here must be refused with the game as it was: no reset, no sound, no layer read.
TEST_F(SaveGameTest, DamagedAndForeignFilesChangeNothing)
{
    FillGame();
    ASSERT_TRUE(data->SaveGameData(Slot(3), true));
    ASSERT_TRUE(data->SaveGameData(Slot(4), false));
    const std::string binary = ReadFile(Slot(3));
    const std::string text = ReadFile(Slot(4));
    const std::string entry = ElementBytes(data->m_MessageLog.front());
    const size_t logList = binary.find(std::string("\x20", 1) + BE32(100));
    ASSERT_NE(logList, std::string::npos);
    const size_t selectList = binary.find(std::string("\x20", 1) + BE32(11));
    ASSERT_NE(selectList, std::string::npos);

    Disturb();
    FillGame();
    data->m_GameDataTitle = u"untouched";
    data->m_HideWindowByCommandFlag = false;
    const Snapshot before = Take();
    app.sound.TakeCalls();

    struct Case
    {
        std::string what;
        std::string bytes;
    };
    std::vector<Case> cases;
    auto patched = [&](size_t at, const std::string& with) {
        std::string b = binary;
        b.replace(at, with.size(), with);
        return b;
    };
    cases.push_back({"empty", ""});
    cases.push_back({"foreign binary tag", patched(0, "QGD")});
    cases.push_back({"foreign text tag", "TPD" + text.substr(3)});
    cases.push_back({"wrong value type (binary block for a string)", patched(20, "\x1B")});
    cases.push_back({"log count far beyond the bytes", patched(logList + 1, BE32(0xFFFFFFFFu))});
    cases.push_back({"log count one too many", patched(logList + 1, BE32(101))});
    cases.push_back({"select count beyond the bytes", patched(selectList + 1, BE32(0x7FFFFFFFu))});
    for (size_t cut : {size_t(1), size_t(19), size_t(20), size_t(21), logList, logList + 3, logList + entry.size(),
                       binary.size() / 2, binary.size() - 40, binary.size() - 1})
        cases.push_back({"binary cut at " + std::to_string(cut), binary.substr(0, cut)});
    for (size_t k = 1; k < 16; ++k) {
        const size_t cut = binary.size() * k / 16 + 7;
        cases.push_back({"binary cut at " + std::to_string(cut), binary.substr(0, cut)});
    }
    // The last line is "21\t}": its brace is decoration, so the cut takes its code.
    for (size_t cut : {text.size() / 3, text.size() / 2, text.size() - 4})
        cases.push_back({"text cut at " + std::to_string(cut), text.substr(0, cut)});

    const std::u16string path = Slot(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path, c.bytes);
        EXPECT_FALSE(data->LoadGameData(path, true));
        const Snapshot now = Take();
        EXPECT_EQ(now.state, before.state);
        EXPECT_EQ(now.alphas, before.alphas);
        EXPECT_FALSE(data->m_HideWindowByCommandFlag) << "no reset ran";
        EXPECT_TRUE(app.sound.TakeCalls().empty());
    }
}

// Counts past what a save holds: select items beyond the menu and log entries beyond the
// newest 100 are read and dropped, and the rest of the file loads.
// The save lists read a save's head only: of a save whose title is two million units long, in
// either form, the first 64 KiB and 256 units of the title. A list of block identities longer
// than calls go is no save's: the lists and the load refuse it before reading its entries, while
// a list at the bound reads.
TEST_F(SaveGameTest, TheListsReadTheHeadAndAListOfBlocksDeeperThanCallsGoIsNoSave)
{
    FillGame();
    data->m_GameDataTitle = std::u16string(2u << 20, u'x');
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        ASSERT_TRUE(data->SaveGameData(Slot(31), binary));
        GxGameDataHeader header;
        gametest::LogCapture log;
        const uint64_t work = GxGetWork();
        ASSERT_TRUE(GxUserData::LoadGameDataHeader(Slot(31), header));
        EXPECT_LT(GxGetWork() - work, (64u << 10) / 8 + 4 * kGxWorkPerFileLookup) << "the first bytes only";
        EXPECT_TRUE(header.valid);
        EXPECT_EQ(header.m_GameDataTitle, std::u16string(kGxBoundSavePlateTextUnits, u'x'));
        EXPECT_EQ(header.m_SaveTime.size(), 19u);
        EXPECT_TRUE(log.lines.empty()) << ::testing::PrintToString(log.lines);
    }

    data->m_GameDataTitle = u"deep";
    ASSERT_TRUE(data->SaveGameData(Slot(32)));
    const std::string save = ReadFile(Slot(32));
    const size_t end = ScriptListEnd(save);
    ASSERT_NE(end, std::string::npos);
    ASSERT_EQ(save.substr(21, 4), BE32(1));
    const std::string entry = save.substr(25, end - 1 - 25);
    auto withBlocks = [&](uint32_t n) {
        std::string bytes = save.substr(0, 21) + BE32(n);
        for (uint32_t i = 0; i < n; ++i) bytes += entry;
        return bytes + save.substr(end - 1);
    };
    const uint32_t bound = static_cast<uint32_t>(kGxBoundScriptCallDepth);
    WriteFile(Slot(33), withBlocks(bound));
    WriteFile(Slot(34), withBlocks(bound + 1));
    GxGameDataHeader header;
    ASSERT_TRUE(GxUserData::LoadGameDataHeader(Slot(33), header));
    EXPECT_EQ(U8(header.m_GameDataTitle), "deep");
    EXPECT_FALSE(header.m_StoryChanged);
    gametest::LogCapture log;
    EXPECT_FALSE(GxUserData::LoadGameDataHeader(Slot(34), header));
    EXPECT_FALSE(header.valid);
    EXPECT_FALSE(data->LoadGameData(Slot(34), true));
    EXPECT_EQ(data->GetLastLoadRefusal(), GxLoadRefusal::Damaged);
    EXPECT_EQ(log.Count("not a saved game"), 2u) << ::testing::PrintToString(log.lines);
}

TEST_F(SaveGameTest, ItemsAndEntriesBeyondWhatASaveHoldsAreDropped)
{
    FillGame();
    ASSERT_TRUE(data->SaveGameData(Slot(6)));
    std::string bytes = ReadFile(Slot(6));

    // Two items more than the menu has, after its eleven, as a longer menu stored them.
    const size_t selectList = bytes.find(std::string("\x20", 1) + BE32(11));
    ASSERT_NE(selectList, std::string::npos);
    size_t itemsEnd = selectList + 5;
    for (const GxSelectMenuItem& item : data->m_SelectItems) itemsEnd += ItemBytes(item).size();
    GxSelectMenuItem extraItem;
    extraItem.m_Text = u"extra";
    bytes.insert(itemsEnd, ItemBytes(GxSelectMenuItem()) + ItemBytes(extraItem));
    bytes.replace(selectList + 1, 4, BE32(13));

    // Fifty more entries before the stored hundred: the oldest ones.
    GxMessageLogElement old;
    old.m_Name = u"old";
    old.m_Message = u"oldest";
    const std::string extra = ElementBytes(old);
    const size_t logList = bytes.find(std::string("\x20", 1) + BE32(100));
    ASSERT_NE(logList, std::string::npos);
    std::string more;
    for (int i = 0; i < 50; ++i) more += extra;
    bytes.replace(logList + 1, 4, BE32(150));
    bytes.insert(logList + 5, more);
    WriteFile(Slot(6), bytes);

    Disturb();
    ASSERT_TRUE(data->LoadGameData(Slot(6), true));
    EXPECT_EQ(data->m_SelectItems.size(), 11u);
    EXPECT_EQ(U8(data->m_SelectItems[1].m_Text), "choice 1");
    ASSERT_EQ(data->m_MessageLog.size(), 100u);
    EXPECT_EQ(U8(data->m_MessageLog.front().m_Name), "name0");
    EXPECT_EQ(U8(data->m_MessageLog.back().m_Name), "name99");
    EXPECT_EQ(U8(tree->meswin->GetText()), "こんにちは") << "what follows the lists reads on";
}

TEST_F(SaveGameTest, ASaveHoldingWholeLongMessagesLoadsWithTheirEntriesBounded)
{
    // Entries of megabytes, as the back log kept them before it kept a row's worth: the file's
    // form is the same, and a load keeps of each what a new entry keeps.
    FillGame();
    std::u16string name(600000, u'名'), message = std::u16string(700000, u'字') + u"%p最後の頁";
    data->m_MessageLog[10].m_Name = name;
    data->m_MessageLog[10].m_Message = message;
    data->m_MessageLog[11].m_Message = std::u16string(500000, u'字');
    ASSERT_TRUE(data->SaveGameData(Slot(7)));
    EXPECT_GT(ReadFile(Slot(7)).size(), 3000000u);
    Disturb();
    ASSERT_TRUE(data->LoadGameData(Slot(7), true));
    ASSERT_EQ(data->m_MessageLog.size(), 100u);
    EXPECT_EQ(data->m_MessageLog[10].m_Name, GxBoundLogText(name));
    EXPECT_EQ(data->m_MessageLog[10].m_Name.size(), kGxBoundMessagePageChars);
    EXPECT_EQ(data->m_MessageLog[10].m_Message, u"%p最後の頁");
    EXPECT_EQ(data->m_MessageLog[11].m_Message.size(), kGxBoundMessagePageChars);
    EXPECT_EQ(U8(data->m_MessageLog[12].m_Message), "メッセージ 12");
    EXPECT_EQ(U8(data->m_MessageLog[10].m_VoiceFileName[2]), "vo/10_2");
    // Saved again, the game takes a row's worth of bytes per entry.
    ASSERT_TRUE(data->SaveGameData(Slot(7)));
    EXPECT_LT(ReadFile(Slot(7)).size(), 200000u);
}

TEST_F(SaveGameTest, AStandPictureOfARemovedCharacterIsSkippedAndTheRestLoads)
{
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        if (!mio) mio = new NestedStandLayer(nullptr, u"mio", 0, tree->stand);
        FillGame();
        ASSERT_TRUE(data->SaveGameData(Slot(9), binary));
        // The character is gone from the table and its layer from the screen.
        GxGetDBRukoChar().GetRow(2)->CharName.clear();
        delete mio;
        mio = nullptr;
        Disturb();
        gametest::LogCapture log;
        EXPECT_TRUE(data->LoadGameData(Slot(9), true));
        EXPECT_EQ(log.Count("no stand layer mio"), 1u);
        EXPECT_EQ(ruko->GetAlpha(), 101);
        EXPECT_EQ(kai->GetAlpha(), 103);
        EXPECT_FLOAT_EQ(kai->GetPos().x, -5.0f);
        EXPECT_EQ(U8(tree->meswin->GetText()), "こんにちは");
        EXPECT_EQ(U8(tree->buttons[2]->GetText()), "choice 2");
        GxGetDBRukoChar().GetRow(2)->CharName = u"mio";
    }
}

TEST_F(SaveGameTest, ASaveThatCannotBeWrittenLeavesNothing)
{
    FillGame();
    const std::u16string blocker = app.core->GetSaveFolder() + u"notafolder";
    WriteFile(blocker, "x");
    EXPECT_FALSE(data->SaveGameData(blocker + u"/gamedata001.gd"));
    EXPECT_EQ(ReadFile(blocker), "x");
}

// Fails the fsync of folders only, as a file system may that cannot sync one.
int FolderFsyncFails(int fd)
{
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EIO;
        return -1;
    }
    return fsync(fd);
}

// The folder's fsync comes after the rename: the new save is in place and whole, so the save
// stands, with a warning that its durability across a power loss is open.
TEST_F(SaveGameTest, AFolderFsyncFailingAfterTheRenameStillSavesWithAWarning)
{
    FillGame();
    const std::u16string path = Slot(3);
    data->m_GameDataTitle = u"old";
    ASSERT_TRUE(data->SaveGameData(path));
    data->m_GameDataTitle = u"new";
    gametest::LogCapture log;
    const GxPosixFsyncFunc previous = GxPosixSetFsync(&FolderFsyncFails);
    const bool saved = data->SaveGameData(path);
    GxPosixSetFsync(previous);
    EXPECT_TRUE(saved);
    EXPECT_EQ(log.Count("Warning/GxAtomicFileWriter SyncFolder Failed"), 1u);
    EXPECT_EQ(log.Count("Error/"), 0u);
    data->m_GameDataTitle = u"other";
    ASSERT_TRUE(data->LoadGameData(path, true));
    EXPECT_EQ(U8(data->m_GameDataTitle), "new");
    EXPECT_EQ(data->m_MessageLog.size(), 100u);
    // Nothing was left beside the save.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(U8(app.core->GetSaveFolder())))
        files += e.path().filename().string().rfind(U8(u"gamedata003.gd"), 0) == 0;
    EXPECT_EQ(files, 1u);
}

// The rows of the game's UI from which the main play screen makes its message and name windows
// and its choice buttons, while it lives.
struct GameWindowsAndChoices
{
    GameWindowsAndChoices()
    {
        GxGetDBUILayout().GetRow(kLayoutRow)->TaskName = u"$MESWIN:SeqRukoMain";
        GxGetDBUILayout().GetRow(kLayoutRow + 1)->TaskName = u"$NAMEWIN:SeqRukoMain";
        GxGetDBUIModule().GetRow(kModuleRow)->ModuleName = u"btn_select0";
    }
    ~GameWindowsAndChoices()
    {
        GxGetDBUILayout().GetRow(kLayoutRow)->TaskName.clear();
        GxGetDBUILayout().GetRow(kLayoutRow + 1)->TaskName.clear();
        GxGetDBUIModule().GetRow(kModuleRow)->ModuleName.clear();
    }
    static constexpr int32_t kLayoutRow = 500, kModuleRow = 250;
};

// A task of the main play screen that cannot be found leaves its record out of the file: the
// save fails as a failed write does, and the old file stays as it was, with nothing beside it.
TEST_F(SaveGameTest, ASaveWithAScreenTaskMissingFailsAndKeepsTheOldFile)
{
    std::optional<GameWindowsAndChoices> ui;
    ui.emplace();
    FillGame();
    const std::u16string path = Slot(11);
    data->m_GameDataTitle = u"old";
    ASSERT_TRUE(data->SaveGameData(path));
    const std::string old = ReadFile(path);

    struct Case
    {
        GxTaskBase* task;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {tree->visual, "WriteLayers: no task $VISUAL:SeqRukoMain"},
        {tree->layers[1], "WriteLayers: no task $BGLAYER:SeqRukoMain"},
        {tree->layers[3], "WriteLayers: no task $MOVIELAYER:SeqRukoMain"},
        {tree->layers[5], "WriteLayers: no task $GLOBALFADE:SeqRukoMain"},
        {tree->stand, "WriteLayers: no task $STAND:SeqRukoMain"},
        {tree->meswin, "WriteMessageWindows: no task $MESWIN:SeqRukoMain"},
        {tree->namewin, "WriteMessageWindows: no task $NAMEWIN:SeqRukoMain"},
        {tree->nameimage, "WriteMessageWindows: no task $NAMEIMAGE:SeqRukoMain"},
        {tree->select, "WriteSelectButtons: no task $SELECT:SeqRukoMain"},
        {tree->buttons[3], "WriteSelectButtons: no button 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        const bool button = c.task == tree->buttons[3];
        const std::u16string name = c.task->GetTaskName();
        // Out of reach under another name; the button, known by its local name, is gone.
        if (button) delete c.task;
        else ASSERT_TRUE(c.task->SetTaskName(name + u"-gone"));
        data->m_GameDataTitle = u"new";
        gametest::LogCapture log;
        EXPECT_FALSE(data->SaveGameData(path));
        EXPECT_EQ(log.Count(c.logged), 1u);
        EXPECT_EQ(log.Count("SaveGameData Failed"), 1u);
        if (button) tree->buttons[3] = new GxTaskUITextButtonIs(tree->select, nullptr, u"btn_select", 3);
        else ASSERT_TRUE(c.task->SetTaskName(name));

        EXPECT_TRUE(ReadFile(path) == old) << "the old save was replaced";
        size_t files = 0;
        for (const auto& e : std::filesystem::directory_iterator(U8(app.core->GetSaveFolder())))
            files += e.path().filename().string().rfind("gamedata011", 0) == 0;
        EXPECT_EQ(files, 1u) << "something was left beside the save";
    }
    // With every task back the save works again.
    data->m_GameDataTitle = u"new";
    ASSERT_TRUE(data->SaveGameData(path));
    GxGameDataHeader h;
    ASSERT_TRUE(GxUserData::LoadGameDataHeader(path, h));
    EXPECT_EQ(U8(h.m_GameDataTitle), "new");

    // A game whose UI has no such windows and no choice buttons never has them, at its loads
    // either: its saves lack nothing without them.
    ui.reset();
    delete tree->meswin;
    delete tree->nameimage;  // a task deleted alone leaves its children
    delete tree->namewin;
    for (int i = 1; i <= 10; ++i) delete tree->buttons[i];
    tree->meswin = nullptr;
    tree->namewin = nullptr;
    tree->nameimage = nullptr;
    ASSERT_TRUE(tree->select->SetTaskName(u"$SELECT:SeqRukoMain-gone"));
    data->m_GameDataTitle = u"without";
    ASSERT_TRUE(data->SaveGameData(path));
    data->m_GameDataTitle = u"other";
    ASSERT_TRUE(data->LoadGameData(path, true));
    EXPECT_EQ(U8(data->m_GameDataTitle), "without");
    ASSERT_TRUE(tree->select->SetTaskName(u"$SELECT:SeqRukoMain"));
}

// ---- saves from before the scripts changed ----

// Where the saved worker stood, against the program loaded now ("MAIN": declarations, labels
// "start" at line 2 and "later" at line 5, one text line after each). A position the program has
// no place for is refused with the game as it was; every place a worker can stand loads.
TEST_F(SaveGameTest, ASavedScriptPositionOutsideTheLoadedProgramIsRefused)
{
    const GxMoaScript* script = g_MoaEx->FindScript(u"MAIN");
    ASSERT_NE(script, nullptr);
    const int32_t lines = script->GetLineCount();
    const int32_t textTokens = script->GetTokenCount(3);
    ASSERT_GT(textTokens, 0);

    struct Case
    {
        std::string what;
        std::u16string script;
        int32_t line;
        int32_t pos;
        bool loads;
        bool inCaller = false;  // the position of the block below the top one
    };
    const std::vector<Case> cases = {
        {"on a token", u"MAIN", 3, 0, true},
        {"a label's start", u"MAIN", 5, -1, true},
        {"past a line's last token", u"MAIN", 3, textTokens, true},
        {"the script's end", u"MAIN", lines, 0, true},
        {"a caller on a token", u"MAIN", 3, 0, true, true},
        {"a script the program does not have", u"RENAMED", 3, 0, false},
        {"no script", u"", 3, 0, false},
        {"a line past the script's end", u"MAIN", lines + 4, 0, false},
        {"a token past the script's end", u"MAIN", lines, 1, false},
        {"a token past the line's end", u"MAIN", 3, textTokens + 1, false},
        {"a line before the first", u"MAIN", -1, 0, false},
        {"a token before the line", u"MAIN", 3, -2, false},
        {"a caller past the script's end", u"MAIN", lines + 4, 0, false, true},
    };
    const std::u16string path = Slot(12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FillGame();
        if (c.inCaller) {
            ASSERT_TRUE(g_MoaWorkerEx->StartAtLabel(u"start", nullptr));
            ASSERT_TRUE(g_MoaWorkerEx->CallLabel(u"later", nullptr));
            ASSERT_EQ(g_MoaWorkerEx->GetExecStack().size(), 2u);
        }
        GxMoaScriptPos& p = g_MoaWorkerEx->GetExecStack().front().m_Pos;
        if (c.loads) {
            p.m_ScriptName = c.script;
            p.m_Line = c.line;
            p.m_Pos = c.pos;
            ASSERT_TRUE(data->SaveGameData(path));
        } else {
            // Never saved so (its load would be refused: the old file stays); the file is one
            // saved at a place in the script with the stack's first position written over.
            const GxMoaScriptPos valid = p;
            p.m_ScriptName = c.script;
            p.m_Line = c.line;
            p.m_Pos = c.pos;
            WriteFile(path, "old");
            {
                gametest::LogCapture log;
                EXPECT_FALSE(data->SaveGameData(path, false));
                EXPECT_EQ(log.Count("its load would be refused"), 1u) << ::testing::PrintToString(log.lines);
            }
            EXPECT_EQ(ReadFile(path), "old");
            p = valid;
            ASSERT_TRUE(data->SaveGameData(path, false));
            std::string text = ReadFile(path);
            const size_t stack = text.find("\tm_ExecStack\t");
            ASSERT_NE(stack, std::string::npos);
            auto replace = [&](const std::string& field, const std::string& value) {
                const size_t at = text.find("\t" + field + "\t", stack) + field.size() + 2;
                text.replace(at, text.find('\n', at) - at, value);
            };
            replace("m_Line", std::to_string(c.line));
            replace("m_Pos", std::to_string(c.pos));
            replace("m_ScriptName", std::to_string(U8(c.script).size()) + "\t\"" + U8(c.script) + "\"");
            WriteFile(path, text);
        }

        const Snapshot before = Untouched();
        gametest::LogCapture log;
        EXPECT_EQ(data->LoadGameData(path, true), c.loads);
        if (c.loads) {
            EXPECT_EQ(log.Count("Error/"), 0u);
            const GxMoaExecStack& stack = g_MoaWorkerEx->GetExecStack();
            ASSERT_EQ(stack.size(), c.inCaller ? 2u : 1u);
            EXPECT_EQ(stack.front().m_Pos.m_Line, c.line);
            EXPECT_EQ(stack.front().m_Pos.m_Pos, c.pos);
            continue;
        }
        EXPECT_EQ(log.Count("is not in the loaded scripts"), 1u);
        EXPECT_EQ(log.Count("LoadGameData Failed"), 1u);
        const Snapshot now = Take();
        EXPECT_EQ(now.state, before.state);
        EXPECT_EQ(now.alphas, before.alphas);
        EXPECT_TRUE(app.sound.TakeCalls().empty());
    }
}

// A save from before saves recorded their scripts against the program changed under it: the
// script cut short before the saved line, then renamed. Its positions are all it has to go by.
TEST_F(SaveGameTest, ASaveLoadsNoMoreOnceItsScriptIsCutShortOrRenamed)
{
    FillGame();  // the worker stands at "later", line 5
    const std::u16string path = Slot(13);
    ASSERT_TRUE(data->SaveGameData(path));
    WriteFile(path, AsVersion100(ReadFile(path)));
    GxMoaScript* script = g_MoaEx->FindScript(u"MAIN");
    ASSERT_NE(script, nullptr);
    const std::vector<GxMoaScriptStep> whole = script->m_Lines;

    script->m_Lines.resize(4);
    {
        gametest::LogCapture log;
        EXPECT_FALSE(data->LoadGameData(path, true));
        EXPECT_EQ(log.Count("the saved position (script \"MAIN\", line 6, token "), 1u);
    }
    script->m_Lines = whole;

    auto node = g_MoaEx->m_pScriptDefine.extract(u"MAIN");
    node.key() = u"PROLOGUE";
    g_MoaEx->m_pScriptDefine.insert(std::move(node));
    {
        gametest::LogCapture log;
        EXPECT_FALSE(data->LoadGameData(path, true));
        EXPECT_EQ(log.Count("the saved position (script \"MAIN\""), 1u);
    }
    node = g_MoaEx->m_pScriptDefine.extract(u"PROLOGUE");
    node.key() = u"MAIN";
    g_MoaEx->m_pScriptDefine.insert(std::move(node));

    EXPECT_TRUE(data->LoadGameData(path, true)) << "the program as it was takes the save";
}

// A package of the fixture's story changed as the case says, loaded as the game's program.
void LoadStory(const std::string& main, const std::string& other = "")
{
    GxMoaPackageBuilder b;
    ASSERT_TRUE(b.AddScript(u"MAIN", main)) << b.GetErrors();
    if (!other.empty()) {
        ASSERT_TRUE(b.AddScript(u"OTHER", other)) << b.GetErrors();
    }
    ASSERT_TRUE(b.WriteFile("bincode/moacode.mwb"));
    ASSERT_TRUE(GxLoadCompiledScript());
}

// A save records, for each block of its exec stack, the identity of its script's code up to the
// block's line, right after the header where the save lists read it. A story changed elsewhere
// (a comment appended to the saved script, a line below the saved one, another script) keeps
// the save; a change above the saved line refuses it with the game as it was, and the lists
// mark it. A save of 103 keeps its own identity of the same prefix, one of 102 the check of the
// whole scripts it stands in, one of 101 that of the whole package, and one of 100 the check of
// its positions alone, in both forms.
TEST_F(SaveGameTest, ASaveIsRefusedOnlyWhenTheCodeItStandsOnChangedAndOlderVersionsKeepTheirChecks)
{
    const std::string story = "EXTERN INGAME score = 0\nGLOBAL INGAME flag = 0\n*start\n> one\n> two\n*later\n> three\n";
    FillGame();
    const std::u16string path = Slot(14), textPath = Slot(15);
    data->m_GameDataTitle = u"saved";
    const uint64_t package = GxGetCompiledScriptIdentity();
    const GxMoaScript& main = *g_MoaEx->FindScript(u"MAIN");
    const uint64_t code = main.GetCodeIdentity();
    const GxMoaExecStack& stack = g_MoaWorkerEx->GetExecStack();
    ASSERT_EQ(stack.size(), 1u);
    const int32_t line = stack[0].m_Pos.m_Line;
    ASSERT_EQ(line, 5) << "at *later";
    const uint64_t prefix = main.GetLineIdentity(line), prefix103 = main.GetPrefixIdentity(line);
    ASSERT_TRUE(data->SaveGameData(path));
    ASSERT_TRUE(data->SaveGameData(textPath, false));
    const std::string binary = ReadFile(path), text = ReadFile(textPath);
    EXPECT_EQ(binary.substr(16, 4), BE32(104));
    EXPECT_EQ(binary.substr(20, 31), std::string("\x20", 1) + BE32(1) + "\x1A" + BE32(4) + std::string("MAIN\0", 5) +
                                         "\x05" + BE32(uint32_t(line)) + "\x06" + BE32(uint32_t(prefix >> 32)) + "\x06" +
                                         BE32(uint32_t(prefix)) + "\x21");
    EXPECT_EQ(ScriptListEnd(binary), 51u);

    // The same game as the versions before wrote it: the other identity of the same prefix
    // (103), the identities of the whole scripts (102), of the whole package (101), none (100).
    const std::u16string v103 = Slot(21), v102 = Slot(13), v101 = Slot(16), v100 = Slot(17), v100Text = Slot(18);
    const std::string values = binary.substr(ScriptListEnd(binary));
    WriteFile(v103, binary.substr(0, 16) + BE32(103) + binary.substr(20, 20) + "\x06" + BE32(uint32_t(prefix103 >> 32)) +
                        "\x06" + BE32(uint32_t(prefix103)) + "\x21" + values);
    WriteFile(v102, binary.substr(0, 16) + BE32(102) + std::string("\x20", 1) + BE32(1) + "\x1A" + BE32(4) +
                        std::string("MAIN\0", 5) + "\x06" + BE32(uint32_t(code >> 32)) + "\x06" + BE32(uint32_t(code)) +
                        "\x21" + values);
    WriteFile(v101, binary.substr(0, 16) + BE32(101) + "\x08" + BE32(uint32_t(package >> 32)) + BE32(uint32_t(package)) +
                        values);
    WriteFile(v100, binary.substr(0, 16) + BE32(100) + values);
    const size_t list = text.find("m_FrameIdentity");
    ASSERT_NE(list, std::string::npos);
    const size_t listStart = text.rfind('\n', list) + 1, listEnd = text.find("21\t}\n", list) + 5;
    std::string oldText = text;
    oldText.erase(listStart, listEnd - listStart);
    const size_t version = oldText.find("104");
    ASSERT_LT(version, listStart);
    oldText.replace(version, 3, "100");
    WriteFile(v100Text, oldText);

    auto loads = [&](const std::u16string& file) {
        SCOPED_TRACE(U8(file));
        Disturb();
        gametest::LogCapture log;
        EXPECT_TRUE(data->LoadGameData(file, true));
        EXPECT_EQ(log.Count("Error/"), 0u) << ::testing::PrintToString(log.lines);
        EXPECT_EQ(data->GetLastLoadRefusal(), GxLoadRefusal::None);
        EXPECT_EQ(U8(data->m_GameDataTitle), "saved");
        GxGameDataHeader header;
        ASSERT_TRUE(GxUserData::LoadGameDataHeader(file, header));
        EXPECT_FALSE(header.m_StoryChanged);
    };
    auto refused = [&](const std::u16string& file, const char* reason, bool marked) {
        SCOPED_TRACE(U8(file));
        const Snapshot before = Untouched();
        {
            gametest::LogCapture log;
            EXPECT_FALSE(data->LoadGameData(file, true));
            EXPECT_EQ(log.Count(reason), 1u) << ::testing::PrintToString(log.lines);
            EXPECT_EQ(log.Count("LoadGameData Failed"), 1u);
            // One line: the file and why.
            EXPECT_EQ(log.lines.size(), 1u) << ::testing::PrintToString(log.lines);
        }
        EXPECT_EQ(data->GetLastLoadRefusal(), GxLoadRefusal::StoryChanged);
        EXPECT_EQ(data->CheckGameDataFile(file), GxLoadRefusal::StoryChanged);
        const Snapshot now = Take();
        EXPECT_EQ(now.state, before.state);
        EXPECT_EQ(now.alphas, before.alphas);
        EXPECT_TRUE(app.sound.TakeCalls().empty());
        GxGameDataHeader header;
        ASSERT_TRUE(GxUserData::LoadGameDataHeader(file, header));
        EXPECT_EQ(U8(header.m_GameDataTitle), "saved");
        EXPECT_EQ(header.m_StoryChanged, marked);
    };

    // A comment appended to the saved script and a second script: the package is another, the
    // saved script is not. The saves load; the one of 101 is refused by its package.
    const char* scriptChanged = "Error/GxUserData LoadGameData: the script \"MAIN\" has changed since the save (code ";
    const char* prefixChanged = "Error/GxUserData LoadGameData: the script \"MAIN\" has changed since the save up to its line 6 (code ";
    LoadStory(story + "// a note\n\n", "*elsewhere\n> four\n");
    ASSERT_NE(GxGetCompiledScriptIdentity(), package);
    for (const std::u16string& file : {path, textPath, v103, v102, v100, v100Text}) loads(file);
    refused(v101, "Error/GxUserData LoadGameData: the save was made with other scripts (package ", true);

    // The other script changed: the same.
    LoadStory(story, "*elsewhere\n> five\n> six\n");
    for (const std::u16string& file : {path, textPath, v103, v102}) loads(file);

    // A line below the saved one: what the save stands on is as it was, and it loads; the save
    // of 102 recorded the whole script and keeps its refusal.
    LoadStory("EXTERN INGAME score = 0\nGLOBAL INGAME flag = 0\n*start\n> one\n> two\n*later\n> three, and more\n");
    for (const std::u16string& file : {path, textPath, v103, v100, v100Text}) loads(file);
    refused(v102, scriptChanged, true);

    // A comment above the first label: every saved position still names a place in the script,
    // but not the statement it named. Refused and marked; the save of 100 cannot tell.
    LoadStory("// a note\n" + story);
    for (const std::u16string& file : {path, textPath, v103}) refused(file, prefixChanged, true);
    refused(v102, scriptChanged, true);
    for (const std::u16string& file : {v100, v100Text}) loads(file);

    // The story the saves were made with takes them all again.
    LoadStory(story);
    EXPECT_EQ(GxGetCompiledScriptIdentity(), package);
    for (const std::u16string& file : {path, textPath, v103, v102, v101, v100, v100Text}) loads(file);

    // A damaged file is told apart from a changed story.
    WriteFile(Slot(19), binary.substr(0, binary.size() / 2));
    EXPECT_FALSE(data->LoadGameData(Slot(19), true));
    EXPECT_EQ(data->GetLastLoadRefusal(), GxLoadRefusal::Damaged);
    EXPECT_EQ(data->CheckGameDataFile(Slot(19)), GxLoadRefusal::Damaged);
    EXPECT_EQ(U8(GxLoadRefusalText(GxLoadRefusal::Damaged)), "ロードに失敗しました");
    EXPECT_EQ(U8(GxLoadRefusalText(GxLoadRefusal::StoryChanged)),
              "このセーブデータは、内容が変更される前のシナリオで作成されたため、ロードできません");
}

// A save whose blocks its list does not record one for one (103 on), or whose position stands in
// a script its list does not record (102), was not written by a save: refused as damaged, since
// no check of what changed would cover that position.
TEST_F(SaveGameTest, ASavedPositionWithoutItsRecordIsRefusedAsDamaged)
{
    FillGame();
    const std::u16string path = Slot(20);
    ASSERT_TRUE(data->SaveGameData(path));
    const std::string saved = ReadFile(path);
    const size_t end = ScriptListEnd(saved);
    ASSERT_NE(end, std::string::npos);
    for (const auto& [version, reason] : {std::pair{104u, "the saved blocks do not match their recorded identities"},
                                          {103u, "the saved blocks do not match their recorded identities"},
                                          {102u, "the saved position in script \"MAIN\" has no recorded identity"}}) {
        SCOPED_TRACE(version);
        WriteFile(path, saved.substr(0, 16) + BE32(version) + std::string("\x20", 1) + BE32(0) + "\x21" + saved.substr(end));
        const Snapshot before = Untouched();
        gametest::LogCapture log;
        EXPECT_FALSE(data->LoadGameData(path, true));
        EXPECT_EQ(data->GetLastLoadRefusal(), GxLoadRefusal::Damaged);
        EXPECT_EQ(log.Count(reason), 1u) << ::testing::PrintToString(log.lines);
        EXPECT_EQ(Take().state, before.state);
    }
}

// A save larger than its load would take is not written, and the old one stays: the game never
// writes a file that it then refuses.
TEST_F(SaveGameTest, ASaveLargerThanItsBoundIsNotWrittenAndTheOldOneStays)
{
    FillGame();
    const std::u16string path = Slot(18);
    data->m_GameDataTitle = u"old";
    ASSERT_TRUE(data->SaveGameData(path));
    const std::string old = ReadFile(path);
    const uint64_t bound = GxFileGetBound(GxFileKind::SavedGame).maxBytes;
    // Two texts of three bytes a character stored, each far within what one script value holds.
    for (const char16_t* name : {u"score", u"flag"})
        g_MoaWorkerEx->FindVariable(name)->m_Value.SetString(std::u16string(bound / 6 + 1, u'あ'));
    data->m_GameDataTitle = u"new";
    {
        gametest::LogCapture log;
        EXPECT_FALSE(data->SaveGameData(path));
        EXPECT_EQ(log.Count("Error/GxUserData SaveGameData Failed(" + U8(path) + "): Saved game too large("), 1u)
            << ::testing::PrintToString(log.lines);
    }
    EXPECT_TRUE(ReadFile(path) == old) << "the old save was replaced";
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(U8(app.core->GetSaveFolder())))
        files += e.path().filename().string().rfind("gamedata018", 0) == 0;
    EXPECT_EQ(files, 1u) << "something was left beside the save";
    for (const char16_t* name : {u"score", u"flag"}) g_MoaWorkerEx->FindVariable(name)->m_Value.SetInt64(7);
    EXPECT_TRUE(data->SaveGameData(path));
}

// A load releases the in-game values it replaces, and the never-saved ones its reset makes again
// (here from no declaration: Null), before it reads the saved ones: a game near the values'
// total loads its own save. Values kept across plays stay, so one whose kept values leave no
// room is refused.
TEST_F(SaveGameTest, ASaveOfAGameNearTheValueTotalLoadsIntoItAgain)
{
    FillGame();
    const std::u16string full(kGxBoundScriptTextUnits, u'x');  // 32 MiB as the total counts it
    auto unsaved = [&](int from, int to, int32_t scope) {
        for (int i = from; i < to; ++i) {
            GxMoaVariableSet* set = g_MoaWorkerEx->GetVariableTable().SetVariable(W("nosave" + std::to_string(i)), nullptr);
            set->m_Scope = scope;
            set->m_Value.SetString(full);
            ASSERT_EQ(set->m_Value.GetStringLength(), kGxBoundScriptTextUnits);
        }
    };
    auto setSaved = [&](const std::u16string& text) {
        for (const char16_t* name : {u"score", u"flag"}) g_MoaWorkerEx->FindVariable(name)->m_Value.SetString(text);
    };
    unsaved(0, 5, MOASCOPE_GLOBAL_NOSAVE);
    setSaved(full);
    const int64_t held = GxMoaGetValueBytes();
    ASSERT_GT(held, int64_t(224) << 20);
    const std::u16string path = Slot(21);
    ASSERT_TRUE(data->SaveGameData(path));

    // The game goes on with texts as large: the load replaces them by the saved ones.
    setSaved(std::u16string(kGxBoundScriptTextUnits, u'y'));
    {
        gametest::LogCapture log;
        ASSERT_TRUE(data->LoadGameData(path, true)) << ::testing::PrintToString(log.lines);
    }
    for (const char16_t* name : {u"score", u"flag"}) {
        const GxMoaVariable& value = g_MoaWorkerEx->FindVariable(name)->m_Value;
        EXPECT_EQ(value.GetStringLength(), kGxBoundScriptTextUnits);
        EXPECT_EQ(value.GetString()[0], u'x');
    }
    EXPECT_LE(GxMoaGetValueBytes(), held);

    // Seven texts kept across plays (224 MiB): the 64 MiB saved no longer fit beside them.
    setSaved(u"later");
    unsaved(0, 7, MOASCOPE_GLOBAL_PERMAN);
    data->m_GameDataTitle = u"untouched";
    {
        gametest::LogCapture log;
        EXPECT_FALSE(data->LoadGameData(path, true));
        EXPECT_EQ(log.Count("スクリプトの値の合計が上限を超えます["), 1u) << ::testing::PrintToString(log.lines);
    }
    EXPECT_EQ(data->m_GameDataTitle, u"untouched") << "nothing was loaded";
    EXPECT_EQ(g_MoaWorkerEx->FindVariable(u"score")->m_Value.GetString(), u"later");
    EXPECT_EQ(g_MoaWorkerEx->FindVariable(u"nosave6")->m_Value.GetStringLength(), kGxBoundScriptTextUnits);
    EXPECT_LE(GxMoaGetValueBytes(), kGxBoundScriptTotalBytes);
}

// ---- a save killed at varied moments ----

int g_Events = 0;
int g_KillAtEvent = 0;
bool g_KillHalf = false;

void CountingKillHook(GxAtomicWriteStage stage, int fd)
{
    if (++g_Events != g_KillAtEvent) return;
    if (g_KillHalf && stage == GxAtomicWriteStage::DataWritten) {
        const off_t size = lseek(fd, 0, SEEK_END);
        if (ftruncate(fd, size / 2) != 0) _exit(3);
    }
    raise(SIGKILL);
}

TEST_F(SaveGameTest, ASaveKilledAtAnyMomentLeavesACompleteOldOrNewSave)
{
    // A large game: long messages in every log entry.
    FillGame();
    for (GxMessageLogElement& e : data->m_MessageLog) e.m_Message = std::u16string(2000, u'あ');
    const std::u16string path = Slot(10);
    data->m_GameDataTitle = u"old";
    ASSERT_TRUE(data->SaveGameData(path));

    // Three stages per save; the child alternates the titles "A" and "B".
    for (int event = 1; event <= 10; ++event) {
        for (const bool half : {false, true}) {
            if (half && event % 3 != 1) continue;  // truncation only where data was just written
            SCOPED_TRACE("event " + std::to_string(event) + (half ? " half" : ""));
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                g_Events = 0;
                g_KillAtEvent = event;
                g_KillHalf = half;
                GxSetAtomicWriteHook(&CountingKillHook);
                for (int i = 0; i < 100; ++i) {
                    data->m_GameDataTitle = i % 2 == 0 ? u"A" : u"B";
                    data->SaveGameData(path);
                }
                _exit(0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

            const int stage = (event - 1) % 3;  // 0 written, 1 synced, 2 renamed
            const int done = (event - 1) / 3 + (stage == 2 ? 1 : 0);
            const std::string expected = done == 0 ? "old" : ((done - 1) % 2 == 0 ? "A" : "B");
            GxGameDataHeader h;
            ASSERT_TRUE(GxUserData::LoadGameDataHeader(path, h));
            EXPECT_EQ(U8(h.m_GameDataTitle), expected);
            ASSERT_TRUE(data->LoadGameData(path, true));
            EXPECT_EQ(U8(data->m_GameDataTitle), expected);
            EXPECT_EQ(data->m_MessageLog.size(), 100u);
            data->m_GameDataTitle = u"old";
            ASSERT_TRUE(data->SaveGameData(path));
        }
    }
}

}  // namespace

// Read marks keep, in "permanent.dat", the code of each read line's script up to it: a load
// keeps a script's marks above its first changed line and clears those from it down; another
// script's marks stay. A script the program lacks keeps its marks and their code, checked again
// when it comes back. A file of 100 kept no code: its marks are taken as they are.
TEST_F(SaveGameTest, ReadMarksFollowTheCodeOfTheirScriptAcrossAPatch)
{
    FillGame();
    const std::string story = "*start\n> one\n> two\n> three\n> four\n";
    const std::string other = "*elsewhere\n> five\n> six\n";
    LoadStory(story, other);
    GxUserDataPerman& perman = *app.core->GetUserDataPerman();
    perman.m_ReadedMessageFlags.clear();
    for (int32_t line : {1, 2, 3, 4}) perman.SetReadedMessageFlag(u"MAIN", line + 1);
    for (int32_t line : {1, 2}) perman.SetReadedMessageFlag(u"OTHER", line + 1);
    const std::u16string path = app.core->GetSaveFolder() + u"permanent.dat";
    const std::u16string textPath = app.core->GetSaveFolder() + u"permanent_text.dat";
    ASSERT_TRUE(perman.Save(path));
    ASSERT_TRUE(perman.Save(textPath, false));

    // The marks' lines (bit = line + 1) a fresh load keeps of a script.
    auto marks = [&](const std::u16string& file, std::u16string_view script) {
        GxUserDataPerman loaded(app.core.get());
        EXPECT_TRUE(loaded.Load(file));
        std::vector<int32_t> lines;
        for (int32_t bit = 0; bit < 64; ++bit)
            if (loaded.GetReadedMessageFlag(script, bit)) lines.push_back(bit - 1);
        return lines;
    };
    using Lines = std::vector<int32_t>;
    // The same program keeps them all, in both forms.
    for (const std::u16string& file : {path, textPath}) {
        EXPECT_EQ(marks(file, u"MAIN"), (Lines{1, 2, 3, 4}));
        EXPECT_EQ(marks(file, u"OTHER"), (Lines{1, 2}));
    }
    // A line inserted at line 3: the marks of lines 1 and 2 stay, those from 3 down go; a line
    // changed below every mark, or a comment appended, keeps them all.
    LoadStory("*start\n> one\n> two\n> new\n> three\n> four\n", other);
    EXPECT_EQ(marks(path, u"MAIN"), (Lines{1, 2}));
    EXPECT_EQ(marks(textPath, u"MAIN"), (Lines{1, 2}));
    EXPECT_EQ(marks(path, u"OTHER"), (Lines{1, 2}));
    LoadStory(story + "> five\n// a note\n", other);
    EXPECT_EQ(marks(path, u"MAIN"), (Lines{1, 2, 3, 4}));
    LoadStory("*start\n> ONE\n> two\n> three\n> four\n", other);
    EXPECT_EQ(marks(path, u"MAIN"), (Lines{})) << "the first read line changed";

    // OTHER leaves the program and comes back: its marks and their code stay meanwhile.
    LoadStory(story);
    {
        GxUserDataPerman without(app.core.get());
        ASSERT_TRUE(without.Load(path));
        EXPECT_TRUE(without.GetReadedMessageFlag(u"OTHER", 3));
        ASSERT_TRUE(without.Save(path));
    }
    LoadStory(story, "*elsewhere\n> five\n> six, changed\n");
    EXPECT_EQ(marks(path, u"OTHER"), (Lines{1})) << "checked against the code it came back with";
    LoadStory(story, other);
    EXPECT_EQ(marks(path, u"OTHER"), (Lines{1, 2}));

    // A file of 100: no code after the permanent values; its marks are taken as they are.
    std::string text = ReadFile(textPath);
    const size_t code = text.find("m_ReadedMessageCode");
    ASSERT_NE(code, std::string::npos);
    text.erase(text.rfind('\n', code) + 1);
    const size_t version = text.find("101");
    ASSERT_NE(version, std::string::npos);
    text.replace(version, 3, "100");
    WriteFile(textPath, text);
    LoadStory("*start\n> ONE\n> two\n> three\n> four\n", other);
    EXPECT_EQ(marks(textPath, u"MAIN"), (Lines{1, 2, 3, 4}));
}
