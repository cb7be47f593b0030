// The layer task on a recording device: loading every content type into the other record, the
// cross-fade factors and timing, shakes, the movie that fades itself out, the file-name label,
// the draws per content type and the frame's draw key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "task/GxTaskControl.h"
#include "task/GxRenderLayer.h"
#include "task/GxTaskManage.h"
#include "core/GxDrawKey.h"
#include "core/GxRandom.h"
#include "graphics/GxFontGlobals.h"
#include "graphics/GxGlobalRenderTarget.h"
#include "graphics/GxGraphics.h"
#include "graphics/GxGraphicsSettings.h"
#include "graphics/GxTexture.h"
#include "graphics/GxTextureFlex.h"
#include "layer/GxNcImageSet.h"
#include "layer/GxNcProject.h"
#include "layer/GxTaskLayer.h"
#include "media/GxMovie.h"
#include "nc_test_common.h"
#include "platform/recording/GxDeviceRecording.h"
#include "tests/support/GxDrawKeyOf.h"
#include "tests/support/GxMovieWriter.h"
#include "tests/support/GxPictureWriter.h"
#include "tests/layer/task_layer_fixture.h"

namespace {

constexpr float kPi = 3.14159265f;

// Each row gives a mode, a progress p and the expected old and current factors. The sine rows add
// sin(pi·p)/pi to both linear factors, so mid-fade the two sum to more than 1. Mixed is three
// quarters sine plus one quarter linear. Sequential fades the old content out over the first half
// and the new one in over the second. The unknown modes 0, -7 and 99 expect the linear pair 1 - p
// and p.
TEST(LocalTransitFactors, TableOfModes)
{
    // One row of the table: the mode passed in, the progress p and the expected m_Old and
    // m_Current factors.
    struct Case
    {
        int32_t mode;
        float p;
        float old;
        float current;
    };
    // s is the sine term at p = 0.5, so both factors there are 0.5 + 1/pi ≈ 0.818. Mixed at 0.5 is
    // 0.75 × 0.818 + 0.25 × 0.5.
    const float s = 1.0f / kPi;  // sin(pi / 2) / pi
    const Case cases[] = {
        {LOCALTRANSIT_SINE, 0.0f, 1.0f, 0.0f},
        {LOCALTRANSIT_SINE, 0.5f, 0.5f + s, 0.5f + s},
        {LOCALTRANSIT_SINE, 1.0f, 0.0f, 1.0f},
        {LOCALTRANSIT_SINE, 0.25f, 0.75f + std::sin(kPi * 0.25f) / kPi, 0.25f + std::sin(kPi * 0.25f) / kPi},
        {LOCALTRANSIT_MIXED, 0.5f, 0.75f * (0.5f + s) + 0.125f, 0.75f * (0.5f + s) + 0.125f},
        {LOCALTRANSIT_MIXED, 1.0f, 0.0f, 1.0f},
        {LOCALTRANSIT_SEQUENTIAL, 0.25f, 0.5f, 0.0f},
        {LOCALTRANSIT_SEQUENTIAL, 0.5f, 0.0f, 0.0f},
        {LOCALTRANSIT_SEQUENTIAL, 0.75f, 0.0f, 0.5f},
        {LOCALTRANSIT_SEQUENTIAL, 1.0f, 0.0f, 1.0f},
        {LOCALTRANSIT_LINEAR, 0.3f, 0.7f, 0.3f},
        {0, 0.3f, 0.7f, 0.3f},
        {-7, 0.5f, 0.5f, 0.5f},
        {99, 1.0f, 0.0f, 1.0f},
    };
    // Every row is checked to 1e-5, and a failure names its mode and progress so a broken row can
    // be found in the table.
    for (const Case& c : cases) {
        const GxLocalTransitFactors f = GxGetLocalTransitFactors(c.mode, c.p);
        EXPECT_NEAR(f.m_Old, c.old, 1e-5f) << "mode " << c.mode << " p " << c.p;
        EXPECT_NEAR(f.m_Current, c.current, 1e-5f) << "mode " << c.mode << " p " << c.p;
    }
    // The eased fade reaches its ends exactly.
    EXPECT_EQ(GxGetLocalTransitFactors(LOCALTRANSIT_SINE, 1.0f).m_Old, 0.0f);
    // These use exact equality rather than the tolerance above, so any residual sine term left at
    // p = 0 or p = 1 would fail here.
    EXPECT_EQ(GxGetLocalTransitFactors(LOCALTRANSIT_SINE, 0.0f).m_Current, 0.0f);
}

// A layer built by the fixture with nothing loaded counts as both a Layer and an Actor kind,
// starts in the sine mode and draws nothing at all.
TEST_F(LayerTaskTest, ANewLayerIsAnEmptyLayerTask)
{
    EXPECT_TRUE(m_Layer->IsKindOf(GxTaskKind::Layer));
    EXPECT_TRUE(m_Layer->IsKindOf(GxTaskKind::Actor));
    EXPECT_EQ(m_Layer->GetTaskType(), 1);
    EXPECT_EQ(m_Layer->GetLocalTransitMode(), LOCALTRANSIT_SINE);
    // The layer keeps two content records and each load writes into the other one, so the index
    // starts at 0 and flips on every load (0 → 1 → 0 in the next test).
    EXPECT_EQ(m_Layer->GetIndexPos(), 0);
    EXPECT_FALSE(m_Layer->IsLocalTransit());
    EXPECT_EQ(m_Layer->GetCurrentContent()->m_ContentType, CONTENTTYPE_NONE);
    EXPECT_EQ(m_Layer->GetWidth(), 0);
    // An empty current record gives no draws, so the list of recorded diffuse colours is empty.
    DrawRecorded();
    EXPECT_TRUE(DrawnDiffuse(Recorder()).empty());
}

// Cross-fade between two pictures in the linear mode, followed by an immediate load with time 0.
TEST_F(LayerTaskTest, LoadWithTimeCrossFadesAndWithoutDropsTheOldPicture)
{
    WritePicture("cg/a.png", 64, 32);
    WritePicture("cg/b.png", 16, 16);
    // A load with time 0 goes into record 1 and starts no fade, and the record takes the picture's
    // 64-pixel width.
    ASSERT_TRUE(m_Layer->LoadImage(u"cg/a.png", 0));
    EXPECT_EQ(m_Layer->GetIndexPos(), 1);
    EXPECT_FALSE(m_Layer->IsLocalTransit());
    EXPECT_EQ(m_Layer->GetCurrentContent()->m_Width, 64);

    // The linear mode is chosen so that the halfway factors are exactly 0.5 and the expected
    // alphas below are easy to derive.
    m_Layer->SetLocalTransitMode(LOCALTRANSIT_LINEAR);
    // With 500 ms the new picture goes into record 0, and the previous one stays in the old record
    // with its texture still held so that it can keep being drawn.
    ASSERT_TRUE(m_Layer->LoadImage(u"cg/b.png", 500));
    EXPECT_EQ(m_Layer->GetIndexPos(), 0);
    ASSERT_TRUE(m_Layer->IsLocalTransit());
    EXPECT_EQ(m_Layer->GetOldContent().m_ContentFileName, u"cg/a.png");
    EXPECT_NE(m_Layer->GetOldContent().m_pTextureFlex, nullptr);

    // Half way: A at 1 - p, B at p; A first so that B ends on top.
    Step(250);
    // 250 of 500 ms have passed, so progress is 0.5.
    EXPECT_FLOAT_EQ(m_Layer->GetLocalTransit().GetProgress(), 0.5f);
    DrawRecorded();
    // Both pictures are drawn in white with alpha 0.5 × 255 = 127.5, which comes out as 0x7F.
    EXPECT_EQ(DrawnDiffuse(Recorder()), (std::vector<uint32_t>{0x7FFFFFFFu, 0x7FFFFFFFu}));
    // Both draws of the fade fall inside one BeginScene/EndScene pair.
    EXPECT_EQ(Recorder().Count(GxDeviceOp::BeginScene), 1u);
    EXPECT_EQ(Recorder().Count(GxDeviceOp::EndScene), 1u);

    // The step that uses up the time ends the fade and empties A's record.
    Step(249);
    EXPECT_TRUE(m_Layer->IsLocalTransit());
    Step(1);
    EXPECT_FALSE(m_Layer->IsLocalTransit());
    // A finished fade leaves no time over.
    EXPECT_EQ(m_Layer->GetLocalTransit().m_TransitTimeLeft, 0);
    EXPECT_EQ(m_Layer->GetOldContent().m_ContentType, CONTENTTYPE_NONE);
    // Ending the fade also releases the old record's texture, not just its type.
    EXPECT_EQ(m_Layer->GetOldContent().m_pTextureFlex, nullptr);
    DrawRecorded();
    // Only B remains, now at full alpha.
    EXPECT_EQ(DrawnDiffuse(Recorder()), (std::vector<uint32_t>{0xFFFFFFFFu}));

    // Time 0: the previous picture is dropped at once.
    ASSERT_TRUE(m_Layer->LoadImage(u"cg/a.png", 0));
    EXPECT_FALSE(m_Layer->IsLocalTransit());
    EXPECT_EQ(m_Layer->GetOldContent().m_ContentType, CONTENTTYPE_NONE);
    EXPECT_EQ(m_Layer->GetOldContent().m_pTextureFlex, nullptr);
}

// Actions still queued on the layer are completed at once when new content loads, so their end
// state is visible straight away.
TEST_F(LayerTaskTest, LoadingRunsPendingActionsToTheirEnd)
{
    // The move asks for 1000 ms and the fade-out for 300 ms; neither time is ever stepped.
    m_Layer->AddActionMoveTo(GxVector3(100, 50, 0), 1000, 0);
    m_Layer->AddActionFadeOut(300);
    ASSERT_TRUE(m_Layer->LoadSolidColor(0xFF000000u, 0));
    EXPECT_TRUE(m_Layer->IsActionFinished());
    // The move's end point and the fade-out's alpha of 0 both hold immediately after the load.
    EXPECT_EQ(m_Layer->GetPos().x, 100.0f);
    EXPECT_EQ(m_Layer->GetAlpha(), 0);
}

// Each failing load, made with time 0, leaves the layer empty rather than keeping the red colour.
// Any project, image set or movie slot it opened is let go again.
TEST_F(LayerTaskTest, FailedLoadsLeaveTheNewRecordEmpty)
{
    // The written project and image set give the lookups something to find, so the failures below
    // come from the missing group, motion or image rather than a missing file.
    WriteProject();
    WriteImageSet();
    ASSERT_TRUE(m_Layer->LoadSolidColor(0xFFFF0000u, 0));

    struct Case
    {
        const char* what;
        std::function<bool(GxTaskLayer&)> load;
    };
    // Each case fails a different way: a missing file, group, motion, image or texture file, a
    // zero or huge texture size, a negative movie size, or an empty movie name.
    const Case cases[] = {
        {"missing project", [](GxTaskLayer& l) { return l.LoadMotion(u"gnc/none", u"", u"", u"idle", 0, 0); }},
        {"missing group", [](GxTaskLayer& l) { return l.LoadMotion(u"gnc/chara.gnc", u"", u"third", u"idle", 0, 0); }},
        {"missing motion", [](GxTaskLayer& l) { return l.LoadMotion(u"gnc/chara.gnc", u"", u"second", u"run", 0, 0); }},
        {"missing motion in the first group",
         [](GxTaskLayer& l) { return l.LoadMotion(u"gnc/chara.gnc", u"", u"", u"walk", 0, 0); }},
        {"missing image set", [](GxTaskLayer& l) { return l.LoadImageSetImage(u"ui/none.gis", u"face.png", 0, 0); }},
        {"missing image", [](GxTaskLayer& l) { return l.LoadImageSetImage(u"ui/set.gis", u"hand.png", 0, 0); }},
        {"bad texture size", [](GxTaskLayer& l) { return l.LoadTexture(0, 16, 0); }},
        {"huge texture", [](GxTaskLayer& l) { return l.LoadTexture(16, 100000, 0); }},
        {"missing texture file", [](GxTaskLayer& l) { return l.LoadTextureFile(u"cg/none.png", 0); }},
        {"bad movie size", [](GxTaskLayer& l) { return l.LoadMovie(u"mov/op.mpg", -4, 10, 1, 0.0, 0, true, 0); }},
        {"movie without name", [](GxTaskLayer& l) { return l.LoadMovie(u"", 64, 64, 1, 0.0, 0, true, 0); }},
    };
    for (const Case& c : cases) {
        // The solid colour is reloaded before every case, so each failure starts from a layer that
        // has content.
        ASSERT_TRUE(m_Layer->LoadSolidColor(0xFFFF0000u, 0));
        EXPECT_FALSE(c.load(*m_Layer)) << c.what;
        // Even though the load failed, it replaced the red with empty content. The old record is
        // also empty because the time was 0.
        EXPECT_EQ(m_Layer->GetCurrentContent()->m_ContentType, CONTENTTYPE_NONE) << c.what;
        EXPECT_EQ(m_Layer->GetOldContent().m_ContentType, CONTENTTYPE_NONE) << c.what;
    }
    // Nothing stays referenced by a failed load.
    EXPECT_EQ(GxGetNcProjectFactory().Find(u"gnc/chara.gnc"), nullptr);
    EXPECT_EQ(GxGetNcCrammedImageSetFactory().Find(u"ui/set.gis"), nullptr);
    // None of the movie slots is left open by the failed movie loads.
    for (uint32_t s = 0; s < GxMovie::kSlotCount; ++s) EXPECT_FALSE(GxMovie::GetSlotInfo(s).m_Open);

    // A failed load with a time still fades the previous content out.
    ASSERT_TRUE(m_Layer->LoadSolidColor(0xFFFF0000u, 0));
    EXPECT_FALSE(m_Layer->LoadTextureFile(u"cg/none.png", 400));
    EXPECT_TRUE(m_Layer->IsLocalTransit());
    EXPECT_EQ(m_Layer->GetOldContent().m_ContentType, CONTENTTYPE_SOLIDCOLOR);
}

// The solid colour is loaded with a 300 ms fade so that an untouched fade can be told apart from
// one restarted with 500.
TEST_F(LayerTaskTest, AnEmptyListOfFilesIsLoggedAndChangesNothing)
{
    ASSERT_TRUE(m_Layer->LoadSolidColor(0xFF00FF00u, 300));
    const int32_t index = m_Layer->GetIndexPos();
    // An empty list fails before any record switch: the index, the running fade's total of 300 and
    // the current solid colour all stay as they were.
    EXPECT_FALSE(m_Layer->LoadMultiTextureFile({}, 500));
    EXPECT_TRUE(Logged("GxTaskLayer:読み込むファイルが指定されていません"));
    EXPECT_EQ(m_Layer->GetIndexPos(), index);
    EXPECT_EQ(m_Layer->GetLocalTransit().m_TransitTimeTotal, 300);
    EXPECT_EQ(m_Layer->GetCurrentContent()->m_ContentType, CONTENTTYPE_SOLIDCOLOR);
}

// One file and a list of files both give a texture-file record. A list stores the names in
// m_MultiContentFileName and leaves the single name empty.
TEST_F(LayerTaskTest, TextureFilesFromOneFileOrAList)
{
    // An opaque picture and a half-transparent one of the same 40 × 20 size are written, so the
    // list below combines files of equal size.
    WritePicture("cg/base.png", 40, 20, 0xFF0000FFu);
    WritePicture("cg/over.png", 40, 20, 0x80FF0000u);
    ASSERT_TRUE(m_Layer->LoadTextureFile(u"cg/base.png", 0));
    GxLayerContent* c = m_Layer->GetCurrentContent();
    EXPECT_EQ(c->m_ContentType, CONTENTTYPE_TEXTUREFILE);
    EXPECT_EQ(c->m_ContentFileName, u"cg/base.png");
    EXPECT_EQ(c->m_Width, 40);

    ASSERT_TRUE(m_Layer->LoadMultiTextureFile({u"cg/base.png", u"cg/over.png"}, 0));
    c = m_Layer->GetCurrentContent();
    EXPECT_EQ(c->m_ContentType, CONTENTTYPE_TEXTUREFILE);
    EXPECT_TRUE(c->m_ContentFileName.empty());
    // The list is kept in the order it was given.
    EXPECT_EQ(c->m_MultiContentFileName, (std::vector<std::u16string>{u"cg/base.png", u"cg/over.png"}));
    EXPECT_EQ(c->m_Height, 20);
    ASSERT_NE(c->m_pTexture, nullptr);
}

// A missing picture still loads successfully, using cg/error.png in its place, and the layer shows
// the requested name as a label.
TEST_F(LayerTaskTest, MissingPictureShowsTheErrorPictureWithItsName)
{
    WritePicture("cg/error.png", 30, 20);
    WritePicture("cg/a.png", 8, 8);
    ASSERT_TRUE(m_Layer->LoadImage(u"cg/gone.png", 0));
    EXPECT_TRUE(m_Layer->IsFileNameLabelShown());
    // The record keeps the name that was asked for, not the error picture's name.
    EXPECT_EQ(m_Layer->GetCurrentContent()->m_ContentFileName, u"cg/gone.png");
    // The width comes from the 30 × 20 error picture.
    EXPECT_EQ(m_Layer->GetWidth(), 30);

    // The label is written at the layer's position + (32, 64) in white, glyph by glyph.
    GxGetGDIFontMap(1)->SetFont(16, nullptr);
    // With the layer at (100, 10), the label should start near (132, 74).
    m_Layer->SetPos(GxVector3(100, 10, 0));
    DrawRecorded();
    const std::vector<uint32_t> diffuse = DrawnDiffuse(Recorder());
    ASSERT_GT(diffuse.size(), 1u);  // the picture, then the glyphs
    // The picture and every glyph are drawn in opaque white.
    for (uint32_t d : diffuse) EXPECT_EQ(d, 0xFFFFFFFFu);
    // The lower bounds sit half a pixel below 132 and 74, matching the -0.5 vertex shift seen
    // elsewhere in this file. The upper bounds leave room for the glyphs' own placement inside
    // their cells.
    float leftmostGlyph = 1e9f, topmostGlyph = 1e9f;
    bool first = true;
    for (const GxDeviceCall& c : Recorder().calls) {
        if (c.op != GxDeviceOp::DrawPrimitiveUP) continue;
        // The first DrawPrimitiveUP is the picture itself, so it is skipped and only the label's
        // glyphs are measured.
        if (first) {  // the picture
            first = false;
            continue;
        }
        for (const GxScreenVertex& v : c.vertices) {
            leftmostGlyph = std::min(leftmostGlyph, v.x);
            topmostGlyph = std::min(topmostGlyph, v.y);
        }
    }
    EXPECT_GE(leftmostGlyph, 131.0f);
    EXPECT_LT(leftmostGlyph, 140.0f);
    EXPECT_GE(topmostGlyph, 73.0f);
    EXPECT_LT(topmostGlyph, 90.0f);
    GxGetGDIFontMap(1)->Clear();

    // A picture that is found clears the label.
    ASSERT_TRUE(m_Layer->LoadImage(u"cg/a.png", 0));
    // Loading a picture that exists turns the label off.
    EXPECT_FALSE(m_Layer->IsFileNameLabelShown());
}

// CreateSubLayerList(2) gives the current record sub-layer slots 0 and 1. Loads outside that range
// fail and log the file name and the index.
TEST_F(LayerTaskTest, SubLayersLoadOnlyAtAnIndexTheRecordHas)
{
    WritePicture("cg/body.png", 64, 64);
    WritePicture("cg/face.png", 16, 8);
    ASSERT_TRUE(m_Layer->LoadImage(u"cg/body.png", 0));
    m_Layer->GetCurrentContent()->CreateSubLayerList(2);
    ASSERT_TRUE(m_Layer->LoadSubLayer(u"cg/face.png", 1));
    EXPECT_EQ(m_Layer->GetCurrentContent()->GetSubLayer(1)->m_Width, 16);
    // The offset set on the sub-layer is used when it is drawn below.
    m_Layer->GetCurrentContent()->GetSubLayer(1)->m_OffsetPos = GxVector2(5, 7);

    for (int32_t bad : {2, -1}) {
        // The log is cleared each time round, so the check only sees the message for this index.
        m_Log.Clear();
        EXPECT_FALSE(m_Layer->LoadSubLayer(u"cg/face.png", bad));
        EXPECT_TRUE(Logged("GxTaskLayer:サブレイヤーに読み込めません。インデックスを超えている可能性があります:cg/face.png index:" +
                           std::to_string(bad)))
            << m_Log.Joined();
    }

    // The sub-layer is drawn over the picture at the truncated position plus its offset.
    m_Layer->SetPos(GxVector3(10.75f, 20.5f, 0));
    DrawRecorded();
    std::vector<const GxDeviceCall*> draws;
    for (const GxDeviceCall& c : Recorder().calls)
        if (c.op == GxDeviceOp::DrawPrimitiveUP) draws.push_back(&c);
    // Exactly two draws: the picture first, then the sub-layer over it.
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_FLOAT_EQ(draws[0]->vertices[0].x, 10.0f - 0.5f);
    EXPECT_FLOAT_EQ(draws[0]->vertices[0].y, 20.0f - 0.5f);
    EXPECT_FLOAT_EQ(draws[1]->vertices[0].x, 15.0f - 0.5f);
    EXPECT_FLOAT_EQ(draws[1]->vertices[0].y, 27.0f - 0.5f);
}

TEST_F(LayerTaskTest, ShakeStaysWithinItsAmplitudeInWholePixels)
{
    // The extremes of rand() give the full amplitude; its middle gives none.
    std::vector<int32_t> values = {0, 32767, 16383, 0, 32767, 32767};
    size_t next = 0;
    // next wraps round the list by modulo, so the override keeps supplying values however many
    // draws are made.
    GxSetRandOverride([&] { return values[next++ % values.size()]; });
    // A time of -1 gives a shake with no time limit; it is still running after the 2000 random
    // steps below.
    m_Layer->StartShake(GxVector3(10, 6, 0, 0), -1);
    Step(16);
    EXPECT_EQ(m_Layer->GetVisualParam().m_ShakeOffsetPos.x, -10.0f);
    EXPECT_EQ(m_Layer->GetVisualParam().m_ShakeOffsetPos.y, 6.0f);
    Step(16);
    EXPECT_EQ(m_Layer->GetVisualParam().m_ShakeOffsetPos.x, 0.0f);
    EXPECT_EQ(m_Layer->GetVisualParam().m_ShakeOffsetPos.y, -6.0f);
    // The offset moves the layer.
    m_Layer->SetPos(GxVector3(100, 100, 0));
    // The third step's offset (+10, +6) is added to the position (100, 100), giving an absolute
    // position of (110, 106).
    Step(16);
    EXPECT_EQ(m_Layer->GetAbsolutePos().x, 110.0f);
    EXPECT_EQ(m_Layer->GetAbsolutePos().y, 106.0f);

    // Random draws: whole pixels within -10..10 by -6..6, for as long as it is not stopped.
    GxSetRandOverride(nullptr);
    for (int i = 0; i < 2000; ++i) {
        Step(16);
        const GxVector3 o = m_Layer->GetVisualParam().m_ShakeOffsetPos;
        // Comparing with trunc checks that each offset is a whole number of pixels.
        ASSERT_TRUE(o.x >= -10.0f && o.x <= 10.0f && o.x == std::trunc(o.x)) << o.x;
        ASSERT_TRUE(o.y >= -6.0f && o.y <= 6.0f && o.y == std::trunc(o.y)) << o.y;
    }
    EXPECT_TRUE(m_Layer->IsShaking());
    // Stopping the shake also returns the offset to zero, so the layer goes back to its set
    // position.
    m_Layer->StopShake();
    EXPECT_FALSE(m_Layer->IsShaking());
    EXPECT_EQ(m_Layer->GetVisualParam().m_ShakeOffsetPos.x, 0.0f);
    EXPECT_EQ(m_Layer->GetVisualParam().m_ShakeOffsetPos.y, 0.0f);
}

TEST_F(LayerTaskTest, TimedShakesStopWhenTheirTimeRunsOut)
{
    // A shake with time 0 ends on the first step, even one of 0 ms, and leaves no offset.
    m_Layer->StartShake(GxVector3(4, 4, 0, 0), 0);
    Step(0);
    EXPECT_FALSE(m_Layer->IsShaking());
    EXPECT_EQ(m_Layer->GetVisualParam().m_ShakeOffsetPos.x, 0.0f);

    m_Layer->StartShake(GxVector3(4, 4, 0, 0), 100);
    Step(60);
    EXPECT_TRUE(m_Layer->IsShaking());
    // The time left counts down by the step's milliseconds: 100 - 60 = 40.
    EXPECT_EQ(m_Layer->GetShakeTimeLeft(), 40);
    // The step that uses up the last 40 ms stops the shake and leaves exactly 0.
    Step(40);
    EXPECT_FALSE(m_Layer->IsShaking());
    EXPECT_EQ(m_Layer->GetShakeTimeLeft(), 0);
}

TEST_F(LayerTaskTest, MoviesPlayInTheRecordsSlotAndFadeThemselvesOut)
{
    WriteMovie("mov/op.mpg");
    // With the clock held, the position read back later is the one set with SetPosition.
    const GxFrozenSoundClock clock;  // the position read back is the one set
    // The arguments are the size 320 × 240, 3 loops, a loop start of 1.5, a volume of -300,
    // autoplay on and no fade.
    ASSERT_TRUE(m_Layer->LoadMovie(u"mov/op.mpg", 320, 240, 3, 1.5, -300, true, 0));
    GxLayerContent* c = m_Layer->GetCurrentContent();
    EXPECT_EQ(c->m_ContentType, CONTENTTYPE_MOVIE);
    EXPECT_EQ(c->m_MyChannel, 2u);  // index 1 plays in slot 2
    // The loop count of 3 is stored as 2 in both the record and the slot. The next test likewise
    // turns 1 into 0.
    EXPECT_EQ(c->m_LoopCount, 2);
    EXPECT_EQ(m_Layer->GetMoviePlayer(), 2u);
    GxMovieSlotInfo slot = GxMovie::GetSlotInfo(2);
    EXPECT_TRUE(slot.m_Open);
    EXPECT_TRUE(slot.m_Playing);
    EXPECT_EQ(slot.m_FileName, u"mov/op.mpg");
    EXPECT_EQ(slot.m_LoopCount, 2);
    EXPECT_EQ(slot.m_LoopStart, 1.5);
    EXPECT_EQ(slot.m_Volume, -300);
    // The layer takes its size from the requested movie size.
    EXPECT_EQ(m_Layer->GetWidth(), 320);
    EXPECT_EQ(m_Layer->GetHeight(), 240);

    // A movie that is still playing does not fade, even with an auto-disappear time set.
    m_Layer->SetMovieAutoDisappearTime(300);
    Step(16);
    EXPECT_FALSE(m_Layer->IsLocalTransit());
    // The position is set through the slot and read back through the layer, which reads it from
    // slot 2.
    GxMovie::SetPosition(2, 4.25);
    EXPECT_EQ(m_Layer->GetMovieCurrentTime(), 4.25);

    // Once it stops, the movie fades out over the set time and its slot is closed at the end.
    m_Layer->StopMovie();
    EXPECT_FALSE(m_Layer->IsMoviePlaying());
    // The first step after the stop starts the fade: the movie moves to the old record, the
    // current record becomes empty, and the fade lasts the set 300 ms.
    Step(0);
    ASSERT_TRUE(m_Layer->IsLocalTransit());
    EXPECT_EQ(m_Layer->GetLocalTransit().m_TransitTimeTotal, 300);
    EXPECT_EQ(m_Layer->GetCurrentContent()->m_ContentType, CONTENTTYPE_NONE);
    EXPECT_EQ(m_Layer->GetOldContent().m_ContentType, CONTENTTYPE_MOVIE);
    Step(299);
    // The slot stays open while the old record still shows the movie, and it is closed only when
    // the fade ends.
    EXPECT_TRUE(GxMovie::GetSlotInfo(2).m_Open);
    Step(1);
    EXPECT_FALSE(m_Layer->IsLocalTransit());
    EXPECT_FALSE(GxMovie::GetSlotInfo(2).m_Open);
}

// A movie loaded without autoplay takes record 1 but leaves slot 2 closed until PlayMovie is
// called.
TEST_F(LayerTaskTest, AMovieWithoutAutoFlagWaitsForPlayMovie)
{
    WriteMovie("mov/op.mpg");
    ASSERT_TRUE(m_Layer->LoadMovie(u"mov/op.mpg", 1024, 768, 1, 0.0, 0, false, 0));
    EXPECT_FALSE(GxMovie::GetSlotInfo(2).m_Open);
    EXPECT_FALSE(m_Layer->IsMoviePlaying());
    // A movie that was never started does not count as stopped, so the auto fade does not start.
    Step(16);  // not playing, but it does not fade itself out either
    EXPECT_FALSE(m_Layer->IsLocalTransit());
    EXPECT_EQ(m_Layer->GetCurrentContent()->m_ContentType, CONTENTTYPE_MOVIE);

    // PlayMovie opens slot 2 with the volume it is given. The loop count of 1 from the load is
    // stored as 0.
    ASSERT_TRUE(m_Layer->PlayMovie(-500));
    EXPECT_TRUE(m_Layer->IsMoviePlaying());
    EXPECT_EQ(GxMovie::GetSlotInfo(2).m_LoopCount, 0);
    EXPECT_EQ(GxMovie::GetSlotInfo(2).m_Volume, -500);

    // Not a movie: nothing to play.
    ASSERT_TRUE(m_Layer->LoadSolidColor(0xFF000000u, 0));
    EXPECT_FALSE(m_Layer->PlayMovie(0));
    EXPECT_FALSE(m_Layer->IsMoviePlaying());
    EXPECT_EQ(m_Layer->GetMovieCurrentTime(), 0.0);
    EXPECT_EQ(m_Layer->GetMoviePlayer(), 0u);
    EXPECT_FALSE(GxMovie::GetSlotInfo(2).m_Open);
}

// The screen is 1024 × 768, so a 640 × 480 picture centres at ((1024 - 640) / 2, (768 - 480) / 2)
// = (192, 144).
TEST_F(LayerTaskTest, CenterOnScreenUsesThePictureSize)
{
    WritePicture("cg/640.png", 640, 480);
    ASSERT_TRUE(m_Layer->LoadImage(u"cg/640.png", 0));
    m_Layer->CenterOnScreen();
    EXPECT_EQ(m_Layer->GetPos().x, 192.0f);
    EXPECT_EQ(m_Layer->GetPos().y, 144.0f);

    // A texture file is rounded up to 1024 x 512 inside, but centres by its picture.
    ASSERT_TRUE(m_Layer->LoadTextureFile(u"cg/640.png", 0));
    m_Layer->SetPos(GxVector3());
    m_Layer->CenterOnScreen();
    EXPECT_EQ(m_Layer->GetPos().x, 192.0f);
    EXPECT_EQ(m_Layer->GetPos().y, 144.0f);

    // Odd leftovers are truncated; contents without a picture centre a zero size.
    WritePicture("cg/odd.png", 101, 67);
    ASSERT_TRUE(m_Layer->LoadImage(u"cg/odd.png", 0));
    m_Layer->CenterOnScreen();
    // (1024 - 101) / 2 = 461.5 and (768 - 67) / 2 = 350.5, both truncated.
    EXPECT_EQ(m_Layer->GetPos().x, 461.0f);
    EXPECT_EQ(m_Layer->GetPos().y, 350.0f);
    ASSERT_TRUE(m_Layer->LoadSolidColor(0xFFFFFFFFu, 0));
    m_Layer->CenterOnScreen();
    // A solid colour reports a width of 1024, yet it is centred as size 0: (1024 - 0) / 2 = 512.
    EXPECT_EQ(m_Layer->GetPos().x, 512.0f);
}

// Clear puts back the defaults of a new layer: no fade, no shake, the sine mode, no auto-disappear
// time, no action pause and two empty records.
TEST_F(LayerTaskTest, ClearEmptiesBothRecordsAndEndsTheFade)
{
    ASSERT_TRUE(m_Layer->LoadSolidColor(0xFF0000FFu, 0));
    ASSERT_TRUE(m_Layer->LoadSolidColor(0xFF00FF00u, 800));
    m_Layer->StartShake(GxVector3(3, 3, 0, 0), -1);
    m_Layer->SetLocalTransitMode(LOCALTRANSIT_SEQUENTIAL);
    m_Layer->SetMovieAutoDisappearTime(200);
    m_Layer->m_ActionPause = true;
    // One step moves the 800 ms fade and the shake on, so Clear has to stop them while they are
    // running.
    Step(16);
    m_Layer->Clear();
    EXPECT_FALSE(m_Layer->IsLocalTransit());
    EXPECT_EQ(m_Layer->GetLocalTransit().m_TransitTimeLeft, 0);
    EXPECT_FALSE(m_Layer->IsShaking());
    EXPECT_EQ(m_Layer->GetVisualParam().m_ShakeOffsetPos.x, 0.0f);
    EXPECT_EQ(m_Layer->GetLocalTransitMode(), LOCALTRANSIT_SINE);
    EXPECT_EQ(m_Layer->GetMovieAutoDisappearTime(), 0);
    EXPECT_FALSE(m_Layer->m_ActionPause);
    EXPECT_EQ(m_Layer->GetCurrentContent()->m_ContentType, CONTENTTYPE_NONE);
    EXPECT_EQ(m_Layer->GetOldContent().m_ContentType, CONTENTTYPE_NONE);
    DrawRecorded();
    EXPECT_TRUE(DrawnDiffuse(Recorder()).empty());
}

// Fades started and ended by hand, and through GxTaskControl's walks that start from the root.
TEST_F(LayerTaskTest, TransitsStartEndAndAreReachedByTheWalks)
{
    ASSERT_TRUE(m_Layer->LoadSolidColor(0xFF0000FFu, 0));
    // Ending when no fade is running returns false.
    EXPECT_FALSE(m_Layer->EndLocalTransit());
    // A fade started on its own moves the current content into the old record and fades it out to
    // nothing.
    EXPECT_TRUE(m_Layer->StartLocalTransit(500));
    EXPECT_TRUE(m_Layer->IsLocalTransit());
    EXPECT_EQ(m_Layer->GetCurrentContent()->m_ContentType, CONTENTTYPE_NONE);
    EXPECT_EQ(m_Layer->GetOldContent().m_ContentType, CONTENTTYPE_SOLIDCOLOR);
    // The walk from the root finds the running fade on this layer.
    EXPECT_TRUE(GxTaskControl::IsAnyLocalTransit(m_Root));
    EXPECT_TRUE(m_Layer->EndLocalTransit());
    EXPECT_FALSE(m_Layer->IsLocalTransit());
    EXPECT_EQ(m_Layer->GetOldContent().m_ContentType, CONTENTTYPE_NONE);

    // Clearing with a transit through the walk, selected by layer type.
    m_Layer->SetLayerType(3);
    ASSERT_TRUE(m_Layer->LoadSolidColor(0xFF0000FFu, 0));
    GxTaskControl::ClearLayersWithTransit(m_Root, 200, 4);
    EXPECT_FALSE(m_Layer->IsLocalTransit());
    GxTaskControl::ClearLayersWithTransit(m_Root, 200, 3);
    EXPECT_TRUE(m_Layer->IsLocalTransit());
    GxTaskControl::EndLocalTransits(m_Root);
    EXPECT_FALSE(m_Layer->IsLocalTransit());
    ASSERT_TRUE(m_Layer->LoadSolidColor(0xFF0000FFu, 0));
    // ClearLayers with 0 empties this layer even though its type is 3.
    GxTaskControl::ClearLayers(m_Root, 0);
    EXPECT_EQ(m_Layer->GetCurrentContent()->m_ContentType, CONTENTTYPE_NONE);
}

// Render only registers the layer in bank 5, with its Z as the order key. It does so even when the
// layer is hidden.
TEST_F(LayerTaskTest, RenderRegistersInLayerFiveWhetherVisibleOrNot)
{
    m_Layer->SetOrderZ(-10.0f);
    m_Layer->Hide();
    EXPECT_EQ(m_Layer->Render(0, 0), 0);
    const auto& list = m_Banks.GetList(5)->GetEntries();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front().task, m_Layer);
    EXPECT_EQ(list.front().orderKey, -10.0f);

    // A hidden layer with content draws nothing and begins no scene at all.
    ASSERT_TRUE(m_Layer->LoadSolidColor(0xFF0000FFu, 0));
    DrawRecorded();
    EXPECT_EQ(Recorder().Count(GxDeviceOp::BeginScene), 0u);
    EXPECT_TRUE(DrawnDiffuse(Recorder()).empty());
}

TEST_F(LayerTaskTest, SolidColoursAndTexturesDrawWithTheActorsState)
{
    // A solid colour fills the screen: the actor's colour times the layer's, the actor's alpha.
    ASSERT_TRUE(m_Layer->LoadSolidColor(0x40FF8000u, 0));
    // A solid colour record is as wide as the 1024-pixel screen.
    EXPECT_EQ(m_Layer->GetCurrentContent()->m_Width, 1024);
    m_Layer->SetColor0(GxFColor(1.0f, 0.5f, 1.0f, 1.0f));
    m_Layer->SetAlpha(128);
    // The blue of colour 1 shows up as the vertices' specular 0x000000FF.
    m_Layer->GetVisualParam().m_Color1 = GxFColor(0.0f, 0.0f, 1.0f, 0.0f);
    m_Layer->SetBlendMode(3);
    DrawRecorded();
    std::vector<const GxDeviceCall*> draws;
    for (const GxDeviceCall& c : Recorder().calls)
        if (c.op == GxDeviceOp::DrawPrimitiveUP) draws.push_back(&c);
    ASSERT_EQ(draws.size(), 2u);  // two fans around the centre
    float right = 0.0f, bottom = 0.0f;
    for (const GxDeviceCall* d : draws) {
        for (const GxScreenVertex& v : d->vertices) {
            EXPECT_EQ(v.diffuse, 0x80FF4000u);
            EXPECT_EQ(v.specular, 0x000000FFu);
            right = std::max(right, v.x);
            bottom = std::max(bottom, v.y);
        }
    }
    // The fans reach the screen's far corner at (1024, 768).
    EXPECT_EQ(right, 1024.0f);
    EXPECT_EQ(bottom, 768.0f);

    // Alpha 0 draws nothing at all.
    m_Layer->SetAlpha(0);
    DrawRecorded();
    EXPECT_TRUE(DrawnDiffuse(Recorder()).empty());

    // A texture takes the UV offset, a movie does not.
    m_Layer->SetAlpha(255);
    m_Layer->SetColor0(GxFColor(1, 1, 1, 1));
    m_Layer->SetUVOffset(GxVector2(0.25f, 0.0f));
    m_Layer->SetPos(GxVector3(30, 40, 0));
    // A 64 × 32 texture at (30, 40) has its first vertex at (29.5, 39.5). Its u runs from 0.25 to
    // 1.25, shifted by the offset.
    ASSERT_TRUE(m_Layer->LoadTexture(64, 32, 0));
    DrawRecorded();
    ASSERT_EQ(DrawnDiffuse(Recorder()).size(), 1u);
    const GxDeviceCall* tex = nullptr;
    for (const GxDeviceCall& c : Recorder().calls)
        if (c.op == GxDeviceOp::DrawPrimitiveUP) tex = &c;
    EXPECT_FLOAT_EQ(tex->vertices[0].x, 29.5f);
    EXPECT_FLOAT_EQ(tex->vertices[0].y, 39.5f);
    EXPECT_FLOAT_EQ(tex->vertices[0].u, 0.25f);
    EXPECT_FLOAT_EQ(tex->vertices[2].u, 1.25f);
    WriteMovie("mov/a.mpg");
    // A held clock: the slots' update waits for the first frame, which the layer draws from.
    GxFrozenSoundClock frozen;
    // The movie load keeps the UV offset of 0.25 set above, yet its u still runs from 0 to 1.
    ASSERT_TRUE(m_Layer->LoadMovie(u"mov/a.mpg", 64, 32, 1, 0.0, 0, true, 0));
    GxMovie::Update();
    DrawRecorded();
    tex = nullptr;
    for (const GxDeviceCall& c : Recorder().calls)
        if (c.op == GxDeviceOp::DrawPrimitiveUP) tex = &c;
    ASSERT_NE(tex, nullptr);
    EXPECT_FLOAT_EQ(tex->vertices[0].u, 0.0f);
    EXPECT_FLOAT_EQ(tex->vertices[2].u, 1.0f);
}

// An image-set pattern is drawn as one quad through m_Graphics rather than as device vertex draws.
TEST_F(LayerTaskTest, ImageSetPatternsDrawWithTheLayersWorldMatrix)
{
    WriteImageSet();
    // The name is looked up without regard to case, and the record stores it as "face.png".
    // Pattern 1 of that image is 20 × 10.
    ASSERT_TRUE(m_Layer->LoadImageSetImage(u"ui/set.gis", u"FACE.PNG", 1, 0));
    GxLayerContent* c = m_Layer->GetCurrentContent();
    EXPECT_EQ(c->m_ImageName, u"face.png");
    EXPECT_EQ(c->m_Width, 20);
    EXPECT_EQ(c->m_Height, 10);
    ASSERT_NE(c->m_pImage, nullptr);

    m_Layer->SetPos(GxVector3(100, 200, 0));
    m_Layer->SetAlpha(51);
    // The step comes before the draw, and the quad list is emptied so that only this draw's quads
    // are counted.
    Step(16);
    m_Graphics.m_Quads.clear();
    DrawRecorded();
    ASSERT_EQ(m_Graphics.m_Quads.size(), 1u);
    const GxNcQuad& q = m_Graphics.m_Quads[0];
    // The pattern's content sits at its offset (40, 0) in the image, moved by the layer.
    EXPECT_FLOAT_EQ(q.m_Corner[0].x, 140.0f);
    EXPECT_FLOAT_EQ(q.m_Corner[0].y, 200.0f);
    // The top byte of the quad's diffuse carries the layer's alpha of 51.
    EXPECT_EQ(q.m_Diffuse >> 24, 51u);

    // A pattern index beyond the image: the record loads with size 0 and draws nothing.
    ASSERT_TRUE(m_Layer->LoadImageSetImage(u"ui/set.gis", u"face.png", 5, 0));
    EXPECT_EQ(m_Layer->GetCurrentContent()->m_Width, 0);
    m_Graphics.m_Quads.clear();
    DrawRecorded();
    EXPECT_TRUE(m_Graphics.m_Quads.empty());
}

TEST_F(LayerTaskTest, MotionsPlayAtTheScreenCentreThroughTheScratchTarget)
{
    WriteProject();
    // An empty group name takes the project's first group.
    ASSERT_TRUE(m_Layer->LoadMotion(u"gnc/chara.gnc", u"", u"", u"idle", 28, 0)) << m_Log.Joined();
    GxLayerContent* c = m_Layer->GetCurrentContent();
    EXPECT_EQ(c->m_ContentType, CONTENTTYPE_NCMOTION);
    EXPECT_EQ(c->m_MotionGroupName, u"first");
    EXPECT_EQ(c->m_FrameCount, 28);
    m_Layer->SetPos(GxVector3(10, -20, 0));
    Step(16);
    // After the first step the snapshot shows the starting frame, 28.
    EXPECT_EQ(c->m_SnapShot.GetTime(), 28);
    // The world translation is the screen centre (512, 384) plus the position (10, -20), giving
    // (522, 364).
    EXPECT_FLOAT_EQ(c->m_MatWorld.m[3][0], 522.0f);
    EXPECT_FLOAT_EQ(c->m_MatWorld.m[3][1], 364.0f);
    Step(16);
    // The second step takes the motion to 29, and this one to 30, which wraps.
    Step(16);  // frame 30 wraps to 0 in a motion of length 30
    EXPECT_EQ(c->m_SnapShot.GetTime(), 0);

    DrawRecorded();
    // Into the scratch target and back, cleared to transparent black, then one screen quad.
    EXPECT_EQ(Recorder().Count(GxDeviceOp::SetRenderTarget), 2u);
    bool cleared = false;
    for (const GxDeviceCall& call : Recorder().calls)
        if (call.op == GxDeviceOp::Clear && call.args[1] == GXCLEAR_TARGET && call.args[2] == 0u) cleared = true;
    EXPECT_TRUE(cleared);
    const GxDeviceCall* quad = nullptr;
    for (const GxDeviceCall& call : Recorder().calls)
        if (call.op == GxDeviceOp::DrawPrimitiveUP) quad = &call;
    ASSERT_NE(quad, nullptr);
    // The quad's far corner covers the screen with the usual -0.5 shift. Its u is 1 across the
    // whole 1024 width.
    EXPECT_FLOAT_EQ(quad->vertices[2].x, 1024.0f - 0.5f);
    EXPECT_FLOAT_EQ(quad->vertices[2].y, 768.0f - 0.5f);
    EXPECT_FLOAT_EQ(quad->vertices[2].u, 1.0f);
    EXPECT_FLOAT_EQ(quad->vertices[2].v, 0.75f);  // 768 of a 1024-row texture

    // A motion of length 0 always shows frame 0.
    ASSERT_TRUE(m_Layer->LoadMotion(u"gnc/chara.gnc", u"", u"second", u"walk", 7, 0));
    Step(16);
    EXPECT_EQ(m_Layer->GetCurrentContent()->m_SnapShot.GetTime(), 0);
    // Both records held the same project: one load, released with the records.
    GxNcProjectEx* p = GxGetNcProjectFactory().Find(u"gnc/chara.gnc");
    ASSERT_NE(p, nullptr);
    // The project's reference count is 1 after the second load. Clear releases it, and the factory
    // no longer finds it.
    EXPECT_EQ(p->GetRefCount(), 1u);
    m_Layer->Clear();
    EXPECT_EQ(GxGetNcProjectFactory().Find(u"gnc/chara.gnc"), nullptr);
}

}  // namespace

// The frame's key, recorded from the layer's drawing itself (what lets a still screen go
// undrawn), holds every input of it: each change below must change it, and so must a cross-fade
// moving on; a motion, drawn through a picture of its own, has none.
TEST_F(LayerTaskTest, TheDrawKeyChangesWithEverythingTheLayerDrawsAndMotionHasNone)
{
    WritePicture("cg/a.png", 64, 32);
    WritePicture("cg/b.png", 64, 32);
    ASSERT_TRUE(m_Layer->LoadImage(u"cg/a.png", 0));
    // The key is computed by DrawKeyOf, which is expected to succeed for any layer it is given
    // here.
    auto key = [&](GxTaskLayer& layer) {
        GxDrawKey k;
        EXPECT_TRUE(gxtest::DrawKeyOf(layer, k));
        return k;
    };
    // The recorder is emptied first, so AnyDrawingCall sees only the calls made while computing
    // keys.
    Recorder().Clear();
    const GxDrawKey still = key(*m_Layer);
    // Two keys taken from an unchanged layer must match.
    EXPECT_TRUE(key(*m_Layer) == still) << "the same layer, the same key";
    EXPECT_FALSE(gxtest::AnyDrawingCall(Recorder())) << "keying reaches no device";
    struct Change
    {
        const char* name;
        std::function<void(GxTaskLayer&)> change;
    };
    const Change changes[] = {
        {"position", [](GxTaskLayer& l) { l.SetPos(GxVector3(1.0f, 0.0f, 0.0f)); }},
        {"scale", [](GxTaskLayer& l) { l.SetScale(GxVector3(1.0f, 1.5f, 1.0f)); }},
        {"rotation", [](GxTaskLayer& l) { l.SetRot(GxVector3(0.0f, 0.0f, 1.0f)); }},
        {"centre", [](GxTaskLayer& l) { l.SetCenterPos(GxVector3(2.0f, 0.0f, 0.0f)); }},
        {"alpha", [](GxTaskLayer& l) { l.SetAlpha(254); }},
        {"colour", [](GxTaskLayer& l) { l.SetColor0ARGB(0xFFFF0000u); }},
        {"blend", [](GxTaskLayer& l) { l.SetBlendMode(BLENDMODE_ADD); }},
        {"hidden", [](GxTaskLayer& l) { l.Hide(); }},
        {"another picture", [](GxTaskLayer& l) { ASSERT_TRUE(l.LoadImage(u"cg/b.png", 0)); }},
        {"a solid colour", [](GxTaskLayer& l) { ASSERT_TRUE(l.LoadSolidColor(0xFF000000u, 0)); }},
    };
    for (const Change& c : changes) {
        // Each change gets a fresh layer under the root with picture a, so every key is compared
        // with the same kind of starting point. Kill removes the layer afterwards.
        auto* layer = new GxTaskLayer(u"keyed", nullptr, 0, m_Root);
        ASSERT_TRUE(layer->LoadImage(u"cg/a.png", 0));
        const GxDrawKey before = key(*layer);
        c.change(*layer);
        GxDrawKey after;
        EXPECT_TRUE(gxtest::DrawKeyOf(*layer, after)) << c.name;
        EXPECT_FALSE(after == before) << c.name;
        layer->Kill();
    }
    // A parent's move moves the layer.
    auto* parent = new GxTaskLayer(u"parent", nullptr, 0, m_Root);
    auto* child = new GxTaskLayer(u"child", nullptr, 0, parent);
    ASSERT_TRUE(child->LoadImage(u"cg/a.png", 0));
    const GxDrawKey before = key(*child);
    parent->SetPos(GxVector3(0.0f, 3.0f, 0.0f));
    EXPECT_FALSE(key(*child) == before) << "the parent's position";

    // A cross-fade is keyed by where it has got to.
    ASSERT_TRUE(m_Layer->LoadImage(u"cg/b.png", 500));
    const GxDrawKey fading = key(*m_Layer);
    Step(100);
    EXPECT_FALSE(key(*m_Layer) == fading) << "the cross-fade moving on";

    // A motion is drawn into a picture of the frame's own first: no key stands for that.
    WriteProject();
    // No key can be made for a motion, and the attempt reaches no device.
    auto* motion = new GxTaskLayer(u"motion", nullptr, 0, m_Root);
    ASSERT_TRUE(motion->LoadMotion(u"gnc/chara.gnc", u"", u"first", u"idle", 0, 0));
    GxDrawKey none;
    Recorder().Clear();
    EXPECT_FALSE(gxtest::DrawKeyOf(*motion, none)) << "a motion";
    EXPECT_FALSE(gxtest::AnyDrawingCall(Recorder())) << "keying reaches no device";

    // A class derived from the layer is keyed by what it draws, its own drawing included.
    struct OwnLayer : GxTaskLayer
    {
        using GxTaskLayer::GxTaskLayer;
        // The override draws the base layer and then an 8 × 8 rectangle in mark, so the key has to
        // cover drawing done outside GxTaskLayer itself.
        int Draw(int32_t param, int32_t layer) override
        {
            GxTaskLayer::Draw(param, layer);
            GxGraphics::DrawSolidRect(GxFRect(0.0f, 0.0f, 8.0f, 8.0f), mark, 0, BLENDMODE_ALPHA);
            return 0;
        }
        // Changing mark changes only what the override draws, nothing in the layer's own state.
        GxColor mark = 0xFF00FF00u;
    };
    auto* own = new OwnLayer(u"own", nullptr, 0, m_Root);
    ASSERT_TRUE(own->LoadImage(u"cg/a.png", 0));
    const GxDrawKey ownBefore = key(*own);
    own->mark = 0xFF0000FFu;
    EXPECT_FALSE(key(*own) == ownBefore) << "what the derived class draws";
}
