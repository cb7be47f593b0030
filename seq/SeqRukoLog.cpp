/*
 * Message log screen. The layout holds GetRowCount text windows, tip_logwindow 0 and up, each with
 * a btn_voiceplay button. TakeRowPlaces records their layout positions once. A Place (entry, line)
 * names the log entry and line shown at the top. MakeView lays entries from a Place into the rows,
 * letting tall entries push later rows down and stopping at the list's bottom. BuildLogList moves
 * the widgets to that view and fills their text. Scroll moves the Place by whole entries or by a
 * list's worth of lines. LastPlace is the first Place whose view reaches the end of the log. Line
 * counts come from EntryLines, which lays text out in a row window and caches the result.
 */
#include "seq/SeqRukoLog.h"

#include <algorithm>

#include "task/GxCoreServices.h"
#include "task/GxTaskManage.h"
#include "game/GxGameFunctions.h"
#include "game/GxSystemConfig.h"
#include "game/GxUserConfig.h"
#include "game/GxUserData.h"
#include "screen/DBUIModule.h"
#include "layer/GxTaskLayer.h"
#include "media/GxSound.h"
#include "ui/GxTaskUIBase.h"
#include "ui/GxTaskUITextWindow.h"
#include "seq/SeqScreenCommon.h"

namespace {

// A row's height in the layout: its module's (a window without a picture takes no size of its
// own), else its text region's.
int32_t LayoutHeight(const GxTaskUITextWindowFx& w)
{
    const int32_t id = w.GetModuleID();
    const DBUIModuleData* module = id >= 0 && id < DBUIModule::kRowCapacity ? GxGetDBUIModule().GetRow(id) : nullptr;
    // The module's height wins whenever it is positive.
    if (module && module->Height > 0) return module->Height;
    const GxMessageLayout& l = w.GetLayout();
    // Top plus a region height that is never negative, summed in 64 bits. For example, top 10 and
    // height 60 give 70.
    return GxMessageSaturate(int64_t{l.m_TextRegionTop} + std::max(0, l.m_TextRegionHeight));
}

// The height of a row that shows lines of its text (0 for none): the layout's height at least,
// else the text's with the room the layout leaves above and below the text region.
int32_t RowHeight(const GxTaskUITextWindowFx& w, int32_t layoutHeight, int32_t lines)
{
    const GxMessageLayout& l = w.GetLayout();
    // `below` is the layout's room under the text region. For example, a layout height of 120, a
    // top of 10 and a region of 60 give 50. If three lines measure 90, the row is max(120,
    // 10+90+50) = 150.
    const int64_t below = l.m_TextRegionHeight > 0
                              ? std::max<int64_t>(0, int64_t{layoutHeight} - l.m_TextRegionTop - l.m_TextRegionHeight)
                              : 0;
    return GxMessageSaturate(
        std::max<int64_t>(layoutHeight, int64_t{l.m_TextRegionTop} + w.GetLinesHeight(lines) + below));
}

// The whole lines, up to most, that a row shows within the height.
int32_t LinesThatFit(const GxTaskUITextWindowFx& w, int32_t layoutHeight, float height, int32_t most)
{
    int32_t lines = 0;
    while (lines < most && static_cast<float>(RowHeight(w, layoutHeight, lines + 1)) <= height) ++lines;
    return lines;
}

}  // namespace

SeqRukoLog::SeqRukoLog(GxTaskBase* parent) : GxSeqTransitBase(u"SeqRukoLog", parent)
{
    SetUIEventEnabled(true);
    const SeqScreenTree tree = SeqBuildScreenTree(this, u"SeqRukoLog");
    m_UI = tree.ui;
    m_Background = tree.background;
}

SeqRukoLog::~SeqRukoLog() = default;

GxTaskBase* SeqRukoLog::Create(GxTaskBase* parent) { return new SeqRukoLog(parent); }

GxTaskUIBase* SeqRukoLog::FindWidget(const char16_t* localName, int32_t index) const
{
    return SeqFindWidget(m_UI, localName, index);
}

int32_t SeqRukoLog::GetRowCount() const { return std::max(0, SeqSystemConfig().m_BackLogPerPage); }

int32_t SeqRukoLog::GetLogLength() const
{
    const GxUserData* data = SeqUserData();
    return data ? static_cast<int32_t>(data->m_MessageLog.size()) : 0;
}

int32_t SeqRukoLog::GetLastPosition() const { return LastPlace().entry; }

GxTaskUITextWindowFx* SeqRukoLog::RowWindow(int32_t row) const
{
    return dynamic_cast<GxTaskUITextWindowFx*>(FindWidget(u"tip_logwindow", row));
}

void SeqRukoLog::TakeRowPlaces()
{
    // Places are taken only once and then kept. Later calls return here, so the recorded places
    // stay the layout's own even after BuildLogList has moved the windows.
    if (!m_RowPlaces.empty()) return;
    bool any = false;
    for (int32_t r = 0; r < GetRowCount(); ++r) {
        RowPlace place;
        if (const GxTaskUITextWindowFx* w = RowWindow(r)) {
            place.pos = w->GetPos();
            place.height = LayoutHeight(*w);
            const float bottom = place.pos.y + static_cast<float>(place.height);
            // The list spans from the highest window top to the lowest window bottom among the
            // rows that exist.
            m_ListTop = any ? std::min(m_ListTop, place.pos.y) : place.pos.y;
            m_ListBottom = any ? std::max(m_ListBottom, bottom) : bottom;
            // The gap is measured only between rows 0 and 1, is never negative, and is used
            // between every pair of rows.
            if (r == 1 && RowWindow(0))
                m_RowGap = std::max(0.0f, place.pos.y - m_RowPlaces[0].pos.y - static_cast<float>(m_RowPlaces[0].height));
            any = true;
        }
        // The voice button's offset from its row's top, so it moves with the row.
        if (const GxTaskUIBase* voice = FindWidget(u"btn_voiceplay", r)) place.voiceY = voice->GetPos().y - place.pos.y;
        // A place is pushed for every row, even one with no window, so indices match row numbers.
        m_RowPlaces.push_back(place);
    }
}

int32_t SeqRukoLog::EntryLines(int32_t entry) const
{
    const GxUserData* data = SeqUserData();
    if (!data || entry < 0 || entry >= GetLogLength()) return 0;
    // The cache is rebuilt whenever the log length changes. A value of -1 marks an entry not yet
    // measured.
    if (m_EntryLines.size() != static_cast<size_t>(GetLogLength())) m_EntryLines.assign(static_cast<size_t>(GetLogLength()), -1);
    int32_t& lines = m_EntryLines[static_cast<size_t>(entry)];
    if (lines < 0) {
        // Laid out in the last row's window, as a row lays it (the rows are of one module); the
        // rows are filled afresh after.
        GxTaskUITextWindowFx* w = nullptr;
        // Takes the last row that has a window. Without one, every entry measures 0 lines.
        for (int32_t r = GetRowCount() - 1; r >= 0 && !w; --r) w = RowWindow(r);
        if (!w) return 0;
        const GxMessageLogElement& element = data->m_MessageLog[static_cast<size_t>(entry)];
        w->SetWindowText(RowText(element), element.m_IgnoreKinsoku, element.m_DisenableAutoNewline);
        lines = w->GetPageLineCount();
    }
    return lines;
}

SeqRukoLog::View SeqRukoLog::MakeView(Place from) const
{
    View v;
    v.rows.resize(m_RowPlaces.size());
    const int32_t length = GetLogLength();
    // An empty log counts as already showing its end.
    v.showsEnd = length == 0;
    float y = m_ListTop;
    bool open = true;
    for (size_t r = 0; r < v.rows.size(); ++r) {
        RowView& row = v.rows[r];
        row.top = m_RowPlaces[r].pos.y;
        const int32_t entry = from.entry + static_cast<int32_t>(r);
        const GxTaskUITextWindowFx* w = RowWindow(static_cast<int32_t>(r));
        // After a row was cut, or for a row with no window or no entry, the row keeps its layout
        // top and its default values.
        if (!open || !w || entry < 0 || entry >= length) continue;
        // A row keeps its place in the layout unless the rows above have grown into it.
        row.top = std::max(y, m_RowPlaces[r].pos.y);
        const int32_t all = EntryLines(entry);
        // Only the first row can start part way into an entry. The start is capped at the entry's
        // line count.
        const int32_t first = r == 0 ? std::min(from.line, all) : 0;
        const int32_t layoutHeight = m_RowPlaces[r].height;
        int32_t lines = LinesThatFit(*w, layoutHeight, m_ListBottom - row.top, all - first);
        // The row is cut when not all remaining lines fit, or when even the chosen lines are
        // taller than the room left.
        if (lines < all - first || static_cast<float>(RowHeight(*w, layoutHeight, lines)) > m_ListBottom - row.top) {
            // The first row shows a line at least, however small the list; a later row that has
            // no room for one whole line is left out with the rows below it.
            if (lines == 0 && r > 0) {
                open = false;
                continue;
            }
            // The first row shows one line even with no room for it, unless the entry has no lines
            // left.
            lines = std::max(lines, std::min(1, all - first));
            open = false;
        }
        row.entry = entry;
        row.firstLine = first;
        row.lines = lines;
        row.height = RowHeight(*w, layoutHeight, lines);
        // The end is shown once the last entry's last line is in a row.
        if (entry == length - 1 && first + lines >= all) v.showsEnd = true;
        // The next row starts below this one plus the row gap, or at its own layout top if that is
        // lower.
        y = row.top + static_cast<float>(row.height) + m_RowGap;
    }
    return v;
}

int32_t SeqRukoLog::ListLines(int32_t most) const
{
    const GxTaskUITextWindowFx* w = RowWindow(0);
    if (!w || m_RowPlaces.empty()) return most;
    // At least 1, so a line scroll always moves.
    return std::max(1, LinesThatFit(*w, m_RowPlaces[0].height, m_ListBottom - m_ListTop, most));
}

SeqRukoLog::Place SeqRukoLog::LastPlace() const
{
    const int32_t length = GetLogLength();
    // Starts at length minus rows, e.g. 50 entries and 8 rows give 42, then moves forward until
    // the view reaches the end.
    Place last{std::max(0, length - GetRowCount()), 0};
    if (length == 0 || m_RowPlaces.empty()) return last;
    while (last.entry < length - 1 && !MakeView(last).showsEnd) ++last.entry;
    if (!MakeView(last).showsEnd) {
        // The newest entry alone is taller than the list: its last lines.
        const int32_t all = EntryLines(last.entry);
        last.line = RowWindow(0) ? std::max(0, all - ListLines(all)) : 0;
    }
    return last;
}

std::u16string SeqRukoLog::RowText(const GxMessageLogElement& element)
{
    if (element.m_Name.empty()) return element.m_Message;
    // A named entry gets its name in 【】, then %r, then the message, as one text for the window.
    return u"【" + element.m_Name + u"】%r" + element.m_Message;
}

void SeqRukoLog::OnSequenceEnter()
{
    TakeRowPlaces();
    // Line counts from an earlier visit are dropped, so each entry is measured afresh.
    m_EntryLines.clear();
    // The log opens at its end.
    const Place last = LastPlace();
    m_ScrollPos = last.entry;
    m_ScrollLine = last.line;
    BuildLogList();
    m_Background->LoadImage(SeqSystemConfig().m_AssetFolder[kGxFolderCgUi] + u"bg_rukolog.png", 0);
}

void SeqRukoLog::OnSequenceLeave()
{
    GxSeqTransitBase::OnSequenceLeave();
    m_Background->Clear();
}

int SeqRukoLog::Update(int32_t step, int64_t elapsed)
{
    IncUpdateCount();
    return GxSeqTransitBase::Update(step, elapsed);
}

void SeqRukoLog::BuildLogList()
{
    TakeRowPlaces();
    const GxUserData* data = SeqUserData();
    const View view = MakeView({m_ScrollPos, m_ScrollLine});
    for (int32_t r = 0; r < static_cast<int32_t>(view.rows.size()); ++r) {
        const RowView& row = view.rows[static_cast<size_t>(r)];
        const RowPlace& place = m_RowPlaces[static_cast<size_t>(r)];
        GxTaskUITextWindowFx* text = RowWindow(r);
        GxTaskUIBase* voice = FindWidget(u"btn_voiceplay", r);
        if (text) text->SetPos(GxVector3(place.pos.x, row.top, place.pos.z));
        if (voice) {
            const GxVector3 at = voice->GetPos();
            voice->SetPos(GxVector3(at.x, row.top + place.voiceY, at.z));
        }
        if (!data || row.entry < 0) {
            if (text) text->ClearWindowText();
            if (voice) voice->Hide();
            continue;
        }
        const GxMessageLogElement& element = data->m_MessageLog[static_cast<size_t>(row.entry)];
        if (text) {
            text->SetWindowText(RowText(element), element.m_IgnoreKinsoku, element.m_DisenableAutoNewline);
            text->SetShownLines(row.firstLine, row.lines);
        }
        if (!voice) continue;
        bool anyVoice = false;
        for (const std::u16string& file : element.m_VoiceFileName) anyVoice = anyVoice || !file.empty();
        if (anyVoice) voice->Show();
        else voice->Hide();
    }
}

void SeqRukoLog::Scroll(int32_t delta)
{
    const Place last = LastPlace();
    Place at{m_ScrollPos, m_ScrollLine};
    if (delta > 0) {
        // Scrolling forward stops at LastPlace.
        if (at >= last) return;
        if (delta == 1) {
            // The rest of a row the list cuts comes first, a list of lines at a time.
            const View view = MakeView(at);
            const RowView& top = view.rows.empty() ? RowView() : view.rows.front();
            // When the top row is the current entry and lines of it remain below, the next Place
            // starts after the shown lines (at least one line on).
            if (top.entry == at.entry && top.firstLine + top.lines < EntryLines(at.entry))
                at.line = top.firstLine + std::max(1, top.lines);
            else
                at = {at.entry + 1, 0};
        } else {
            // A fast step moves by whole entries and starts each at its first line.
            at = {at.entry + delta, 0};
        }
        // Never goes past LastPlace.
        at = std::min(at, last);
    } else {
        // Nothing happens at the very top.
        if (at <= Place{0, 0}) return;
        if (delta == -1 && at.line > 0) {
            at.line = std::max(0, at.line - ListLines(at.line));
        } else if (delta == -1) {
            // The entry above comes in from its end, as it left going down: an entry taller
            // than the list shows its last lines first and is read upward a list at a time.
            at.entry -= 1;
            const int32_t all = EntryLines(at.entry);
            at.line = std::max(0, all - ListLines(all));
        } else {
            // A fast step back lands on an entry's first line, never below entry 0.
            at = {std::max(0, at.entry + delta), 0};
        }
    }
    m_ScrollPos = at.entry;
    m_ScrollLine = at.line;
    BuildLogList();
}

void SeqRukoLog::PressBack()
{
    SeqPressButton(this, FindWidget(u"btn_back", 0));
}

int SeqRukoLog::OnMouseWheel(const GxMousePoint& pt, int32_t wheelDelta, uint32_t keyState)
{
    (void)pt; (void)keyState;
    // One notch is 120 units. A delta under 120 in size does nothing, and several notches still
    // scroll a single step.
    const int32_t notches = wheelDelta / 120;
    if (notches > 0) {
        Scroll(-1);
    } else if (notches < 0) {
        // Scrolling down at the end of the log acts as the back button.
        if (Place{m_ScrollPos, m_ScrollLine} < LastPlace()) Scroll(1);
        else PressBack();
    }
    return 0;
}

int SeqRukoLog::OnMouseRightDown(const GxMousePoint& pt, uint32_t keyState, bool doubleClick)
{
    (void)pt; (void)keyState; (void)doubleClick;
    PressBack();
    return 0;
}

void SeqRukoLog::ReplayVoices(int32_t row)
{
    const GxUserData* data = SeqUserData();
    // The entry is taken as the scroll position plus the row index.
    const int32_t line = m_ScrollPos + row;
    if (!data || row < 0 || line >= GetLogLength()) return;
    GxCoreServices* core = GxGetCore();
    const GxUserConfig* options = core ? core->GetUserConfig() : nullptr;
    const GxMessageLogElement& element = data->m_MessageLog[static_cast<size_t>(line)];
    for (int32_t i = 0; i < GxMessageLogElement::kVoiceCount; ++i) {
        if (element.m_VoiceFileName[i].empty()) continue;
        // A character outside the tables plays silent rather than not at all.
        const int32_t volume = options ? options->GetVoiceVolume(element.m_VoiceCharID[i]) : -9600;
        // Voice i plays on its own channel, kGxSoundChannelVoice plus i, so all of an entry's
        // voices can sound together.
        GxSound::PlayStreamFromFile(kGxSoundChannelVoice + static_cast<uint32_t>(i), element.m_VoiceFileName[i], 0, 0,
                                    0, volume, 0, 0);
    }
}

int SeqRukoLog::OnUIEventLeftDown(GxTaskUIBase* sender, GxUIEventParam* param)
{
    if (GxSeqTransitBase::OnUIEventLeftDown(sender, param) != 0) return 0;
    if (!sender) return 0;
    if (sender->IsKindOf(GxTaskKind::Button)) GxPlaySystemSound(0);
    if (SeqNameIs(sender, u"btn_b")) Scroll(-1);
    else if (SeqNameIs(sender, u"btn_bb")) Scroll(-kFastStep);
    else if (SeqNameIs(sender, u"btn_f")) Scroll(1);
    else if (SeqNameIs(sender, u"btn_ff")) Scroll(kFastStep);
    else if (SeqNameIs(sender, u"btn_voiceplay")) ReplayVoices(sender->GetTaskLocalIndex());
    else if (SeqNameIs(sender, u"btn_back")) {
        GxTaskManage* tm = GetManager();
        GxTaskBase* previous = tm ? tm->GetPreviousSequence() : nullptr;
        // Goes back to the sequence that opened the log, by name. With no previous sequence, no
        // change is made.
        if (previous) tm->ChangeSequenceByNameStr(previous->GetTaskName());
        ClearUIEvents();
        return 1;
    }
    return 0;
}
