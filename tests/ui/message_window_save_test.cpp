// The message window's saved form, in both forms: a save during a click wait restored and
// continued, pages of surrogate pairs, stored faults mended, huge counts and huge pages bounded.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/GxContentReader.h"
#include "core/GxContentTextReader.h"
#include "tests/support/GxContentFixture.h"
#include "ui/GxTaskUIWidgets.h"
#include "tests/ui/message_window_fixture.h"

namespace {

using namespace std::string_literals;
using namespace messagewindowtest;

// Each TEST_P in this suite runs once per content form, and GetParam() picks the form used both to
// write the save and to read it back.
class MessageWindowSaveTest : public MessageWindowTest, public ::testing::WithParamInterface<GxContentForm>
{
protected:
    // Copies the saved bytes into the fixture's buffer, reads them with the reader of the current
    // form, and returns ReadContent's result; several tests check what was kept even when this
    // returns false.
    bool Restore(GxTaskUIMessageWindowFx* to, const std::string& bytes)
    {
        GxContentFillBuffer(m_Buffer, bytes);
        std::unique_ptr<GxContentReaderBase> r;
        if (GetParam() == GxContentForm::Text) r = std::make_unique<GxContentTextReader>(m_Buffer);
        else r = std::make_unique<GxContentBinaryReader>(m_Buffer);
        return to->ReadContent(*r);
    }
    // Refilled on each Restore; the reader made there reads from it.
    GxBinBuffer m_Buffer;
};

// Compares everything the reveal resumes from: placed characters, rubies, the layout's cursor,
// position, colours, waits and margin, and the text.
void ExpectSameLayout(const GxTaskUIMessageWindowFx* a, const GxTaskUIMessageWindowFx* b)
{
    // The count is asserted first so that the loop can index b by a's size; a failed ASSERT here
    // returns only from this helper.
    ASSERT_EQ(a->GetShowCharCount(), b->GetShowCharCount());
    for (size_t i = 0; i < a->GetShowChars().size(); ++i) {
        const auto &x = a->GetShowChars()[i], &y = b->GetShowChars()[i];
        EXPECT_EQ(x.m_Char, y.m_Char);
        EXPECT_EQ(x.m_OffsetPos, y.m_OffsetPos);
        EXPECT_EQ(x.m_Color, y.m_Color);
        EXPECT_EQ(x.m_ChangeColorFlag, y.m_ChangeColorFlag);
    }
    ASSERT_EQ(a->GetRubies().size(), b->GetRubies().size());
    for (size_t i = 0; i < a->GetRubies().size(); ++i) {
        EXPECT_EQ(a->GetRubies()[i].m_Text, b->GetRubies()[i].m_Text);
        EXPECT_EQ(a->GetRubies()[i].m_OffsetPos, b->GetRubies()[i].m_OffsetPos);
        EXPECT_EQ(a->GetRubies()[i].m_RubyCharWidth, b->GetRubies()[i].m_RubyCharWidth);
    }
    const GxMessageLayout &l = a->GetLayout(), &m = b->GetLayout();
    EXPECT_EQ(l.m_CursorX, m.m_CursorX);
    EXPECT_EQ(l.m_CursorY, m.m_CursorY);
    EXPECT_EQ(l.m_ProcessPos, m.m_ProcessPos);
    EXPECT_EQ(l.m_TextColor, m.m_TextColor);
    EXPECT_EQ(l.m_ChangeColor, m.m_ChangeColor);
    EXPECT_EQ(l.m_ClickWaiting, m.m_ClickWaiting);
    EXPECT_EQ(l.m_WaitTimeLeft, m.m_WaitTimeLeft);
    EXPECT_EQ(l.m_LetterMarginWidth, m.m_LetterMarginWidth);
    EXPECT_EQ(a->GetText(), b->GetText());
}

TEST_P(MessageWindowSaveTest, SaveDuringAClickWaitRestoresAndContinues)
{
    GxTaskUIMessageWindowFx* a = Make(800, u"$A");
    GxTaskUIMessageWindowFx* b = Make(800, u"$B");
    // b starts with a different letter margin (0 against the default 4), its own text and the read
    // flag set, so matching a afterwards shows the restore overwrote each of them.
    b->SetLetterMarginWidth(0);
    b->SetMessage(u"ほか", false, true, true, true);
    // The message has a ruby group, a colour change, a line break and two click waits; a flush
    // without its first flag stops at the first %c and returns true there.
    a->SetMessage(u"≪漢字／かんじ≫%a(0xFF0000)あ%r%cいう%cえ", true, false, false, false);
    EXPECT_TRUE(a->FlushMessage(false, false));
    ASSERT_TRUE(a->IsClickWaiting());
    const std::string bytes =
        GxContentWriteToString(GetParam(), [&](GxContentWriterBase& w) { ASSERT_TRUE(a->WriteContent(w)); });
    ASSERT_TRUE(Restore(b, bytes)) << h.Log().Joined();
    ExpectSameLayout(a, b);
    // The read flag comes from a's save, which was set up as not read, and not from b's earlier
    // message.
    EXPECT_FALSE(b->IsReaded());

    // Both go on alike.
    EXPECT_FALSE(a->ProcessClick());
    // While characters remain, a click only ends the wait and returns false.
    EXPECT_FALSE(b->ProcessClick());
    // Each window flushes to the second %c, is clicked past it and then flushes to the end, so
    // both must reach the same final layout.
    for (auto* w : {a, b}) {
        EXPECT_TRUE(w->FlushMessage(false, false));
        EXPECT_FALSE(w->ProcessClick());
        w->FlushMessage(true, false);
    }
    ExpectSameLayout(a, b);
    // At the end of the message a click returns true.
    EXPECT_TRUE(b->ProcessClick());
}

// A page holding characters above U+FFFF is stored as UTF-16 units, a character of two units as
// two items of one place, and read back whole; a save whose pair's two items lie apart (as one
// made when each unit was its own record) reads as the one character at the first's place.
TEST_P(MessageWindowSaveTest, APageOfPairsRoundTripsAsUnits)
{
    GxTaskUIMessageWindowFx* a = Make(800, u"$A");
    a->SetMessage(u"𠮷野%a(0xFF0000)𩸽%r%c𠀋", true, false, false, false);
    EXPECT_TRUE(a->FlushMessage(false, false));
    // The flush stops at %c, so "𠀋" is not placed: three characters, two of them pairs.
    ASSERT_EQ(a->GetShowCharCount(), 3u);
    std::string bytes =
        GxContentWriteToString(GetParam(), [&](GxContentWriterBase& w) { ASSERT_TRUE(a->WriteContent(w)); });
    GxTaskUIMessageWindowFx* b = Make(800, u"$B");
    ASSERT_TRUE(Restore(b, bytes)) << h.Log().Joined();
    ExpectSameLayout(a, b);
    EXPECT_EQ(b->GetShowChars()[2].m_Char, U'𩸽');

    // A save written field by field: four unit items at x = 0, 23, 46 and 69, where the pair's two
    // units sit at different places.
    bytes = GxContentWriteToString(GetParam(), [&](GxContentWriterBase& w) {
        a->GxTaskUIBase::WriteContent(w);
        w.WriteGxStringStdW("m_Text", u"𠮷い");
        const std::u16string units = u"𠮷い\xDC00";  // a lone low surrogate stays one
        w.WriteListBegin("m_ShowChars", "", static_cast<uint32_t>(units.size()));
        for (size_t i = 0; i < units.size(); ++i) {
            w.WriteListItemBegin();
            w.WriteGxU16("m_Char", units[i]);
            w.WriteGxVector3("m_OffsetPos", GxVector3(23.0f * static_cast<float>(i), 0.0f, 0.0f));
            w.WriteGxU32("m_Color", 0xFFFFFFFFu);
            w.WriteGxBool("m_ChangeColorFlag", false);
            w.WriteListItemEnd();
        }
        w.WriteListEnd();
        w.WriteListBegin("m_Rubies", "", 0);
        w.WriteListEnd();
    });
    GxTaskUIMessageWindowFx* c = Make(800, u"$C");
    // The result is ignored because the stream ends after the rubies.
    Restore(c, bytes);  // the rest of the window is missing
    // Three characters from four items: the pair becomes one at the first unit's place (0), "い"
    // keeps 46 and the lone low surrogate stays a character.
    ASSERT_EQ(c->GetShowCharCount(), 3u);
    EXPECT_EQ(c->GetShowChars()[0].m_Char, U'𠮷');
    EXPECT_EQ(c->GetShowChars()[0].m_OffsetPos.x, 0.0f);
    EXPECT_EQ(c->GetShowChars()[1].m_Char, U'い');
    EXPECT_EQ(c->GetShowChars()[1].m_OffsetPos.x, 46.0f);
    EXPECT_EQ(c->GetShowChars()[2].m_Char, char32_t{0xDC00});
}

TEST_P(MessageWindowSaveTest, StoredFaultsAreMended)
{
    // A text holding U+0000 and font indices outside the table.
    struct Poked : GxTaskUIMessageWindowFx
    {
        using GxTaskUIMessageWindowFx::GxTaskUIMessageWindowFx;
        // Writes the text directly, past SetMessage, which cuts a text at U+0000.
        void SetRawText(const std::u16string& t) { m_Text = t; }
    };
    auto* a = new Poked(h.Screen(), u"$POKED", nullptr, 0);
    a->SetMessage(u"あい", false, false, false, false);
    // The saved text holds a U+0000 in the middle.
    a->SetRawText(u"あ\0い"s);
    std::string bytes =
        GxContentWriteToString(GetParam(), [&](GxContentWriterBase& w) { a->WriteContent(w); });
    GxTaskUIMessageWindowFx* b = Make();
    EXPECT_TRUE(Restore(b, bytes)) << h.Log().Joined();
    // On restore the text is cut at the U+0000, leaving "あ", and a flush lays it out to its end.
    EXPECT_EQ(b->GetTextLength(), 1);
    EXPECT_FALSE(b->FlushMessage(true, false));
    EXPECT_EQ(b->GetRestCharCount(), 0u);
}

TEST_P(MessageWindowSaveTest, HugeListCountReadsOnlyTheItemsThere)
{
    GxTaskUIMessageWindowFx* a = Make(800, u"$A");
    const std::string bytes = GxContentWriteToString(GetParam(), [&](GxContentWriterBase& w) {
        a->GxTaskUIBase::WriteContent(w);
        w.WriteGxStringStdW("m_Text", u"あ");
        // A count of 0x80000000 with no items after it: the read fails instead of waiting for
        // items that are not there.
        w.WriteListBegin("m_ShowChars", "", 0x80000000u);
        w.WriteListEnd();
    });
    GxTaskUIMessageWindowFx* b = Make(800, u"$B");
    EXPECT_FALSE(Restore(b, bytes));
    EXPECT_EQ(b->GetShowCharCount(), 0u);
    // The text is read before the list, so it survives the failed read.
    EXPECT_EQ(b->GetTextLength(), 1);
}

TEST_P(MessageWindowSaveTest, ASaveKeepsNoMoreOfAPageThanTheLayoutWould)
{
    // A save of a long message restores it alike; one whose lists hold more than a page keeps
    // a page's worth and reads the rest past, in step.
    GxTaskUIMessageWindowFx* a = Make(800, u"$A");
    // 200000 characters and then %c: the flush stops at the click wait, and the save holds that
    // state.
    a->SetMessage(Repeat(u"あ", 200000) + u"%cい", true, false, false, false);
    EXPECT_TRUE(a->FlushMessage(false, false));
    std::string bytes = GxContentWriteToString(GetParam(), [&](GxContentWriterBase& w) { ASSERT_TRUE(a->WriteContent(w)); });
    GxTaskUIMessageWindowFx* b = Make(800, u"$B");
    ASSERT_TRUE(Restore(b, bytes)) << h.Log().Joined();
    ExpectSameLayout(a, b);

    bytes = GxContentWriteToString(GetParam(), [&](GxContentWriterBase& w) {
        a->GxTaskUIBase::WriteContent(w);
        w.WriteGxStringStdW("m_Text", u"あ");
        // Ten more characters than a page is allowed to keep, followed by 5000 empty rubies.
        const uint32_t count = kGxBoundMessagePageChars + 10;
        w.WriteListBegin("m_ShowChars", "", count);
        for (uint32_t i = 0; i < count; ++i) {
            w.WriteListItemBegin();
            w.WriteGxU16("m_Char", u'あ');
            w.WriteGxVector3("m_OffsetPos", GxVector3(0.0f, 0.0f, 0.0f));
            w.WriteGxU32("m_Color", 0xFFFFFFFFu);
            w.WriteGxBool("m_ChangeColorFlag", false);
            w.WriteListItemEnd();
        }
        w.WriteListEnd();
        w.WriteListBegin("m_Rubies", "", 5000);
        for (uint32_t i = 0; i < 5000; ++i) {
            w.WriteListItemBegin();
            w.WriteGxStringStdW("m_Text", u"");
            w.WriteGxS32("m_RubyCharWidth", 0);
            w.WriteGxS32("m_RubyUnderCharWidth", 0);
            w.WriteGxVector3("m_OffsetPos", GxVector3(0.0f, 0.0f, 0.0f));
            w.WriteListItemEnd();
        }
        w.WriteListEnd();
        // One field after the lists, so that reading it shows the dropped items were still read
        // past.
        w.WriteGxS32("m_TextRegionLeft", 17);
    });
    // The stream ends after this field, so the read as a whole reports failure.
    EXPECT_FALSE(Restore(b, bytes)) << "the stream ends after the region's left";
    EXPECT_EQ(b->GetShowCharCount(), kGxBoundMessagePageChars);
    EXPECT_EQ(b->GetRubies().size(), kGxBoundMessagePageRubyUnits);
    // 17 arrives only if every character and ruby item beyond the bounds was consumed.
    EXPECT_EQ(b->GetLayout().m_TextRegionLeft, 17) << "read in step past the dropped items";
}

// Binary and Text: every test above runs in both forms.
INSTANTIATE_TEST_SUITE_P(Forms, MessageWindowSaveTest, ::testing::Values(GxContentForm::Binary, GxContentForm::Text));

}  // namespace
