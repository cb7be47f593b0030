/*
 * Implements the recording screen: each interface call formats its arguments into one line and
 * passes it to Record, which a subclass may override to capture lines elsewhere. StartSelect also
 * snapshots the play data's choice state into shown.
 */
#include "tests/support/GxRecordingMainScreen.h"

#include "core/GxString.h"

namespace gxtest {

namespace {

// Recorded lines are std::string, so each UTF-16 argument goes through GxWideToUtf8 first.
std::string U8(std::u16string_view s) { return GxWideToUtf8(std::u16string(s)); }
// Flags print as "1" or "0", so a test compares whole lines as exact strings.
const char* B(bool b) { return b ? "1" : "0"; }

}  // namespace

RecordingMainScreen::RecordingMainScreen(GxTaskBase* parent, GxUserData* data, bool answer)
    : GxSeqBase(u"SeqRukoMain", parent), m_Data(data), m_Answer(answer)
{
}

bool RecordingMainScreen::CaptureScreen()
{
    Record("CaptureScreen");
    return m_Answer;
}

bool RecordingMainScreen::StartBGTransit(std::u16string_view backgroundFile, std::u16string_view maskFile,
                                         int32_t timeMs, bool clearStands)
{
    Record("StartBGTransit " + U8(backgroundFile) + " [" + U8(maskFile) + "] " + std::to_string(timeMs) +
           (clearStands ? " clear" : " keep"));
    return m_Answer;
}

bool RecordingMainScreen::SetMessage(std::u16string_view text, bool readBefore, bool ignoreKinsoku,
                                     bool noAutoNewline)
{
    Record("SetMessage " + U8(text) + " read=" + B(readBefore) + " kinsoku=" + B(ignoreKinsoku) +
           " nonewline=" + B(noAutoNewline));
    // This answers messageFits rather than m_Answer, so a test can make text not fit without
    // changing what CaptureScreen and StartBGTransit report.
    return messageFits;
}

void RecordingMainScreen::SetName(std::u16string_view name, int32_t mode)
{
    Record("SetName [" + U8(name) + "] " + std::to_string(mode));
}

void RecordingMainScreen::StartSelect()
{
    Record("StartSelect");
    // Without play data the call is still recorded, but nothing is kept and the choice state is
    // left untouched.
    if (!m_Data) return;
    shown.push_back({m_Data->m_SelectItems, m_Data->m_SelectHash, m_Data->m_CancelSelectNum,
                     m_Data->m_HideWindowByCommandFlag});
    // The copy in shown is taken before clearing, so it keeps the items while the play data looks
    // as it does after a pick.
    if (pickAfterShow) m_Data->ClearSelectMenu();
}

}  // namespace gxtest
