// Which widget of the settings screen carries which option, in which form, and what is applied
// to the running game when the options change.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "task/GxCoreServices.h"
#include "task/GxTaskManage.h"
#include "game/GxGameFunctions.h"
#include "game/GxMainScreen.h"
#include "game/GxSystemConfig.h"
#include "game/GxUserConfig.h"
#include "game/GxUserData.h"
#include "game/GxUserDataPerman.h"
#include "media/GxSound.h"
#include "seq/SeqConfig.h"
#include "ui/GxTaskUIBase.h"
#include "ui/GxTaskUISlider.h"
#include "ui/GxTaskUITextWidgets.h"

namespace {

// The upper bound to which every volume option is clamped when it is stored.
constexpr int32_t kPercentMax = 100;
// The opacity option is kept in 0 to 255, and that value goes to SetImageAlpha in
// ApplyWindowOpacity.
constexpr int32_t kOpacityMax = 255;
// The long wait is eight short ones; a short wait above this would overflow it.
constexpr int32_t kWaitMax = std::numeric_limits<int32_t>::max() / 8;

GxCoreServices* Core() { return GxGetCore(); }

GxUserConfig* Options()
{
    // Null when there are no core services. Every Show, Store and Reset method below then returns
    // at once.
    GxCoreServices* core = Core();
    return core ? core->GetUserConfig() : nullptr;
}

// A widget the layout must provide: a missing one is reported by the lookup.
GxTaskUIBase* Widget(GxTaskFolder* page, const char16_t* name, int32_t index)
{
    GxTaskBase* task = page ? page->GetTaskLocal(name, index) : nullptr;
    // A task that is not of the UI kind counts as missing, and the Show and Store helpers then do
    // nothing with it.
    return task && task->IsKindOf(GxTaskKind::UI) ? dynamic_cast<GxTaskUIBase*>(task) : nullptr;
}

// A widget a game may leave out (the per-character voice sliders).
GxTaskUIBase* OptionalWidget(GxTaskFolder* page, const char16_t* name, int32_t index)
{
    GxTaskBase* task = page ? page->FindTaskLocal(name, index) : nullptr;
    return task && task->IsKindOf(GxTaskKind::UI) ? dynamic_cast<GxTaskUIBase*>(task) : nullptr;
}

void ShowInt(GxTaskUIBase* widget, int32_t value)
{
    if (widget) widget->SetValueInt(value);
}

// A slider of an option: the option holds whole numbers, so the slider gives whole values, and
// the knob the player leaves is the knob the next start shows.
void ShowSlider(GxTaskUIBase* widget, int32_t value)
{
    // Widgets other than sliders only get their value set.
    if (auto* slider = dynamic_cast<GxTaskUISliderIs*>(widget)) slider->SetWholeValues(true);
    ShowInt(widget, value);
}

void ShowBool(GxTaskUIBase* widget, bool value)
{
    if (widget) widget->SetValueBool(value);
}

// The field keeps its value when the widget is missing. Slider ranges are game data, so what a
// slider holds is brought into the field's own range.
void StoreInt(GxTaskUIBase* widget, int32_t& field, int32_t sign, int32_t low, int32_t high)
{
    if (!widget) return;
    // Widened to 64 bits before the sign is applied, so negating any slider value cannot overflow.
    // For example, an opacity slider at -300 with sign -1 gives 300, which is clamped to 255 and
    // shown again as -255.
    const int64_t value = static_cast<int64_t>(widget->GetValueInt()) * sign;
    field = static_cast<int32_t>(std::clamp<int64_t>(value, low, high));
    // A value outside the option's range shows as what is kept, as the next start will show it.
    if (field != value) ShowInt(widget, field * sign);
}

void StoreBool(GxTaskUIBase* widget, bool& field)
{
    if (widget) field = widget->GetValueBool();
}

// An on/off pair: "btn_on" shows the option, "btn_off" its negation.
void ShowPair(GxTaskFolder* page, int32_t index, bool value, const char16_t* on = u"btn_on",
              const char16_t* off = u"btn_off")
{
    // Both buttons are set every time, so one of the pair is on and the other off.
    ShowBool(Widget(page, on, index), value);
    ShowBool(Widget(page, off, index), !value);
}

void StorePair(GxTaskFolder* page, int32_t index, bool& field, const char16_t* on = u"btn_on")
{
    // Only the on button is read. The off button is treated as its mirror.
    StoreBool(Widget(page, on, index), field);
}

GxTaskBase* MainScreenTask(const char16_t* name)
{
    GxCoreServices* core = Core();
    GxTaskManage* tm = core ? core->GetTaskManage() : nullptr;
    // Null when there is no core, no task manager or no task of that name.
    return tm ? tm->FindTaskByName(name) : nullptr;
}

}  // namespace

void SeqConfig::ShowScreenMode()
{
    const GxUserConfig* o = Options();
    if (!o) return;
    // The window button is on only for mode 0. The full screen button gets the mode number itself,
    // not a flag.
    ShowBool(Widget(GetPage(kPageSystem), u"btn_window", 1), o->m_ScreenMode == 0);
    ShowInt(Widget(GetPage(kPageSystem), u"btn_fullscreen", 1), o->m_ScreenMode);
}

void SeqConfig::ReadUserConfig()
{
    const GxUserConfig* o = Options();
    if (!o) return;
    GxTaskFolder* system = GetPage(kPageSystem);
    ShowScreenMode();
    // These three sliders show the negated option, e.g. a wait of 40 shows as -40.
    // StoreGeneralOptions reads them back with sign -1.
    ShowSlider(Widget(system, u"hsld_textspeed", 0), -o->m_TextWaitTime);
    ShowSlider(Widget(system, u"hsld_autospeed", 0), -o->m_AutoWaitTime);
    ShowSlider(Widget(system, u"hsld_winalpha", 0), -o->m_TextWindowOpacity);
    ShowPair(system, 2, o->m_AllowSkipUnreadText);
    ShowPair(system, 3, o->m_FastShowReadedText);
    ShowPair(system, 4, o->m_ChangeColorReadedText);
    ShowPair(system, 5, o->m_ChangeColorSelectedMenu);
    ShowPair(system, 6, o->m_KeepAutoModeAfterSelect);
    ShowPair(system, 7, o->m_KeepSkipModeAfterSelect);

    GxTaskFolder* sound = GetPage(kPageSound);
    ShowSlider(Widget(sound, u"hsld_vol_master", 0), o->m_Volume_Master);
    ShowSlider(Widget(sound, u"hsld_vol_bgm", 0), o->m_Volume_BGM);
    ShowSlider(Widget(sound, u"hsld_vol_se", 0), o->m_Volume_Sound);
    ShowSlider(Widget(sound, u"hsld_vol_movie", 0), o->m_Volume_Movie);
    ShowSlider(Widget(sound, u"hsld_vol_rest", 0), o->m_Volume_RestrainBGM);
    ShowPair(sound, 1, o->m_VoiceStopTiming, u"btn_nextvoice", u"btn_nexttext");
    ShowPair(sound, 2, o->m_WaitVoiceEndOnAutoMode);

    GxTaskFolder* voice = GetPage(kPageVoice);
    ShowSlider(Widget(voice, u"hsld_vol_voicemaster", 0), o->m_Volume_VoiceMaster);
    // Per-character sliders that the layout leaves out are skipped without a report.
    for (int32_t i = 0; i < GxUserConfig::kVoiceVolumeCount; ++i)
        ShowSlider(OptionalWidget(voice, u"hsld_vol_voice", i), o->m_Volume_Voice[i]);

    GxTaskFolder* game = GetPage(kPageGame);
    ShowPair(game, 1, o->m_Game_SkipBattleEffect);
    ShowPair(game, 2, o->m_Game_SkipSpecialAttackEffect);
    ShowPair(game, 3, o->m_Game_SkipBattleVoice);
}

void SeqConfig::StoreGeneralOptions()
{
    GxUserConfig* o = Options();
    if (!o) return;
    // The screen mode is not read back: it changes only with a display change that worked.
    GxTaskFolder* system = GetPage(kPageSystem);
    // The long wait is derived only when the text speed slider exists. For example, a slider at
    // -40 gives a wait of 40 and a long wait of 320. Otherwise both waits keep their values.
    if (GxTaskUIBase* speed = Widget(system, u"hsld_textspeed", 0)) {
        StoreInt(speed, o->m_TextWaitTime, -1, 0, kWaitMax);
        o->m_TextLongWaitTime = 8 * o->m_TextWaitTime;
    }
    // The auto wait may take any non-negative int32, since nothing multiplies it.
    StoreInt(Widget(system, u"hsld_autospeed", 0), o->m_AutoWaitTime, -1, 0, std::numeric_limits<int32_t>::max());
    StoreInt(Widget(system, u"hsld_winalpha", 0), o->m_TextWindowOpacity, -1, 0, kOpacityMax);
    StorePair(system, 2, o->m_AllowSkipUnreadText);
    StorePair(system, 3, o->m_FastShowReadedText);
    StorePair(system, 4, o->m_ChangeColorReadedText);
    StorePair(system, 5, o->m_ChangeColorSelectedMenu);
    StorePair(system, 6, o->m_KeepAutoModeAfterSelect);
    StorePair(system, 7, o->m_KeepSkipModeAfterSelect);
    GxTaskFolder* sound = GetPage(kPageSound);
    StorePair(sound, 1, o->m_VoiceStopTiming, u"btn_nextvoice");
    StorePair(sound, 2, o->m_WaitVoiceEndOnAutoMode);

    // Applied only after the system page is stored: RecolourChoices reads
    // m_ChangeColorSelectedMenu, which the store above has just written.
    ApplyWindowOpacity(o->m_TextWindowOpacity);
    RecolourChoices();

    GxTaskFolder* game = GetPage(kPageGame);
    StorePair(game, 1, o->m_Game_SkipBattleEffect);
    StorePair(game, 2, o->m_Game_SkipSpecialAttackEffect);
    StorePair(game, 3, o->m_Game_SkipBattleVoice);
}

void SeqConfig::StoreSoundVolumes()
{
    GxUserConfig* o = Options();
    if (!o) return;
    GxTaskFolder* sound = GetPage(kPageSound);
    StoreInt(Widget(sound, u"hsld_vol_master", 0), o->m_Volume_Master, 1, 0, kPercentMax);
    StoreInt(Widget(sound, u"hsld_vol_bgm", 0), o->m_Volume_BGM, 1, 0, kPercentMax);
    StoreInt(Widget(sound, u"hsld_vol_movie", 0), o->m_Volume_Movie, 1, 0, kPercentMax);
    // One effects slider feeds two options, so the BGV volume and the sound volume get the same
    // value.
    GxTaskUIBase* effects = Widget(sound, u"hsld_vol_se", 0);
    StoreInt(effects, o->m_Volume_BGV, 1, 0, kPercentMax);
    StoreInt(effects, o->m_Volume_Sound, 1, 0, kPercentMax);
    StoreInt(Widget(sound, u"hsld_vol_rest", 0), o->m_Volume_RestrainBGM, 1, 0, kPercentMax);
    // Pushes the stored volumes to the sound that is playing now.
    ApplyVolumes();
}

void SeqConfig::StoreVoiceVolumes()
{
    GxUserConfig* o = Options();
    if (!o) return;
    GxTaskFolder* voice = GetPage(kPageVoice);
    StoreInt(Widget(voice, u"hsld_vol_voicemaster", 0), o->m_Volume_VoiceMaster, 1, 0, kPercentMax);
    for (int32_t i = 0; i < GxUserConfig::kVoiceVolumeCount; ++i)
        StoreInt(OptionalWidget(voice, u"hsld_vol_voice", i), o->m_Volume_Voice[i], 1, 0, kPercentMax);
    // This page's sliders affect only voices, so only the voice volume is updated.
    GxUpdateVoiceVolume();
}

void SeqConfig::ResetUserConfig()
{
    GxUserConfig* o = Options();
    if (!o) return;
    // The screen mode is kept across SetDefault because it changes only through a display change
    // that worked.
    const int32_t mode = o->m_ScreenMode;
    o->SetDefault();
    o->m_ScreenMode = mode;
    // Shows the defaults in every widget, then applies the opacity and volumes so they take effect
    // without leaving the screen.
    ReadUserConfig();
    ApplyWindowOpacity(o->m_TextWindowOpacity);
    ApplyVolumes();
}

void SeqConfig::ApplyVolumes()
{
    GxUpdateBGMVolume();
    const bool voicePlaying = GxIsVoicePlaying();
    const GxUserConfig* o = Options();
    // The BGV stream's volume is set only while it plays, and it depends on whether a voice is
    // playing, which is checked first.
    if (o && GxSound::IsStreamPlaying(kGxSoundChannelBGV))
        GxSound::SetStreamVolume(kGxSoundChannelBGV, o->GetBGVVolume(voicePlaying));
    GxUpdateMovieVolume();
    GxUpdateSEVolume();
    GxUpdateVoiceVolume();
}

void SeqConfig::ApplyWindowOpacity(int32_t opacity)
{
    // The message window and name window both get the opacity. A window that is missing or not of
    // the UI kind is skipped.
    for (const char16_t* name : {kGxMainScreenMesWin, kGxMainScreenNameWin}) {
        GxTaskBase* task = MainScreenTask(name);
        auto* window = task && task->IsKindOf(GxTaskKind::UI) ? dynamic_cast<GxTaskUIBase*>(task) : nullptr;
        if (window) window->SetImageAlpha(opacity);
    }
}

void SeqConfig::RecolourChoices()
{
    GxCoreServices* core = Core();
    const GxUserData* data = core ? core->GetUserData() : nullptr;
    const GxSystemConfig* sc = core ? core->GetSystemConfig() : nullptr;
    const GxUserConfig* o = Options();
    const GxUserDataPerman* perman = core ? core->GetUserDataPerman() : nullptr;
    // Nothing is recoloured unless a choice is showing.
    if (!data || !sc || !o || !data->m_IsSelecting) return;
    auto* folder = dynamic_cast<GxTaskFolder*>(MainScreenTask(kGxMainScreenSelect));
    if (!folder) return;
    // Item 0 carries no button.
    for (size_t i = 1; i < data->m_SelectItems.size(); ++i) {
        if (!data->m_SelectItems[i].m_Visible) continue;
        const int32_t index = static_cast<int32_t>(i);
        auto* button = dynamic_cast<GxTaskUITextButtonIs*>(folder->FindTaskLocal(u"btn_select", index));
        if (!button) continue;
        // Colour 1 is used only when the option is on and the permanent data records this item as
        // picked under the choice's hash. Otherwise colour 0 is used, including when there is no
        // permanent data.
        const bool pickedBefore =
            o->m_ChangeColorSelectedMenu && perman && perman->GetSelectedMenuFlag(data->m_SelectHash, index);
        button->SetTextColor(pickedBefore ? sc->m_SelectTextColor1 : sc->m_SelectTextColor0);
    }
}
