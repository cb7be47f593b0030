/*
 * Builds screen-space quads for textured, tiled, coloured and glyph draws and sends them to the
 * device as four-vertex triangle fans. Each draw transforms its local corners by a matrix taken
 * from the global draw matrix, which the textured draws shift by half a pixel. Quads whose
 * vertices all lie beyond one viewport edge are dropped, and the rest go to GxDrawFan, which sets
 * blend, texture and vertex format before drawing. The fan, glyph-sampling and glyph calls first
 * pass their arguments to a GxRecordedCall and stop when it reports Skip; the GxKeyAdd overloads
 * here add textures, glyphs and the draw placement to its key.
 */
#include "graphics/GxDraw.h"

#include <cmath>
#include <vector>

#include "graphics/GxDrawRecording.h"
#include "graphics/GxFontData.h"
#include "graphics/GxGDIFontMap.h"
#include "graphics/GxRenderState.h"
#include "graphics/GxTexture.h"
#include "graphics/GxTextureFlex.h"

namespace {

// Added to x and y after the draw matrix, so the shift acts in screen space and is not scaled or
// rotated with the sprite.
constexpr float kHalfPixel = -0.5f;

// Always gives z 0 and rhw 1, so any z from the transform is dropped; only the five-point draw
// keeps the transformed z.
GxScreenVertex Vertex(const GxVector3& p, GxColor diffuse, GxColor specular, float u, float v)
{
    return GxScreenVertex{p.x, p.y, 0.0f, 1.0f, diffuse, specular, u, v};
}

// The draw matrix with the half-pixel shift of the textured draws.
GxMatrix ShiftedDrawMatrix()
{
    GxMatrix m = GxGraphics::GetDrawMatrix();
    m.AddTranslation(kHalfPixel, kHalfPixel, 0.0f);
    return m;
}

// The two fans around the centre: (top-left, bottom-left, centre, top-right) and (centre,
// bottom-left, bottom-right, top-right).
void DrawFivePointFans(const GxScreenVertex p[5], GxDeviceTexture* texture, int32_t blend)
{
    // Each fan of four makes two triangles: (0,1,4),(0,4,3) and (4,1,2),(4,2,3). Together they
    // cover the quad, and the centre vertex's colour blends towards all four corners.
    const GxScreenVertex first[4] = {p[0], p[1], p[4], p[3]};
    const GxScreenVertex second[4] = {p[4], p[1], p[2], p[3]};
    GxDrawFan(first, texture, blend);
    GxDrawFan(second, texture, blend);
}

// An empty marker. When passed to a GxRecordedCall, the overload below adds the draw matrix and
// viewport to the key, because a glyph's output depends on them although they are not among its
// arguments.
struct RecordedPlacement
{
};

void GxKeyAdd(GxDrawKey& key, RecordedPlacement) { GxKeyAddDrawPlacement(key); }

}  // namespace

// A null texture is keyed as 0, so every untextured draw adds the same value.
void GxKeyAddTexture(GxDrawKey& key, GxDeviceTexture* texture) { key.Add(texture ? texture->Identity() : uint64_t{0}); }

void GxKeyAddDrawPlacement(GxDrawKey& key)
{
    // The matrix is hashed as raw bytes, so padding would put undefined bytes into the key.
    static_assert(sizeof(GxMatrix) == 16 * sizeof(float), "no padding");
    key.AddBytes(&GxGraphics::GetDrawMatrix(), sizeof(GxMatrix));
    // The viewport is keyed because the culling in GxIsOutsideViewport depends on it.
    GxRectL viewport;
    GxGraphics::GetViewport(&viewport);
    key.Add(viewport.left);
    key.Add(viewport.top);
    key.Add(viewport.right);
    key.Add(viewport.bottom);
}

// A glyph as its draw reads it: the page by value too, as the quad is made from its size.
static void GxKeyAdd(GxDrawKey& key, const GxGlyphRecord& glyph)
{
    // For a null page only the pointer is added. The device texture and the page size are read
    // only when the page exists.
    key.Add(glyph.texture);
    if (glyph.texture) {
        key.Add(glyph.texture->GetD3DTexture());
        key.Add(glyph.texture->GetWidth());
        key.Add(glyph.texture->GetHeight());
    }
    key.Add(glyph.left);
    key.Add(glyph.top);
    key.Add(glyph.width);
    key.Add(glyph.height);
}

GxMatrix GxMakeDrawMatrix(float x, float y, float w, float h, const GxVector2& scale, const GxVector3& rotation,
                          const GxVector2& pivot)
{
    // The pivot is a fraction of the drawn size. For example, pivot (0.5, 0.5) with w 100 and h 40
    // gives a point of (50, 20) in pixels, and the translation by (-50, -20) is then added to the
    // matrix built around that point.
    const float px = pivot.x * w, py = pivot.y * h;
    GxMatrix m;
    m.SetWorldZXY(GxVector3(x, y, 0.0f), rotation, GxVector3(scale.x, scale.y, 1.0f), GxVector3(px, py, 0.0f));
    m.AddTranslation(-px, -py, 0.0f);
    // The sprite's own transform comes first and the global draw matrix second. The half-pixel
    // shift is added last, after both.
    m *= GxGraphics::GetDrawMatrix();
    m.AddTranslation(kHalfPixel, kHalfPixel, 0.0f);
    return m;
}

bool GxIsOutsideViewport(const GxScreenVertex* v, uint32_t count)
{
    GxRectL vp;
    GxGraphics::GetViewport(&vp);
    const float left = static_cast<float>(vp.left), top = static_cast<float>(vp.top);
    const float right = static_cast<float>(vp.right), bottom = static_cast<float>(vp.bottom);
    // A quad is culled only when every vertex is beyond the same edge. Vertices beyond different
    // edges, as around a corner, keep it drawn. With zero vertices all four flags stay true, so an
    // empty list counts as outside.
    bool allLeft = true, allRight = true, allAbove = true, allBelow = true;
    for (uint32_t i = 0; i < count; ++i) {
        allLeft = allLeft && v[i].x < left;
        allRight = allRight && v[i].x > right;
        allAbove = allAbove && v[i].y < top;
        allBelow = allBelow && v[i].y > bottom;
    }
    return allLeft || allRight || allAbove || allBelow;
}

bool GxIsOwnSize(const GxMatrix& matrix)
{
    // Checks only the 2x2 linear part: true when there is no scale, shear or rotation about z.
    // Translation is ignored.
    return matrix.m[0][0] == 1.0f && matrix.m[1][1] == 1.0f && matrix.m[0][1] == 0.0f && matrix.m[1][0] == 0.0f;
}

GxGlyphSampling::GxGlyphSampling(bool ownSize) : m_OwnSize(ownSize)
{
    // Point filtering is forced only for own-size glyphs, and only when the current states can be
    // read and are not both point already. In that case m_Restore marks that the destructor must
    // put them back. Otherwise the device is left untouched.
    const GxRecordedCall call(GxRecordedOp::GlyphSampling, ownSize, true);
    if (call.Skip()) return;
    GxDevice* device = ownSize ? GxGraphics::GetDevice() : nullptr;
    if (!device || GxFailed(device->GetSamplerState(0, GXSAMP_MAGFILTER, &m_Mag)) ||
        GxFailed(device->GetSamplerState(0, GXSAMP_MINFILTER, &m_Min)))
        return;
    if (m_Mag == GXTEXF_POINT && m_Min == GXTEXF_POINT) return;
    device->SetSamplerState(0, GXSAMP_MAGFILTER, GXTEXF_POINT);
    device->SetSamplerState(0, GXSAMP_MINFILTER, GXTEXF_POINT);
    m_Restore = true;
}

GxGlyphSampling::~GxGlyphSampling()
{
    const GxRecordedCall call(GxRecordedOp::GlyphSampling, m_OwnSize, false);
    if (call.Skip()) return;
    // Restores the filters only when the constructor changed them.
    GxDevice* device = m_Restore ? GxGraphics::GetDevice() : nullptr;
    if (!device) return;
    device->SetSamplerState(0, GXSAMP_MAGFILTER, m_Mag);
    device->SetSamplerState(0, GXSAMP_MINFILTER, m_Min);
}

GxFRect GxGlyphSampling::Cell(const GxFRect& uv, float textureWidth, float textureHeight) const
{
    // A texture with no size would divide by zero, so the cell is returned unchanged.
    if (textureWidth <= 0.0f || textureHeight <= 0.0f) return uv;
    // Towards the cell's middle on each side, the cell's own direction kept: half a texel where
    // filtering reaches half a texel out; a sliver at the own size, where a glyph placed on a
    // half pixel samples exactly on its texels' edges and the outer edges would be the
    // neighbours' (the texel a pixel centre takes stays the same wherever it is not on an edge).
    const float inset = m_OwnSize ? 1.0f / 16.0f : 0.5f;
    // For example, with inset 0.5 and width 256, du is about 0.00195. When the rect is reversed
    // (right < left), du is negative, so both edges still move inwards.
    const float du = (uv.right >= uv.left ? inset : -inset) / textureWidth;
    const float dv = (uv.bottom >= uv.top ? inset : -inset) / textureHeight;
    return GxFRect(uv.left + du, uv.top + dv, uv.right - du, uv.bottom - dv);
}

void GxDeviceTextureSize(GxDeviceTexture* texture, float* width, float* height)
{
    GxSurfaceDesc desc{};
    // Both sizes are 0 when the texture is null or its top level cannot be described.
    const bool known = texture && GxSucceeded(texture->GetLevelDesc(0, &desc));
    *width = known ? static_cast<float>(desc.Width) : 0.0f;
    *height = known ? static_cast<float>(desc.Height) : 0.0f;
}

void GxDrawFan(const GxScreenVertex vertices[4], GxDeviceTexture* texture, int32_t blend)
{
    const GxRecordedCall call(GxRecordedOp::Fan, GxRecordedVertices{vertices, 4}, texture, blend);
    if (call.Skip()) return;
    GxDevice* device = GxGraphics::GetDevice();
    if (!device) return;
    GxGraphics::SetBlendMode(0, blend);
    GxGraphics::SetTexture(0, texture);
    // Draws with fixed-function processing: no vertex shader, and the screen-vertex format. Two
    // primitives in a fan use exactly the four vertices given.
    GxGraphics::SetSoftwareVertexProcessing(0, 0);
    device->SetVertexShader(nullptr);
    device->SetFVF(GXFVF_SCREENVERTEX);
    device->DrawPrimitiveUP(GXPT_TRIANGLEFAN, 2, vertices, sizeof(GxScreenVertex));
}

void GxDrawLocalQuad(const GxMatrix& m, const GxFRect& local, const GxFRect& uv, GxDeviceTexture* texture,
                     GxColor diffuse, GxColor specular, int32_t blend)
{
    // The corners go top-left, bottom-left, bottom-right, top-right, the fan order used by every
    // quad here.
    const GxScreenVertex v[4] = {
        Vertex(GxVector3(local.left, local.top, 0.0f) * m, diffuse, specular, uv.left, uv.top),
        Vertex(GxVector3(local.left, local.bottom, 0.0f) * m, diffuse, specular, uv.left, uv.bottom),
        Vertex(GxVector3(local.right, local.bottom, 0.0f) * m, diffuse, specular, uv.right, uv.bottom),
        Vertex(GxVector3(local.right, local.top, 0.0f) * m, diffuse, specular, uv.right, uv.top),
    };
    if (GxIsOutsideViewport(v, 4)) return;
    GxDrawFan(v, texture, blend);
}

void GxGraphics::DrawTexture(GxTexture* texture, float x, float y, const GxFRect& source, const GxVector2& scale,
                             const GxVector3& rotation, const GxVector2& pivot, const GxVector2& uvOffset,
                             GxColor diffuse, GxColor specular, int32_t blend)
{
    // An empty texture has no size to take texture coordinates from: nothing is drawn.
    if (!texture || !texture->GetD3DTexture() || texture->GetWidth() == 0 || texture->GetHeight() == 0) return;
    // A reversed source rect mirrors the image: the size stays positive while the texture
    // coordinates keep their order. For example, left 64 and right 0 on a 128-wide texture give w
    // 64 and u running from 0.5 to 0.
    const float w = std::fabs(source.right - source.left), h = std::fabs(source.bottom - source.top);
    const GxMatrix m = GxMakeDrawMatrix(x, y, w, h, scale, rotation, pivot);
    const float tw = static_cast<float>(texture->GetWidth()), th = static_cast<float>(texture->GetHeight());
    const GxFRect uv(source.left / tw + uvOffset.x, source.top / th + uvOffset.y, source.right / tw + uvOffset.x,
                     source.bottom / th + uvOffset.y);
    GxDrawLocalQuad(m, GxFRect(0.0f, 0.0f, w, h), uv, texture->GetD3DTexture(), diffuse, specular, blend);
}

void GxGraphics::DrawTextureQuad(const GxVector2 corners[4], const GxFRect& uv, GxTexture* texture,
                                 const GxColor diffuse[4], const GxColor specular[4], int32_t blend)
{
    // The corners are already in draw space. The u and v arrays pair with them in fan order:
    // left-top, left-bottom, right-bottom, right-top.
    const GxMatrix m = ShiftedDrawMatrix();
    const float u[4] = {uv.left, uv.left, uv.right, uv.right};
    const float v[4] = {uv.top, uv.bottom, uv.bottom, uv.top};
    GxScreenVertex q[4];
    for (int i = 0; i < 4; ++i)
        q[i] = Vertex(GxVector3(corners[i].x, corners[i].y, 0.0f) * m, diffuse[i], specular[i], u[i], v[i]);
    if (GxIsOutsideViewport(q, 4)) return;
    GxDrawFan(q, texture ? texture->GetD3DTexture() : nullptr, blend);
}

void GxGraphics::DrawTextureFivePoint(GxTexture* texture, const GxVector3 points[5], const GxVector2* uvs,
                                      const GxVector2& uvOffset, const GxColor* diffuse, const GxColor* specular,
                                      int32_t blend)
{
    const GxMatrix m = ShiftedDrawMatrix();
    GxScreenVertex p[5];
    for (int i = 0; i < 5; ++i) {
        const GxVector3 t = points[i] * m;
        // When no array is given, diffuse defaults to opaque white, specular to 0 and texture
        // coordinates to 0. Unlike the other draws, the transformed z is kept.
        p[i] = GxScreenVertex{t.x,
                              t.y,
                              t.z,
                              1.0f,
                              diffuse ? diffuse[i] : 0xFFFFFFFFu,
                              specular ? specular[i] : 0u,
                              uvs ? uvs[i].x + uvOffset.x : 0.0f,
                              uvs ? uvs[i].y + uvOffset.y : 0.0f};
    }
    if (GxIsOutsideViewport(p, 5)) return;
    DrawFivePointFans(p, texture ? texture->GetD3DTexture() : nullptr, blend);
}

void GxGraphics::DrawTextureFlex(GxTextureFlex* texture, float x, float y, const GxVector2& scale,
                                 const GxVector3& rotation, const GxVector2& pivot, GxColor diffuse, GxColor specular,
                                 int32_t blend)
{
    if (!texture || texture->GetColumns() == 0 || texture->GetRows() == 0) return;
    const uint32_t columns = texture->GetColumns(), rows = texture->GetRows();
    const float tileW = static_cast<float>(texture->GetTileWidth());
    const float tileH = static_cast<float>(texture->GetTileHeight());
    const GxMatrix m = GxMakeDrawMatrix(x, y, static_cast<float>(texture->GetWidth()),
                                        static_cast<float>(texture->GetHeight()), scale, rotation, pivot);
    // Neighbouring tiles share their grid points, so their edges meet exactly.
    const uint32_t stride = columns + 1;
    // Kept between draws: every layer draws one of these every frame.
    static thread_local std::vector<GxVector3> grid;
    // Resizing the thread-local vector reuses its storage, and every element used is rewritten
    // below.
    grid.resize(static_cast<size_t>(stride) * (rows + 1));
    for (uint32_t r = 0; r <= rows; ++r)
        for (uint32_t c = 0; c <= columns; ++c)
            grid[static_cast<size_t>(r) * stride + c] =
                GxVector3(static_cast<float>(c) * tileW, static_cast<float>(r) * tileH, 0.0f) * m;
    GxDeviceTexture* const* tiles = texture->GetD3DTextures();
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t c = 0; c < columns; ++c) {
            const size_t at = static_cast<size_t>(r) * stride + c;
            const GxScreenVertex q[4] = {
                Vertex(grid[at], diffuse, specular, 0.0f, 0.0f),
                Vertex(grid[at + stride], diffuse, specular, 0.0f, 1.0f),
                Vertex(grid[at + stride + 1], diffuse, specular, 1.0f, 1.0f),
                Vertex(grid[at + 1], diffuse, specular, 1.0f, 0.0f),
            };
            if (GxIsOutsideViewport(q, 4)) continue;
            GxDrawFan(q, tiles[static_cast<size_t>(r) * columns + c], blend);
        }
    }
}

void GxGraphics::DrawColorRect(const GxFRect& rect, const GxColor diffuse[5], const GxColor specular[5],
                               int32_t blend)
{
    // An untextured rect uses the draw matrix without the half-pixel shift. Index 4 of each colour
    // array is the centre vertex.
    const GxMatrix& m = GetDrawMatrix();
    const GxVector3 points[5] = {
        GxVector3(rect.left, rect.top, 0.0f),
        GxVector3(rect.left, rect.bottom, 0.0f),
        GxVector3(rect.right, rect.bottom, 0.0f),
        GxVector3(rect.right, rect.top, 0.0f),
        GxVector3((rect.left + rect.right) / 2.0f, (rect.top + rect.bottom) / 2.0f, 0.0f),
    };
    GxScreenVertex p[5];
    for (int i = 0; i < 5; ++i) p[i] = Vertex(points[i] * m, diffuse[i], specular[i], 0.0f, 0.0f);
    DrawFivePointFans(p, nullptr, blend);
}

void GxGraphics::DrawSolidRect(const GxFRect& rect, GxColor diffuse, GxColor specular, int32_t blend)
{
    // The same colour goes to all four corners and the centre, giving a flat fill through the same
    // two fans.
    const GxColor d[5] = {diffuse, diffuse, diffuse, diffuse, diffuse};
    const GxColor s[5] = {specular, specular, specular, specular, specular};
    DrawColorRect(rect, d, s, blend);
}

void GxGraphics::DrawTextFontData(GxFontData* font, std::u16string_view text, float x, float y,
                                  const GxVector2& scale, const GxVector3& rotation, const GxVector2& pivot,
                                  GxColor diffuse, GxColor specular, int32_t blend)
{
    // A null font draws nothing.
    if (font) GxDrawTextFontDataOf(*font, text, x, y, scale, rotation, pivot, diffuse, specular, blend);
}

void GxGraphics::DrawTextGDIFontMap(GxGDIFontMap* fontMap, std::u16string_view text, float x, float y,
                                    const GxVector2& scale, GxColor diffuse, GxColor specular, int32_t blend)
{
    // A null font map draws nothing.
    if (fontMap) GxDrawTextGDIFontMapOf(*fontMap, text, x, y, scale, diffuse, specular, blend);
}

// Keyed as a call rather than by its quads: a page of text is thousands of glyphs, and a still
// one need not have its quads made to be known still.
void GxGraphics::DrawGlyph(const GxGlyphRecord& glyph, float x, float y, const GxVector2& scale, GxColor diffuse,
                           GxColor specular, int32_t blend)
{
    // The key holds the glyph (its page by value), position, scale, colours, blend and the
    // placement, so an unchanged glyph is recognised before any quad is made.
    const GxRecordedCall call(GxRecordedOp::Glyph, glyph, x, y, scale, diffuse, specular, blend, RecordedPlacement{});
    if (call.Skip()) return;
    GxDrawGlyphOf(glyph, x, y, scale, diffuse, specular, blend);
}

void GxGraphics::DrawGlyphEdge(const GxGlyphRecord& glyph, float x, float y, float offset, const GxVector2& scale,
                               GxColor diffuse, GxColor specular, int32_t blend)
{
    // As for DrawGlyph, with the edge offset added to the key, since it moves where the edge is
    // drawn.
    const GxRecordedCall call(GxRecordedOp::GlyphEdge, glyph, x, y, offset, scale, diffuse, specular, blend,
                              RecordedPlacement{});
    if (call.Skip()) return;
    GxDrawGlyphEdgeOf(glyph, x, y, offset, scale, diffuse, specular, blend);
}
