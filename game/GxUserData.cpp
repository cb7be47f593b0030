#include "game/GxUserData.h"

#include <algorithm>

#include "core/GxWork.h"
#include "task/GxCoreServices.h"
#include "task/GxTaskManage.h"
#include "game/GxGameFunctions.h"
#include "game/GxGameStartup.h"
#include "game/GxMainScreen.h"
#include "game/GxSystemConfig.h"
#include "media/GxMovie.h"
#include "media/GxSound.h"
#include "moa/GxMoaScriptHost.h"
#include "ui/GxMessageLayout.h"

namespace {

// Colours no "%a" can give (those are opaque): the walk starts in the first and resets to the
// second, so that the colour in force at the last page tells what set it.
constexpr uint32_t kColourUnset = 0x00000000u;
constexpr uint32_t kColourReset = 0x00000001u;

// The commands that put the colour in force at a page's start back, before the "%p".
std::u16string ColourCommand(uint32_t colour)
{
    if (colour == kColourUnset) return {};
    if (colour == kColourReset) return u"%a";
    static const char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string s = u"%a(0x";
    for (int shift = 28; shift >= 0; shift -= 4) s += kHex[(colour >> shift) & 0xFu];
    return s + u")";
}

// A back-log row's own layout of the text, walked without a window: where a page starts, which
// characters are placed and where a ruby group ends do not depend on the row's size. The pen
// starts one pixel down, so that it stands at the origin only after a new page (AtNewPage).
void StartLogWalk(GxMessageLayout& l)
{
    l.Bind(kColourReset);
    l.Restart();
    l.m_CursorY = 1;
    l.m_TextColor = kColourUnset;
}

bool AtNewPage(const GxMessageLayout& l)
{
    return l.m_CursorX == 0 && l.m_CursorY == 0 && l.m_ShowChars.empty() && l.m_Rubies.empty();
}

}  // namespace

std::vector<std::u16string> GxSplitLogPages(const std::u16string& text)
{
    if (text.find(u"%p") == std::u16string::npos) return {text};
    GxMessageLayout l(&text, false);
    StartLogWalk(l);
    std::vector<std::u16string> pages;
    size_t page = 0;
    uint32_t pageColour = kColourUnset;
    uint64_t pageSpaced = l.GetSpacedChars();
    const auto keep = [&](size_t end) {
        if (l.GetSpacedChars() > pageSpaced) pages.push_back(ColourCommand(pageColour) + text.substr(page, end - page));
    };
    while (l.GetRestCharCount() > 0) {
        const int32_t from = l.m_ProcessPos;
        l.ProcessNextChar();
        if (l.m_ProcessPos <= from) break;  // a U+0000: the row stops there
        if (l.m_RubyMode || !AtNewPage(l)) continue;
        // A "%p" is a step of its own: the page before it ends where it starts.
        const size_t pos = static_cast<size_t>(l.m_ProcessPos);
        keep(pos - 2);
        page = pos;
        pageColour = l.m_TextColor;
        pageSpaced = l.GetSpacedChars();
    }
    // The last page runs to the text's end, a U+0000 and what follows it included.
    keep(text.size());
    if (pages.empty()) pages.push_back(text);
    return pages;
}

std::u16string GxBoundLogText(const std::u16string& text)
{
    if (text.size() <= kGxBoundMessagePageChars) return text;
    GxMessageLayout l(&text, false);
    StartLogWalk(l);
    size_t page = 0, cut = 0;
    uint32_t pageColour = kColourUnset;
    uint64_t pageSpaced = l.GetSpacedChars();
    bool sealed = false;
    // Past the last "%p" no page starts: a sealed page is then the last one, and the rest of a
    // long text is not walked. The next "%p" is searched for only once a page is sealed, and
    // from where the walk stands, so that a text is searched once at most and only as far as
    // it is walked (the layout charges its own walk).
    size_t nextPage = 0;
    while (l.GetRestCharCount() > 0) {
        const size_t at = static_cast<size_t>(l.m_ProcessPos);
        if (sealed && nextPage != std::u16string::npos && nextPage < at) {
            nextPage = text.find(u"%p", at);
            GxChargeFrameWork((nextPage == std::u16string::npos ? text.size() : nextPage) - at);
        }
        if (sealed && nextPage == std::u16string::npos) break;
        const int32_t from = l.m_ProcessPos;
        l.ProcessNextChar();
        if (l.m_ProcessPos <= from) break;  // a U+0000: the row stops there
        if (l.m_RubyMode) continue;         // inside a group: no place to cut
        const size_t pos = static_cast<size_t>(l.m_ProcessPos);
        if (AtNewPage(l)) {
            page = cut = pos;
            pageColour = l.m_TextColor;
            pageSpaced = l.GetSpacedChars();
            sealed = false;
            continue;
        }
        if (sealed) continue;
        if (pos - page > kGxBoundBackLogPageUnits) {
            sealed = true;
            continue;
        }
        cut = pos;
        sealed = l.GetSpacedChars() - pageSpaced >= kGxBoundMessagePageChars;
    }
    if (!sealed) cut = std::max(cut, static_cast<size_t>(l.m_ProcessPos));
    std::u16string kept;
    if (page > 0) kept = ColourCommand(pageColour) + u"%p";
    kept.append(text, page, cut - page);
    GxChargeFrameWork(text.size() - cut);
    if (text.find(u'\0', cut) != std::u16string::npos) kept += u'\0';
    return kept;
}

GxUserData::GxUserData(GxCoreServices* core) : m_Core(core) { Reset(); }

void GxUserData::Reset()
{
    const GxSystemConfig* sc = m_Core ? m_Core->GetSystemConfig() : nullptr;
    const int32_t buttons = GxSystemConfigOrDefault(sc).m_SelectButtonCount;
    m_SelectItems.resize(static_cast<size_t>(std::max(buttons, 0)) + 1);
    m_GameDataTitle.clear();
    m_RestoreSequence.clear();
    m_RestoreSubParam.clear();
    ClearSelectMenu();
    m_LastSelectNum = 0;
    ClearWaitWords();
    m_NameIdentifyMode = 2;
    m_IgnoreKinsoku = false;
    m_LastDialogResult = 0;
    m_MessageLog.clear();
    m_BGMRecord.Clear();
    m_BGVRecord.Clear();
    for (GxSoundChannelRecord& r : m_SERecord) r.Clear();
    ClearVoiceRecords();
    m_ReplayMode = false;
    m_HideWindowByCommandFlag = false;
    m_MessageRestored = false;
}

void GxUserData::ClearSelectMenu()
{
    m_IsSelecting = false;
    m_CancelSelectNum = 0;
    m_SelectHash.clear();
    for (GxSelectMenuItem& item : m_SelectItems) {
        item.m_Text.clear();
        item.m_Label.clear();
        item.m_Enable = true;
        item.m_Visible = true;
        item.m_BeforeSelected = false;
        item.m_UseGosub = false;
    }
}

void GxUserData::ClearVoiceRecords()
{
    for (GxSoundChannelRecord& r : m_VoiceRecord) r.Clear();
}

void GxUserData::ClearWaitWords()
{
    m_Hold_WaitClick = 0;
    m_Hold_WaitTime = 0;
    m_Hold_WaitTime_TimeLeft = 0;
    m_Hold_EndOfMovie = 0;
    m_Hold_EndOfLayerActionAll = 0;
    m_Hold_EndOfLayerActionSeparate = 0;
    m_Hold_EndOfLayerActionSeparate_LayerName.clear();
    m_Hold_EndOfBGM = 0;
    m_Hold_EndOfBGV = 0;
    m_Hold_EndOfSE = 0;
    m_Hold_EndOfVoice = 0;
}

void GxUserData::AppendMessageLog(const std::u16string& name, const std::u16string& message, bool ignoreKinsoku,
                                  bool disableAutoNewline)
{
    GxMessageLogElement e;
    e.m_Name = GxBoundLogText(name);
    e.m_IgnoreKinsoku = ignoreKinsoku;
    e.m_DisenableAutoNewline = disableAutoNewline;
    e.m_ShowNameByText = true;
    for (int i = 0; i < kVoiceCount; ++i) {
        e.m_VoiceFileName[i] = m_VoiceRecord[i].m_FileName;
        e.m_VoiceCharID[i] = m_VoiceRecord[i].m_CharID;
    }
    // A row shows one page: each page the window turns is an entry of its own, with the speaker
    // and the line's voices.
    for (const std::u16string& page : GxSplitLogPages(message)) {
        e.m_Message = GxBoundLogText(page);
        m_MessageLog.push_back(e);
    }
    const GxSystemConfig* sc = m_Core ? m_Core->GetSystemConfig() : nullptr;
    const size_t capacity =
        static_cast<size_t>(std::max(GxSystemConfigOrDefault(sc).m_BackLogCapacity, 0));
    while (m_MessageLog.size() > capacity) m_MessageLog.pop_front();
}

GxMainScreenResets* GxUserData::FindMainScreen() const
{
    GxTaskManage* tm = m_Core ? m_Core->GetTaskManage() : nullptr;
    return tm ? dynamic_cast<GxMainScreenResets*>(tm->FindTaskByName(kGxMainScreenName)) : nullptr;
}

void GxUserData::ResetForNewGame(bool stopBGM)
{
    if (stopBGM) {
        m_BGMRecord.Clear();
        GxSound::StopBGM(0);
    }
    m_BGVRecord.Clear();
    GxSound::FadeOutStream(kGxSoundChannelBGV, 0);
    GxStopAllSE(this);
    GxStopAllVoice(this);
    g_GxBgmRestrainPercent = 100;
    GxMovie::StopAll();
    // The music that keeps playing keeps its record, so that a save made next restarts it.
    const GxSoundChannelRecord bgm = m_BGMRecord;
    Reset();
    m_BGMRecord = bgm;
    if (GxMainScreenResets* screen = FindMainScreen()) screen->ResetWindows();
    // Every start of a story (a new game, a load, the title, a replayed scene) comes here: what
    // stopped the last story on an error stops this one no more. First, so that a variable the
    // resets below refuse stops the new story again.
    if (g_MoaEx) g_MoaEx->ResetRunState();
    if (g_MoaWorkerEx) {
        g_MoaWorkerEx->Stop();
        g_MoaWorkerEx->Reset();
    }
    if (g_MoaEx) g_MoaEx->ResetInGameVariables();
    m_HideWindowByCommandFlag = true;
    GxStartGlobalFadeOut(m_Core ? m_Core->GetTaskManage() : nullptr, 0);
}

void GxUserData::ResetForBattleMap()
{
    m_BGVRecord.Clear();
    GxSound::FadeOutStream(kGxSoundChannelBGV, 0);
    GxStopAllSE(this);
    ClearWaitWords();
    ClearVoiceRecords();
    m_HideWindowByCommandFlag = false;
    if (GxMainScreenResets* screen = FindMainScreen()) screen->ResetVisuals();
    m_HideWindowByCommandFlag = true;
}
