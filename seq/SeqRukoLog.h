// The back log: the lines the story has shown, newest at the bottom, a page of rows at a time,
// each with its speaker in 【】 and a button that plays the line's voices again. It always opens
// at the newest lines and returns to the screen that opened it (back button, right click, or the
// wheel turned down past the last line).
//
// Every row shows whole lines of its text. The rows stand where the layout puts them while their
// text fits them; a row whose text is taller grows, the rows below move down, and those that no
// longer fit the list (from the first row's top to the last row's bottom) are left out, a row
// reaching past the list's bottom shows the whole lines that fit. Scrolling on brings the rest
// up: a row taller than the whole list is read a list of lines at a time (the scroll position
// then stands inside it), and the last position is the one from which the newest entry shows to
// its end. Rows that fit the layout scroll exactly by entries. Going up, such a row comes in from
// its end and is read upward a list of lines at a time, so every line shows either way.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

#include "core/GxMath.h"
#include "screen/GxSeqTransitBase.h"

class GxTaskFolder;
class GxTaskLayer;
class GxTaskUIBase;
class GxTaskUITextWindowFx;
struct GxMessageLogElement;

class SeqRukoLog : public GxSeqTransitBase
{
public:
    // Lines one fast-scroll button moves.
    static constexpr int32_t kFastStep = 4;

    explicit SeqRukoLog(GxTaskBase* parent);
    ~SeqRukoLog() override;
    // The constructor the game's screen list holds.
    static GxTaskBase* Create(GxTaskBase* parent);

    void OnSequenceEnter() override;
    void OnSequenceLeave() override;
    int Update(int32_t step, int64_t elapsed) override;
    // One line per wheel event whatever the notches; down at the last line closes the log.
    int OnMouseWheel(const GxMousePoint& pt, int32_t wheelDelta, uint32_t keyState) override;
    int OnMouseRightDown(const GxMousePoint& pt, uint32_t keyState, bool doubleClick) override;
    int OnUIEventLeftDown(GxTaskUIBase* sender, GxUIEventParam* param) override;

    // Fills every row from the log at the scroll position.
    void BuildLogList();
    // The text a row shows for a log entry.
    static std::u16string RowText(const GxMessageLogElement& element);

    // The rows of a page (the settings' back-log page size, 5 by default).
    int32_t GetRowCount() const;
    int32_t GetLogLength() const;
    // The last scroll position: the newest page.
    int32_t GetLastPosition() const;
    int32_t GetScrollPosition() const { return m_ScrollPos; }
    // The first line of the entry at the scroll position that the first row shows: 0 but for an
    // entry taller than the list, read on a list of lines at a time.
    int32_t GetScrollLine() const { return m_ScrollLine; }

private:
    // A place in the log: an entry, and the first of its lines shown.
    struct Place
    {
        int32_t entry = 0;
        int32_t line = 0;
        auto operator<=>(const Place&) const = default;
    };
    // What the rows show from a place: for each row its top, the entry (-1 for none) and its
    // lines shown.
    struct RowView
    {
        float top = 0.0f;
        int32_t entry = -1;
        int32_t firstLine = 0;
        int32_t lines = 0;
        int32_t height = 0;
    };
    struct View
    {
        std::vector<RowView> rows;
        bool showsEnd = false;  // the newest entry shows to its last line
    };
    // Where each row stands in the layout, taken once from the widgets as built.
    struct RowPlace
    {
        GxVector3 pos;
        int32_t height = 0;   // the row's height in the layout
        float voiceY = 0.0f;  // the voice button's place below the row's top
    };

    GxTaskUIBase* FindWidget(const char16_t* localName, int32_t index) const;
    GxTaskUITextWindowFx* RowWindow(int32_t row) const;
    // The rows' places in the layout, and the list they make (from the first row's top to the
    // last row's bottom), taken once from the widgets as built.
    void TakeRowPlaces();
    // The lines of an entry's row text, laid out as its row lays it (kept until the log is
    // entered again).
    int32_t EntryLines(int32_t entry) const;
    View MakeView(Place from) const;
    // The lines, up to most (at least 1), that the first row shows when it has the whole list.
    int32_t ListLines(int32_t most) const;
    Place LastPlace() const;
    void Scroll(int32_t delta);
    // Raises the back button's press when it may take input now.
    void PressBack();
    void ReplayVoices(int32_t row);

    GxTaskFolder* m_UI = nullptr;
    GxTaskLayer* m_Background = nullptr;
    int32_t m_ScrollPos = 0;
    int32_t m_ScrollLine = 0;
    std::vector<RowPlace> m_RowPlaces;
    float m_ListTop = 0.0f, m_ListBottom = 0.0f, m_RowGap = 0.0f;
    mutable std::vector<int32_t> m_EntryLines;  // -1: not laid out yet
};
