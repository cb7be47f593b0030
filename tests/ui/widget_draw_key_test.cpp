// The draw keys of the widgets a play screen is made of (the panels, the text panels, the toggles
// and the message window), recorded from their drawing: a frame whose key is unchanged is not
// drawn, so for every input the key must change exactly when the device's calls do. Each case
// draws a frame, makes one change, draws again and compares both the calls and the keys.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/GxDrawKey.h"
#include "screen/DBUIModule.h"
#include "tests/support/GxDrawKeyOf.h"
#include "tests/support/GxContentFixture.h"
#include "tests/support/GxUIHarness.h"
#include "ui/GxMessageLayout.h"
#include "ui/GxTaskUIWidgets.h"
#include "ui/GxUISettings.h"

namespace drawkeytest {

using gxtest::UIHarness;

// The bytes of a frame's calls: what the device was asked to do.
std::string CallBytes(const std::vector<GxDeviceCall>& calls)
{
    // Each call adds its op, its whole args and f arrays, its object, every rect and every vertex,
    // in call order. Two frames give equal strings only when all these bytes match in the same
    // order, so any change in a call's arguments or count shows up.
    std::string out;
    auto add = [&](const void* p, size_t n) { out.append(static_cast<const char*>(p), n); };
    for (const GxDeviceCall& c : calls) {
        add(&c.op, sizeof(c.op));
        add(c.args, sizeof(c.args));
        add(c.f, sizeof(c.f));
        add(&c.object, sizeof(c.object));
        for (const GxRectL& r : c.rects) add(&r, sizeof(r));
        // The empty check means a call with no vertices adds nothing beyond its fixed fields.
        if (!c.vertices.empty()) add(c.vertices.data(), c.vertices.size() * sizeof(GxScreenVertex));
    }
    return out;
}

// Pairs a label, printed with every failed expectation, with one mutation applied to a widget of
// type W.
template <class W>
struct Change
{
    const char* name;
    std::function<void(W&)> change;
};

// Each test builds widgets through the shared harness h; SetUp writes the pictures they load, and
// both message configs are reset around each test.
class WidgetDrawKeyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h.IsReady()) << h.Log().Joined();
        // Resetting here and in TearDown keeps one test's edits to the global message settings
        // from reaching another.
        GxMessageSystemConfig().SetDefault();
        GxMessageUserConfig().SetDefault();
        h.LoadFonts();
        // The six suffixes name the toggle's picture states; the loop below writes one tg picture
        // for each.
        const char16_t* suffixes[] = {u"_off.png", u"_on.png", u"_over.png", u"_na.png", u"_onover.png", u"_onna.png"};
        // ok has two patterns so that SetPatternIndex(1) draws something else; other is the second
        // picture for the "another picture" cases.
        std::vector<gxtest::UIImageSpec> set = {
            {u"ok.png", {{40, 30, 0xFF00FF00u}, {20, 10, 0xFF0000FFu}}},
            {u"other.png", {{40, 30, 0xFF00FFFFu}}},
        };
        for (int i = 0; i < 6; ++i)
            set.push_back({std::u16string(u"tg") + suffixes[i], {{40 + i, 20, 0xFF000000u | (0x202020u * (i + 1))}}});
        ASSERT_TRUE(h.WriteImageSet("uigis/common.gis", set)) << h.Log().Joined();
        ASSERT_TRUE(h.WritePicture("cg/box.png", gxtest::TestPicture(100, 50, 0xFFFF0000u)));
        ASSERT_TRUE(h.WritePicture("cg/wide.png", gxtest::TestPicture(120, 50, 0xFF0000FFu)));
    }
    void TearDown() override
    {
        // Also runs when an ASSERT stops a test early, which would skip the resets at the end of
        // the message window test.
        GxMessageSystemConfig().SetDefault();
        GxMessageUserConfig().SetDefault();
    }

    template <class W>
    W* Make(int32_t type, const char16_t* set, const char16_t* image, GxTaskBase* parent = nullptr)
    {
        // Every widget gets module ID 3, font 2 and a 400 by 100 client. Only the type, image set,
        // image and parent vary between callers.
        DBUIModuleData m;
        m.ID = 3;
        m.UIType = type;
        m.ModuleName = u"mod_key";
        m.ImageSetName = set;
        m.ImageName = image;
        m.FontIndex = 2;
        m.ClientWidth = 400;
        m.ClientHeight = 100;
        // EXPECT_NE rather than ASSERT lets a wrong type return null, which the callers then check
        // with ASSERT_NE or ASSERT_TRUE.
        auto* w = dynamic_cast<W*>(h.CreateFromModule(m, u"w", 0, parent));
        EXPECT_NE(w, nullptr);
        if (w) {
            // The actor changes are measured from this place, so "position" moves it by one pixel,
            // from x 100 to 101.
            w->SetPos(GxVector3(100.0f, 120.0f, 0.0f));
            // Made after the screen's enter walk, which loads the pictures of the others.
            w->LoadImages();
        }
        return w;
    }

    // For each change on a fresh widget from make: an unchanged frame keeps the calls and the key;
    // the change alters the calls (so the case means something) and must alter the key.
    template <class W>
    void ExpectKeyFollowsDrawing(const std::function<W*()>& make, const std::vector<Change<W>>& changes)
    {
        for (const Change<W>& c : changes) {
            // A fresh widget for each change keeps one case's mutation out of the next one's
            // frames.
            W* w = make();
            ASSERT_NE(w, nullptr) << c.name;
            // The first frame also sets what the last case's widget left in the device.
            h.Frame(16);
            GxDrawKey key0, key1, key2;
            // The callback is handed to h.Frame and fills k through DrawKeyOf. key0, key1 and key2
            // live for the whole case, so capturing them by reference holds.
            auto keyInto = [&](GxDrawKey& k) {
                return [&k, w, name = c.name] { EXPECT_TRUE(gxtest::DrawKeyOf(*w, k)) << name; };
            };
            const std::string calls0 = CallBytes(h.Frame(16, keyInto(key0)));
            const std::string calls1 = CallBytes(h.Frame(16, keyInto(key1)));
            // Two still frames must match in both calls and keys. A key that moved on every frame
            // would otherwise pass each change trivially.
            EXPECT_TRUE(calls1 == calls0) << c.name << ": a still frame";
            EXPECT_TRUE(key1 == key0) << c.name << ": a still frame";
            c.change(*w);
            const std::string calls2 = CallBytes(h.Frame(16, keyInto(key2)));
            // Fails a case whose change draws nothing, since it could not test the key.
            EXPECT_TRUE(calls2 != calls0) << c.name << ": the change shows nothing";
            EXPECT_FALSE(key2 == key0) << c.name << ": the key missed the change";
            // The extra frame after Kill lets the widget go before the next case's widget draws.
            w->Kill();
            h.Frame(16);
        }
    }

    // The changes every widget draws from its actor.
    template <class W>
    static std::vector<Change<W>> ActorChanges()
    {
        // Six changes, each away from the state Make leaves: a one-pixel move, alpha 200, an
        // orange colour 0, scale 2, additive blend and hiding.
        return {
            {"position", [](W& w) { w.SetPos(GxVector3(101.0f, 120.0f, 0.0f)); }},
            {"alpha", [](W& w) { w.SetAlpha(200); }},
            {"colour 0", [](W& w) { w.SetColor0(GxFColor(1.0f, 0.5f, 0.0f, 1.0f)); }},
            {"scale", [](W& w) { w.SetScale(GxVector3(2.0f, 2.0f, 1.0f)); }},
            {"blend", [](W& w) { w.SetBlendMode(BLENDMODE_ADD); }},
            {"hidden", [](W& w) { w.Hide(); }},
        };
    }

    UIHarness h;
};

TEST_F(WidgetDrawKeyTest, ThePanelsKeysFollowTheirDrawing)
{
    // The screen is entered first, so Make's own LoadImages call is what loads each widget's
    // picture.
    h.EnterScreen();
    auto fxChanges = ActorChanges<GxTaskUIPanelFx>();
    fxChanges.push_back({"image alpha", [](GxTaskUIPanelFx& w) { w.SetImageAlpha(100); }});
    fxChanges.push_back(
        {"colour 1", [](GxTaskUIPanelFx& w) { w.GetVisualParam().m_Color1 = GxFColor(0.2f, 0.4f, 0.6f, 1.0f); }});
    fxChanges.push_back({"rotation", [](GxTaskUIPanelFx& w) { w.SetRot(GxVector3(0.0f, 0.0f, 30.0f)); }});
    fxChanges.push_back({"centre", [](GxTaskUIPanelFx& w) {
                             // The call bytes are compared against the unrotated first frame.
                             // Adding the centre to the rotation still checks that the key takes
                             // in both together.
                             w.SetRot(GxVector3(0.0f, 0.0f, 30.0f));
                             w.SetCenterPos(GxVector3(50.0f, 25.0f, 0.0f));
                         }});
    fxChanges.push_back({"another picture", [](GxTaskUIPanelFx& w) {
                             // wide.png is 120 wide against box.png's 100, so the new picture must
                             // change the drawing.
                             ASSERT_TRUE(w.LoadImageSet(u"cg/wide.png"));
                             ASSERT_TRUE(w.LoadImages());
                         }});
    ExpectKeyFollowsDrawing<GxTaskUIPanelFx>(
        [&] { return Make<GxTaskUIPanelFx>(GxUIModuleType::PanelFx, u"cg/", u"box"); }, fxChanges);

    auto isChanges = ActorChanges<GxTaskUIPanelIs>();
    isChanges.push_back({"pattern", [](GxTaskUIPanelIs& w) { w.SetPatternIndex(1); }});
    isChanges.push_back({"rotation", [](GxTaskUIPanelIs& w) { w.SetRot(GxVector3(0.0f, 0.0f, 30.0f)); }});
    isChanges.push_back({"another picture", [](GxTaskUIPanelIs& w) {
                             ASSERT_TRUE(w.LoadImageSet(u"uigis/common/other"));
                             ASSERT_TRUE(w.LoadImages());
                         }});
    ExpectKeyFollowsDrawing<GxTaskUIPanelIs>(
        [&] { return Make<GxTaskUIPanelIs>(GxUIModuleType::PanelIs, u"common", u"ok"); }, isChanges);

    // A parent's move moves the panel.
    auto* parent = Make<GxTaskUIPanelIs>(GxUIModuleType::PanelIs, u"common", u"");
    ExpectKeyFollowsDrawing<GxTaskUIPanelIs>(
        [&] { return Make<GxTaskUIPanelIs>(GxUIModuleType::PanelIs, u"common", u"ok", parent); },
        {{"the parent's move", [&](GxTaskUIPanelIs&) { parent->SetPos(GxVector3(5.0f, 0.0f, 0.0f)); }}});
}

TEST_F(WidgetDrawKeyTest, TheTextPanelsKeysFollowTheirTextAndPicture)
{
    h.EnterScreen();
    auto fxChanges = ActorChanges<GxTaskUITextPanelFx>();
    // Same length as the first text, with only the last character changed, so the key has to
    // follow the characters themselves.
    fxChanges.push_back({"text", [](GxTaskUITextPanelFx& w) { w.SetText(u"あいうお"); }});
    fxChanges.push_back({"text colour", [](GxTaskUITextPanelFx& w) { w.SetTextColor(0xFF00FF01u); }});
    // Font 0 against the index 2 that Make sets.
    fxChanges.push_back({"font", [](GxTaskUITextPanelFx& w) { w.SetTextFontIndex(0); }});
    fxChanges.push_back({"image alpha", [](GxTaskUITextPanelFx& w) { w.SetImageAlpha(100); }});
    ExpectKeyFollowsDrawing<GxTaskUITextPanelFx>(
        [&] {
            auto* w = Make<GxTaskUITextPanelFx>(GxUIModuleType::TextPanelFx, u"cg/", u"box");
            if (w) w->SetText(u"あいうえ");
            return w;
        },
        fxChanges);
    // Text alone, without a picture.
    ExpectKeyFollowsDrawing<GxTaskUITextPanelFx>(
        [&] {
            // Empty image set and image names, so only text is drawn.
            auto* w = Make<GxTaskUITextPanelFx>(GxUIModuleType::TextPanelFx, u"", u"");
            if (w) w->SetText(u"あいうえ");
            return w;
        },
        {{"text", [](GxTaskUITextPanelFx& w) { w.SetText(u"あい"); }},
         {"position", [](GxTaskUITextPanelFx& w) { w.SetPos(GxVector3(100.0f, 121.0f, 0.0f)); }}});

    auto isChanges = ActorChanges<GxTaskUITextPanelIs>();
    isChanges.push_back({"text", [](GxTaskUITextPanelIs& w) { w.SetText(u"あいうお"); }});
    isChanges.push_back({"pattern", [](GxTaskUITextPanelIs& w) { w.SetPatternIndex(1); }});
    ExpectKeyFollowsDrawing<GxTaskUITextPanelIs>(
        [&] {
            auto* w = Make<GxTaskUITextPanelIs>(GxUIModuleType::TextPanelIs, u"common", u"ok");
            if (w) w->SetText(u"あいうえ");
            return w;
        },
        isChanges);
}

TEST_F(WidgetDrawKeyTest, TheTogglesKeysFollowValueHoverAndState)
{
    // Made before the screen is entered, as its widgets are: they take the pointer.
    auto* toggle = Make<GxTaskUIToggleButtonIs>(GxUIModuleType::ToggleButtonIs, u"common", u"tg");
    // Both widgets use the six tg pictures.
    auto* radio = Make<GxTaskUIRadioButtonIs>(GxUIModuleType::RadioButtonIs, u"common", u"tg");
    ASSERT_TRUE(toggle && radio);
    // Moved down to y 400 so the two widgets do not overlap and a hover reaches only one of them.
    radio->SetPos(GxVector3(100.0f, 400.0f, 0.0f));
    h.EnterScreen();
    // The radio button goes through the toggle's pointer type and runs the same steps.
    for (GxTaskUIToggleButtonIs* w : {toggle, static_cast<GxTaskUIToggleButtonIs*>(radio)}) {
        // Inside each widget, five pixels below its top. The toggle sits at y 120 and the radio at
        // 400; x 110 is inside both.
        const float y = w == toggle ? 125.0f : 405.0f;
        struct Step
        {
            const char* name;
            std::function<void()> change;
        };
        // The steps build on one another: each is measured against the frame of the step before,
        // not against a fresh widget.
        const Step steps[] = {
            {"on", [&] { w->SetValueBool(true); }},
            {"hovered while on", [&] { h.Move(110.0f, y); }},
            {"hovered while off", [&] { w->SetValueBool(false); }},
            {"left", [&] { h.Move(700.0f, 700.0f); }},
            {"not available", [&] { w->SetEnabled(false); }},
            {"not available while on", [&] { w->SetValueBool(true); }},
            {"alpha", [&] { w->SetAlpha(100); }},
        };
        h.Frame(16);
        GxDrawKey key;
        auto keyInto = [&](GxDrawKey& k) { return [&k, w] { EXPECT_TRUE(gxtest::DrawKeyOf(*w, k)); }; };
        std::string calls = CallBytes(h.Frame(16, keyInto(key)));
        for (const Step& s : steps) {
            s.change();
            GxDrawKey next;
            const std::string now = CallBytes(h.Frame(16, keyInto(next)));
            EXPECT_TRUE(now != calls) << s.name << ": the change shows nothing";
            EXPECT_FALSE(next == key) << s.name;
            calls = now;
            // After the swap, key holds the frame just drawn and becomes the base for the next
            // step.
            key.Swap(next);
        }
    }
}

TEST_F(WidgetDrawKeyTest, TheMessageWindowsKeyFollowsEveryCharacterAndSetting)
{
    h.EnterScreen();
    auto make = [&] {
        auto* w = Make<GxTaskUIMessageWindowFx>(GxUIModuleType::MessageWindowFx, u"cg/", u"box");
        if (w) {
            // The text holds the ≪…／…≫ markup and a %c command, so the key has to cover more than
            // plain characters.
            w->SetMessage(u"≪漢字／かんじ≫あい%cうえお", true, false, false, false);
            w->FlushMessage(false, false);
        }
        return w;
    };
    auto changes = ActorChanges<GxTaskUIMessageWindowFx>();
    const std::vector<Change<GxTaskUIMessageWindowFx>> own = {
        {"the click and the next character",
         [](GxTaskUIMessageWindowFx& w) {
             // The click must not be consumed here; ProcessNextChar then moves the shown text on
             // by a character.
             EXPECT_FALSE(w.ProcessClick());
             w.ProcessNextChar();
         }},
        {"the rest of the text", [](GxTaskUIMessageWindowFx& w) { w.FlushMessage(true, false); }},
        {"another message of as many characters",
         [](GxTaskUIMessageWindowFx& w) {
             // Same character count, with one character after the markup changed.
             w.SetMessage(u"≪漢字／かんじ≫あか%cうえお", true, false, false, false);
             w.FlushMessage(false, false);
         }},
        {"another reading",
         [](GxTaskUIMessageWindowFx& w) {
             // Only one character inside the ≪…／…≫ markup differs.
             w.SetMessage(u"≪漢字／かんし≫あい%cうえお", true, false, false, false);
             w.FlushMessage(false, false);
         }},
        {"a colour command",
         [](GxTaskUIMessageWindowFx& w) {
             w.SetMessage(u"≪漢字／かんじ≫あ%a(0xFF0000)い%cうえお", true, false, false, false);
             w.FlushMessage(false, false);
         }},
        {"read before, shown in the read colour",
         [](GxTaskUIMessageWindowFx& w) {
             // Sets both the read-colour option and the read colour before the message is set
             // again with its third flag true.
             GxMessageUserConfig().m_ChangeColorReadedText = true;
             GxMessageSystemConfig().m_MeswinTextColor1 = 0xFF808080u;
             w.SetMessage(u"≪漢字／かんじ≫あい%cうえお", true, true, false, false);
             w.FlushMessage(false, false);
         }},
        {"the text colour of the settings",
         [](GxTaskUIMessageWindowFx&) { GxMessageSystemConfig().m_MeswinTextColor0 = 0xFFFFFF00u; }},
        {"text hidden", [](GxTaskUIMessageWindowFx& w) { w.HideText(); }},
        {"the text region", [](GxTaskUIMessageWindowFx& w) { w.SetTextRegion(10, 10, 400, 100); }},
        {"the text font",
         [](GxTaskUIMessageWindowFx& w) {
             // The message is set again after the font change so that it is laid out with font 3.
             w.SetTextFont(3);
             w.SetMessage(u"≪漢字／かんじ≫あい%cうえお", true, false, false, false);
             w.FlushMessage(false, false);
         }},
        {"the image alpha of the panel", [](GxTaskUIMessageWindowFx& w) { w.SetImageAlpha(100); }},
    };
    // The window's own cases run after the six actor changes.
    changes.insert(changes.end(), own.begin(), own.end());
    ExpectKeyFollowsDrawing<GxTaskUIMessageWindowFx>(make, changes);
    // The cases above change global settings; these resets restore the defaults for the part
    // below.
    GxMessageSystemConfig().SetDefault();
    GxMessageUserConfig().SetDefault();

    // The colour of the read text follows the player's option while the window rests.
    auto* w = make();
    ASSERT_NE(w, nullptr);
    w->SetMessage(u"あい%cうえお", true, true, false, false);
    w->FlushMessage(false, false);
    // Set before the first frame, so only the option toggled below can change the drawing.
    GxMessageSystemConfig().m_MeswinTextColor1 = 0xFF808080u;
    const std::string before = CallBytes(h.Frame(16));
    GxDrawKey off, on;
    ASSERT_TRUE(gxtest::DrawKeyOf(*w, off));
    // Flips the option without calling the widget. The next frame and key must still differ from
    // before.
    GxMessageUserConfig().m_ChangeColorReadedText = !GxMessageUserConfig().m_ChangeColorReadedText;
    EXPECT_TRUE(CallBytes(h.Frame(16)) != before);
    ASSERT_TRUE(gxtest::DrawKeyOf(*w, on));
    EXPECT_FALSE(on == off) << "the read-text option";
}

// A class derived from a widget is keyed by its own drawing too, and a widget that moves on by
// itself is keyed by where it has got to: no class is left out of the key.
class OwnMessageWindow : public GxTaskUIMessageWindowFx
{
public:
    using GxTaskUIMessageWindowFx::GxTaskUIMessageWindowFx;
    // Draws the base window, then a 4 by 4 solid rectangle in mark. It returns 0 whatever the base
    // Draw returned.
    int Draw(int32_t param, int32_t layer) override
    {
        GxTaskUIMessageWindowFx::Draw(param, layer);
        GxGraphics::DrawSolidRect(GxFRect(0.0f, 0.0f, 4.0f, 4.0f), mark, 0, BLENDMODE_ALPHA);
        return 0;
    }
    // Changed by the test below with no other call, so only this override's drawing carries it
    // into the key.
    GxColor mark = 0xFF00FF00u;
};

TEST_F(WidgetDrawKeyTest, DerivedAndAnimatedWidgetsAreKeyedByWhatTheyDraw)
{
    h.EnterScreen();
    auto* own = new OwnMessageWindow(h.Screen(), u"own", u"own", 0);
    GxDrawKey before, after;
    // No frame passes between the two keys, so the mark alone must make them differ.
    ASSERT_TRUE(gxtest::DrawKeyOf(*own, before));
    own->mark = 0xFF0000FFu;
    ASSERT_TRUE(gxtest::DrawKeyOf(*own, after));
    EXPECT_FALSE(after == before) << "what the derived class draws";

    // The animated panel steps its pattern by itself, once a frame at speed -1.
    auto* anime = Make<GxTaskUIAnimePanelIs>(GxUIModuleType::AnimePanelIs, u"common", u"ok");
    ASSERT_NE(anime, nullptr);
    // At speed -1 the panel moves to its next pattern each frame, so one frame between the keys is
    // enough.
    anime->SetAnimeSpeed(-1);
    ASSERT_TRUE(gxtest::DrawKeyOf(*anime, before));
    h.Frame(16);
    ASSERT_TRUE(gxtest::DrawKeyOf(*anime, after));
    EXPECT_FALSE(after == before) << "the next pattern";
}

}  // namespace drawkeytest
