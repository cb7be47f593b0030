/*
 * Builds a headless UI stage out of process-wide state. The constructor resets the file layer, the
 * NC pools and the UI tables, then makes the graphics device. It also makes a core that reads its
 * cursor from a test-placed point, a task manager with render-layer banks, a persistent system
 * screen and a recording screen, and routes the tip-help hook through RecordTipHelp. Tests create
 * widgets, call EnterScreen, send pointer events (each sets the cursor before reaching the
 * manager) and run Frame, which walks updates and renders and then draws. The destructor tears
 * this down in dependency order and puts the shared globals back.
 */
#include "tests/support/GxUIHarness.h"

#include <algorithm>

#include "app/GxCore.h"
#include "app/GxSeams.h"
#include "task/GxRenderLayer.h"
#include "task/GxTaskManage.h"
#include "core/GxLog.h"
#include "core/GxString.h"
#include "screen/DBUILayout.h"
#include "screen/DBUIModule.h"
#include "graphics/GxFontGlobals.h"
#include "graphics/GxGraphics.h"
#include "graphics/GxGraphicsSettings.h"
#include "graphics/GxResourceFactory.h"
#include "layer/GxNcFactory.h"
#include "layer/GxNcProject.h"
#include "platform/font/GxGlyphRasterizer.h"
#include "platform/recording/GxDeviceRecording.h"
#include "platform/window/GxSdlWindow.h"
#include "seq/SeqSystem.h"
#include "tests/support/GxNcWriter.h"
#include "ui/GxTaskUIWidgets.h"

namespace gxtest {

namespace {

// The harness the static tip recorder writes into: the most recently constructed one, until any
// harness's destructor sets it back to null.
UIHarness* g_Harness = nullptr;

// Empties every NC effect, image-set, project and crammed-set cache and its warnings, so one
// test's loaded content never serves the next.
void ResetNc()
{
    GxNcEffectPool::ReleaseAll();
    GxNcImageSetPool::ReleaseAll();
    GxGetNcProjectFactory().ReleaseAll();
    GxGetNcCrammedImageSetFactory().ReleaseAll();
    GxNcForgetProjectWarnings();
}

// Headless, the lock folder left to the default, and a full-screen request judged at once (no
// window manager answers a headless window), as the harness has always run.
GxSdlWindowOptions HarnessWindowOptions()
{
    GxSdlWindowOptions o;
    o.headless = true;
    o.fullScreenWaitMs = 0;
    return o;
}

}  // namespace

// Headless window services whose cursor the test places. With no main window the application
// object reports the cursor as it is, on the logical screen.
class UIHarness::Cursor : public GxSdlWindowServices
{
public:
    // GetCursorPos hands back whatever SetPointer last stored, starting at the default point.
    Cursor() : GxSdlWindowServices(HarnessWindowOptions()) {}
    GxWindowPoint GetCursorPos() override { return point; }
    GxWindowPoint point;
};

UIHarness::UIHarness(UIDevice device)
{
    // An invalid game folder stops construction here: m_Ready stays false and no core, manager or
    // screens are made.
    if (!m_Folder.IsValid()) return;
    GxTestResetFileLayer();
    ResetNc();
    GxGetDBUIModule().Clear();
    GxGetDBUILayout().Clear();
    g_SystemDialogCount = 0;

    // The device log path is saved before it is pointed at /dev/null; the destructor restores it
    // only when the saved path is non-empty.
    m_DeviceLogPath = GxGetLogPath(GxLogFile::Device);
    GxSetDeviceLogPath(u"/dev/null");
    GxGetGraphicsSettings().SetStartupValues();
    // The factory must be chosen before GxGraphics::Create, which builds the device through it;
    // null leaves the default device, used for GL.
    if (device == UIDevice::Recording)
        GxGraphics::SetDirect3DFactory([](void*) { return GxCreateRecordingDirect3D(GxDefaultRecordingAdapter()); });
    else
        GxGraphics::SetDirect3DFactory(nullptr);
    m_Ready = GxGraphics::Create(nullptr, nullptr, nullptr, nullptr);

    // The cursor is made before the core, because the core keeps its pointer as its window
    // services.
    m_Cursor = std::make_unique<Cursor>();
    m_Core = std::make_unique<GxCore>(m_Cursor.get());
    GxSetCore(m_Core.get());
    m_Banks = std::make_unique<GxRenderLayerBanks>();
    m_Manager = std::make_unique<GxTaskManage>(m_Core.get());
    m_Manager->SetRenderLayers(m_Banks.get());

    // The program's hook, with a recorder in front of it.
    GxInstallSeams();
    m_ForwardTip = GxGetUITipHelpHandler();
    GxSetUITipHelpHandler(&UIHarness::RecordTipHelp);
    g_Harness = this;

    // The system screen and the test screen both hang under this one root. Only the system screen
    // is made persistent; the test screen becomes current only through EnterScreen.
    GxTaskBase* root = new GxTaskBase(m_Manager.get());
    m_System = new GxSeqBase(u"SeqSystem", root);
    m_TipHelp = new GxTaskUITipHelpIs(m_System, u"tip_help", nullptr, 0);
    m_TipHelp->Pause();
    m_Manager->SetPersistentRoot(m_System);
    m_Screen = new RecordingScreen(u"SeqTest", root);
    m_Screen->SetUIEventEnabled(true);
}

UIHarness::~UIHarness()
{
    // Widgets give their textures back while the device and the factories stand.
    m_Manager.reset();
    m_Banks.reset();
    // The fonts are unloaded while the fake rasteriser they were built with is still installed,
    // and only then is it unset.
    if (m_FontsLoaded) {
        GxUnloadGlobalFonts();
        GxSetGlyphRasterizer(nullptr);
    }
    GxSetUITipHelpHandler(nullptr);
    g_Harness = nullptr;
    // The core is unset before it is freed, so nothing can reach a dangling global.
    GxSetCore(nullptr);
    m_Core.reset();
    m_Cursor.reset();
    ResetNc();
    // Flex textures go before the device is released, and the factory and settings go back to
    // their start so the next harness builds from defaults.
    GxGetTextureFlexFactory().ReleaseAll();
    GxGraphics::Release();
    GxGraphics::SetDirect3DFactory(nullptr);
    GxGetGraphicsSettings().SetStartupValues();
    if (!m_DeviceLogPath.empty()) GxSetDeviceLogPath(m_DeviceLogPath);
    GxGetDBUIModule().Clear();
    GxGetDBUILayout().Clear();
    g_SystemDialogCount = 0;
}

void UIHarness::RecordTipHelp(GxTaskBase* anyTask, const std::u16string& text, const GxVector3& pos)
{
    // A request arriving with no live harness is dropped, even for the program's hook.
    if (!g_Harness) return;
    g_Harness->m_Tips.push_back({text, pos});
    if (g_Harness->m_ForwardTip) g_Harness->m_ForwardTip(anyTask, text, pos);
}

GxTaskUIBase* UIHarness::CreateFromModule(const DBUIModuleData& module, const char16_t* name, int32_t index,
                                          GxTaskBase* parent)
{
    return m_Screen->CreateUIFromModule(parent ? parent : m_Screen, module, name, index);
}

GxTaskUIBase* UIHarness::CreateFromLayout(const DBUIModuleData& module, const DBUILayoutData& layout,
                                          const char16_t* name, int32_t index, GxTaskBase* parent)
{
    DBUIModule& table = GxGetDBUIModule();
    // The module is written into the table row of its own ID, clamped to the table: with capacity
    // 100, ID 250 lands on row 99 and ID -3 on row 0, overwriting that row.
    const int32_t row = std::clamp(module.ID, 0, table.GetRowCapacity() - 1);
    *table.GetRow(row) = module;
    return m_Screen->CreateUIFromModuleName(parent ? parent : m_Screen, layout, name, index);
}

void UIHarness::EnterScreen()
{
    // The change is queued, then carried out, then the pre-main walk runs once with zero elapsed,
    // so the widgets are loaded before any frame.
    m_Manager->ChangeSequence(m_Screen, 0);
    m_Manager->ExecuteChangeSequence();
    m_Manager->UpdatePreMainTasks(m_Screen, 0, 0);
}

bool UIHarness::WritePicture(const std::string& path, const TestPicture& picture)
{
    return m_Folder.Write(path, WritePngRgba(picture));
}

bool UIHarness::WriteImageSet(const std::string& setPath, const std::vector<UIImageSpec>& images)
{
    return WriteSolidImageSet(m_Folder.Path(), setPath, images) && GxNcImageSetPool::Add(GxUtf8ToWide(setPath));
}

void UIHarness::LoadFonts(std::u16string_view builtinFontName)
{
    // The rasteriser is set before loading, so every global font measures its glyphs with the fake
    // one; the six sizes go to font indices 0 through 5 in order.
    GxSetGlyphRasterizer(m_Glyphs.get());
    m_FontsLoaded = true;
    const int32_t sizes[GX_GDIFONTMAP_COUNT] = {11, 15, 23, 24, 22, 38};
    GxLoadGlobalFonts(u"fonts/", sizes, builtinFontName);
}

void UIHarness::SetPointer(float x, float y)
{
    // Truncation toward zero: (10.7, -0.5) becomes (10, 0), while the manager still receives the
    // exact floats.
    m_Cursor->point.x = static_cast<int32_t>(x);
    m_Cursor->point.y = static_cast<int32_t>(y);
}

int UIHarness::Move(float x, float y)
{
    SetPointer(x, y);
    return m_Manager->OnMouseMove(GxMousePoint{x, y}, 0);
}

int UIHarness::Down(float x, float y)
{
    SetPointer(x, y);
    const GxMousePoint pt{x, y};
    int r = m_Manager->WalkMouseLeftDown(m_Manager->GetPersistentRoot(), pt, 0, false);
    // The current screen gets the press only when the persistent root answered 0 and a sequence
    // has been entered, so a system widget that takes the press hides it from the screen.
    if (r == 0 && m_Manager->IsSequenceEntered() && m_Manager->GetCurrentSequence())
        r = m_Manager->WalkMouseLeftDown(m_Manager->GetCurrentSequence(), pt, 0, false);
    return r;
}

int UIHarness::Up(float x, float y)
{
    SetPointer(x, y);
    return m_Manager->OnMouseLeftUp(GxMousePoint{x, y}, 0);
}

int UIHarness::Wheel(int32_t delta, float x, float y)
{
    SetPointer(x, y);
    return m_Manager->OnMouseWheel(GxMousePoint{x, y}, delta, 0);
}

std::vector<GxDeviceCall> UIHarness::Frame(int32_t ms, const std::function<void()>& beforeDraw)
{
    GxDevice* device = GxGraphics::GetDevice();
    // The recorder is cleared first, so the returned calls are this frame's alone.
    if (device) device->Recorder().Clear();
    GxTaskManage& tm = *m_Manager;
    // Milliseconds times 1000: 16 ms gives 16000 as the elapsed value of every walk.
    const int64_t elapsed = static_cast<int64_t>(ms) * 1000;
    m_Banks->ClearRenderLayers();
    if (tm.GetRootTask()) tm.DeleteDeadTasks(tm.GetRootTask());
    tm.ClearStepFlags();
    GxTaskBase* current = tm.GetCurrentSequence();
    GxTaskBase* persistent = tm.GetPersistentRoot();
    if (current) {
        // Until the main phase has started, each frame also runs the pre-main walk before the
        // normal update.
        if (!tm.IsMainStarted()) tm.UpdatePreMainTasks(current, 0, elapsed);
        tm.UpdateTasks(current, 0, elapsed);
    }
    if (persistent) tm.UpdateTasks(persistent, 0, elapsed);
    if (current) tm.RenderTasks(current, 0, elapsed);
    if (persistent) tm.RenderTasks(persistent, 0, elapsed);
    if (beforeDraw) beforeDraw();

    // Without a device the walks still run, but nothing is drawn and no calls are returned.
    if (!device) return {};
    GxGraphics::BeginScene();
    GxGraphics::Clear(GXCLEAR_TARGET, 0xFF000000u, 1.0f, 0, nullptr);
    for (int32_t layer : {static_cast<int32_t>(GxRenderLayer::Main), static_cast<int32_t>(GxRenderLayer::TopMost)}) {
        if (GxTaskRenderManage* list = m_Banks->GetList(layer)) list->DrawTasks(layer, tm.IsMainStarted());
    }
    GxGraphics::EndScene();
    GxGraphics::Present(nullptr, nullptr, nullptr);
    return device->Recorder().calls;
}

GxPixelImage UIHarness::ReadBack()
{
    GxPixelImage image;
    // With no device the image comes back as default-constructed.
    if (GxDevice* device = GxGraphics::GetDevice()) device->ReadPresented(&image);
    return image;
}

}  // namespace gxtest
