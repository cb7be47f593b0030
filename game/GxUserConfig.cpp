/*
 * Keeps the player's options in one binary file under the save folder and turns volume percentages
 * into the attenuation the sound layer takes. WalkFields is the single list of stored fields, so
 * Serialize and Load cannot drift apart in order or type. Load and each successful write record
 * the path and the serialized bytes. SaveIfChanged serializes afresh and compares the result
 * against those bytes and against the bytes of the last failed write, so an unchanged or
 * still-failing set of options is not written again. Every volume getter scales its own percentage
 * by the master percentage before calling GxVolumeToAttenuation.
 */
#include "game/GxUserConfig.h"

#include <algorithm>
#include <cmath>

#include "task/GxCoreServices.h"
#include "core/GxAtomicFile.h"
#include "core/GxBinBuffer.h"
#include "core/GxContentReader.h"
#include "core/GxContentWriter.h"
#include "core/GxString.h"
#include "core/GxFile.h"
#include "core/GxLog.h"
#include "game/DBRukoChar.h"
#include "game/GxGameStartup.h"

namespace {

constexpr const char* kTag = "BCD";
constexpr uint32_t kVersion = 100;

// With no core the path is only the bare file name.
std::u16string ConfigPath(GxCoreServices* core)
{
    return (core ? core->GetSaveFolder() : std::u16string()) + u"userconf.dat";
}

// The stored fields in their order; one walk serves the writer and the reader.
template <class Int, class Bool>
void WalkFields(GxUserConfig& c, Int&& i32, Bool&& b)
{
    // Adding, removing or reordering a call here changes the stored layout for the writer and the
    // reader at once.
    i32("m_ScreenMode", c.m_ScreenMode);
    i32("m_TextWaitTime", c.m_TextWaitTime);
    i32("m_TextLongWaitTime", c.m_TextLongWaitTime);
    i32("m_AutoWaitTime", c.m_AutoWaitTime);
    i32("m_TextWindowOpacity", c.m_TextWindowOpacity);
    b("m_AllowSkipUnreadText", c.m_AllowSkipUnreadText);
    b("m_FastShowReadedText", c.m_FastShowReadedText);
    b("m_ChangeColorReadedText", c.m_ChangeColorReadedText);
    b("m_ChangeColorSelectedMenu", c.m_ChangeColorSelectedMenu);
    b("m_KeepAutoModeAfterSelect", c.m_KeepAutoModeAfterSelect);
    b("m_KeepSkipModeAfterSelect", c.m_KeepSkipModeAfterSelect);
    b("m_StopScreenSaver", c.m_StopScreenSaver);
    b("m_VoiceStopTiming", c.m_VoiceStopTiming);
    b("m_WaitVoiceEndOnAutoMode", c.m_WaitVoiceEndOnAutoMode);
    i32("m_GameDataPage", c.m_GameDataPage);
    i32("m_LastGameDataFileNum", c.m_LastGameDataFileNum);
    i32("m_Volume_Master", c.m_Volume_Master);
    i32("m_Volume_BGM", c.m_Volume_BGM);
    i32("m_Volume_BGV", c.m_Volume_BGV);
    i32("m_Volume_System", c.m_Volume_System);
    i32("m_Volume_Sound", c.m_Volume_Sound);
    i32("m_Volume_Movie", c.m_Volume_Movie);
    i32("m_Volume_RestrainBGM", c.m_Volume_RestrainBGM);
    i32("m_Volume_VoiceMaster", c.m_Volume_VoiceMaster);
    // Each of the 32 voice groups is stored in index order under the same name.
    for (int32_t& v : c.m_Volume_Voice) i32("m_Volume_Voice", v);
    b("m_Game_SkipBattleEffect", c.m_Game_SkipBattleEffect);
    b("m_Game_SkipSpecialAttackEffect", c.m_Game_SkipSpecialAttackEffect);
    b("m_Game_SkipBattleVoice", c.m_Game_SkipBattleVoice);
    i32("m_Game_MapScrollSpeed_ScreenEdge", c.m_Game_MapScrollSpeed_ScreenEdge);
    i32("m_Game_MapScrollSpeed_CursorKey", c.m_Game_MapScrollSpeed_CursorKey);
}

// Used by Clamp and by GxVolumeToAttenuation, so no percentage outside 0..100 reaches the curve.
int32_t Percent(int32_t v) { return std::clamp(v, 0, 100); }

}  // namespace

int32_t GxVolumeToAttenuation(int32_t percent)
{
    const float x = static_cast<float>(Percent(percent)) / 100.0f;
    const float y = std::pow(x, 0.25f);
    const float level = 100.0f - y * 100.0f;
    // Truncation comes before the multiply, so every result is a multiple of 96. For example, 50
    // gives x = 0.5, y ≈ 0.8409 and level ≈ 15.91, which truncates to 15 and gives -1440.
    return static_cast<int32_t>(level) * -96;
}

void GxUserConfig::SetDefault()
{
    // The constructor calls this, and it is the only place that gives m_Volume_Voice values, since
    // the array has no initialiser.
    m_ScreenMode = 0;
    m_TextWaitTime = 60;
    m_TextLongWaitTime = 480;
    m_AutoWaitTime = 3000;
    m_TextWindowOpacity = 255;
    m_AllowSkipUnreadText = false;
    m_FastShowReadedText = true;
    m_ChangeColorReadedText = true;
    m_ChangeColorSelectedMenu = true;
    m_KeepAutoModeAfterSelect = false;
    m_KeepSkipModeAfterSelect = false;
    m_StopScreenSaver = true;
    m_VoiceStopTiming = false;
    m_WaitVoiceEndOnAutoMode = true;
    m_Volume_Master = 100;
    m_Volume_BGM = 80;
    m_Volume_BGV = 100;
    m_Volume_System = 100;
    m_Volume_Sound = 100;
    m_Volume_Movie = 100;
    m_Volume_RestrainBGM = 100;
    m_Volume_VoiceMaster = 100;
    for (int32_t& v : m_Volume_Voice) v = 100;
    m_Game_SkipBattleEffect = false;
    m_Game_SkipSpecialAttackEffect = false;
    m_Game_SkipBattleVoice = false;
    m_Game_MapScrollSpeed_ScreenEdge = 50;
    m_Game_MapScrollSpeed_CursorKey = 50;
}

bool GxUserConfig::Serialize(std::string& out)
{
    return GxWriteContentBytes(
        true,
        [this](GxContentWriterBase& writer) {
            // The tag and version come first so that Load's ReadHeader can refuse a file of
            // another kind before any field is read.
            writer.WriteHeader(kTag, kVersion);
            WalkFields(
                *this, [&](const char* name, int32_t& v) { writer.WriteGxS32Alt(name, v); },
                [&](const char* name, bool& v) { writer.WriteGxBool(name, v); });
        },
        out);
}

bool GxUserConfig::WriteBytes(GxCoreServices* core, const std::string& bytes)
{
    const std::u16string path = ConfigPath(core);
    if (!GxAtomicWriteFile(path, bytes.data(), bytes.size())) {
        // The failed bytes are kept so that SaveIfChanged does not retry the same content. Success
        // forgets them, since the file then matches m_FileBytes.
        m_FailedBytes = bytes;
        GxPrintErrorLog(u"Error/GxUserConfig Save Failed(%s: %s)\n", path, GxGetAtomicWriteFailure());
        return false;
    }
    m_FilePath = path;
    m_FileBytes = bytes;
    m_FailedBytes.clear();
    return true;
}

bool GxUserConfig::Save(GxCoreServices* core)
{
    std::string bytes;
    // A failed serialisation writes nothing, so the file on disk stays as it was.
    if (!Serialize(bytes)) {
        GxPrintErrorLog(u"Error/GxUserConfig Save Failed(%s)\n", ConfigPath(core));
        return false;
    }
    return WriteBytes(core, bytes);
}

GxKeptWrite GxUserConfig::SaveIfChanged(GxCoreServices* core)
{
    std::string bytes;
    if (!Serialize(bytes)) {
        GxPrintErrorLog(u"Error/GxUserConfig Save Failed(%s)\n", ConfigPath(core));
        return GxKeptWrite::Failed;
    }
    // A save folder other than the one last read or written forces a write even when the bytes
    // match.
    if (ConfigPath(core) == m_FilePath && (bytes == m_FileBytes || bytes == m_FailedBytes)) return GxKeptWrite::Unchanged;
    return WriteBytes(core, bytes) ? GxKeptWrite::Written : GxKeptWrite::Failed;
}

bool GxUserConfig::Load(GxCoreServices* core)
{
    const std::u16string path = ConfigPath(core);
    if (!GxDiskFileExists(path)) return false;
    GxBinBuffer buffer;
    if (!GxFileLoadToBinBuffer(buffer, path, false, false, GxFileKind::Options) || buffer.GetSize() == 0) return false;
    GxContentBinaryReader reader(buffer);
    uint32_t version = 0;
    // Returning here happens before WalkFields, so no option has changed yet.
    if (!reader.ReadHeader(kTag, version)) return false;
    WalkFields(
        *this, [&](const char* name, int32_t& v) { reader.ReadGxS32Alt(name, v); },
        [&](const char* name, bool& v) { reader.ReadGxBool(name, v); });
    // A damaged or hand-edited file must not give gain above full volume or a NaN attenuation.
    Clamp();
    // What is on disk now, so that only a change is written before the quit.
    m_FilePath = path;
    // The bytes are re-serialised from the clamped values rather than taken from the buffer, so
    // they equal what Serialize will produce next. A file whose values were clamped keeps them on
    // disk until an option changes. If serialisation fails, the empty bytes mean unknown and the
    // next SaveIfChanged writes.
    if (!Serialize(m_FileBytes)) m_FileBytes.clear();
    m_FailedBytes.clear();
    return true;
}

void GxUserConfig::Clamp()
{
    // Wait times, scroll speeds and the two save-screen numbers are not bounded here.
    for (int32_t* v : {&m_Volume_Master, &m_Volume_BGM, &m_Volume_BGV, &m_Volume_System, &m_Volume_Sound,
                       &m_Volume_Movie, &m_Volume_RestrainBGM, &m_Volume_VoiceMaster})
        *v = Percent(*v);
    for (int32_t& v : m_Volume_Voice) v = Percent(v);
    m_TextWindowOpacity = std::clamp(m_TextWindowOpacity, 0, 255);
}

int32_t GxUserConfig::GetBGMVolume() const
{
    // r is the blend weight: 1 gives the plain BGM share, and 0 gives that share scaled by
    // RestrainBGM.
    const float r = static_cast<float>(g_GxBgmRestrainPercent) / 100.0f;
    const float b = static_cast<float>(m_Volume_BGM);
    const float q = static_cast<float>(m_Volume_RestrainBGM) * b / 100.0f / 100.0f;
    const float t = b / 100.0f;
    const float v = r * t + q * (1.0f - r);
    // For example, take BGM 80 and RestrainBGM 50. At restrain level 0, q = 50 × 80 / 10000 = 0.4
    // and the share is 40, which gives -1920 at master 100. At restrain level 100 the share is 80.
    const int32_t share = static_cast<int32_t>(v * 100.0f);
    return GxVolumeToAttenuation(share * m_Volume_Master / 100);
}

int32_t GxUserConfig::GetBGVVolume(bool mute) const
{
    // Integer division truncates: BGV 80 at master 50 gives 40.
    return GxVolumeToAttenuation(mute ? 0 : m_Volume_BGV * m_Volume_Master / 100);
}

int32_t GxUserConfig::GetSoundVolume() const { return GxVolumeToAttenuation(m_Volume_Sound * m_Volume_Master / 100); }

int32_t GxUserConfig::GetMovieVolume() const { return GxVolumeToAttenuation(m_Volume_Movie * m_Volume_Master / 100); }

int32_t GxUserConfig::GetVoiceVolume(int32_t charID) const
{
    constexpr int32_t kSilent = -9600;
    // -9600 is what GxVolumeToAttenuation gives for 0, that is, silence.
    if (charID < 0 || charID >= DBRukoChar::kRowCapacity) return kSilent;
    const int32_t group = GxGetDBRukoChar().GetRow(charID)->VoiceVolumeID;
    if (group < 0 || group >= kVoiceVolumeCount) return kSilent;
    // The three percentages are multiplied before dividing, at most 100 × 100 × 100 = 1,000,000,
    // which fits in int32. For example, 80, 50 and 100 give 40.
    return GxVolumeToAttenuation(m_Volume_Voice[group] * m_Volume_VoiceMaster * m_Volume_Master / 100 / 100);
}

const GxUserConfig& GxUserConfigOrDefault(const GxUserConfig* config)
{
    // The object is built on the first call and its constructor runs SetDefault, so it always
    // holds the defaults.
    static const GxUserConfig defaults;
    return config ? *config : defaults;
}
