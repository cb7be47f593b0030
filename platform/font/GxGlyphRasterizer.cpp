#include "platform/font/GxGlyphRasterizer.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_BBOX_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/GxLog.h"
#include "core/GxString.h"
#include "platform/os/GxPosixFile.h"

namespace {

// A narrow code (one byte, or lead << 8 | trail) as the UTF-16 unit the code page gives it.
char16_t NarrowToWide(uint32_t code)
{
    char bytes[2];
    size_t n = 0;
    if (code > 0xFF) bytes[n++] = static_cast<char>((code >> 8) & 0xFF);
    bytes[n++] = static_cast<char>(code & 0xFF);
    std::u16string wide = GxAnsiToWide(std::string_view(bytes, n));
    return wide.empty() ? u'\0' : wide[0];
}

}  // namespace

uint32_t GxGlyphFont::GetGlyphOutlineA(uint32_t code, uint32_t format, GxGlyphMetrics* metrics, uint32_t bufferSize,
                                       void* buffer)
{
    return GetGlyphOutlineW(NarrowToWide(code), format, metrics, bufferSize, buffer);
}

uint32_t GxGlyphFont::GetGlyphOutlineInCellW(uint32_t ch, const GxGlyphCell&, GxGlyphMetrics* metrics,
                                             uint32_t bufferSize, void* buffer)
{
    return GetGlyphOutlineW(ch, GX_GGO_GRAY8_BITMAP, metrics, bufferSize, buffer);
}

uint32_t GxGlyphFont::GetGlyphOutlineInCellA(uint32_t code, const GxGlyphCell& cell, GxGlyphMetrics* metrics,
                                             uint32_t bufferSize, void* buffer)
{
    return GetGlyphOutlineInCellW(NarrowToWide(code), cell, metrics, bufferSize, buffer);
}

namespace {

constexpr char32_t kJapaneseProbe = 0x3042;  // HIRAGANA LETTER A
// The wide Latin letters, whose advances tell a face that sets Latin half an em apart from a
// proportional one; and how far from half an em they may be (1/64 em).
constexpr char kPitchProbe[] = "QWMmwAB";
constexpr int kHalfEmTolerance = 64;
// At most this many faces are opened to look for one with such Latin.
constexpr int kMaxPitchProbes = 64;
constexpr const char* kFallbackFamily = "IPAGothic";
// The cell height of a font description with height 0.
constexpr int32_t kDefaultCellHeight = 16;
// A face's line is taken to span between half an em and two ems; outside that its metrics are
// not a line height (a math font's Windows extent makes room for its tallest operators: over
// four ems).
constexpr double kMinLineEms = 0.5;
constexpr double kMaxLineEms = 2.0;

using FaceKey = std::pair<std::string, int>;

bool g_FcReady = false;

bool EnsureFontconfig()
{
    if (!g_FcReady) {
        g_FcReady = FcInit() == FcTrue;
        // The library's configuration is handed back at exit. What the rasteriser keeps of
        // fontconfig (the fallback faces' character sets) are its own copies, so nothing refers
        // to the library's data by then.
        if (g_FcReady) std::atexit([] { FcFini(); });
    }
    return g_FcReady;
}

// What a face is matched for.
enum class FaceFor {
    Japanese,        // the family, for Japanese text
    Kana,            // the best face that has kana at all, before any family
    FixedPitch,      // the family, else a fixed-pitch face, for the user's language (no lang asked)
    FixedPitchKana,  // the family, else a fixed-pitch face, with kana, for Japanese text
};

// A pattern for a family, substituted as fontconfig's own matching expects.
FcPattern* MakePattern(const std::string& family, FaceFor use)
{
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return nullptr;
    auto addString = [pattern](const char* object, const char* value) {
        FcPatternAddString(pattern, object, reinterpret_cast<const FcChar8*>(value));
    };
    if (!family.empty()) addString(FC_FAMILY, family.c_str());
    const bool fixedPitch = use == FaceFor::FixedPitch || use == FaceFor::FixedPitchKana;
    if (fixedPitch) {
        // The engine sets half-width characters half an em apart, as its Windows face has them:
        // a proportional face's wide letters would be cut.
        // (Asking for the spacing itself would not help: a face that does not state its spacing
        // matches any, and the match would then claim the spacing asked for.)
        addString(FC_FAMILY, "monospace");
    }
    if (use != FaceFor::FixedPitch) addString(FC_LANG, "ja");
    if (use == FaceFor::Kana || use == FaceFor::FixedPitchKana) {
        if (FcCharSet* kana = FcCharSetCreate()) {
            FcCharSetAddChar(kana, kJapaneseProbe);
            FcPatternAddCharSet(pattern, FC_CHARSET, kana);
            FcCharSetDestroy(kana);
        }
    }
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    return pattern;
}

// Whether one of the face's family names is the name asked for.
bool HasFamily(FcPattern* font, const std::string& family)
{
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        if (name && FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family.c_str())) == 0) return true;
    return false;
}

// A face's file, index, family, whether it covers Japanese and whether it stands in for the name
// asked (a face of another name, or any face when no name was asked).
bool ReadFaceInfo(FcPattern* font, const std::string& asked, GxGlyphFaceInfo& info, int& index)
{
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) return false;
    info.file = reinterpret_cast<const char*>(file);
    FcChar8* fam = nullptr;
    info.family = FcPatternGetString(font, FC_FAMILY, 0, &fam) == FcResultMatch && fam
                      ? reinterpret_cast<const char*>(fam)
                      : std::string();
    int idx = 0;
    index = FcPatternGetInteger(font, FC_INDEX, 0, &idx) == FcResultMatch ? idx : 0;
    FcCharSet* charset = nullptr;
    info.coversJapanese = FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) == FcResultMatch && charset &&
                          FcCharSetHasChar(charset, kJapaneseProbe);
    info.standIn = asked.empty() || !HasFamily(font, asked);
    return true;
}

// A face of a sorted set that can be drawn from: its file, index and characters. Only outlines
// are drawn: bitmap and colour faces, and those that name no file or characters, have nothing
// to give.
struct OutlineFace
{
    const char* file = nullptr;
    int index = 0;
    FcCharSet* chars = nullptr;
};

bool ReadOutlineFace(FcPattern* font, OutlineFace& out)
{
    FcChar8* file = nullptr;
    FcCharSet* chars = nullptr;
    FcBool scalable = FcFalse, color = FcFalse;
    int idx = 0;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) return false;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch || !chars) return false;
    if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable) return false;
    if (FcPatternGetBool(font, FC_COLOR, 0, &color) == FcResultMatch && color) return false;
    out.file = reinterpret_cast<const char*>(file);
    out.index = FcPatternGetInteger(font, FC_INDEX, 0, &idx) == FcResultMatch ? idx : 0;
    out.chars = chars;
    return true;
}

bool MatchFace(const std::string& family, FaceFor use, const std::string& asked, GxGlyphFaceInfo& info, int& index)
{
    FcPattern* pattern = MakePattern(family, use);
    if (!pattern) return false;
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    bool ok = ReadFaceInfo(match, asked, info, index);
    FcPatternDestroy(match);
    return ok;
}

// The face is of the family (one of its names) or has fixed pitch.
bool IsFamilyOrFixedPitch(FcPattern* font, const std::string& family)
{
    int spacing = FC_PROPORTIONAL;
    if (FcPatternGetInteger(font, FC_SPACING, 0, &spacing) == FcResultMatch && spacing != FC_PROPORTIONAL) return true;
    return HasFamily(font, family);
}

// The face of that name when it is installed, else the best fixed-pitch face, else the best
// face. Configurations name a "monospace" face; without one, fontconfig's own order has to be
// searched, as the spacing that a face does not state is no worse a match to it.
bool MatchTextFace(const std::string& family, GxGlyphFaceInfo& info, int& index)
{
    FcPattern* pattern = MakePattern(family, FaceFor::FixedPitch);
    if (!pattern) return false;
    FcResult result = FcResultNoMatch;
    bool ok = false;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        ok = IsFamilyOrFixedPitch(match, family) && ReadFaceInfo(match, family, info, index);
        FcPatternDestroy(match);
    }
    if (!ok) {
        if (FcFontSet* set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result)) {
            int pick = -1;
            for (int i = 0; i < set->nfont && pick < 0; ++i)
                if (IsFamilyOrFixedPitch(set->fonts[i], family)) pick = i;
            if (set->nfont > 0) ok = ReadFaceInfo(set->fonts[pick < 0 ? 0 : pick], family, info, index);
            FcFontSetDestroy(set);
        }
    }
    FcPatternDestroy(pattern);
    return ok;
}

FT_Error OpenFace(FT_Library library, const std::string& path, int index, FT_Face* face);

// Reads faces for the advances of their Latin letters, with a FreeType library of its own (the
// face is chosen before any font is made).
class PitchProbe
{
public:
    PitchProbe() = default;
    PitchProbe(const PitchProbe&) = delete;
    PitchProbe& operator=(const PitchProbe&) = delete;
    ~PitchProbe()
    {
        if (m_Library) FT_Done_FreeType(m_Library);
    }

    // Whether every letter of kPitchProbe is in the face and advances half an em.
    bool HalfEmLatin(const std::string& file, int index)
    {
        if (!m_Library && (m_Failed || FT_Init_FreeType(&m_Library) != 0)) {
            m_Library = nullptr;
            m_Failed = true;
            return false;
        }
        FT_Face face = nullptr;
        if (OpenFace(m_Library, file, index, &face) != 0) return false;
        const FT_Long em = face->units_per_EM;
        bool half = FT_IS_SCALABLE(face) && em > 0;
        for (const char* p = kPitchProbe; half && *p; ++p) {
            const FT_UInt glyph = FT_Get_Char_Index(face, static_cast<FT_ULong>(*p));
            FT_Fixed advance = 0;
            half = glyph != 0 && FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance) == 0 &&
                   std::labs(2 * advance - em) * kHalfEmTolerance <= 2 * em;
        }
        FT_Done_Face(face);
        return half;
    }

private:
    FT_Library m_Library = nullptr;
    bool m_Failed = false;
};

// The first face of fontconfig's order for the name as a fixed-pitch face for Japanese text that
// has kana and whose Latin letters advance half an em.
bool MatchHalfEmFace(const std::string& family, PitchProbe& probe, GxGlyphFaceInfo& info, int& index)
{
    FcPattern* pattern = MakePattern(family, FaceFor::FixedPitchKana);
    if (!pattern) return false;
    FcResult result = FcResultNoMatch;
    FcFontSet* set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    bool found = false;
    for (int i = 0, probed = 0; set && i < set->nfont && !found && probed < kMaxPitchProbes; ++i) {
        FcPattern* font = set->fonts[i];
        OutlineFace face;
        if (!ReadOutlineFace(font, face) || !FcCharSetHasChar(face.chars, kJapaneseProbe)) continue;
        ++probed;
        if (!probe.HalfEmLatin(face.file, face.index)) continue;
        found = ReadFaceInfo(font, family, info, index);
        info.halfEmLatin = found;
    }
    if (set) FcFontSetDestroy(set);
    return found;
}

// The face for a name: fontconfig's match when it covers Japanese, else the IPA Gothic font or,
// without it, the best face that has kana (fontconfig quietly substitutes a Latin font for a
// name it does not know, such as the Windows face names the games ask for). With no such face
// at all, the name's own match for the user's language, fixed pitch where the name is not
// installed: a text face for the Latin, where the match for Japanese would be whichever face
// happens to hold the most of it (a math face, with no configuration to say otherwise).
bool ResolveFace(const std::u16string& faceName, GxGlyphFaceInfo& info, int& index)
{
    if (!EnsureFontconfig()) return false;
    std::string family = GxWideToUtf8(faceName.substr(0, GX_LF_FACESIZE - 1));
    if (!MatchFace(family, FaceFor::Japanese, family, info, index)) return false;
    PitchProbe probe;
    if (!info.coversJapanese) {
        GxGlyphFaceInfo other;
        int otherIndex = 0;
        if (MatchFace(kFallbackFamily, FaceFor::Kana, family, other, otherIndex) && other.coversJapanese) {
            info = other;
            index = otherIndex;
        } else {
            if (MatchTextFace(family, other, otherIndex)) {
                info = other;
                index = otherIndex;
            }
            info.halfEmLatin = probe.HalfEmLatin(info.file, index);
            return true;
        }
    }
    // The engine sets Latin half an em apart, as the Windows Gothic faces the games ask for have
    // it: a stand-in whose Latin is proportional (Noto Sans CJK JP) gives way to one whose Latin
    // is not (Noto Sans Mono CJK JP, in the same collection), where one is installed.
    info.halfEmLatin = probe.HalfEmLatin(info.file, index);
    if (info.standIn && !info.halfEmLatin) {
        GxGlyphFaceInfo other;
        int otherIndex = 0;
        if (MatchHalfEmFace(family, probe, other, otherIndex)) {
            info = other;
            index = otherIndex;
        }
    }
    return true;
}

// A font file read with pread into FreeType's own buffers. FreeType would map the file
// otherwise, and a mapped file counts whole runs of pages around every glyph it reads as
// resident: a few dozen glyphs of a CJK font held over a megabyte that way.
unsigned long ReadFontFile(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count)
{
    // A count of zero is a seek, which fails (non-zero) past the end.
    if (count == 0) return offset > stream->size ? 1 : 0;
    // FreeType reads at most the file's size (under 4 GiB) at a time.
    return GxPosixReadAt(static_cast<int>(stream->descriptor.value), buffer, static_cast<uint32_t>(count), offset);
}

void CloseFontFile(FT_Stream stream)
{
    GxPosixClose(static_cast<int>(stream->descriptor.value));
    delete stream;
}

// Opens a face over such a stream; FreeType closes the stream with the face (and when the
// opening fails).
FT_Error OpenFace(FT_Library library, const std::string& path, int index, FT_Face* face)
{
    // A font of the system (fontconfig's), never a name of the game.
    const int fd = GxPosixOpenSystemFile(path);
    GxPosixFileInfo st;
    if (fd < 0 || !GxPosixFileInfoOf(fd, st) || !st.isRegular || st.size == 0 || st.size > 0xFFFFFFFFull) {
        GxPosixClose(fd);
        return FT_Err_Cannot_Open_Resource;
    }
    auto* stream = new FT_StreamRec{};
    stream->size = static_cast<unsigned long>(st.size);
    stream->descriptor.value = fd;
    stream->read = ReadFontFile;
    stream->close = CloseFontFile;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = stream;
    return FT_Open_Face(library, &args, index, face);
}

// One face at one size.
struct SizedFace
{
    FT_Face face = nullptr;
    FT_Size size = nullptr;
    FT_F26Dot6 charSize = 0;  // the em, 26.6 pixels
    GxTextMetric metric;
};

// The faces a name draws with: its own face, and for a character that face lacks, the first
// face of fontconfig's sorted list for the name that has it. The list is read at the first
// such character and each character's face is looked up once, so a face that has every
// character costs nothing more.
struct FaceChoice
{
    // A face of the list, with its own copy of the characters it has.
    struct Candidate
    {
        FaceKey key;
        FcCharSet* chars = nullptr;
    };

    FaceKey primary;
    bool standIn = false;  // the primary face is not the one the name asks for
    std::string family;    // the name as fontconfig is asked for it
    bool listRead = false;
    std::vector<Candidate> candidates;
    std::unordered_map<uint32_t, int32_t> faceOf;  // character -> candidate, -1 for none
};

// Reshapes a loaded outline (26.6 pixels, y up, the pen at the origin) so that its ink lies in
// the cell. Across: a glyph wider than the cell is scaled to its width, one that fits but sticks
// out is centred. Up and down: the part on a side of the baseline that
// reaches past the cell is pressed towards the baseline, so that the letters of a line keep it
// (a proportional face's descenders reach below the em box the cell is made of); without room on
// that side the glyph is scaled into the cell as a whole.
void FitOutline(FT_Outline& outline, const GxGlyphCell& cell)
{
    if (outline.n_points <= 0 || cell.width <= 0 || cell.ascent + cell.descent <= 0) return;
    const double width = cell.width * 64.0, up = cell.ascent * 64.0, down = cell.descent * 64.0;
    auto fits = [&](const FT_BBox& b) { return b.xMin >= 0 && b.xMax <= width && b.yMax <= up && b.yMin >= -down; };
    // The control points' box holds the ink: when it fits, so does the glyph (the common case,
    // and the cheap test). Otherwise the ink's own box decides: a glyph whose ink fits stays as
    // it is (the caller keeps to the cell the blank edge of a bitmap that the control points
    // widen).
    FT_BBox box;
    FT_Outline_Get_CBox(&outline, &box);
    if (fits(box) || FT_Outline_Get_BBox(&outline, &box) != 0 || fits(box)) return;
    const bool tooHigh = box.yMax > up, tooLow = box.yMin < -down;
    double above = 1.0, below = 1.0;  // scales of y above and below the baseline
    double uniform = 0.0, shift = 0.0;  // a scale into the whole cell, when a side has no room
    if ((tooHigh && up <= 0) || (tooLow && down <= 0)) {
        const double height = std::max<double>(1.0, static_cast<double>(box.yMax - box.yMin));
        uniform = std::min(1.0, (up + down) / height);
        const double bottom = std::clamp(box.yMin * uniform, -down, std::max(-down, up - height * uniform));
        shift = bottom - box.yMin * uniform;
    } else {
        if (tooHigh) above = up / static_cast<double>(box.yMax);
        if (tooLow) below = down / -static_cast<double>(box.yMin);
    }
    const double inkWidth = static_cast<double>(box.xMax - box.xMin);
    double xScale = 1.0, xShift = 0.0;
    if (inkWidth > width) {
        xScale = width / inkWidth;
        xShift = -box.xMin * xScale;
    } else if (box.xMin < 0 || box.xMax > width) {
        xShift = (width - inkWidth) / 2 - box.xMin;
    }
    for (int i = 0; i < outline.n_points; ++i) {
        FT_Vector& p = outline.points[i];
        p.x = static_cast<FT_Pos>(std::floor(p.x * xScale + xShift + 0.5));
        const double y = static_cast<double>(p.y);
        const double fitted = uniform > 0.0 ? y * uniform + shift : y * (y > 0 ? above : below);
        p.y = static_cast<FT_Pos>(std::floor(fitted + 0.5));
    }
}

class FreeTypeRasterizer;

class FreeTypeFont final : public GxGlyphFont
{
public:
    FreeTypeFont(FreeTypeRasterizer* owner, FaceChoice* choice, SizedFace* primary)
        : m_Owner(owner), m_Choice(choice), m_Primary(primary)
    {
    }

    bool GetTextMetrics(GxTextMetric* metric) override
    {
        if (metric) *metric = m_Primary->metric;
        return true;
    }

    uint32_t GetGlyphOutlineW(uint32_t ch, uint32_t format, GxGlyphMetrics* metrics, uint32_t bufferSize,
                              void* buffer) override;
    uint32_t GetGlyphOutlineInCellW(uint32_t ch, const GxGlyphCell& cell, GxGlyphMetrics* metrics,
                                    uint32_t bufferSize, void* buffer) override;

private:
    uint32_t Render(uint32_t ch, const GxGlyphCell* cell, GxGlyphMetrics* metrics, uint32_t bufferSize,
                    void* buffer);

    FreeTypeRasterizer* m_Owner;
    FaceChoice* m_Choice;
    SizedFace* m_Primary;
};

class FreeTypeRasterizer final : public GxGlyphRasterizer
{
public:
    ~FreeTypeRasterizer() override
    {
        for (auto& [name, choice] : m_Choices)
            if (choice)
                for (FaceChoice::Candidate& c : choice->candidates) FcCharSetDestroy(c.chars);
        // Sizes belong to their faces.
        for (auto& [key, face] : m_Faces)
            if (face) FT_Done_Face(face);
        if (m_Library) FT_Done_FreeType(m_Library);
    }

    std::unique_ptr<GxGlyphFont> CreateFont(const GxLogFont& font) override
    {
        if (!EnsureLibrary()) return nullptr;
        FaceChoice* choice = Choose(font.FaceName);
        if (!choice) return nullptr;
        int32_t height = font.Height == 0 ? kDefaultCellHeight : font.Height;
        SizedFace* primary = GetSized(choice->primary, height, choice->standIn);
        if (!primary) return nullptr;
        return std::make_unique<FreeTypeFont>(this, choice, primary);
    }

    // The face that draws a character the primary face lacks, at the primary's em so that the
    // faces of one line match in size; none when no face has it.
    SizedFace* FallbackFor(FaceChoice& choice, uint32_t ch, FT_F26Dot6 charSize)
    {
        // Half a surrogate pair is no character of any face.
        if (ch >= 0xD800 && ch <= 0xDFFF) return nullptr;
        auto it = choice.faceOf.find(ch);
        int32_t found = it != choice.faceOf.end() ? it->second : FindCandidate(choice, ch);
        if (it == choice.faceOf.end()) choice.faceOf.emplace(ch, found);
        return found < 0 ? nullptr : GetAtEm(choice.candidates[static_cast<size_t>(found)].key, charSize);
    }

private:
    bool EnsureLibrary()
    {
        if (m_Library) return true;
        if (m_LibraryFailed) return false;
        if (FT_Init_FreeType(&m_Library) != 0) {
            m_Library = nullptr;
            m_LibraryFailed = true;
            GxPrintErrorLog(u"Error/GxGlyphRasterizer FT_Init_FreeType Failed\n");
            return false;
        }
        return true;
    }

    FaceChoice* Choose(const std::u16string& faceName)
    {
        auto it = m_Choices.find(faceName);
        if (it != m_Choices.end()) return it->second.get();
        std::unique_ptr<FaceChoice> choice;
        GxGlyphFaceInfo info;
        int index = 0;
        if (ResolveFace(faceName, info, index)) {
            choice = std::make_unique<FaceChoice>();
            choice->primary = {info.file, index};
            choice->standIn = info.standIn;
            choice->family = GxWideToUtf8(faceName.substr(0, GX_LF_FACESIZE - 1));
            // Said once per name: without it a story shows boxes, and nothing else tells why.
            if (!info.coversJapanese)
                GxPrintErrorLog(u"Warning/GxGlyphRasterizer No Japanese font(Name:\"%s\" Used:\"%s\")\n", faceName,
                                GxUtf8ToWide(info.family));
            // Which face stands in, and whether its Latin keeps the engine's half-em pitch (where
            // it does not, wide letters are narrowed to their cells): the device's report.
            else if (info.standIn)
                GxPrintDeviceLog(u"GxGlyphRasterizer Stand-in font(Name:\"%s\" Used:\"%s\" HalfEmLatin:%d)\n",
                                 faceName, GxUtf8ToWide(info.family), info.halfEmLatin ? 1 : 0);
        } else {
            GxPrintErrorLog(u"Error/GxGlyphRasterizer No font found(Name:\"%s\")\n", faceName);
        }
        auto [pos, inserted] = m_Choices.emplace(faceName, std::move(choice));
        return pos->second.get();
    }

    // fontconfig's faces for the name in its order of preference for Japanese text, cut to the
    // outline faces that add characters to those before them. (fontconfig's own cut would count
    // the characters of faces that are not drawn from.)
    void ReadCandidates(FaceChoice& choice)
    {
        choice.listRead = true;
        FcPattern* pattern = MakePattern(choice.family, FaceFor::Japanese);
        if (!pattern) return;
        FcResult result = FcResultNoMatch;
        FcFontSet* set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
        FcPatternDestroy(pattern);
        FcCharSet* seen = set ? FcCharSetCreate() : nullptr;
        for (int i = 0; seen && i < set->nfont; ++i) {
            OutlineFace face;
            if (!ReadOutlineFace(set->fonts[i], face)) continue;
            FcBool added = FcFalse;
            if (!FcCharSetMerge(seen, face.chars, &added) || !added) continue;
            FaceKey key(face.file, face.index);
            if (key == choice.primary) continue;
            FcCharSet* own = FcCharSetCreate();
            if (own && FcCharSetMerge(own, face.chars, nullptr))
                choice.candidates.push_back({std::move(key), own});
            else if (own)
                FcCharSetDestroy(own);
        }
        if (seen) FcCharSetDestroy(seen);
        if (set) FcFontSetDestroy(set);
    }

    int32_t FindCandidate(FaceChoice& choice, uint32_t ch)
    {
        if (!choice.listRead) ReadCandidates(choice);
        for (size_t i = 0; i < choice.candidates.size(); ++i) {
            const FaceChoice::Candidate& c = choice.candidates[i];
            if (!FcCharSetHasChar(c.chars, ch)) continue;
            // The face's own map decides: it is what draws.
            FT_Face face = GetFace(c.key);
            if (face && FT_IS_SCALABLE(face) && FT_Get_Char_Index(face, ch) != 0) return static_cast<int32_t>(i);
        }
        return -1;
    }

    FT_Face GetFace(const FaceKey& key)
    {
        auto it = m_Faces.find(key);
        if (it != m_Faces.end()) return it->second;
        FT_Face face = nullptr;
        if (OpenFace(m_Library, key.first, key.second, &face) != 0) {
            face = nullptr;
            GxPrintErrorLog(u"Error/GxGlyphRasterizer FT_New_Face Failed(File:\"%s\")\n", GxUtf8ToWide(key.first));
        }
        m_Faces.emplace(key, face);
        return face;
    }

    // A new size of a face at an em of charSize (26.6 pixels); false when FreeType refuses it.
    static bool NewSize(FT_Face face, FT_F26Dot6 charSize, SizedFace& sized)
    {
        if (FT_New_Size(face, &sized.size) != 0) {
            sized.size = nullptr;
            return false;
        }
        FT_Activate_Size(sized.size);
        if (FT_Set_Char_Size(face, charSize, charSize, 72, 72) != 0) {
            FT_Done_Size(sized.size);
            sized.size = nullptr;
            return false;
        }
        sized.face = face;
        sized.charSize = charSize;
        return true;
    }

    // The face scaled for a font height (GxSizeFace).
    SizedFace* GetSized(const FaceKey& key, int32_t height, bool standIn)
    {
        auto sizeKey = std::make_tuple(key, height, standIn);
        auto it = m_Sizes.find(sizeKey);
        if (it != m_Sizes.end()) return it->second.get();
        auto sized = std::make_unique<SizedFace>();
        FT_Face face = GetFace(key);
        bool ok = face != nullptr && FT_IS_SCALABLE(face);
        if (ok) {
            GxFaceLine line;
            line.unitsPerEm = face->units_per_EM ? face->units_per_EM : 2048;
            const double upem = line.unitsPerEm;
            auto isLine = [upem](double asc, double desc) {
                return asc > 0 && desc >= 0 && asc + desc >= kMinLineEms * upem && asc + desc <= kMaxLineEms * upem;
            };
            // The Windows extent as GDI takes it; a face whose extent is no line height (a math
            // face's would draw text at a fifth of its size) by its typographic line instead.
            line.ascent = upem * 0.88;
            line.descent = upem * 0.12;
            auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
            if (os2 && os2->version != 0xFFFF && isLine(os2->usWinAscent, os2->usWinDescent)) {
                line.ascent = os2->usWinAscent;
                line.descent = os2->usWinDescent;
            } else if (isLine(face->ascender, -static_cast<double>(face->descender))) {
                line.ascent = face->ascender;
                line.descent = -static_cast<double>(face->descender);
            }
            if (os2 && os2->version != 0xFFFF) {
                line.boxAscent = os2->sTypoAscender;
                line.boxDescent = -static_cast<double>(os2->sTypoDescender);
            }
            const GxFaceSize size = GxSizeFace(line, height, standIn);
            GxTextMetric& m = sized->metric;
            m.Height = size.height;
            m.Ascent = size.ascent;
            m.Descent = size.descent;
            m.InternalLeading = m.Height - static_cast<int32_t>(std::lround(size.ppem));
            auto charSize = static_cast<FT_F26Dot6>(std::lround(size.ppem * 64.0));
            if (charSize < 64) charSize = 64;
            ok = NewSize(face, charSize, *sized);
            if (ok) {
                m.MaxCharWidth = static_cast<int32_t>(face->size->metrics.max_advance >> 6);
                m.AveCharWidth = static_cast<int32_t>(std::lround(size.ppem / 2));
            }
        }
        if (!ok) {
            GxPrintErrorLog(u"Error/GxGlyphRasterizer CreateFont Failed(File:\"%s\" Height:%d)\n", GxUtf8ToWide(key.first),
                            height);
            m_Sizes.emplace(sizeKey, nullptr);
            return nullptr;
        }
        SizedFace* result = sized.get();
        m_Sizes.emplace(sizeKey, std::move(sized));
        return result;
    }

    // A fallback face at an em; its cell metrics are the primary face's.
    SizedFace* GetAtEm(const FaceKey& key, FT_F26Dot6 charSize)
    {
        auto sizeKey = std::make_pair(key, charSize);
        auto it = m_EmSizes.find(sizeKey);
        if (it != m_EmSizes.end()) return it->second.get();
        auto sized = std::make_unique<SizedFace>();
        FT_Face face = GetFace(key);
        if (!face || !NewSize(face, charSize, *sized)) {
            GxPrintErrorLog(u"Error/GxGlyphRasterizer CreateFont Failed(File:\"%s\" Em:%d)\n", GxUtf8ToWide(key.first),
                            static_cast<int32_t>(charSize >> 6));
            sized.reset();
        }
        SizedFace* result = sized.get();
        m_EmSizes.emplace(sizeKey, std::move(sized));
        return result;
    }

    FT_Library m_Library = nullptr;
    bool m_LibraryFailed = false;
    std::unordered_map<std::u16string, std::unique_ptr<FaceChoice>> m_Choices;
    std::map<FaceKey, FT_Face> m_Faces;
    std::map<std::tuple<FaceKey, int32_t, bool>, std::unique_ptr<SizedFace>> m_Sizes;
    std::map<std::pair<FaceKey, FT_F26Dot6>, std::unique_ptr<SizedFace>> m_EmSizes;
};

uint32_t FreeTypeFont::GetGlyphOutlineW(uint32_t ch, uint32_t format, GxGlyphMetrics* metrics, uint32_t bufferSize,
                                        void* buffer)
{
    if (format != GX_GGO_GRAY8_BITMAP) return GX_GDI_ERROR;
    return Render(ch, nullptr, metrics, bufferSize, buffer);
}

uint32_t FreeTypeFont::GetGlyphOutlineInCellW(uint32_t ch, const GxGlyphCell& cell, GxGlyphMetrics* metrics,
                                              uint32_t bufferSize, void* buffer)
{
    return Render(ch, &cell, metrics, bufferSize, buffer);
}

uint32_t FreeTypeFont::Render(uint32_t ch, const GxGlyphCell* cell, GxGlyphMetrics* metrics, uint32_t bufferSize,
                              void* buffer)
{
    SizedFace* sized = m_Primary;
    FT_UInt index = FT_Get_Char_Index(sized->face, ch);
    if (index == 0) {
        // Another face that has it; with none, the primary face's missing-glyph box at the
        // text's size.
        if (SizedFace* other = m_Owner->FallbackFor(*m_Choice, ch, m_Primary->charSize)) {
            sized = other;
            index = FT_Get_Char_Index(other->face, ch);
        }
    }
    FT_Face face = sized->face;
    FT_Activate_Size(sized->size);
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0)
        return GX_GDI_ERROR;
    if (cell && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) FitOutline(face->glyph->outline, *cell);
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return GX_GDI_ERROR;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows != 0 && bitmap.width != 0) return GX_GDI_ERROR;

    GxGlyphMetrics gm;
    bool empty = bitmap.rows == 0 || bitmap.width == 0;
    gm.BlackBoxX = empty ? 0 : bitmap.width;
    gm.BlackBoxY = empty ? 0 : bitmap.rows;
    gm.GlyphOriginX = empty ? 0 : slot->bitmap_left;
    gm.GlyphOriginY = empty ? 0 : slot->bitmap_top;
    gm.CellIncX = static_cast<int16_t>((slot->advance.x + 32) >> 6);
    gm.CellIncY = 0;
    if (metrics) *metrics = gm;

    uint32_t pitch = GxGray8Pitch(gm.BlackBoxX);
    uint32_t needed = pitch * gm.BlackBoxY;
    if (!buffer || bufferSize == 0 || needed == 0) return needed;
    if (bufferSize < needed) return GX_GDI_ERROR;

    // 256 coverage levels to the 65 of the outline format.
    auto* out = static_cast<uint8_t*>(buffer);
    int levels = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
    for (uint32_t y = 0; y < gm.BlackBoxY; ++y) {
        const uint8_t* src = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
        uint8_t* dst = out + static_cast<size_t>(y) * pitch;
        for (uint32_t x = 0; x < gm.BlackBoxX; ++x)
            dst[x] = static_cast<uint8_t>((src[x] * GX_GRAY8_MAX_LEVEL + levels / 2) / levels);
        for (uint32_t x = gm.BlackBoxX; x < pitch; ++x) dst[x] = 0;
    }
    return needed;
}

GxGlyphRasterizer* g_Installed = nullptr;

GxGlyphRasterizer& DefaultRasterizer()
{
    static std::unique_ptr<GxGlyphRasterizer> instance = GxCreateFreeTypeRasterizer();
    return *instance;
}

}  // namespace

GxFaceSize GxSizeFace(const GxFaceLine& line, int32_t height, bool standIn)
{
    GxFaceSize size;
    const double upem = line.unitsPerEm > 0 ? line.unitsPerEm : 2048;
    const double lineUnits = line.ascent + line.descent > 0 ? line.ascent + line.descent : upem;
    if (height > 0 && standIn) {
        // The em the asked face would have at this cell height: a Windows Gothic's line is one
        // em. The baseline sits where the stand-in's em box puts it (its typographic ascent and
        // descent, where they make one em), else where its own line does.
        const double box = line.boxAscent + line.boxDescent;
        const bool emBox = line.boxAscent > 0 && line.boxDescent >= 0 && box >= 0.9 * upem && box <= 1.1 * upem;
        const double share = emBox ? line.boxAscent / box : line.ascent / lineUnits;
        size.ppem = height;
        size.height = height;
        size.ascent = static_cast<int32_t>(std::lround(height * share));
    } else if (height > 0) {
        // GDI's rule: a positive height is the cell height, the face's own line.
        size.ppem = height * upem / lineUnits;
        size.height = height;
        size.ascent = static_cast<int32_t>(std::lround(height * line.ascent / lineUnits));
    } else {
        // A negative height is the em.
        size.ppem = -static_cast<double>(height);
        size.ascent = static_cast<int32_t>(std::lround(line.ascent * size.ppem / upem));
        size.height = size.ascent + static_cast<int32_t>(std::lround(line.descent * size.ppem / upem));
    }
    size.descent = size.height - size.ascent;
    return size;
}

std::unique_ptr<GxGlyphRasterizer> GxCreateFreeTypeRasterizer()
{
    return std::make_unique<FreeTypeRasterizer>();
}

GxGlyphRasterizer& GxGetGlyphRasterizer()
{
    return g_Installed ? *g_Installed : DefaultRasterizer();
}

void GxSetGlyphRasterizer(GxGlyphRasterizer* rasterizer)
{
    g_Installed = rasterizer;
}

bool GxResolveGlyphFace(const std::u16string& faceName, GxGlyphFaceInfo& info)
{
    int index = 0;
    return ResolveFace(faceName, info, index);
}
