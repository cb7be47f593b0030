// Saving and restoring a layer task in both forms: a fade resumed at the same progress, a movie
// at its position, a stand composed by the frames after the read, and damaged streams refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "task/GxRenderLayer.h"
#include "task/GxTaskManage.h"
#include "core/GxBounds.h"
#include "core/GxContentReader.h"
#include "core/GxContentTextReader.h"
#include "graphics/GxGlobalRenderTarget.h"
#include "graphics/GxGraphics.h"
#include "graphics/GxGraphicsSettings.h"
#include "graphics/GxTextureFlex.h"
#include "layer/GxNcProject.h"
#include "layer/GxTaskLayer.h"
#include "media/GxMovie.h"
#include "platform/recording/GxDeviceRecording.h"
#include "tests/support/GxMovieWriter.h"
#include "tests/support/GxPictureWriter.h"
#include "tests/layer/task_layer_fixture.h"

namespace {

class LayerTaskStorage : public LayerTaskTest, public ::testing::WithParamInterface<GxContentForm>
{
};

TEST_P(LayerTaskStorage, ARestoredLayerResumesItsFadeAtTheSameProgress)
{
    WritePicture("cg/a.png", 48, 24);
    ASSERT_TRUE(m_Layer->LoadImage(u"cg/a.png", 0));
    ASSERT_TRUE(m_Layer->LoadSolidColor(0xFF102030u, 1000));
    m_Layer->SetLayerType(7);
    m_Layer->SetLocalTransitMode(LOCALTRANSIT_MIXED);
    m_Layer->SetMovieAutoDisappearTime(250);
    m_Layer->StartShake(GxVector3(5, 2, 0, 0), 900);
    m_Layer->SetPos(GxVector3(12, 34, 0));
    Step(400);
    const float progress = m_Layer->GetLocalTransit().GetProgress();
    EXPECT_FLOAT_EQ(progress, 0.4f);

    const std::string bytes = Save(*m_Layer, GetParam());
    auto* restored = new GxTaskLayer(u"restored", nullptr, 0, m_Root);
    int errors = -1;
    EXPECT_TRUE(Restore(*restored, bytes, GetParam(), &errors));
    EXPECT_EQ(errors, 0) << m_Log.Joined();
    EXPECT_EQ(restored->GetLayerType(), 7);
    EXPECT_EQ(restored->GetIndexPos(), m_Layer->GetIndexPos());
    EXPECT_TRUE(restored->IsLocalTransit());
    EXPECT_FLOAT_EQ(restored->GetLocalTransit().GetProgress(), progress);
    EXPECT_EQ(restored->GetLocalTransitMode(), LOCALTRANSIT_MIXED);
    EXPECT_EQ(restored->GetMovieAutoDisappearTime(), 250);
    EXPECT_TRUE(restored->IsShaking());
    EXPECT_EQ(restored->GetShakeTimeLeft(), 500);
    EXPECT_EQ(restored->GetPos().x, 12.0f);
    // Both records come back with their resources.
    EXPECT_EQ(restored->GetCurrentContent()->m_ContentType, CONTENTTYPE_SOLIDCOLOR);
    EXPECT_NEAR(restored->GetCurrentContent()->m_SolidColor.r, 16.0f / 255.0f, 1e-6f);
    EXPECT_EQ(restored->GetOldContent().m_ContentType, CONTENTTYPE_FLEXTEXTURE);
    ASSERT_NE(restored->GetOldContent().m_pTextureFlex, nullptr);
    EXPECT_EQ(restored->GetOldContent().m_pTextureFlex->GetImageWidth(), 48u);

    // Both draw the same fade from here on.
    m_Layer->StopShake();
    restored->StopShake();
    Step(100);
    restored->Update(0, 100000);
    DrawRecorded();
    const std::vector<uint32_t> original = DrawnDiffuse(Recorder());
    Recorder().Clear();
    restored->Draw(0, 5);
    const std::vector<uint32_t> again = DrawnDiffuse(Recorder());
    ASSERT_EQ(original.size(), 3u);  // the picture, then the colour's two fans
    ASSERT_EQ(again.size(), original.size());
    for (size_t i = 0; i < again.size(); ++i) {
        // Same factors; the text form keeps a colour to six decimals, which may move a channel
        // by one level.
        EXPECT_EQ(again[i] >> 24, original[i] >> 24);
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(static_cast<int>((again[i] >> shift) & 0xFF), static_cast<int>((original[i] >> shift) & 0xFF),
                        GetParam() == GxContentForm::Text ? 1 : 0);
    }
}

TEST_P(LayerTaskStorage, AMovieLayerIsSavedAtItsPositionAndPlaysOnInItsSlot)
{
    WriteMovie("mov/ed.mpg");
    const GxFrozenSoundClock clock;  // the saved and restored positions are the ones set
    ASSERT_TRUE(m_Layer->LoadMovie(u"mov/ed.mpg", 256, 128, 0, 2.0, 0, true, 0));
    GxMovie::SetPosition(2, 12.5);
    const std::string bytes = Save(*m_Layer, GetParam());
    m_Layer->Clear();
    EXPECT_FALSE(GxMovie::GetSlotInfo(2).m_Open);

    auto* restored = new GxTaskLayer(u"restored", nullptr, 0, m_Root);
    EXPECT_TRUE(Restore(*restored, bytes, GetParam()));
    const GxMovieSlotInfo slot = GxMovie::GetSlotInfo(2);
    EXPECT_TRUE(slot.m_Open);
    EXPECT_TRUE(slot.m_Playing);
    EXPECT_EQ(slot.m_Position, 12.5);
    EXPECT_EQ(slot.m_LoopStart, 2.0);
    EXPECT_EQ(slot.m_LoopCount, -1);
    EXPECT_TRUE(restored->IsMoviePlaying());
}

// A saved stand (a blend of parts) is not composed by the read: its layer waits until the
// frames compose it, both records of a cross-fade, each to its own parts' size. A layer that
// goes while it waits leaves nothing behind, and a list longer than a stand block may hold is
// refused with one line.
TEST_P(LayerTaskStorage, ARestoredStandIsComposedByTheFramesNotByItsRead)
{
    WritePicture("cg/base.png", 40, 20, 0xFF0000FFu);
    WritePicture("cg/over.png", 40, 20, 0x80FF0000u);
    WritePicture("cg/wide.png", 64, 8, 0xFF00FF00u);
    ASSERT_TRUE(m_Layer->LoadMultiTextureFile({u"cg/wide.png", u"cg/over.png"}, 0));
    ASSERT_TRUE(m_Layer->LoadMultiTextureFile({u"cg/base.png", u"cg/over.png"}, 500));
    const std::string bytes = Save(*m_Layer, GetParam());

    auto* restored = new GxTaskLayer(u"restored", nullptr, 0, m_Root);
    ASSERT_TRUE(Restore(*restored, bytes, GetParam()));
    EXPECT_TRUE(restored->IsComposingLoaded());
    EXPECT_EQ(restored->GetCurrentContent()->m_pTexture, nullptr);
    EXPECT_EQ(restored->GetOldContent().m_pTexture, nullptr);
    auto* gone = new GxTaskLayer(u"gone", nullptr, 0, m_Root);
    ASSERT_TRUE(Restore(*gone, bytes, GetParam()));
    EXPECT_TRUE(gone->IsComposingLoaded());
    delete gone;

    EXPECT_TRUE(GxTaskLayer::ComposeLoaded());
    EXPECT_FALSE(restored->IsComposingLoaded());
    ASSERT_NE(restored->GetCurrentContent()->m_pTexture, nullptr);
    EXPECT_EQ(restored->GetCurrentContent()->m_pTexture->GetImageWidth(), 40u);
    ASSERT_NE(restored->GetOldContent().m_pTexture, nullptr);
    EXPECT_EQ(restored->GetOldContent().m_pTexture->GetImageWidth(), 64u);
    EXPECT_EQ(restored->GetOldContent().m_Height, 8);

    // The cross-fade the save holds stands still while its records wait: frames past its time do
    // not end it, and both records are composed.
    ASSERT_TRUE(Restore(*restored, bytes, GetParam()));
    restored->Update(0, 1000000);
    EXPECT_TRUE(restored->IsLocalTransit());
    EXPECT_TRUE(GxTaskLayer::ComposeLoaded());
    EXPECT_NE(restored->GetOldContent().m_pTexture, nullptr);
    restored->Update(0, 1000000);
    EXPECT_FALSE(restored->IsLocalTransit()) << "then it goes on";

    // A cross-fade that ends before its old record is composed lets that record go: it stays
    // empty, and the current one is composed.
    ASSERT_TRUE(Restore(*restored, bytes, GetParam()));
    ASSERT_TRUE(restored->EndLocalTransit());
    EXPECT_TRUE(GxTaskLayer::ComposeLoaded());
    EXPECT_EQ(restored->GetOldContent().m_ContentType, CONTENTTYPE_NONE);
    EXPECT_EQ(restored->GetOldContent().m_pTexture, nullptr);
    ASSERT_NE(restored->GetCurrentContent()->m_pTexture, nullptr);

    // A command's load on a layer that waits takes its place: nothing composes over it after.
    ASSERT_TRUE(Restore(*restored, bytes, GetParam()));
    ASSERT_TRUE(restored->LoadTextureFile(u"cg/wide.png", 0));
    EXPECT_FALSE(restored->IsComposingLoaded());
    EXPECT_TRUE(GxTaskLayer::ComposeLoaded());
    EXPECT_EQ(restored->GetCurrentContent()->m_ContentFileName, u"cg/wide.png");

    m_Layer->GetCurrentContent()->m_MultiContentFileName.assign(kGxBoundStandParts + 1, u"cg/base.png");
    ASSERT_TRUE(Restore(*restored, Save(*m_Layer, GetParam()), GetParam()));
    EXPECT_TRUE(Logged("Error/GxTaskLayer ReadContent m_MultiContentFileName(65/64)"));
    EXPECT_EQ(restored->GetCurrentContent()->m_pTexture, nullptr);
    EXPECT_TRUE(restored->GetOldContent().IsMultiTexture()) << "the other record waits as ever";
    EXPECT_TRUE(GxTaskLayer::ComposeLoaded());
    EXPECT_EQ(restored->GetCurrentContent()->m_pTexture, nullptr);
    EXPECT_NE(restored->GetOldContent().m_pTexture, nullptr);
}

TEST_P(LayerTaskStorage, DamagedStreamsAreRefusedWithoutHarm)
{
    ASSERT_TRUE(m_Layer->LoadSolidColor(0xFF102030u, 500));
    const std::string bytes = Save(*m_Layer, GetParam());

    // An index other than 0 or 1 is logged and taken as 0.
    std::string damaged = bytes;
    if (GetParam() == GxContentForm::Text) {
        const size_t at = damaged.find("m_IndexPos");
        ASSERT_NE(at, std::string::npos);
        const size_t value = damaged.find_first_of("01", at + 10);
        damaged.replace(value, 1, "9");
        auto* restored = new GxTaskLayer(u"restored", nullptr, 0, m_Root);
        Restore(*restored, damaged, GetParam());
        EXPECT_EQ(restored->GetIndexPos(), 0);
        EXPECT_TRUE(Logged("Error/GxTaskLayer ReadContent m_IndexPos(9)"));
    }

    // A stream cut short reports failure and leaves a layer that updates and draws.
    auto* cut = new GxTaskLayer(u"cut", nullptr, 0, m_Root);
    GxBinBuffer buffer;
    GxContentFillBuffer(buffer, bytes.substr(0, bytes.size() * 2 / 3));
    std::unique_ptr<GxContentReaderBase> r;
    if (GetParam() == GxContentForm::Text) r = std::make_unique<GxContentTextReader>(buffer);
    else r = std::make_unique<GxContentBinaryReader>(buffer);
    EXPECT_FALSE(cut->ReadContent(*r));
    cut->Update(0, 16000);
    Recorder().Clear();
    cut->Draw(0, 5);
    EXPECT_EQ(GxGraphics::GetSceneCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothForms, LayerTaskStorage, ::testing::Values(GxContentForm::Binary, GxContentForm::Text),
                         [](const auto& info) { return std::string(FormName(info.param)); });

}  // namespace
