#include "game/GxCommandNeeds.h"

#include <iterator>

#include "game/GxGameLookup.h"
#include "game/GxSystemConfig.h"

namespace {

using K = GxCommandNameKind;

constexpr const char16_t* kNoPicture = u"画像ファイルを指定してください";
constexpr const char16_t* kNoLayer = u"レイヤー名がありません";
constexpr const char16_t* kNoLabel = u"ラベル名を指定してください";
constexpr const char16_t* kNoEventName = u"イベント画像名を指定してください";

const GxCommandNeeds kNeeds[] = {
    {u"bg", 0, kNoPicture, {K::Background, K::None, K::Transition}},
    {u"ev", 0, kNoPicture, {K::EventPicture, K::None, K::Transition}},
    {u"mv", -1, nullptr, {K::Movie}},
    {u"bgm", -1, nullptr, {K::Music}},
    {u"bgv", -1, nullptr, {K::Ambience}},
    {u"se", -1, nullptr, {K::Sound}},
    {u"se_0", -1, nullptr, {K::Sound}},
    {u"se_1", -1, nullptr, {K::Sound}},
    {u"se_2", -1, nullptr, {K::Sound}},
    {u"se_3", -1, nullptr, {K::Sound}},
    {u"vo", -1, nullptr, {K::Voice}},
    {u"vo_0", -1, nullptr, {K::Voice}},
    {u"vo_1", -1, nullptr, {K::Voice}},
    {u"vo_2", -1, nullptr, {K::Voice}},
    {u"vo_3", -1, nullptr, {K::Voice}},
    {u"text", -1, nullptr, {K::None, K::Voice}},
    {u"rp.set", 0, kNoLabel, {K::ReplayLabel}},
    {u"rp.unset", 0, kNoLabel, {}},
    {u"getpassedlabel", 0, kNoLabel, {}},
    {u"cg.set", 0, kNoEventName, {}},
    {u"cg.setgroup", 0, kNoEventName, {K::GalleryName}},
    // The sprite commands find their character's layer by argument 0.
    {u"sp.color", 0, kNoLayer, {}},
    {u"sp.alpha", 0, kNoLayer, {}},
    {u"sp.blend", 0, kNoLayer, {}},
    {u"sp.lcg", 0, kNoLayer, {}},
    {u"sp.lnc", 0, kNoLayer, {}},
    {u"sp.wa", 0, kNoLayer, {}},
    {u"sp.shake", 0, kNoLayer, {}},
    {u"sp.shake_end", 0, kNoLayer, {}},
    {u"stand", 0, kNoLayer, {}},
};

// A file of the folder, with the extensions of its kind; the path tried stays when none exists.
bool FindInFolder(const GxSystemConfig& sc, int32_t folder, std::u16string_view name, bool (*find)(std::u16string&),
                  std::u16string& file)
{
    file = sc.m_AssetFolder[folder];
    file += name;
    return find(file);
}

}  // namespace

const GxCommandNeeds* GxFindCommandNeeds(std::u16string_view word)
{
    for (const GxCommandNeeds& n : kNeeds)
        if (word == n.word) return &n;
    return nullptr;
}

GxCommandNameLookup GxLookUpCommandName(GxCommandNameKind kind, std::u16string_view name, const GxSystemConfig& sc)
{
    GxCommandNameLookup r;
    switch (kind) {
    case K::None:
        r.found = true;
        return r;
    case K::Background:
        r.found = FindInFolder(sc, kGxFolderCgBg, name, GxFindImageFile, r.file);
        r.stops = sc.m_ErrorStopNotFound_BG;
        r.message = u"画像ファイルが見つかりません";
        break;
    case K::EventPicture:
        r.found = FindInFolder(sc, kGxFolderCgEv, name, GxFindImageFile, r.file);
        r.stops = sc.m_ErrorStopNotFound_EV;
        r.message = u"画像ファイルが見つかりません[" + r.file + u"]";
        break;
    case K::Transition:
        r.found = FindInFolder(sc, kGxFolderCgTr, name, GxFindImageFile, r.file);
        r.stops = true;
        r.message = u"トランジション画像ファイルが見つかりません";
        break;
    case K::Movie:
        r.found = FindInFolder(sc, kGxFolderMovies, name, GxFindMovieFile, r.file);
        r.stops = true;
        r.message = u"動画ファイルが見つかりません[" + sc.m_AssetFolder[kGxFolderMovies] + std::u16string(name) + u"]";
        break;
    case K::Music:
        r.found = FindInFolder(sc, kGxFolderBgms, name, GxFindSoundFile, r.file);
        r.stops = sc.m_ErrorStopNotFound_BGM;
        r.message = u"BGMファイルが見つかりません[" + r.file + u"]";
        break;
    case K::Ambience:
        r.found = FindInFolder(sc, kGxFolderSoundBgvs, name, GxFindSoundFile, r.file);
        r.stops = sc.m_ErrorStopNotFound_BGV;
        r.message = u"BGVファイルが見つかりません[" + r.file + u"]";
        break;
    case K::Sound:
        r.found = FindInFolder(sc, kGxFolderSoundSe, name, GxFindSoundFile, r.file);
        r.stops = sc.m_ErrorStopNotFound_SE;
        r.message = u"SEファイルが見つかりません[" + r.file + u"]";
        break;
    case K::Voice:
        r.file = name;
        r.found = GxFindVoiceFile(r.file) != 0;
        r.stops = sc.m_ErrorStopNotFound_VO;
        r.message = u"ボイスファイルが見つかりません[" + std::u16string(name) + u"]";
        break;
    case K::ReplayLabel:
        r.file = name;
        r.found = GxIsReplayLabel(r.file);
        r.stops = true;
        r.message = u"ラベル名[" + r.file + u"]はリプレイモード定義と一致しません";
        break;
    case K::GalleryName: {
        int32_t row = 0;
        int32_t entry = 0;
        r.file = name;
        r.found = GxFindCGByFileTitle(r.file, &row, &entry);
        r.stops = true;
        r.message = u"定義されていない画像名です";
        break;
    }
    }
    if (r.found) r.message.clear();
    return r;
}

const char* GxCommandNameKindText(GxCommandNameKind kind)
{
    switch (kind) {
    case K::None: return "name";
    case K::Background: return "background picture";
    case K::EventPicture: return "event picture";
    case K::Transition: return "transition mask";
    case K::Movie: return "movie";
    case K::Music: return "music";
    case K::Ambience: return "ambient sound";
    case K::Sound: return "sound effect";
    case K::Voice: return "voice";
    case K::ReplayLabel: return "replay label";
    case K::GalleryName: return "gallery picture";
    }
    return "name";
}
