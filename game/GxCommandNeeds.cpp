/*
 * Holds the table of what each command word needs and looks a named argument up the way play does.
 * GxFindCommandNeeds scans kNeeds for the word. GxLookUpCommandName first tries kFolderKinds,
 * where it joins the kind's asset folder and the name and lets the kind's finder check the path.
 * Voice, replay and gallery kinds go through their own look-ups, and any other kind counts as
 * found. The result says whether a miss stops play, and what play says.
 */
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

// The second field is the argument the command refuses to run without (-1: none). Name slots left
// out are value-initialized to the first enumerator, None.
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

// The kinds of name that are files of one folder, found through the extensions of their kind.
struct FolderKind
{
    GxCommandNameKind kind;
    // Index into GxSystemConfig::m_AssetFolder: the folder the name is appended to.
    int32_t folder;
    // Gets the folder-joined path and may rewrite it; its result becomes the look-up's found flag.
    bool (*find)(std::u16string& name);
    bool GxSystemConfig::*stops;  // the developer's switch; null: a missing file always stops
    const char16_t* message;
    bool namesPath;               // the message ends in the path tried
};

// Each kind appears once, so the first match is the only one; kinds not listed fall through to the
// switch below.
const FolderKind kFolderKinds[] = {
    {K::Background, kGxFolderCgBg, GxFindImageFile, &GxSystemConfig::m_ErrorStopNotFound_BG, u"画像ファイルが見つかりません", false},
    {K::EventPicture, kGxFolderCgEv, GxFindImageFile, &GxSystemConfig::m_ErrorStopNotFound_EV, u"画像ファイルが見つかりません", true},
    {K::Transition, kGxFolderCgTr, GxFindImageFile, nullptr, u"トランジション画像ファイルが見つかりません", false},
    {K::Movie, kGxFolderMovies, GxFindMovieFile, nullptr, u"動画ファイルが見つかりません", true},
    {K::Music, kGxFolderBgms, GxFindSoundFile, &GxSystemConfig::m_ErrorStopNotFound_BGM, u"BGMファイルが見つかりません", true},
    {K::Ambience, kGxFolderSoundBgvs, GxFindSoundFile, &GxSystemConfig::m_ErrorStopNotFound_BGV, u"BGVファイルが見つかりません", true},
    {K::Sound, kGxFolderSoundSe, GxFindSoundFile, &GxSystemConfig::m_ErrorStopNotFound_SE, u"SEファイルが見つかりません", true},
};

}  // namespace

// A linear scan with an exact, whole-word comparison.
const GxCommandNeeds* GxFindCommandNeeds(std::u16string_view word)
{
    for (const GxCommandNeeds& n : kNeeds)
        if (word == n.word) return &n;
    return nullptr;
}

GxCommandNameLookup GxLookUpCommandName(GxCommandNameKind kind, std::u16string_view name, const GxSystemConfig& sc)
{
    GxCommandNameLookup r;
    for (const FolderKind& f : kFolderKinds) {
        if (f.kind != kind) continue;
        // Folder "cg/bg/" and name "sky" give "cg/bg/sky" before the finder runs.
        r.file = sc.m_AssetFolder[f.folder];
        r.file += name;
        // The name stays as it was when no file is found: the path tried.
        r.found = f.find(r.file);
        // Transition and Movie have no switch, so a miss always stops; Background stops only when
        // m_ErrorStopNotFound_BG is set.
        r.stops = !f.stops || sc.*f.stops;
        // Event picture, movie and sound misses append the tried path in brackets; background and
        // transition misses give the bare message.
        if (!r.found) r.message = f.namesPath ? f.message + (u"[" + r.file + u"]") : std::u16string(f.message);
        return r;
    }
    // For the remaining kinds r.file starts as the name as given.
    r.file = name;
    switch (kind) {
    case K::Voice:
        // Any nonzero result of the voice finder counts as found.
        r.found = GxFindVoiceFile(r.file) != 0;
        r.stops = sc.m_ErrorStopNotFound_VO;
        // The message names the argument as written, not r.file.
        if (!r.found) r.message = u"ボイスファイルが見つかりません[" + std::u16string(name) + u"]";
        break;
    case K::ReplayLabel:
        r.found = GxIsReplayLabel(r.file);
        // Replay labels and gallery names stop play on every miss, whatever the switches say.
        r.stops = true;
        if (!r.found) r.message = u"ラベル名[" + r.file + u"]はリプレイモード定義と一致しません";
        break;
    case K::GalleryName: {
        // The finder fills row and entry, but only whether the title matched is used here.
        int32_t row = 0;
        int32_t entry = 0;
        r.found = GxFindCGByFileTitle(r.file, &row, &entry);
        r.stops = true;
        if (!r.found) r.message = u"定義されていない画像名です";
        break;
    }
    // Reached by None: no look-up is made, so stops stays false and message stays empty.
    default:
        r.found = true;
        break;
    }
    return r;
}

// Every enumerator has a case; the trailing return covers a value outside the enum.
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
