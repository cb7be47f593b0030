/*
 * Wraps the GxSound channels so each play or stop call also updates a record of that channel in
 * the core's GxUserData (BGM, BGV, SE slots and voice slots), while volumes come from
 * GxUserConfig. Play functions fill the record before starting the stream and stop functions clear
 * it before stopping, so the records mirror what was last requested. Indices are bounds-checked
 * and logged before any array or channel is touched. The file also drives the main screen's fade
 * cover and starts the story script at a label, switching to the main screen sequence.
 */
#include "game/GxGameFunctions.h"

#include "task/GxCoreServices.h"
#include "task/GxTaskActor.h"
#include "task/GxTaskManage.h"
#include "core/GxLog.h"
#include "game/DBRukoChar.h"
#include "game/GxMainScreen.h"
#include "game/GxSystemConfig.h"
#include "game/GxUserConfig.h"
#include "game/GxUserData.h"
#include "layer/GxTaskLayer.h"
#include "media/GxMovie.h"
#include "media/GxMoviePlayerFile.h"
#include "media/GxSound.h"
#include "moa/GxMoaEx.h"
#include "moa/GxMoaScriptHost.h"

namespace {

GxUserData* CoreUserData()
{
    GxCoreServices* core = GxGetCore();
    return core ? core->GetUserData() : nullptr;
}

GxTaskManage* CoreTaskManage()
{
    GxCoreServices* core = GxGetCore();
    return core ? core->GetTaskManage() : nullptr;
}

GxUserConfig* CoreUserConfig()
{
    GxCoreServices* core = GxGetCore();
    return core ? core->GetUserConfig() : nullptr;
}

// Without options (no application object yet) sounds play silent rather than at full volume.
constexpr int32_t kSilent = -9600;

int32_t BGMVolume()
{
    GxUserConfig* uc = CoreUserConfig();
    return uc ? uc->GetBGMVolume() : kSilent;
}

int32_t SoundVolume()
{
    GxUserConfig* uc = CoreUserConfig();
    return uc ? uc->GetSoundVolume() : kSilent;
}

int32_t VoiceVolume(int32_t charID)
{
    GxUserConfig* uc = CoreUserConfig();
    return uc ? uc->GetVoiceVolume(charID) : kSilent;
}

// Stores the caller's loop count as given, while every play call hands the engine loop - 1; for
// example, loop 1 is recorded as 1 and played with 0.
void Fill(GxSoundChannelRecord& r, const std::u16string& fileName, int32_t loop, uint32_t startPos, uint32_t fadeIn,
          uint32_t loopPos)
{
    r.m_FileName = fileName;
    r.m_Loop = loop;
    r.m_StartSeekPosTime = startPos;
    r.m_LoopPosTime = loopPos;
    r.m_FadeInTime = static_cast<int32_t>(fadeIn);
}

// Accepts 0 to count - 1 only, so with count 4, index 4 or -1 logs the operation name and index
// and returns false.
bool ValidIndex(int32_t index, int32_t count, const char16_t* operation)
{
    if (index >= 0 && index < count) return true;
    GxPrintErrorLog(u"GxGameFunctions %s: index %d is out of range\n", operation, index);
    return false;
}

// Gives nullptr when there is no task manager, no task with the fade name, or a task with that
// name that is not a GxTaskActor.
GxTaskActor* GlobalFadeLayer(GxTaskManage* tm)
{
    if (!tm) return nullptr;
    return dynamic_cast<GxTaskActor*>(tm->FindTaskByName(kGxMainScreenFade));
}

}  // namespace

bool GxPlayBGM(const std::u16string& fileName, int32_t loop, uint32_t startPos, uint32_t fadeIn, uint32_t loopPos,
               bool keepIfSame)
{
    GxUserData* data = CoreUserData();
    // With keepIfSame, a BGM whose file name matches the record returns true without restarting.
    // Without user data, the BGM always restarts.
    if (keepIfSame && data && data->m_BGMRecord.m_FileName == fileName) return true;
    if (data) Fill(data->m_BGMRecord, fileName, loop, startPos, fadeIn, loopPos);
    return GxSound::PlayBGM(fileName, loop - 1, startPos, fadeIn, BGMVolume(), 0, loopPos);
}

bool GxPlayBGV(const std::u16string& fileName, int32_t loop, uint32_t startPos, uint32_t fadeIn, uint32_t loopPos)
{
    if (GxUserData* data = CoreUserData()) Fill(data->m_BGVRecord, fileName, loop, startPos, fadeIn, loopPos);
    GxUserConfig* uc = CoreUserConfig();
    const int32_t volume = uc ? uc->GetBGVVolume(false) : kSilent;
    return GxSound::PlayStreamFromFile(kGxSoundChannelBGV, fileName, loop - 1, startPos, fadeIn, volume, 0, loopPos);
}

bool GxPlaySE(int32_t index, const std::u16string& fileName, int32_t loop, uint32_t startPos, uint32_t fadeIn,
              uint32_t loopPos)
{
    if (!ValidIndex(index, GxUserData::kSECount, u"PlaySE")) return false;
    if (GxUserData* data = CoreUserData()) Fill(data->m_SERecord[index], fileName, loop, startPos, fadeIn, loopPos);
    const uint32_t channel = kGxSoundChannelSE + static_cast<uint32_t>(index);
    // Stops the slot's stream first, so a new sound replaces whatever was playing on it; for
    // example, index 2 uses channel kGxSoundChannelSE + 2.
    GxSound::StopStream(channel);
    return GxSound::PlayStreamFromFile(channel, fileName, loop - 1, startPos, fadeIn, SoundVolume(), 0, loopPos);
}

bool GxPlayVoice(int32_t index, const std::u16string& fileName, int32_t charID)
{
    if (!ValidIndex(index, GxUserData::kVoiceCount, u"PlayVoice")) return false;
    // The character ID is checked because it selects the voice volume, both now and later in
    // GxUpdateVoiceVolume and GxReplayVoice.
    if (!ValidIndex(charID, DBRukoChar::kRowCapacity, u"PlayVoice(character)")) return false;
    if (GxUserData* data = CoreUserData()) {
        GxSoundChannelRecord& r = data->m_VoiceRecord[index];
        // A voice is recorded as one pass from the start with no fade, matching the zero arguments
        // passed to the stream below.
        Fill(r, fileName, 1, 0, 0, 0);
        r.m_CharID = charID;
    }
    const uint32_t channel = kGxSoundChannelVoice + static_cast<uint32_t>(index);
    GxSound::StopStream(channel);
    return GxSound::PlayStreamFromFile(channel, fileName, 0, 0, 0, VoiceVolume(charID), 0, 0);
}

bool GxReplayVoice(int32_t index)
{
    if (!ValidIndex(index, GxUserData::kVoiceCount, u"ReplayVoice")) return false;
    GxUserData* data = CoreUserData();
    // Only a voice still in its record can be replayed, and GxStopVoice and GxStopAllVoice empty
    // that record.
    if (!data || data->m_VoiceRecord[index].m_FileName.empty()) return false;
    const GxSoundChannelRecord& r = data->m_VoiceRecord[index];
    // The stored character ID is checked again before it picks the volume.
    if (!ValidIndex(r.m_CharID, DBRukoChar::kRowCapacity, u"ReplayVoice(character)")) return false;
    return GxSound::PlayStreamFromFile(kGxSoundChannelVoice + static_cast<uint32_t>(index), r.m_FileName, 0, 0, 0,
                                       VoiceVolume(r.m_CharID), 0, 0);
}

bool GxPlaySystemSound(int32_t index)
{
    if (!ValidIndex(index, GxSystemConfig::kSystemSoundCount, u"PlaySystemSound")) return false;
    GxCoreServices* core = GxGetCore();
    GxSystemConfig* sc = core ? core->GetSystemConfig() : nullptr;
    if (!sc) return false;
    // A one-shot from the system config's file table, with no record kept, so it is not part of
    // the user data.
    return GxSound::PlayOneShot(nullptr, sc->m_SystemSoundFile[index], 0, 0, 0, SoundVolume(), 0);
}

void GxStopBGM(uint32_t fadeOut)
{
    // Clearing the record also means a later GxPlayBGM with keepIfSame will not match and will
    // restart the music.
    if (GxUserData* data = CoreUserData()) data->m_BGMRecord.Clear();
    GxSound::StopBGM(fadeOut);
}

void GxStopBGV(uint32_t fadeOut)
{
    if (GxUserData* data = CoreUserData()) data->m_BGVRecord.Clear();
    GxSound::FadeOutStream(kGxSoundChannelBGV, fadeOut);
}

void GxStopSE(int32_t index, uint32_t fadeOut)
{
    if (!ValidIndex(index, GxUserData::kSECount, u"StopSE")) return;
    if (GxUserData* data = CoreUserData()) data->m_SERecord[index].Clear();
    GxSound::FadeOutStream(kGxSoundChannelSE + static_cast<uint32_t>(index), fadeOut);
}

void GxStopVoice(int32_t index)
{
    if (!ValidIndex(index, GxUserData::kVoiceCount, u"StopVoice")) return;
    if (GxUserData* data = CoreUserData()) data->m_VoiceRecord[index].Clear();
    GxSound::FadeOutStream(kGxSoundChannelVoice + static_cast<uint32_t>(index), 0);
}

void GxUpdateBGMVolume()
{
    // Only one BGM channel is adjusted: BGM1 only when BGM0 is not playing.
    if (GxSound::IsStreamPlaying(kGxSoundChannelBGM0)) GxSound::SetStreamVolume(kGxSoundChannelBGM0, BGMVolume());
    else if (GxSound::IsStreamPlaying(kGxSoundChannelBGM1)) GxSound::SetStreamVolume(kGxSoundChannelBGM1, BGMVolume());
}

void GxUpdateSEVolume()
{
    for (uint32_t i = 0; i < GxUserData::kSECount; ++i) {
        if (GxSound::IsStreamPlaying(kGxSoundChannelSE + i)) GxSound::SetStreamVolume(kGxSoundChannelSE + i, SoundVolume());
    }
}

void GxUpdateMovieVolume()
{
    GxUserConfig* uc = CoreUserConfig();
    const int32_t volume = uc ? uc->GetMovieVolume() : kSilent;
    for (uint32_t slot = 0; slot < GxMovie::kSlotCount; ++slot) {
        GxMoviePlayerFile* player = GxMovie::GetPlayer(slot);
        if (player && player->IsPlaying()) player->SetVolume(volume);
    }
}

void GxUpdateVoiceVolume()
{
    GxUserData* data = CoreUserData();
    for (uint32_t i = 0; i < GxUserData::kVoiceCount; ++i) {
        if (!GxSound::IsStreamPlaying(kGxSoundChannelVoice + i)) continue;
        // Without user data, -1 is passed on as the character ID.
        const int32_t charID = data ? data->m_VoiceRecord[i].m_CharID : -1;
        GxSound::SetStreamVolume(kGxSoundChannelVoice + i, VoiceVolume(charID));
    }
}

bool GxIsVoicePlaying()
{
    for (uint32_t i = 0; i < GxUserData::kVoiceCount; ++i) {
        if (GxSound::IsStreamPlaying(kGxSoundChannelVoice + i)) return true;
    }
    return false;
}

// Each no-argument overload fetches the user data from the core, while the other accepts it
// directly. Both fade every SE channel out at once and return true.
bool GxStopAllSE() { return GxStopAllSE(CoreUserData()); }

bool GxStopAllSE(GxUserData* data)
{
    for (int i = 0; i < GxUserData::kSECount; ++i) {
        if (data) data->m_SERecord[i].Clear();
        GxSound::FadeOutStream(kGxSoundChannelSE + i, 0);
    }
    return true;
}

bool GxStopAllVoice() { return GxStopAllVoice(CoreUserData()); }

bool GxStopAllVoice(GxUserData* data)
{
    for (int i = 0; i < GxUserData::kVoiceCount; ++i) {
        GxSound::FadeOutStream(kGxSoundChannelVoice + i, 0);
        if (data) data->m_VoiceRecord[i].Clear();
    }
    return true;
}

void GxStartGlobalFadeIn(int32_t time) { GxStartGlobalFadeIn(CoreTaskManage(), time); }

// Fading the screen in means fading the cover out. ClearAction drops any fade still running, and a
// time of zero or less sets alpha 0 at once.
void GxStartGlobalFadeIn(GxTaskManage* tm, int32_t time)
{
    GxTaskActor* cover = GlobalFadeLayer(tm);
    if (!cover) return;
    cover->ClearAction();
    if (time > 0) cover->AddActionFadeOut(time);
    else cover->SetAlpha(0);
}

void GxStartGlobalFadeOut(int32_t time) { GxStartGlobalFadeOut(CoreTaskManage(), time); }

// The reverse of the fade-in: the cover fades in over time, or jumps to alpha 255 when time is
// zero or less.
void GxStartGlobalFadeOut(GxTaskManage* tm, int32_t time)
{
    GxTaskActor* cover = GlobalFadeLayer(tm);
    if (!cover) return;
    cover->ClearAction();
    if (time > 0) cover->AddActionFadeIn(time);
    else cover->SetAlpha(255);
}

bool GxStartStoryAtLabel(const std::u16string& label)
{
    // Returns true only if the script worker exists and found the label. Otherwise it logs the
    // label and puts the script into its error stop.
    if (g_MoaWorkerEx && g_MoaWorkerEx->StartAtLabel(label, nullptr)) return true;
    GxPrintErrorLog(u"スクリプトにラベル %s が存在しないため実行できません\n", label);
    if (g_MoaEx) g_MoaEx->SetErrorStop();
    // No message will show the window the battle map hid: without it the main play screen has no
    // button to leave by.
    if (GxUserData* data = CoreUserData()) data->m_HideWindowByCommandFlag = false;
    return false;
}

void GxStartGameAtLabel(GxCoreServices* core, const std::u16string& label)
{
    GxTaskManage* tm = core ? core->GetTaskManage() : nullptr;
    if (tm) {
        // Before the story starts, the background layer gets the default image from the system
        // config, which may be null here and is passed through GxSystemConfigOrDefault.
        if (auto* bg = dynamic_cast<GxTaskLayer*>(tm->FindTaskByName(kGxMainScreenBGLayer))) {
            const GxSystemConfig* sc = core->GetSystemConfig();
            bg->LoadImage(GxSystemConfigOrDefault(sc).m_FileCgBgDefault, 0);
        }
    }
    // With a null task manager the fade call does nothing, yet the story start below is still
    // attempted and its result is not checked.
    GxStartGlobalFadeIn(tm, 1000);
    GxStartStoryAtLabel(label);
    if (!tm) return;
    // Switches the current sequence to the main screen task, or logs its name if no task has that
    // name.
    if (GxTaskBase* main = tm->FindTaskByName(kGxMainScreenName)) tm->ChangeSequence(main, 0);
    else GxPrintErrorLog(u"遷移先のシーケンスが見つかりません(%s)\n", kGxMainScreenName);
}
