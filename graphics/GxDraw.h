// The pieces the immediate draws of GxGraphics (GxGraphics.h) are built from, and the two text
// draws written over the operations they need of a font, so that they serve the bitmap font and
// the glyph atlas (and stand-ins in tests) alike.
//
// Bitmap font: GetStringWidth (text), GetHeight (), GetGlyphWidth (code), GetGlyphUV (float[4],
// code) and GetD3DTexture (). Glyph atlas: GetGlyph (code) giving a record with texture (a
// GxTexture*), left, top, width and height, and GetFontSize (). Both lay their text out through
// GxLayoutText, so a string of any length draws what can show.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/GxCharClass.h"
#include "core/GxMath.h"
#include "graphics/GxGraphics.h"
#include "graphics/GxTextLayout.h"

// The matrix of a w x h block drawn at (x, y): scaled and rotated about its pivot (fractions of
// the block), the pivot placed on (x, y), then the global draw matrix and the half-pixel shift.
GxMatrix GxMakeDrawMatrix(float x, float y, float w, float h, const GxVector2& scale, const GxVector3& rotation,
                          const GxVector2& pivot);

// Whether the points lie wholly left of, right of, above or below the current viewport.
bool GxIsOutsideViewport(const GxScreenVertex* vertices, uint32_t count);

// Sends one fan of four vertices: the blend preset on stage 0, the texture (or none), then the
// draw call.
void GxDrawFan(const GxScreenVertex vertices[4], GxDeviceTexture* texture, int32_t blend);

// The quad of a local rectangle through a matrix with a UV rectangle (u0, v0, u1, v1), unless it
// lies wholly outside the viewport.
void GxDrawLocalQuad(const GxMatrix& matrix, const GxFRect& local, const GxFRect& uv, GxDeviceTexture* texture,
                     GxColor diffuse, GxColor specular, int32_t blend);

// Whether a draw through the matrix lands texel for pixel: no scale and no turn (the position
// may be anywhere).
bool GxIsOwnSize(const GxMatrix& matrix);

// Glyphs sit edge to edge in their pictures, so every glyph is drawn from its own cell only: a
// glyph at its own size is point sampled (each pixel takes a texel of the cell, wherever the
// glyph lands) with its cell inset by a sliver of a texel, and a scaled or turned one has its
// cell inset by half a texel, so that filtering never reaches the next cell. The point sampling
// holds for the draws while the object lives; the sampler's filters are as they were afterwards.
class GxGlyphSampling
{
public:
    explicit GxGlyphSampling(bool ownSize);
    ~GxGlyphSampling();
    GxGlyphSampling(const GxGlyphSampling&) = delete;
    GxGlyphSampling& operator=(const GxGlyphSampling&) = delete;
    // The texture coordinates of a cell as drawn, of a w x h texture.
    GxFRect Cell(const GxFRect& uv, float textureWidth, float textureHeight) const;

private:
    bool m_OwnSize;
    bool m_Restore = false;
    uint32_t m_Mag = 0, m_Min = 0;
};

// The size of a device texture's first level (0 x 0 without one).
void GxDeviceTextureSize(GxDeviceTexture* texture, float* width, float* height);

template <class Font>
void GxDrawTextFontDataOf(Font& font, std::u16string_view text, float x, float y, const GxVector2& scale,
                          const GxVector3& rotation, const GxVector2& pivot, GxColor diffuse, GxColor specular,
                          int32_t blend)
{
    if (text.empty()) return;
    static std::vector<GxTextPlace> places;
    GxTextWalk walk;
    walk.advance = [](void* f, char32_t c) -> int64_t { return static_cast<Font*>(f)->GetGlyphWidth(c); };
    walk.font = &font;
    const GxTextLayoutEnd laid = GxLayoutText(places, text, walk);
    const float w = static_cast<float>(font.GetStringWidth(text.substr(0, laid.read)));
    const float h = static_cast<float>(font.GetHeight());
    const GxMatrix m = GxMakeDrawMatrix(x, y, w, h, scale, rotation, pivot);
    GxDeviceTexture* texture = font.GetD3DTexture();
    float tw = 0.0f, th = 0.0f;
    GxDeviceTextureSize(texture, &tw, &th);
    const GxGlyphSampling sampling(GxIsOwnSize(m));
    for (const GxTextPlace& p : places) {
        const float pen = static_cast<float>(p.x);
        const float gw = static_cast<float>(font.GetGlyphWidth(p.c));
        float uv[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        const bool known = font.GetGlyphUV(uv, p.c);
        if (!known) uv[0] = uv[1] = uv[2] = uv[3] = 0.0f;
        const GxFRect cell(uv[0], uv[1], uv[2], uv[3]);
        GxDrawLocalQuad(m, GxFRect(pen, 0.0f, pen + gw, h), known ? sampling.Cell(cell, tw, th) : cell, texture,
                        diffuse, specular, blend);
    }
}

template <class Glyph>
void GxDrawGlyphOf(const Glyph& glyph, float x, float y, const GxVector2& scale, GxColor diffuse, GxColor specular,
                   int32_t blend)
{
    // An empty page has no size to take texture coordinates from: nothing is drawn.
    if (!glyph.texture || !glyph.texture->GetD3DTexture() || glyph.texture->GetWidth() == 0 ||
        glyph.texture->GetHeight() == 0)
        return;
    const float l = static_cast<float>(glyph.left), t = static_cast<float>(glyph.top);
    const float w = static_cast<float>(glyph.width), h = static_cast<float>(glyph.height);
    const GxMatrix m = GxMakeDrawMatrix(x, y, w, h, scale, GxVector3(), GxVector2());
    const float tw = static_cast<float>(glyph.texture->GetWidth());
    const float th = static_cast<float>(glyph.texture->GetHeight());
    const GxGlyphSampling sampling(GxIsOwnSize(m));
    GxDrawLocalQuad(m, GxFRect(0.0f, 0.0f, w, h),
                    sampling.Cell(GxFRect(l / tw, t / th, (l + w) / tw, (t + h) / th), tw, th),
                    glyph.texture->GetD3DTexture(), diffuse, specular, blend);
}

template <class Glyph>
void GxDrawGlyphEdgeOf(const Glyph& glyph, float x, float y, float d, const GxVector2& scale, GxColor diffuse,
                       GxColor specular, int32_t blend)
{
    const GxGlyphSampling sampling(GxIsOwnSize(GxMakeDrawMatrix(x, y, 1.0f, 1.0f, scale, GxVector3(), GxVector2())));
    GxDrawGlyphOf(glyph, x - d, y - d, scale, diffuse, specular, blend);
    GxDrawGlyphOf(glyph, x + d, y + d, scale, diffuse, specular, blend);
    GxDrawGlyphOf(glyph, x + d, y - d, scale, diffuse, specular, blend);
    GxDrawGlyphOf(glyph, x - d, y + d, scale, diffuse, specular, blend);
}

template <class FontMap>
void GxDrawTextGDIFontMapOf(FontMap& fontMap, std::u16string_view text, float x, float y, const GxVector2& scale,
                            GxColor diffuse, GxColor specular, int32_t blend)
{
    static std::vector<GxTextPlace> places;
    GxTextWalk walk;
    walk.fontSize = fontMap.GetFontSize();
    walk.lineBreak = u'\n';
    GxLayoutText(places, text, walk);
    // One sampling for the whole string: its glyphs share the scale.
    const GxGlyphSampling sampling(GxIsOwnSize(GxMakeDrawMatrix(x, y, 1.0f, 1.0f, scale, GxVector3(), GxVector2())));
    for (const GxTextPlace& p : places) {
        const auto glyph = fontMap.GetGlyph(p.c);
        if (glyph.texture)
            GxDrawGlyphOf(glyph, x + static_cast<float>(p.x) * scale.x, y + static_cast<float>(p.y) * scale.y, scale,
                          diffuse, specular, blend);
    }
}
