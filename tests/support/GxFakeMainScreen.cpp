/*
 * Records the fake main screen's layer calls and runs test scripts through the script host. Each
 * RecordingLayer logs one line and then forwards to GxTaskLayer. While the base call runs, a
 * Nested guard raises the layer's depth, so calls the layer makes on itself are not logged.
 * FakeMainScreen's constructor builds the folder and layer tree, and every layer gets a pointer to
 * the screen's one log, so Calls and Matching read a single ordered history. RunGameScript builds
 * a package, writes it to disk, loads it and steps the main worker.
 */
#include "tests/support/GxFakeMainScreen.h"

#include <filesystem>

#include "core/GxString.h"
#include "game/GxGameCommand.h"
#include "moa/GxMoaScriptHost.h"
#include "tests/support/GxMoaPackageBuilder.h"

namespace gxtest {

namespace {

std::string U8(std::u16string_view s) { return GxWideToUtf8(std::u16string(s)); }

// std::to_string prints six decimals, and the trailing zeros and a bare point are cut, e.g.
// 1.500000 gives "1.5" and 0.000000 gives "0".
std::string Num(float v)
{
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

}  // namespace

RecordingLayer::RecordingLayer(const char16_t* taskName, const char16_t* localName, GxTaskBase* parent,
                               ScreenCallLog* log)
    : GxTaskLayer(taskName, localName, 0, parent), m_Name(U8(taskName ? taskName : localName)), m_Log(log)
{
}

void RecordingLayer::Record(const std::string& text)
{
    // Only the outermost call logs; a depth above zero means the call came from inside a recorded
    // base call.
    if (m_Depth == 0) m_Log->push_back(m_Name + " " + text);
}

std::vector<std::string> RecordingLayer::Calls() const
{
    std::vector<std::string> out;
    // The trailing space keeps a layer from taking another's entries: "Ruko " does not match
    // "RukoB LoadImage ...".
    const std::string prefix = m_Name + " ";
    for (const std::string& e : *m_Log)
        if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e.substr(prefix.size()));
    return out;
}

bool RecordingLayer::LoadMotion(std::u16string_view file, std::u16string_view imageSetName,
                                std::u16string_view motionGroupName, std::u16string_view motionName,
                                int32_t startFrame, int32_t time)
{
    // The entry is logged before the base call runs, so it appears even when the load fails.
    Record("LoadMotion " + U8(file) + " " + U8(imageSetName) + " [" + U8(motionGroupName) + "] " + U8(motionName) +
           " " + std::to_string(startFrame) + " " + std::to_string(time));
    // The guard lives until the function returns, so the depth stays raised for the whole base
    // call.
    Nested n(m_Depth);
    return GxTaskLayer::LoadMotion(file, imageSetName, motionGroupName, motionName, startFrame, time);
}

bool RecordingLayer::LoadImage(std::u16string_view file, int32_t time)
{
    Record("LoadImage " + U8(file) + " " + std::to_string(time));
    Nested n(m_Depth);
    return GxTaskLayer::LoadImage(file, time);
}

bool RecordingLayer::LoadMultiTextureFile(const std::vector<std::u16string>& files, int32_t time)
{
    std::string list;
    // Names are joined with commas; an empty list leaves an empty field, giving
    // "LoadMultiTextureFile  0".
    for (const std::u16string& f : files) list += (list.empty() ? "" : ",") + U8(f);
    Record("LoadMultiTextureFile " + list + " " + std::to_string(time));
    Nested n(m_Depth);
    return GxTaskLayer::LoadMultiTextureFile(files, time);
}

bool RecordingLayer::ComposeMultiTextureFile(const std::vector<std::u16string>& files, int32_t time)
{
    std::string list;
    for (const std::u16string& f : files) list += (list.empty() ? "" : ",") + U8(f);
    Record("ComposeMultiTextureFile " + list + " " + std::to_string(time));
    Nested n(m_Depth);
    return GxTaskLayer::ComposeMultiTextureFile(files, time);
}

bool RecordingLayer::StartLocalTransit(int32_t time)
{
    Record("StartLocalTransit " + std::to_string(time));
    Nested n(m_Depth);
    return GxTaskLayer::StartLocalTransit(time);
}

void RecordingLayer::Clear()
{
    Record("Clear");
    Nested n(m_Depth);
    GxTaskLayer::Clear();
}

void RecordingLayer::StartShake(const GxVector3& amplitude, int32_t time)
{
    // All four components are logged, including w.
    Record("StartShake " + Num(amplitude.x) + " " + Num(amplitude.y) + " " + Num(amplitude.z) + " " +
           Num(amplitude.w) + " " + std::to_string(time));
    Nested n(m_Depth);
    GxTaskLayer::StartShake(amplitude, time);
}

void RecordingLayer::StopShake()
{
    Record("StopShake");
    Nested n(m_Depth);
    GxTaskLayer::StopShake();
}

FakeMainScreen::FakeMainScreen(GxTaskBase* parent, const std::vector<std::u16string>& standNames)
    : RecordingMainScreen(parent, nullptr, true)
{
    // Each node is created with its parent, so it joins the tree as it is built; the parents come
    // first.
    root = new GxTaskFolder(u"$ROOT:SeqRukoMain", nullptr, 0, this);
    visual = new RecordingLayer(u"$VISUAL:SeqRukoMain", nullptr, root, &log);
    bg = new RecordingLayer(u"$BGLAYER:SeqRukoMain", nullptr, visual, &log);
    bg->SetOrderZ(-100.0f);
    bgw = new RecordingLayer(u"$BGWLAYER:SeqRukoMain", nullptr, bg, &log);
    bgw->SetOrderZ(-10.0f);
    bgw->Hide();
    movie = new RecordingLayer(u"$MOVIELAYER:SeqRukoMain", nullptr, visual, &log);
    // The stand folder has later siblings, as it may in the screen: walks over its layers must
    // not reach them.
    stand = new GxTaskFolder(u"$STAND:SeqRukoMain", nullptr, 0, visual);
    for (const std::u16string& name : standNames) stands[name] = new RecordingLayer(nullptr, name.c_str(), stand, &log);
    flash = new RecordingLayer(u"$GLOBALFLASH:SeqRukoMain", nullptr, visual, &log);
    flash->SetOrderZ(10000.0f);
    // Neither LoadSolidColor nor SetAlpha is one of the overridden calls, so this set-up does not
    // go through Record.
    flash->LoadSolidColor(0xFFFFFFFFu, 0);
    flash->SetAlpha(0);
    flash->SetBlendMode(3);
    fade = new RecordingLayer(u"$GLOBALFADE:SeqRukoMain", nullptr, visual, &log);
    fade->SetOrderZ(10001.0f);
    fade->LoadSolidColor(0xFF000000u, 0);
    fade->SetAlpha(0);
}

std::vector<std::string> FakeMainScreen::Matching(std::string_view text) const
{
    std::vector<std::string> out;
    for (const std::string& e : log)
        if (e.find(text) != std::string::npos) out.push_back(e);
    return out;
}

bool RunGameScript(std::string_view utf8Source, bool* stoppedByError)
{
    // Fails before writing anything when the host, worker or builtin set is null.
    if (!g_MoaEx || !g_MoaWorkerEx || !g_MoaBuiltinEx) return false;
    GxMoaPackageBuilder b;
    size_t count = 0;
    const GxGameCommandWord* words = GxGetGameCommandWords(&count);
    // Each command word is registered under the index in its first field.
    for (size_t i = 0; i < count; ++i) b.AddBuiltin(words[i].word, words[i].first);
    b.AddBuiltin(u"endstand", 1099);
    if (!b.AddScript(u"MAIN", utf8Source)) return false;
    // The path is relative, so the package lands under the current working folder; an existing
    // folder is not an error.
    std::filesystem::create_directories("bincode");
    if (!b.WriteFile("bincode/moacode.mwb")) return false;
    // The run state is reset before the load and start, so each call begins from a reset host.
    g_MoaEx->ResetRunState();
    if (!GxLoadCompiledScript() || !g_MoaWorkerEx->StartAtLabel(u"MAIN", nullptr)) return false;
    // Runs until Run returns false, capped at 10000 steps; a script still running at the cap still
    // gives true.
    for (int steps = 0; steps < 10000 && g_MoaWorkerEx->Run(g_MoaBuiltinEx); ++steps) {
    }
    // Set only when the script was loaded and started; early false returns leave it untouched.
    if (stoppedByError) *stoppedByError = g_MoaEx->IsErrorStop();
    return true;
}

}  // namespace gxtest
