#include "graphics/GxGDIFontMap.h"

#include <algorithm>

#include "core/GxBounds.h"
#include "core/GxCharClass.h"
#include "core/GxLog.h"
#include "graphics/GxGraphics.h"

namespace {

// A page as the device charges it: 512 x 512 at two bytes, once for GL and once for its copy.
constexpr uint64_t kPageBudgetBytes = uint64_t{GX_GDIFONTMAP_PAGE_SIZE} * GX_GDIFONTMAP_PAGE_SIZE * 2 * 2;

// The pages of every atlas, and the frame passes that pin them.
struct PagePool
{
    std::vector<GxGDIFontMapTextureParam*> pages;
    uint64_t clock = 0;
    // The serial of the open pass, or of the last one; a page drawn in it or the one before is
    // pinned.
    uint64_t pass = 0;
    int depth = 0;
    // Said for the passes that found no page for a glyph, until a pass finds one for each.
    bool refusedInPass = false;
    bool said = false;
    // The device refused a page with this much held: not asked again until less is held.
    uint64_t refusedAtBytes = 0;
};

PagePool& Pool()
{
    // Never destroyed: the global atlases leave their pages here until the process ends.
    static PagePool* pool = new PagePool();
    return *pool;
}

bool Pinned(const GxGDIFontMapTextureParam& page)
{
    return page.lastPass + 1 >= Pool().pass;
}

}  // namespace

void GxGDIFontMap::BeginFramePass()
{
    PagePool& pool = Pool();
    if (pool.depth++ > 0) return;
    ++pool.pass;
    pool.refusedInPass = false;
}

void GxGDIFontMap::EndFramePass()
{
    PagePool& pool = Pool();
    if (--pool.depth > 0) return;
    if (!pool.refusedInPass) pool.said = false;
}

size_t GxGDIFontMap::GetSharePages()
{
    GxDevice* device = GxGraphics::GetDevice();
    const uint64_t budget = device ? device->GetTextureBudget() : kGxBoundTextureBytes;
    return static_cast<size_t>(std::max<uint64_t>(1, budget / kGxBoundGlyphAtlasShareDivisor / kPageBudgetBytes));
}

size_t GxGDIFontMap::GetAllPageCount() { return Pool().pages.size(); }

void GxGDIFontMap::Touch(GxGDIFontMapTextureParam& page)
{
    PagePool& pool = Pool();
    page.lastUse = ++pool.clock;
    page.lastPass = pool.pass;
}

GxGDIFontMap::GxGDIFontMap() : m_FaceName(GX_DEFAULT_FONT_FACE) {}

GxGDIFontMap::~GxGDIFontMap()
{
    Clear();
}

void GxGDIFontMap::SetFont(int32_t fontSize, const char16_t* faceName)
{
    Clear();
    m_FontSize = fontSize;
    m_FaceName = faceName ? std::u16string(faceName) : std::u16string(GX_DEFAULT_FONT_FACE);
}

void GxGDIFontMap::Clear()
{
    m_Glyphs.clear();
    m_Current = nullptr;
    std::vector<GxGDIFontMapTextureParam*>& all = Pool().pages;
    std::erase_if(all, [this](const GxGDIFontMapTextureParam* p) { return p->owner == this; });
    m_Pages.clear();
    m_Picture.reset();
    m_PictureColumns = 0;
}

void GxGDIFontMap::SetPictureTexture(std::unique_ptr<GxTexture> texture, uint32_t columns)
{
    m_Picture = std::move(texture);
    m_PictureColumns = m_Picture ? columns : 0;
}

GxGlyphRecord GxGDIFontMap::GetPictureCell(char32_t c) const
{
    GxGlyphRecord r;
    if (!m_Picture || !m_Picture->GetD3DTexture() || m_PictureColumns == 0) return r;
    uint32_t i = c - 0xE000u;
    int32_t s = m_FontSize;
    r.texture = m_Picture.get();
    r.left = s * static_cast<int32_t>(i % m_PictureColumns);
    r.top = s * static_cast<int32_t>(i / m_PictureColumns);
    r.width = s;
    r.height = s;
    r.widthClass = 2;
    r.uLeft = m_Picture->GetU(static_cast<float>(r.left));
    r.vTop = m_Picture->GetV(static_cast<float>(r.top));
    r.uRight = m_Picture->GetU(static_cast<float>(r.left + s));
    r.vBottom = m_Picture->GetV(static_cast<float>(r.top + s));
    return r;
}

bool GxGDIFontMap::OpenPage()
{
    auto page = std::make_unique<GxGDIFontMapTextureParam>();
    // Every page carries the same name and stays outside the texture factory. Without a device a
    // page still takes its glyphs (they show empty): there is nothing to draw them with anyway.
    const bool made =
        page->texture.CreateTexture(u"GDIFontMap", GX_GDIFONTMAP_PAGE_SIZE, GX_GDIFONTMAP_PAGE_SIZE, GXFMT_A4R4G4B4, 1);
    GxDevice* device = GxGraphics::GetDevice();
    if (!made && device) {
        Pool().refusedAtBytes = device->GetTextureBytes();
        return false;
    }
    page->texture.SetFontName(m_FaceName);
    page->owner = this;
    m_Current = page.get();
    Pool().pages.push_back(page.get());
    m_Pages.push_back(std::move(page));
    return true;
}

void GxGDIFontMap::DropPage(GxGDIFontMapTextureParam* page)
{
    for (char32_t c : page->glyphs) m_Glyphs.erase(c);
    if (m_Current == page) m_Current = nullptr;
    std::erase(Pool().pages, page);
    std::erase_if(m_Pages, [page](const std::unique_ptr<GxGDIFontMapTextureParam>& p) { return p.get() == page; });
}

bool GxGDIFontMap::NewPage()
{
    PagePool& pool = Pool();
    GxDevice* device = GxGraphics::GetDevice();
    auto roomInBudget = [&] {
        if (!device) return true;
        const uint64_t held = device->GetTextureBytes(), budget = device->GetTextureBudget();
        if (pool.refusedAtBytes != 0 && held >= pool.refusedAtBytes) return false;
        return held <= budget && budget - held >= kPageBudgetBytes;
    };
    if (pool.pages.size() >= GetSharePages() || !roomInBudget()) {
        // The least recently drawn page that this frame does not draw from is given back.
        GxGDIFontMapTextureParam* oldest = nullptr;
        for (GxGDIFontMapTextureParam* p : pool.pages)
            if (!Pinned(*p) && (!oldest || p->lastUse < oldest->lastUse)) oldest = p;
        if (!oldest) return false;
        oldest->owner->DropPage(oldest);
        if (!roomInBudget()) return false;
    }
    if (!OpenPage()) return false;
    pool.refusedAtBytes = 0;
    return true;
}

GxGlyphRecord GxGDIFontMap::MakeGlyph(char32_t c)
{
    // The page layout follows the page's nominal size, so that without a device a page still
    // takes its share of glyphs (they show empty) instead of one page per glyph.
    constexpr auto pageSize = static_cast<int32_t>(GX_GDIFONTMAP_PAGE_SIZE);
    if ((!m_Current || m_Current->rowTopY + m_FontSize >= pageSize) && !NewPage()) {
        PagePool& pool = Pool();
        pool.refusedInPass = true;
        if (!pool.said) {
            pool.said = true;
            GxDevice* device = GxGraphics::GetDevice();
            GxPrintErrorLog(u"Error/GxGDIFontMap GetGlyph: no page for a glyph(%u pages held, a share of %u, "
                            u"%I64u MiB of %I64u MiB of textures held); glyphs past it are not drawn\n",
                            static_cast<uint32_t>(pool.pages.size()), static_cast<uint32_t>(GetSharePages()),
                            device ? device->GetTextureBytes() >> 20 : 0, device ? device->GetTextureBudget() >> 20 : 0);
        }
        return GxGlyphRecord();
    }
    GxGDIFontMapTextureParam& page = *m_Current;
    GxTextureText& texture = page.texture;

    GxGlyphRecord r;
    r.texture = &texture;
    r.widthClass = GxGetCharWidth(c);
    r.left = page.cursorX;
    r.top = page.rowTopY;
    r.width = m_FontSize * r.widthClass / 2;
    r.height = m_FontSize;
    r.uLeft = texture.GetU(static_cast<float>(r.left));
    r.vTop = texture.GetV(static_cast<float>(r.top));
    r.uRight = texture.GetU(static_cast<float>(r.left + r.width));
    r.vBottom = texture.GetV(static_cast<float>(r.top + r.height));

    std::u16string one;
    GxAppendCodePoint(one, c);
    texture.DrawText(one, page.cursorX, page.rowTopY, m_FontSize, 0xFFFFFFFFu);

    page.cursorX += r.width;
    if (page.cursorX + m_FontSize >= pageSize) {
        page.cursorX = 0;
        page.rowTopY += m_FontSize;
    }
    page.glyphs.push_back(c);
    Touch(page);
    m_Glyphs.emplace(c, Glyph{r, &page});
    return r;
}
