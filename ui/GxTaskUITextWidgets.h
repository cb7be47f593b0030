// The widgets that carry one block of text over their picture: captions on buttons, labels and
// values on panels. The text is the base's m_Text, laid out anew at every draw from the text
// fields below (so every setter takes effect at the next draw) and drawn from the glyph atlas of
// one system font, centred on one line or left-aligned, wrapped at the client width, with an
// optional outline. The picture is rotated with the actor, the text never is.
// - GxTaskUITextButtonIs: a push button with its caption; its picture ignores m_ImageAlpha.
// - GxTaskUITextPanelIs: an image panel with text.
// - GxTaskUITextPanelFx: a picture-file panel with text, or text alone.
#pragma once

#include <cstdint>

#include "ui/GxTaskUIButton.h"
#include "ui/GxTaskUIPanel.h"
#include "ui/GxUIText.h"

// The text fields and operations over one of the picture widgets.
template <class Base>
class GxTaskUITextBlock : public Base, public GxUIDialogText
{
public:
    static constexpr int32_t kDefaultFontIndex = 2;

    GxTaskUITextBlock(GxTaskBase* parent, const char16_t* taskName, const char16_t* localName, int32_t localIndex);
    ~GxTaskUITextBlock() override;

    // The picture as the widget class draws it, then the text.
    int Draw(int32_t param, int32_t layer) override;
    // The parent's keys, then m_TextFontIndex, m_TextFontSize, m_TextColor, m_EdgeColor, m_UseEdge
    // and m_AutoAlign. A stored size is kept as it is; a stored font index that names no system
    // font is logged and becomes the default index.
    bool WriteContent(GxContentWriterBase& writer) override;
    bool ReadContent(GxContentReaderBase& reader) override;
    // The parent's part, then the module's FontIndex.
    void ApplyModule(const DBUIModuleData& module) override;

    // The font and its size from the settings; an index that names no system font is logged and
    // the default index taken instead.
    virtual void SetTextFontIndex(int32_t index);
    virtual void SetTextColor(uint32_t argb) { m_TextColor = argb; }
    virtual void SetEdgeColor(uint32_t argb) { m_EdgeColor = argb; }
    // Non-zero centres a text of one line in the client rectangle.
    virtual void SetAutoAlign(int32_t align) { m_AutoAlign = align; }
    virtual int32_t GetAutoAlign() const { return m_AutoAlign; }

    // Not stored: the owner that lays the text out as a question sets them again.
    void SetTextLineSpacing(int32_t pixels) override { m_LineSpacing = pixels; }
    int32_t GetTextLineSpacing() const override { return m_LineSpacing; }
    void SetTextKinsoku(bool on) override { m_Kinsoku = on; }
    int32_t GetTextHeight() const override;
    void SetPictureStretchY(float factor) override { m_PictureStretchY = factor; }
    void SetTextDrawnSize(int32_t pixels) override { m_DrawnSize = pixels; }

    int32_t GetTextFontIndex() const { return m_TextFontIndex; }
    int32_t GetTextFontSize() const override { return m_TextFontSize; }
    uint32_t GetTextColor() const { return m_TextColor; }
    uint32_t GetEdgeColor() const { return m_EdgeColor; }
    bool GetUseEdge() const { return m_UseEdge; }

protected:
    // The class's name in log lines.
    virtual const char* TextClassName() const = 0;
    // The picture under the text, inside the draw's scene.
    virtual void DrawTextPicture() = 0;

    int32_t m_TextFontIndex = kDefaultFontIndex;
    int32_t m_TextFontSize;
    uint32_t m_TextColor = 0xFFFFFFFFu;
    uint32_t m_EdgeColor;
    bool m_UseEdge = true;
    int32_t m_AutoAlign = 1;
    int32_t m_LineSpacing = 0;
    bool m_Kinsoku = false;
    float m_PictureStretchY = 1.0f;
    int32_t m_DrawnSize = 0;

private:
    // The size the text is laid out at: the drawn size when it is below the font's.
    int32_t LaidSize() const { return m_DrawnSize > 0 && m_DrawnSize < m_TextFontSize ? m_DrawnSize : m_TextFontSize; }
    // The text laid out into places as it is drawn; what the layout read.
    GxTextLayoutEnd LayOut(std::vector<GxUITextPlace>& places) const;
};

extern template class GxTaskUITextBlock<GxTaskUIButtonIs>;
extern template class GxTaskUITextBlock<GxTaskUIPanelIs>;
extern template class GxTaskUITextBlock<GxTaskUIPanelFx>;

class GxTaskUITextButtonIs : public GxTaskUITextBlock<GxTaskUIButtonIs>
{
public:
    GxTaskUITextButtonIs(GxTaskBase* parent, const char16_t* taskName, const char16_t* localName, int32_t localIndex);
    ~GxTaskUITextButtonIs() override;

protected:
    const char* TextClassName() const override { return "GxTaskUITextButtonIs"; }
    // The state picture at the actor's alpha, without m_ImageAlpha.
    void DrawTextPicture() override;
};

class GxTaskUITextPanelIs : public GxTaskUITextBlock<GxTaskUIPanelIs>
{
public:
    GxTaskUITextPanelIs(GxTaskBase* parent, const char16_t* taskName, const char16_t* localName, int32_t localIndex);
    ~GxTaskUITextPanelIs() override;

protected:
    const char* TextClassName() const override { return "GxTaskUITextPanelIs"; }
    void DrawTextPicture() override;
};

class GxTaskUITextPanelFx : public GxTaskUITextBlock<GxTaskUIPanelFx>
{
public:
    GxTaskUITextPanelFx(GxTaskBase* parent, const char16_t* taskName, const char16_t* localName, int32_t localIndex);
    ~GxTaskUITextPanelFx() override;

protected:
    const char* TextClassName() const override { return "GxTaskUITextPanelFx"; }
    void DrawTextPicture() override;
};
