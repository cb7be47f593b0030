// The tool-tip balloon: its defaults, the size SetText gives it, the placement beside the pointer
// on the screen, showing through the program's tip-help hook and hiding on the next move, the
// frame tiles and the text as drawn, the picture lookup and the stored form.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/GxContentReader.h"
#include "core/GxContentTextReader.h"
#include "graphics/GxTextLayout.h"
#include "screen/DBUILayout.h"
#include "screen/DBUIModule.h"
#include "seq/SeqSystem.h"
#include "tests/support/GxContentFixture.h"
#include "tests/support/GxUIHarness.h"
#include "ui/GxTaskUIWidgets.h"

namespace {

using gxtest::UIHarness;

// One drawn primitive reduced to its bounding box, the texture coordinate of its top-left vertex
// and the first vertex's colour; the tests compare these against widget positions, frame cells and
// tints.
struct Quad
{
    // Position and size in screen pixels, after the half-pixel correction that Quads applies.
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    float u = 0.0f, v = 0.0f;  // at the top-left corner
    // Colour of the first vertex, which the tests read as the quad's tint: text, edge or tile
    // colour with alpha applied.
    uint32_t diffuse = 0;
};

// Turns a frame's recorded device calls into one Quad for each DrawPrimitiveUP call that has
// vertices, in draw order. Other calls are skipped, so an index into the result counts draws, for
// example ten frame tiles and then five quads for each character.
std::vector<Quad> Quads(const std::vector<GxDeviceCall>& calls)
{
    std::vector<Quad> out;
    for (const auto& c : calls) {
        if (c.op != GxDeviceOp::DrawPrimitiveUP || c.vertices.empty()) continue;
        // Starts the box at the first vertex, so the minimums and maximums need no sentinel
        // values.
        Quad q{c.vertices[0].x, c.vertices[0].y, 0.0f, 0.0f, c.vertices[0].u, c.vertices[0].v, c.vertices[0].diffuse};
        float x1 = q.x, y1 = q.y;
        for (const auto& v : c.vertices) {
            // Checked before the minimums move: a vertex at or above-left of the box so far
            // supplies u and v. For an upright rectangle the top-left vertex's coordinates
            // therefore end up in the quad, whatever the vertex order.
            if (v.x <= q.x && v.y <= q.y) {
                q.u = v.u;
                q.v = v.v;
            }
            q.x = std::min(q.x, v.x);
            q.y = std::min(q.y, v.y);
            x1 = std::max(x1, v.x);
            y1 = std::max(y1, v.y);
        }
        q.w = x1 - q.x;
        q.h = y1 - q.y;
        // The drawn vertices sit half a pixel up and left of the widget grid; adding the half
        // pixel back lets a tile drawn from 99.5 compare equal to a position of 100.
        q.x += 0.5f;  // the drawing's half-pixel shift
        q.y += 0.5f;
        out.push_back(q);
    }
    return out;
}

// Builds long single-character texts for the wrap and size-limit cases.
std::u16string Repeat(char16_t c, size_t n) { return std::u16string(n, c); }

// Replaces the value of a key in the text form.
std::string SetStored(std::string bytes, const std::string& key, const std::string& value)
{
    // Keys in the text form are framed by tabs, so searching with both tabs matches only the whole
    // key and not a longer key that starts with it.
    const size_t at = bytes.find("\t" + key + "\t");
    // A missing key fails the current test and returns the bytes unchanged, so the later read sees
    // the unmodified form.
    EXPECT_NE(at, std::string::npos) << key;
    if (at == std::string::npos) return bytes;
    // Skips the key and its two tabs; for "\tm_AutoHide\t1\n" the value starts at the "1".
    const size_t from = at + key.size() + 2;
    // Replaces everything up to the line's newline; if there is none, find gives npos and
    // std::string::replace clamps the count to the end of the string.
    return bytes.replace(from, bytes.find('\n', from) - from, value);
}

// Fixture giving each test a ready harness with fonts loaded, and the harness's tip-help widget
// typed as GxTaskUITipHelpIs.
class TipHelpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h.IsReady());
        // Fonts must be loaded before any test reads font sizes or text widths.
        h.LoadFonts();
        // The cast yields null if the harness's tip help is of another class, and the assert then
        // stops the test before any use.
        tip = dynamic_cast<GxTaskUITipHelpIs*>(h.TipHelp());
        ASSERT_NE(tip, nullptr);
    }

    UIHarness h;
    GxTaskUITipHelpIs* tip = nullptr;
};

TEST_F(TipHelpTest, Defaults)
{
    // Defaults as constructed: modal at priority 1, not blocking events, white text with a
    // half-transparent black edge, a 256-pixel wrap width, 8 pixels of padding and no frame
    // patterns.
    EXPECT_EQ(tip->GetTaskType(), 45);
    EXPECT_FALSE(tip->GetEventBlockFlag());
    EXPECT_TRUE(tip->GetModalFlag());
    EXPECT_EQ(tip->GetModalPriority(), 1);
    EXPECT_EQ(tip->GetTextFontIndex(), 1);
    EXPECT_EQ(tip->GetTextFontSize(), 15);
    EXPECT_EQ(tip->GetTextColor(), 0xFFFFFFFFu);
    EXPECT_EQ(tip->GetEdgeColor(), 0x80000000u);
    EXPECT_TRUE(tip->GetUseEdge());
    EXPECT_EQ(tip->GetNewLineWidth(), 256);
    EXPECT_TRUE(tip->GetAutoHide());
    EXPECT_EQ(tip->GetPadding(), 8);
    EXPECT_EQ(tip->GetPatternCount(), 0);

    // Setting a font index also sets the text size from that system font: index 4 gives 22.
    tip->SetTextFontIndex(4);
    EXPECT_EQ(tip->GetTextFontSize(), 22);
    // An index with no system font falls back to font 1 and its size 15, and logs the
    // substitution, rather than keeping the last valid index 4.
    tip->SetTextFontIndex(6);
    EXPECT_EQ(tip->GetTextFontIndex(), 1);
    EXPECT_EQ(tip->GetTextFontSize(), 15);
    EXPECT_TRUE(h.Logged("GxTaskUITipHelpIs/SetTextFontIndex: no system font 6, font 1 taken")) << h.Log().Joined();
}

TEST_F(TipHelpTest, SizeFollowsTheText)
{
    // Case: the text given, then the expected widget width and height, the last line index
    // MeasureText returns and the widest line it reports.
    struct Case
    {
        const char* what;
        std::u16string text;
        int32_t width, height, last, widest;
    };
    // Every expected width and height in this table is a multiple of 16 and at least 32, even for
    // an empty text.
    const Case cases[] = {
        {"three full-width", u"あいう", 80, 32, 0, 60},
        {"sixteen: the line goes on", Repeat(u'あ', 16), 272, 32, 0, 255},
        {"seventeen: wraps at the end, no empty line", Repeat(u'あ', 17), 272, 32, 0, 255},
        {"eighteen: a second line", Repeat(u'あ', 18), 272, 48, 1, 255},
        {"line-break character", u"a|b", 48, 48, 1, 22},
        {"line feed", u"a\nb", 48, 48, 1, 22},
        {"a trailing break opens no line", u"a|", 48, 32, 0, 22},
        {"breaks only", u"||", 32, 48, 1, 0},
        {"empty", u"", 32, 32, 0, 0},
    };
    for (const Case& c : cases) {
        // Shown again each round, so the visibility checked below reflects what SetText did with
        // this text.
        tip->Show();
        tip->SetText(c.text.c_str());
        EXPECT_EQ(tip->GetWidth(), c.width) << c.what;
        EXPECT_EQ(tip->GetHeight(), c.height) << c.what;
        int32_t widest = -1;
        // MeasureText returns the index of the last line (0 for one line) and writes the widest
        // line's width through its pointer. widest starts at -1, so a value that was never written
        // fails the check.
        EXPECT_EQ(tip->MeasureText(&widest), c.last) << c.what;
        EXPECT_EQ(widest, c.widest) << c.what;
        EXPECT_EQ(tip->IsVisible(), !c.text.empty()) << c.what;  // an empty text hides
    }
    // A null pointer is accepted and only the last line index comes back; the text is empty at
    // this point, so the result is 0.
    EXPECT_EQ(tip->MeasureText(nullptr), 0);

    // A text of a million characters is sized as far as it can show, as the same text cut.
    tip->SetText(Repeat(u'あ', 4000).c_str());
    // A 4000-character text is the reference. A million characters must give exactly its size, so
    // sizing stops where the showable text ends.
    const int32_t cutWidth = tip->GetWidth(), cutHeight = tip->GetHeight();
    tip->SetText(Repeat(u'あ', 1000000).c_str());
    EXPECT_EQ(tip->GetWidth(), cutWidth);
    EXPECT_EQ(tip->GetHeight(), cutHeight);
    // The height stays within the show limit plus 64 pixels of room.
    EXPECT_LE(cutHeight, kGxTextShowLimitY + 64);

    // Font, wrap width and padding take effect at the next SetText.
    tip->SetText(u"あいう");
    // Changing the font and padding alone leaves the size as SetText made it: the width stays 80
    // until the text is set again.
    tip->SetTextFontIndex(5);
    tip->SetPadding(0);
    EXPECT_EQ(tip->GetWidth(), 80);
    tip->SetText(u"あいう");
    EXPECT_EQ(tip->GetWidth(), 16 * ((3 * 38 + 38 + 38 - 1) / 16));  // widest 152, no padding
    tip->SetNewLineWidth(114);  // 38 + 76 reaches it exactly after the second character
    tip->SetText(u"あいう");
    // With the wrap width met after the second character, the third goes to a second line, so the
    // last line index is 1.
    EXPECT_EQ(tip->MeasureText(nullptr), 1);
    EXPECT_EQ(tip->GetHeight(), 16 * ((3 * 38 - 1) / 16));
}

TEST_F(TipHelpTest, PlacementKeepsTheBalloonOnTheScreen)
{
    // Case: the pointer point, the balloon size set beforehand, and the expected top-left corner
    // after ShowAt.
    struct Case
    {
        float px, py;
        int32_t width, height;
        float x, y;
    };
    // Traced on a 1024 x 768 screen. At 1000,10 with width 80, x = 976 would end at 1056, so the
    // balloon turns to 1000 + 24 - 80 = 944. At 10,760 it turns above, to 760 - 24 - 32 = 704, and
    // x clamps from -14 to 0.
    const Case cases[] = {
        {500, 300, 80, 32, 476, 324},    // 24 left of and below the point
        {1000, 700, 200, 64, 824, 612},  // turned: ends 24 right of and above the point
        {10, 10, 80, 32, 0, 34},         // clamped at the left edge
        {1000, 10, 80, 32, 944, 34},
        {10, 760, 80, 32, 0, 704},
        {1000, 10, 1100, 32, -76, 34},   // wider than the screen: kept at its right edge
    };
    for (const Case& c : cases) {
        tip->SetWidth(c.width);
        tip->SetHeight(c.height);
        // ShowAt returns 0 in every case here, including the clamped ones.
        EXPECT_EQ(tip->ShowAt(GxVector3(c.px, c.py, 0.0f, 0.0f)), 0);
        EXPECT_EQ(tip->GetPos().x, c.x) << c.px << "," << c.py;
        EXPECT_EQ(tip->GetPos().y, c.y) << c.px << "," << c.py;
    }
}

TEST_F(TipHelpTest, ShownByAHoveredButtonAndHiddenByTheNextMove)
{
    // One 40 x 20 picture named ok_off.png in the set the button module names, enough for the
    // button to load and be drawn.
    ASSERT_TRUE(h.WriteImageSet("uigis/btn.gis", {{u"ok_off.png", {{40, 20, 0xFF0000FFu}}}}));
    DBUIModuleData m;
    m.ID = 5;
    m.UIType = GxUIModuleType::ButtonIs;
    m.ModuleName = u"mod_ok";
    m.ImageSetName = u"btn";
    m.ImageName = u"ok";
    DBUILayoutData l;
    l.ModuleName = u"mod_ok";
    l.Visible = 1;
    l.Enabled = 1;
    l.Left = 1000.0f;
    l.Top = 700.0f;
    // The layout row gives the button a help delay of 500 and the description text that the tip
    // shows.
    l.AutoHelpTime = 500;
    l.Descript = u"決定します";
    GxTaskUIBase* button = h.CreateFromLayout(m, l, u"btn_ok", -1);
    ASSERT_NE(button, nullptr);
    h.EnterScreen();

    // The pointer moves onto the button at 1000,700. A 500 frame, equal to the help delay, then
    // yields exactly one tip request through the hook.
    EXPECT_EQ(h.Move(1010, 710), 1);
    h.Frame(500);
    ASSERT_EQ(h.TipRequests().size(), 1u);
    EXPECT_TRUE(tip->IsActive());
    EXPECT_TRUE(tip->IsVisible());
    EXPECT_EQ(tip->GetText(), u"決定します");
    EXPECT_EQ(tip->GetWidth(), 112);  // widest 75 + 15, + 15 + 16 - 1 = 120 -> 112
    EXPECT_EQ(tip->GetHeight(), 32);
    // Turned left of the point (922), then kept on the screen; below the point it fits.
    EXPECT_EQ(tip->GetPos().x, 1024.0f - 112.0f);
    EXPECT_EQ(tip->GetPos().y, 710.0f + 24.0f);
    // Each character draws as five quads, four in the edge colour before the glyph (see the frame
    // test), so five characters give 25 quads after the button's one.
    EXPECT_EQ(Quads(h.Frame(16)).size(), 1u + 5u * 5u);  // the button, then the balloon's text

    // The next move hides it, and still reaches the button under it.
    EXPECT_EQ(h.Move(1011, 710), 1);
    EXPECT_FALSE(tip->IsVisible());
    // The hiding move is still passed on: the button under the pointer counts its hover.
    EXPECT_EQ(button->GetHoverCount(), 1);

    // Without auto hide it stays.
    const std::string bytes = GxContentWriteToString(
        GxContentForm::Text, [&](GxContentWriterBase& w) { EXPECT_TRUE(tip->WriteContent(w)); });
    // Stores the tip in text form, sets m_AutoHide to 0 in the stored text and reads it back into
    // the same tip.
    GxBinBuffer buffer;
    GxContentFillBuffer(buffer, SetStored(bytes, "m_AutoHide", "0"));
    GxContentTextReader r(buffer);
    ASSERT_TRUE(tip->ReadContent(r));
    EXPECT_FALSE(tip->GetAutoHide());
    // Shown through the system sequence at 10,10: x clamps to 0 and y is 10 + 24 = 34.
    SeqSystem::ShowTipHelp(h.Screen(), u"x", GxVector3(10.0f, 10.0f, 0.0f));
    EXPECT_TRUE(tip->IsVisible());
    // Moves over empty screen return 0 and, with auto hide off, leave the balloon visible where it
    // was.
    EXPECT_EQ(h.Move(500, 500), 0);
    EXPECT_EQ(h.Move(600, 500), 0);
    EXPECT_TRUE(tip->IsVisible());
    EXPECT_EQ(tip->GetPos().x, 0.0f);
    EXPECT_EQ(tip->GetPos().y, 34.0f);
}

TEST_F(TipHelpTest, FrameTilesAndTextAsDrawn)
{
    ASSERT_TRUE(h.WriteImageSet("uigis/tip.gis", {{u"frame.png", {{64, 64, 0xFF808080u}}}}));
    // The path's last part names the picture and the rest names the set, which gains the .gis
    // suffix: uigis/tip/frame gives uigis/tip.gis and frame.
    ASSERT_TRUE(tip->LoadImageSet(u"uigis/tip/frame"));
    EXPECT_EQ(tip->GetImageSetName(), u"uigis/tip.gis");
    EXPECT_EQ(tip->GetImageName(), u"frame");
    h.EnterScreen();  // the enter walk loads the picture (the system screen's widgets too)
    ASSERT_TRUE(tip->LoadImages());
    // The one 64 x 64 frame picture gives one pattern.
    EXPECT_EQ(tip->GetPatternCount(), 1);
    // 124 - 24 and 76 + 24 put the balloon at 100,100. This text sizes it to 80 x 32, drawn as the
    // 5 x 2 tiles checked below.
    SeqSystem::ShowTipHelp(h.Screen(), u"あいう", GxVector3(124.0f, 76.0f, 0.0f));
    ASSERT_EQ(tip->GetPos().x, 100.0f);
    ASSERT_EQ(tip->GetPos().y, 100.0f);
    tip->SetTextColor(0xFF00FF00u);

    for (float scale : {1.0f, 2.0f}) {
        // The second round scales by 2 and rotates 30 degrees; the frame tiles must stay where
        // they are, while the glyphs follow the scale.
        tip->GetVisualParam().m_Scale = GxVector3(scale, scale, 1.0f);
        tip->GetVisualParam().m_Rot = GxVector3(0.0f, 0.0f, scale == 2.0f ? 30.0f : 0.0f);
        const auto quads = Quads(h.Frame(16));
        // 5 x 2 tiles of 16 x 16, rows first, unscaled and unrotated.
        ASSERT_EQ(quads.size(), 10u + 3u * 5u) << scale;
        // Source columns for the five tiles: the first tile takes the left cell at 0, the three
        // middle tiles repeat the cell at 16, and the last takes the right cell at 48. Rows take
        // the top cell at 0 and the bottom cell at 48.
        const float cellU[5] = {0.0f, 16.0f, 16.0f, 16.0f, 48.0f};
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 5; ++c) {
                const Quad& q = quads[static_cast<size_t>(r * 5 + c)];
                EXPECT_FLOAT_EQ(q.x, 100.0f + 16.0f * c) << scale << " " << r << "," << c;
                EXPECT_FLOAT_EQ(q.y, 100.0f + 16.0f * r) << scale << " " << r << "," << c;
                EXPECT_FLOAT_EQ(q.w, 16.0f);
                EXPECT_FLOAT_EQ(q.h, 16.0f);
                EXPECT_NEAR(q.u * 64.0f, cellU[c], 0.01f) << r << "," << c;
                EXPECT_NEAR(q.v * 64.0f, r == 0 ? 0.0f : 48.0f, 0.01f) << r << "," << c;
            }
        }
        // The glyphs from the padding on, 15 apart, with the actor's scale.
        for (int i = 0; i < 3; ++i) {
            // Skips the ten tiles; within each character's five quads, the fifth is the glyph in
            // the text colour.
            const Quad& g = quads[10u + 5u * static_cast<size_t>(i) + 4u];
            EXPECT_EQ(g.diffuse, 0xFF00FF00u);
            // Glyphs start at the 8-pixel padding and advance 15 pixels each, both multiplied by
            // the scale; the third at scale 2 lies at 100 + 2 x 38 = 176.
            EXPECT_FLOAT_EQ(g.x, 100.0f + scale * (8.0f + 15.0f * i)) << scale;
            EXPECT_FLOAT_EQ(g.y, 100.0f + scale * 8.0f) << scale;
            EXPECT_FLOAT_EQ(g.w, 15.0f * scale);
        }
    }

    // Alpha reaches the tiles and the text.
    tip->GetVisualParam().m_Scale = GxVector3(1.0f, 1.0f, 1.0f);
    // Scale is back to 1, while the rotation of 30 from the last round stays set.
    tip->SetAlpha(128);
    const auto quads = Quads(h.Frame(16));
    // White tiles take alpha 128 directly, and the text keeps its green at alpha 0x80. The edge
    // colour's own alpha 0x80 is scaled by 128/255, giving 0x40.
    EXPECT_EQ(quads[0].diffuse, 0x80FFFFFFu);
    EXPECT_EQ(quads[14].diffuse, 0x8000FF00u);
    EXPECT_EQ(quads[10].diffuse, 0x40000000u);
}

TEST_F(TipHelpTest, PictureLookup)
{
    ASSERT_TRUE(h.WriteImageSet("uigis/tip.gis", {{u"frame.png", {{64, 64, 0xFF808080u}}}}));
    // A tip-help module row: the set name tip resolves to uigis/tip.gis, and font index 3 gives
    // size 24.
    DBUIModuleData m;
    m.ID = 6;
    m.UIType = GxUIModuleType::TipHelpIs;
    m.ImageSetName = u"tip";
    m.ImageName = u"frame";
    m.FontIndex = 3;
    auto* t = dynamic_cast<GxTaskUITipHelpIs*>(h.CreateFromModule(m, u"t", 0));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetImageSetName(), u"uigis/tip.gis");
    EXPECT_EQ(t->GetImageName(), u"frame");
    EXPECT_EQ(t->GetTextFontSize(), 24);
    ASSERT_TRUE(t->LoadImages());
    EXPECT_NE(t->GetFrameImage(), nullptr);
    // Loading the picture leaves the width at 0.
    EXPECT_EQ(t->GetWidth(), 0);  // the size never comes from the picture

    struct Case
    {
        // Case: the path to load, whether LoadImages succeeds, and the expected log line, if any.
        const char16_t* path;
        bool loaded;
        const char* log;
    };
    const Case cases[] = {
        {u"uigis/tip/", true, nullptr},  // no frame: text only
        {u"uigis/none/frame", false, "GxTaskUITipHelpIs/ImageSet wasn't Loaded:uigis/none.gis [/t[0]:45]"},
        {u"uigis/tip/nope", false, "GxTaskUITipHelpIs/Image not found:nope.png [/t[0]:45]"},
    };
    // The two-character text makes a frameless draw exactly 2 x 5 quads.
    h.EnterScreen();
    t->SetText(u"ab");
    for (const Case& c : cases) {
        // LoadImageSet succeeds here even for a missing set or picture; the failure appears only
        // in LoadImages.
        ASSERT_TRUE(t->LoadImageSet(c.path));
        EXPECT_EQ(t->LoadImages(), c.loaded);
        // Every case, including a failed one, leaves no frame and no pattern from the previous
        // load.
        EXPECT_EQ(t->GetFrameImage(), nullptr);
        EXPECT_EQ(t->GetPatternCount(), 0);
        if (c.log) {
            EXPECT_TRUE(h.Logged(c.log)) << c.log << "\n" << h.Log().Joined();
        }
        EXPECT_EQ(Quads(h.Frame(16)).size(), 2u * 5u);  // the text alone
    }
}

TEST_F(TipHelpTest, StoredForm)
{
    // The same settings are written and read back in each form; in the text form the key order is
    // checked as well.
    for (GxContentForm form : {GxContentForm::Binary, GxContentForm::Text}) {
        ASSERT_TRUE(tip->LoadImageSet(u"uigis/tip/frame"));
        tip->SetPatternIndex(2);
        tip->SetTextFontIndex(0);
        tip->SetTextColor(0x01020304u);
        tip->SetEdgeColor(0x05060708u);
        tip->SetNewLineWidth(300);
        tip->SetPadding(4);
        tip->SetText(u"abc");
        const std::string bytes =
            GxContentWriteToString(form, [&](GxContentWriterBase& w) { EXPECT_TRUE(tip->WriteContent(w)); });
        if (form == GxContentForm::Text) {
            // Keys must appear in this order in the text form; each one is checked to come after
            // the one before it.
            const char* keys[] = {"m_EventBlockFlag", "m_ImageName",  "m_ImageSetName", "m_PatternIndex",
                                  "m_TextFontIndex",  "m_TextFontSize", "m_TextColor",  "m_EdgeColor",
                                  "m_UseEdge",        "m_NewLineWidth", "m_AutoHide",   "m_Padding"};
            for (size_t i = 1; i < std::size(keys); ++i)
                EXPECT_LT(bytes.find(std::string("\t") + keys[i - 1] + "\t"),
                          bytes.find(std::string("\t") + keys[i] + "\t"))
                    << keys[i];
        }
        // A separate tip under the screen receives the stored bytes; it is killed and a frame is
        // run at the end of each round.
        auto* t = new GxTaskUITipHelpIs(h.Screen(), nullptr, u"copy", 0);
        GxBinBuffer buffer;
        GxContentFillBuffer(buffer, bytes);
        std::unique_ptr<GxContentReaderBase> r;
        if (form == GxContentForm::Text) r = std::make_unique<GxContentTextReader>(buffer);
        else r = std::make_unique<GxContentBinaryReader>(buffer);
        ASSERT_TRUE(t->ReadContent(*r)) << h.Log().Joined();
        // The read must consume the whole stream.
        EXPECT_TRUE(r->IsEnd());
        EXPECT_EQ(t->GetImageName(), u"frame");
        EXPECT_EQ(t->GetImageSetName(), u"uigis/tip.gis");
        EXPECT_EQ(t->GetPatternIndex(), 2);
        EXPECT_EQ(t->GetTextFontIndex(), 0);
        // Font index 0 reads back with its size 11.
        EXPECT_EQ(t->GetTextFontSize(), 11);
        EXPECT_EQ(t->GetTextColor(), 0x01020304u);
        EXPECT_EQ(t->GetEdgeColor(), 0x05060708u);
        EXPECT_EQ(t->GetNewLineWidth(), 300);
        EXPECT_EQ(t->GetPadding(), 4);
        EXPECT_EQ(t->GetText(), u"abc");
        // The width matches the original tip's width.
        EXPECT_EQ(t->GetWidth(), tip->GetWidth());
        t->Kill();
        h.Frame(16);
    }
    // A stored font index outside the system fonts: logged, font 1, the stored size kept.
    const std::string bytes = GxContentWriteToString(
        GxContentForm::Text, [&](GxContentWriterBase& w) { EXPECT_TRUE(tip->WriteContent(w)); });
    GxBinBuffer buffer;
    // Stored index 12 has no system font. Unlike SetTextFontIndex, the read keeps the stored size
    // 11 instead of taking font 1's size 15.
    GxContentFillBuffer(buffer, SetStored(bytes, "m_TextFontIndex", "12"));
    GxContentTextReader r(buffer);
    ASSERT_TRUE(tip->ReadContent(r));
    EXPECT_EQ(tip->GetTextFontIndex(), 1);
    EXPECT_EQ(tip->GetTextFontSize(), 11);
    EXPECT_TRUE(h.Logged("GxTaskUITipHelpIs/ReadContent: no system font 12, font 1 taken")) << h.Log().Joined();
}

}  // namespace
