// The layer task tests share this: a layer on the recording device, with the writers of its
// pictures, movie, motion project and image set, and the save and restore of a layer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "task/GxRenderLayer.h"
#include "task/GxTaskManage.h"
#include "core/GxContentReader.h"
#include "core/GxContentTextReader.h"
#include "core/GxLog.h"
#include "core/GxRandom.h"
#include "graphics/GxGlobalRenderTarget.h"
#include "graphics/GxGraphics.h"
#include "graphics/GxGraphicsSettings.h"
#include "layer/GxNcImageSet.h"
#include "layer/GxNcProject.h"
#include "layer/GxTaskLayer.h"
#include "media/GxMovie.h"
#include "platform/recording/GxDeviceRecording.h"
#include "tests/layer/nc_test_common.h"
#include "tests/support/GxMovieWriter.h"
#include "tests/support/GxPictureWriter.h"

// The alpha byte of every vertex of the recorded draws, in draw order.
inline std::vector<uint32_t> DrawnDiffuse(const GxDeviceRecorder& rec)
{
    // Each recorded DrawPrimitiveUP call with vertices adds one entry, the whole packed colour of
    // its first vertex. Other calls and empty draws add nothing.
    std::vector<uint32_t> out;
    for (const GxDeviceCall& c : rec.calls)
        if (c.op == GxDeviceOp::DrawPrimitiveUP && !c.vertices.empty()) out.push_back(c.vertices[0].diffuse);
    return out;
}

// Tests get m_Layer, named "bg", under m_Root. Draws go to a recording device, so tests read them
// back through Recorder() instead of a screen.
class LayerTaskTest : public NcTest
{
protected:
    void SetUp() override
    {
        // The base runs first, so the game folder, file layer and Nc pools are ready before
        // graphics start.
        NcTest::SetUp();
        // The device log path is kept here and restored in TearDown. Meanwhile the device log goes
        // to /dev/null.
        m_DeviceLogPath = GxGetLogPath(GxLogFile::Device);
        GxSetDeviceLogPath(u"/dev/null");
        GxGetGraphicsSettings().SetStartupValues();
        // Graphics::Create below asks this factory for its Direct3D, which makes the device a
        // recording one.
        GxGraphics::SetDirect3DFactory([](void*) { return GxCreateRecordingDirect3D(GxDefaultRecordingAdapter()); });
        ASSERT_TRUE(GxGraphics::Create(nullptr, nullptr, nullptr, nullptr));
        GxCreateGlobalRenderTargets();
        GxMovie::Create();
        m_Manager = std::make_unique<GxTaskManage>();
        // m_Banks is declared before m_Manager, so it is still alive while the manager is reset.
        m_Manager->SetRenderLayers(&m_Banks);
        m_Root = new GxTaskBase(m_Manager.get());
        // Neither task is deleted here; TearDown ends them by resetting m_Manager.
        m_Layer = new GxTaskLayer(u"bg", nullptr, 0, m_Root);
    }
    void TearDown() override
    {
        // The layers give their projects and image sets back before the factories are emptied.
        m_Manager.reset();
        // Clears a random override any test may have set.
        GxSetRandOverride(nullptr);
        GxMovie::Release();
        // The factories are emptied after the layers have returned their projects and image sets,
        // and before the device is released.
        NcTest::TearDown();
        ReleaseGlobalRenderTargets();
        GxGraphics::Release();
        GxSetDeviceLogPath(m_DeviceLogPath);
        GxGraphics::SetDirect3DFactory(nullptr);
        GxGetGraphicsSettings().SetStartupValues();
    }

    GxDeviceRecorder& Recorder() { return GxGraphics::GetDevice()->Recorder(); }

    // The default fill is opaque.
    void WritePicture(const std::string& path, uint32_t w, uint32_t h, uint32_t fill = 0xFF336699u)
    {
        ASSERT_TRUE(m_Folder.Write(path, gxtest::WritePngRgba(gxtest::TestPicture(w, h, fill))));
    }
    void WriteMovie(const std::string& path)
    {
        // A missing test movie fails here rather than later inside LoadMovie.
        ASSERT_FALSE(GxLongTestMovie().empty());
        ASSERT_TRUE(m_Folder.Write(path, GxLongTestMovie()));
    }
    void WriteProject()
    {
        GxNcProjectEx p;
        p.m_ProjectName = u"chara";
        // Two motion groups, each holding one motion with one layer "l".
        GxNcAddLayer(GxNcAddMotion(GxNcAddMotionGroup(p, u"first"), u"idle", 30), u"l");
        GxNcAddLayer(GxNcAddMotion(GxNcAddMotionGroup(p, u"second"), u"walk", 0), u"l");
        ASSERT_TRUE(Write(m_Folder.Path() + "/gnc/chara.gnc", GxNcProjectToBytes(p, GxContentForm::Binary)));
    }
    void WriteImageSet()
    {
        // One page, set_0.png, backs the patterns of face.png.
        GxNcCrammedImageSet set;
        set.m_CrammedImageArray.resize(1);
        set.m_CrammedImageArray[0].m_FileName = u"set_0.png";
        GxNcOriginImage& face = GxNcAddOriginImage(set, u"face.png");
        GxNcAddPattern(face, 0, 0, 0, 40, 30, 0, 0);
        GxNcAddPattern(face, 0, 40, 0, 20, 10, 40, 0);
        ASSERT_TRUE(Write(m_Folder.Path() + "/ui/set.gis", GxNcImageSetToBytes(set, GxContentForm::Binary)));
    }

    // One update step with the frame's time in milliseconds.
    void Step(int32_t ms) { m_Layer->Update(0, static_cast<int64_t>(ms) * 1000); }
    void DrawRecorded()
    {
        // Without this, earlier calls would mix into the recorder's list for this draw.
        Recorder().Clear();
        m_Layer->Draw(0, 5);
    }

    std::string Save(GxTaskLayer& layer, GxContentForm form)
    {
        // The expectation sits inside the writer callback, so a failed write marks the test yet
        // the bytes are still returned.
        return GxContentWriteToString(form, [&](GxContentWriterBase& w) { EXPECT_TRUE(layer.WriteContent(w)); });
    }
    bool Restore(GxTaskLayer& layer, const std::string& bytes, GxContentForm form, int* errors = nullptr)
    {
        GxBinBuffer buffer;
        GxContentFillBuffer(buffer, bytes);
        std::unique_ptr<GxContentReaderBase> r;
        // The reader must match the form the bytes were saved in.
        if (form == GxContentForm::Text) r = std::make_unique<GxContentTextReader>(buffer);
        else r = std::make_unique<GxContentBinaryReader>(buffer);
        const bool ok = layer.ReadContent(*r);
        // The error count is only reported when the caller passes a place for it.
        if (errors) *errors = r->GetErrorCount();
        // The stream must be fully consumed even when ReadContent returns false.
        EXPECT_TRUE(r->IsEnd());
        return ok;
    }

    std::u16string m_DeviceLogPath;
    GxRenderLayerBanks m_Banks;
    std::unique_ptr<GxTaskManage> m_Manager;
    GxTaskBase* m_Root = nullptr;
    GxTaskLayer* m_Layer = nullptr;
};
