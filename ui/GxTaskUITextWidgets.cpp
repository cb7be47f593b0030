/*
 * Adds a caption to three kinds of widget: an image button, an image panel and a drawn panel.
 * GxTaskUITextBlock is a template over the widget's base class and holds the font, colours,
 * outline and alignment. Its Draw asks the subclass for the widget's picture through
 * DrawTextPicture, then lays the text out and draws it over the picture. Saving writes the base's
 * fields first and then the caption's. The three concrete classes set their task type and pick how
 * their picture is drawn.
 */
#include "ui/GxTaskUITextWidgets.h"

#include <algorithm>


#include "ui/DBUIModuleData.h"
#include "core/GxContentReader.h"
#include "core/GxContentWriter.h"
#include "core/GxLog.h"
#include "graphics/GxFontGlobals.h"
#include "graphics/GxGraphics.h"
#include "ui/GxMessageLayout.h"
#include "ui/GxUIText.h"

namespace {

// Pictures and glyphs are sampled pixel for pixel, with no smoothing.
constexpr uint32_t kPointFilter = 1;

}  // namespace

template <class Base>
GxTaskUITextBlock<Base>::GxTaskUITextBlock(GxTaskBase* parent, const char16_t* taskName, const char16_t* localName,
                                           int32_t localIndex)
    : Base(parent, taskName, localName, localIndex),
      m_TextFontSize(GxUIFontSize(kDefaultFontIndex)),
      m_EdgeColor(GxUISystemEdgeColor())
{
}

template <class Base>
GxTaskUITextBlock<Base>::~GxTaskUITextBlock() = default;

template <class Base>
void GxTaskUITextBlock<Base>::SetTextFontIndex(int32_t index)
{
    // An index with no system font is logged and replaced, so m_TextFontSize always comes from a
    // font that exists.
    if (!GxUIIsFontIndex(index)) {
        GxPrintErrorLogA("%s/SetTextFontIndex: no system font %d, font %d taken\n", TextClassName(), index,
                         kDefaultFontIndex);
        index = kDefaultFontIndex;
    }
    m_TextFontIndex = index;
    m_TextFontSize = GxUIFontSize(index);
}

template <class Base>
void GxTaskUITextBlock<Base>::ApplyModule(const DBUIModuleData& module)
{
    // The base applies the module first; then the module's FontIndex sets the font, falling back
    // to the default when it is out of range.
    Base::ApplyModule(module);
    SetTextFontIndex(module.FontIndex);
}

template <class Base>
int GxTaskUITextBlock<Base>::Draw(int32_t param, int32_t layer)
{
    (void)param; (void)layer;
    if (!this->IsUIVisible()) return 0;
    const GxActorVisualParam& v = this->m_Visual;
    GxGraphics::BeginScene();
    GxGraphics::SetDefaultRenderState();
    GxGraphics::SetTextureFilter(kPointFilter);
    // v refers to m_Visual itself, so the scale must be put back before the text is drawn. For
    // example, with a scale of 2 and a stretch of 1.5, the picture is drawn at 3 and the text at
    // 2.
    if (m_PictureStretchY != 1.0f) {
        // The picture grows with the widget; the text keeps its size.
        const float scaleY = this->m_Visual.m_Scale.y;
        this->m_Visual.m_Scale.y = scaleY * m_PictureStretchY;
        DrawTextPicture();
        this->m_Visual.m_Scale.y = scaleY;
    } else {
        DrawTextPicture();
    }
    if (!this->m_Text.empty()) {
        // Kept between draws: a screen's captions are laid out every frame.
        static thread_local std::vector<GxUITextPlace> places;
        LayOut(places);
        // Both colours have their alpha scaled by the actor's alpha. The last argument scales the
        // glyphs by LaidSize over the font size, for example 30 / 15 = 2. The divisor is at least
        // 1, so a stored size of 0 or below cannot divide by zero.
        GxUIDrawTextPlaces(places, m_TextFontIndex, this->GetAbsolutePos(), v.m_Scale,
                           GxUIScaleColorAlpha(m_TextColor, v.m_Alpha), GxUIScaleColorAlpha(m_EdgeColor, v.m_Alpha),
                           m_UseEdge, v.m_BlendMode,
                           static_cast<float>(LaidSize()) / static_cast<float>(std::max(1, m_TextFontSize)));
    }
    GxGraphics::EndScene();
    return 0;
}

template <class Base>
GxTextLayoutEnd GxTaskUITextBlock<Base>::LayOut(std::vector<GxUITextPlace>& places) const
{
    // The line-break rules are built every time but are only passed to the layout when m_Kinsoku
    // is set.
    const GxKinsoku rules = GxUIKinsoku(true);
    return GxUILayoutTextBlock(places, this->m_Text, LaidSize(), this->m_ClientLeft, this->m_ClientTop,
                               this->m_ClientWidth, m_AutoAlign, GxUILineBreakChar(), m_LineSpacing,
                               m_Kinsoku ? &rules : nullptr);
}

template <class Base>
int32_t GxTaskUITextBlock<Base>::GetTextHeight() const
{
    if (this->m_Text.empty()) return 0;
    std::vector<GxUITextPlace> places;
    const GxTextLayoutEnd laid = LayOut(places);
    // A wrap after the last character begins no line that shows.
    const int64_t lines = laid.line + 1 - (laid.x == 0 && laid.line > 0 && !places.empty() ? 1 : 0);
    // The height is the lines times the size plus one spacing between each pair of lines. For
    // example, 2 lines at size 15 with spacing 3 give 33. The total is computed in 64 bits and
    // saturated.
    return GxMessageSaturate(lines * LaidSize() + (lines - 1) * int64_t{m_LineSpacing});
}

template <class Base>
bool GxTaskUITextBlock<Base>::WriteContent(GxContentWriterBase& w)
{
    // The fields are written in the same order that ReadContent reads them.
    Base::WriteContent(w);
    w.WriteGxS32("m_TextFontIndex", m_TextFontIndex);
    w.WriteGxS32("m_TextFontSize", m_TextFontSize);
    w.WriteGxU32("m_TextColor", m_TextColor);
    w.WriteGxU32("m_EdgeColor", m_EdgeColor);
    w.WriteGxBool("m_UseEdge", m_UseEdge);
    w.WriteGxS32("m_AutoAlign", m_AutoAlign);
    return w.GetErrorCount() == 0;
}

template <class Base>
bool GxTaskUITextBlock<Base>::ReadContent(GxContentReaderBase& r)
{
    Base::ReadContent(r);
    r.ReadGxS32("m_TextFontIndex", m_TextFontIndex);
    r.ReadGxS32("m_TextFontSize", m_TextFontSize);
    r.ReadGxU32("m_TextColor", m_TextColor);
    r.ReadGxU32("m_EdgeColor", m_EdgeColor);
    r.ReadGxBool("m_UseEdge", m_UseEdge);
    r.ReadGxS32("m_AutoAlign", m_AutoAlign);
    // Only the index is replaced here. The font size stays as it was stored.
    if (!GxUIIsFontIndex(m_TextFontIndex)) {
        GxPrintErrorLogA("%s/ReadContent: no system font %d, font %d taken\n", TextClassName(), m_TextFontIndex,
                         kDefaultFontIndex);
        m_TextFontIndex = kDefaultFontIndex;
    }
    return r.GetErrorCount() == 0;
}

// These explicit instantiations give the three bases their template members, which are defined
// only in this file.
template class GxTaskUITextBlock<GxTaskUIButtonIs>;
template class GxTaskUITextBlock<GxTaskUIPanelIs>;
template class GxTaskUITextBlock<GxTaskUIPanelFx>;

// ---- the three classes ----

GxTaskUITextButtonIs::GxTaskUITextButtonIs(GxTaskBase* parent, const char16_t* taskName, const char16_t* localName,
                                           int32_t localIndex)
    : GxTaskUITextBlock<GxTaskUIButtonIs>(parent, taskName, localName, localIndex)
{
    SetTaskType(GxUIModuleType::TextButtonIs);
}

GxTaskUITextButtonIs::~GxTaskUITextButtonIs() = default;

void GxTaskUITextButtonIs::DrawTextPicture() { DrawPicture(1.0f); }

GxTaskUITextPanelIs::GxTaskUITextPanelIs(GxTaskBase* parent, const char16_t* taskName, const char16_t* localName,
                                         int32_t localIndex)
    : GxTaskUITextBlock<GxTaskUIPanelIs>(parent, taskName, localName, localIndex)
{
    SetTaskType(GxUIModuleType::TextPanelIs);
}

GxTaskUITextPanelIs::~GxTaskUITextPanelIs() = default;

// The call is qualified so that it draws only the panel's picture. An unqualified Draw would call
// the text block's Draw again and never end.
void GxTaskUITextPanelIs::DrawTextPicture() { GxTaskUIPanelIs::Draw(0, 0); }

GxTaskUITextPanelFx::GxTaskUITextPanelFx(GxTaskBase* parent, const char16_t* taskName, const char16_t* localName,
                                         int32_t localIndex)
    : GxTaskUITextBlock<GxTaskUIPanelFx>(parent, taskName, localName, localIndex)
{
    SetTaskType(GxUIModuleType::TextPanelFx);
}

GxTaskUITextPanelFx::~GxTaskUITextPanelFx() = default;

// Qualified for the same reason: it draws the drawn panel's picture without going back into the
// caption's Draw.
void GxTaskUITextPanelFx::DrawTextPicture() { GxTaskUIPanelFx::Draw(0, 0); }
