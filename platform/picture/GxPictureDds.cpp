// DDS reader: the first level of the first surface, uncompressed (any channel masks, or a
// format number in the four-character code) or block compressed DXT1 to DXT5, with the DX10
// extension header for the same formats.
#include <algorithm>
#include <cstring>

#include "platform/picture/GxPicture.h"

namespace {

// Little-endian reads; the caller must have checked that the bytes lie inside the data.
uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Pixel-format flags of the DDS header, read from offset 80.
constexpr uint32_t kAlphaPixels = 0x1;
constexpr uint32_t kAlphaOnly = 0x2;
constexpr uint32_t kFourCC = 0x4;
constexpr uint32_t kRgb = 0x40;
constexpr uint32_t kLuminance = 0x20000;

// Masks covers every uncompressed form; the three block kinds differ in block size and in how
// alpha is stored.
enum class Kind { Masks, Dxt1, Dxt3, Dxt5 };

struct Layout
{
    Kind kind = Kind::Masks;
    bool premultiplied = false;  // DXT2 and DXT4
    // Zero for the block kinds, which never read it.
    uint32_t bits = 0;           // bits per pixel of the uncompressed forms
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    bool luminance = false;      // red mask is grey
    // Start of the pixel data: 128 bytes into the file, or 148 after the 20-byte extension header.
    size_t dataOffset = 128;
    // The label Probe reports; decoding goes by kind and masks alone.
    GxFormat format = GXFMT_UNKNOWN;
};

// One row of kNumbered: the code, bits per pixel, four masks, and whether red stands for grey.
struct MaskForm
{
    uint32_t code;
    uint32_t bits;
    uint32_t r, g, b, a;
    bool luminance;
};

// Format numbers some writers put in the four-character code.
constexpr MaskForm kNumbered[] = {
    {20, 24, 0xFF0000, 0xFF00, 0xFF, 0, false},                // R8G8B8
    {21, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, false},      // A8R8G8B8
    {22, 32, 0xFF0000, 0xFF00, 0xFF, 0, false},                // X8R8G8B8
    {23, 16, 0xF800, 0x07E0, 0x001F, 0, false},                // R5G6B5
    {24, 16, 0x7C00, 0x03E0, 0x001F, 0, false},                // X1R5G5B5
    {25, 16, 0x7C00, 0x03E0, 0x001F, 0x8000, false},           // A1R5G5B5
    {26, 16, 0x0F00, 0x00F0, 0x000F, 0xF000, false},           // A4R4G4B4
    {28, 8, 0, 0, 0, 0xFF, false},                             // A8
    {30, 16, 0x0F00, 0x00F0, 0x000F, 0, false},                // X4R4G4B4
    {32, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u, false},      // A8B8G8R8
    {33, 32, 0xFF, 0xFF00, 0xFF0000, 0, false},                // X8B8G8R8
    {50, 8, 0xFF, 0, 0, 0, true},                              // L8
    {51, 16, 0xFF, 0, 0, 0xFF00, true},                        // A8L8
};

// DXGI format numbers of the DX10 header that map onto the forms above.
bool FromDxgi(uint32_t dxgi, Layout* l)
{
    // Each case names two values that decode alike. The byte-order comments give the channel order
    // in memory, so for R8G8B8A8 red is the low byte of the little-endian pixel word, and B8G8R8X8
    // gets no alpha mask.
    switch (dxgi) {
    case 71: case 72: l->kind = Kind::Dxt1; l->format = GXFMT_DXT1; return true;
    case 74: case 75: l->kind = Kind::Dxt3; l->format = GXFMT_DXT3; return true;
    case 77: case 78: l->kind = Kind::Dxt5; l->format = GXFMT_DXT5; return true;
    case 28: case 29:  // R8G8B8A8
        l->bits = 32;
        l->masks[0] = 0xFF; l->masks[1] = 0xFF00; l->masks[2] = 0xFF0000; l->masks[3] = 0xFF000000u;
        l->format = GXFMT_A8B8G8R8;
        return true;
    case 87: case 91:  // B8G8R8A8
        l->bits = 32;
        l->masks[0] = 0xFF0000; l->masks[1] = 0xFF00; l->masks[2] = 0xFF; l->masks[3] = 0xFF000000u;
        l->format = GXFMT_A8R8G8B8;
        return true;
    case 88: case 93:  // B8G8R8X8
        l->bits = 32;
        l->masks[0] = 0xFF0000; l->masks[1] = 0xFF00; l->masks[2] = 0xFF;
        l->format = GXFMT_X8R8G8B8;
        return true;
    default: return false;
    }
}

// The grey layouts by bit count: 8 bits grey (L8), 16 bits grey (L16) or, with the alpha
// flag, grey in the low byte and alpha in the high one (A8L8). False for other bit counts.
bool LuminanceByBitCount(uint32_t flags, Layout* l)
{
    // The alpha flag matters only at 16 bits; an 8-bit grey picture never gets alpha here.
    const bool alpha = (flags & kAlphaPixels) != 0;
    if (l->bits == 8) {
        l->masks[0] = 0xFF;
        l->masks[3] = 0;
    } else if (l->bits == 16) {
        l->masks[0] = alpha ? 0xFF : 0xFFFF;
        l->masks[3] = alpha ? 0xFF00 : 0;
    } else {
        return false;
    }
    l->masks[1] = l->masks[2] = 0;
    return true;
}

// Chooses the reported label from the grey flag, the bit count and whether an alpha mask exists; a
// 16-bit colour picture is labelled 4-4-4-4 whatever its masks say, while decoding still uses the
// masks themselves.
GxFormat GuessFormat(const Layout& l)
{
    if (l.luminance && l.bits == 16 && !l.masks[3] && l.masks[0] == 0xFFFF) return GXFMT_L16;
    if (l.luminance) return l.masks[3] ? GXFMT_A8L8 : GXFMT_L8;
    if (l.bits == 8 && l.masks[3] && !l.masks[0]) return GXFMT_A8;
    if (l.bits == 16) return l.masks[3] ? GXFMT_A4R4G4B4 : GXFMT_X4R4G4B4;
    if (l.bits == 24) return GXFMT_R8G8B8;
    return l.masks[3] ? GXFMT_A8R8G8B8 : GXFMT_X8R8G8B8;
}

// A four-character code settles the whole layout and returns before the mask checks, since the
// forms it names carry fixed masks.
bool ReadLayout(const uint8_t* d, size_t size, Layout* l, uint32_t* width, uint32_t* height, std::string* error)
{
    auto fail = [error](const char* text) {
        if (error) *error = text;
        return false;
    };
    // 128 bytes is the signature plus the fixed header, so every field read below lies inside the
    // data.
    if (size < 128 || std::memcmp(d, "DDS ", 4) != 0) return fail("DDS: no signature");
    *height = Le32(d + 12);
    *width = Le32(d + 16);
    if (*width == 0 || *height == 0) return fail("DDS: broken header");
    // The pixel-format flags and the four-character code sit at offsets 80 and 84.
    uint32_t flags = Le32(d + 80), code = Le32(d + 84);
    if (flags & kFourCC) {
        if (code == GxMakeFourCC('D', 'X', 'T', '1')) {
            l->kind = Kind::Dxt1;
            l->format = GXFMT_DXT1;
        } else if (code == GxMakeFourCC('D', 'X', 'T', '2') || code == GxMakeFourCC('D', 'X', 'T', '3')) {
            l->kind = Kind::Dxt3;
            l->premultiplied = code == GxMakeFourCC('D', 'X', 'T', '2');
            // For DXT2 to DXT5 and for the numbered forms, the code itself is used as the format
            // value.
            l->format = static_cast<GxFormat>(code);
        } else if (code == GxMakeFourCC('D', 'X', 'T', '4') || code == GxMakeFourCC('D', 'X', 'T', '5')) {
            l->kind = Kind::Dxt5;
            l->premultiplied = code == GxMakeFourCC('D', 'X', 'T', '4');
            l->format = static_cast<GxFormat>(code);
        } else if (code == GxMakeFourCC('D', 'X', '1', '0')) {
            // The extension header adds 20 bytes, and its first word is the DXGI format.
            if (size < 148) return fail("DDS: truncated extension header");
            if (!FromDxgi(Le32(d + 128), l)) return fail("DDS: unsupported format");
            l->dataOffset = 148;
        } else {
            const MaskForm* form = nullptr;
            // A linear search through the table; a code that is not listed is refused.
            for (const auto& f : kNumbered)
                if (f.code == code) form = &f;
            if (!form) return fail("DDS: unsupported format");
            l->bits = form->bits;
            l->masks[0] = form->r;
            l->masks[1] = form->g;
            l->masks[2] = form->b;
            l->masks[3] = form->a;
            l->luminance = form->luminance;
            l->format = static_cast<GxFormat>(code);
        }
        return true;
    }
    // Without a four-character code the flags must announce colour, grey or alpha.
    if (!(flags & (kRgb | kLuminance | kAlphaOnly))) return fail("DDS: unsupported format");
    // The bit count sits at offset 88; the colour masks follow at 92, 96 and 100, and the alpha
    // mask at 104.
    l->bits = Le32(d + 88);
    if (l->bits != 8 && l->bits != 16 && l->bits != 24 && l->bits != 32) return fail("DDS: unsupported bit count");
    l->luminance = (flags & kLuminance) != 0;
    if (flags & (kRgb | kLuminance)) {
        l->masks[0] = Le32(d + 92);
        l->masks[1] = Le32(d + 96);
        l->masks[2] = Le32(d + 100);
    }
    if (flags & (kAlphaPixels | kAlphaOnly)) l->masks[3] = Le32(d + 104);
    // Every channel the flags announce needs a mask inside the pixel: one that is 0 or lies
    // beyond the pixel's bits would decode to a plausible but wrong picture. Grey takes the
    // red mask alone.
    const uint32_t inside = l->bits == 32 ? 0xFFFFFFFFu : (1u << l->bits) - 1;
    // At 16 bits inside is 0xFFFF, so a mask of 0xFF0000 fails; 32 bits is set apart because 1u <<
    // 32 is undefined.
    auto usable = [inside](uint32_t mask) { return mask != 0 && (mask & ~inside) == 0; };
    bool masksOk = true;
    if (flags & kRgb) masksOk = usable(l->masks[0]) && usable(l->masks[1]) && usable(l->masks[2]);
    else if (flags & kLuminance) masksOk = usable(l->masks[0]);
    if (flags & (kAlphaPixels | kAlphaOnly)) masksOk = masksOk && usable(l->masks[3]);
    // Some writers of grey pictures put the mask where it would lie in a 32-bit pixel (0xFF000000
    // for 8 bits); common readers go by the bit count there, and so does this one.
    if (!masksOk && !(flags & kRgb) && (flags & kLuminance)) masksOk = LuminanceByBitCount(flags, l);
    if (!masksOk) return fail("DDS: channel mask outside the pixel");
    l->format = GuessFormat(*l);
    return true;
}

// A channel taken out by its mask and widened (or narrowed) to 8 bits.
struct Channel
{
    // The same scaling as the BMP reader: shift is the lowest set bit of the mask.
    uint32_t mask = 0;
    uint32_t shift = 0;
    uint32_t max = 0;  // the largest value after the shift

    explicit Channel(uint32_t m) : mask(m)
    {
        if (!m) return;
        while (!((m >> shift) & 1)) ++shift;
        max = m >> shift;
    }
    uint32_t Get(uint32_t v, uint32_t absent) const
    {
        if (!mask) return absent;
        uint64_t c = (v & mask) >> shift;
        // The A4R4G4B4 alpha mask 0xF000 gives max 15, and a value of 15 maps to (3825 + 7) / 15 =
        // 255.
        return static_cast<uint32_t>((c * 255 + max / 2) / max);
    }
};

// Decodes one 8-byte colour block into 16 words, row by row: two 5-6-5 endpoints, then 2-bit
// indices with the lowest bits for the first pixel.
void ColorBlock(const uint8_t* b, bool fourColors, uint32_t out[16])
{
    uint16_t c0 = Le16(b), c1 = Le16(b + 2);
    uint32_t r[4], g[4], bl[4], a[4] = {255, 255, 255, 255};
    auto widen = [](uint16_t c, uint32_t* rr, uint32_t* gg, uint32_t* bb) {
        // Bit replication widens 5 and 6-bit values so that the top value maps to 255: 31 becomes
        // 248 | 7.
        uint32_t r5 = (c >> 11) & 31, g6 = (c >> 5) & 63, b5 = c & 31;
        *rr = (r5 << 3) | (r5 >> 2);
        *gg = (g6 << 2) | (g6 >> 4);
        *bb = (b5 << 3) | (b5 >> 2);
    };
    widen(c0, &r[0], &g[0], &bl[0]);
    widen(c1, &r[1], &g[1], &bl[1]);
    // Four colours when forced (DXT3 and DXT5) or when c0 > c1 as 16-bit numbers; otherwise three
    // colours, and index 3 becomes transparent black, which is how DXT1 stores one-bit alpha.
    if (fourColors || c0 > c1) {
        // Thirds between the endpoints: red 255 and 0 give 170 and 85.
        r[2] = (2 * r[0] + r[1]) / 3;
        g[2] = (2 * g[0] + g[1]) / 3;
        bl[2] = (2 * bl[0] + bl[1]) / 3;
        r[3] = (r[0] + 2 * r[1]) / 3;
        g[3] = (g[0] + 2 * g[1]) / 3;
        bl[3] = (bl[0] + 2 * bl[1]) / 3;
    } else {
        r[2] = (r[0] + r[1]) / 2;
        g[2] = (g[0] + g[1]) / 2;
        bl[2] = (bl[0] + bl[1]) / 2;
        r[3] = g[3] = bl[3] = 0;
        a[3] = 0;
    }
    uint32_t indices = Le32(b + 4);
    for (int i = 0; i < 16; ++i) {
        uint32_t k = (indices >> (2 * i)) & 3;
        out[i] = (a[k] << 24) | (r[k] << 16) | (g[k] << 8) | bl[k];
    }
}

// Sixteen 4-bit alphas, two per byte with the low nibble first; times 17 maps 15 to 255. Only the
// alpha byte is replaced, so this runs after ColorBlock.
void ExplicitAlpha(const uint8_t* b, uint32_t px[16])
{
    for (int i = 0; i < 16; ++i) {
        uint32_t a = (b[i / 2] >> ((i & 1) * 4)) & 0xF;
        px[i] = (px[i] & 0x00FFFFFFu) | ((a * 17) << 24);
    }
}

// Two 8-bit endpoints followed by 48 bits of 3-bit indices; this replaces only alpha, after
// ColorBlock.
void InterpolatedAlpha(const uint8_t* b, uint32_t px[16])
{
    uint32_t a[8];
    a[0] = b[0];
    a[1] = b[1];
    // With a0 > a1 there are six steps between them, so 255 and 0 give a[2] = 218; otherwise four
    // steps, plus 0 and 255 at indices 6 and 7.
    if (a[0] > a[1]) {
        for (int i = 1; i < 7; ++i) a[i + 1] = ((7 - i) * a[0] + i * a[1]) / 7;
    } else {
        for (int i = 1; i < 5; ++i) a[i + 1] = ((5 - i) * a[0] + i * a[1]) / 5;
        a[6] = 0;
        a[7] = 255;
    }
    uint64_t bits = 0;
    // The six index bytes are packed little-endian, so pixel i uses bits 3i to 3i + 2.
    for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(b[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) {
        uint32_t k = static_cast<uint32_t>((bits >> (3 * i)) & 7);
        px[i] = (px[i] & 0x00FFFFFFu) | (a[k] << 24);
    }
}

// Divides the colours by alpha for DXT2 and DXT4: alpha 128 with red 64 gives 127, clamped at 255;
// alpha 0 and 255 pass unchanged.
uint32_t Unpremultiply(uint32_t p)
{
    uint32_t a = p >> 24;
    if (a == 0 || a == 255) return p;
    uint32_t r = std::min(255u, ((p >> 16) & 255) * 255 / a);
    uint32_t g = std::min(255u, ((p >> 8) & 255) * 255 / a);
    uint32_t b = std::min(255u, (p & 255) * 255 / a);
    return (a << 24) | (r << 16) | (g << 8) | b;
}

}  // namespace

// Depth and mip count come from offsets 24 and 28; a stored mip count of 0 is reported as 1.
bool GxDdsProbe(const uint8_t* data, size_t size, GxPictureInfo* info, std::string* error)
{
    Layout l;
    uint32_t w = 0, h = 0;
    if (!ReadLayout(data, size, &l, &w, &h, error)) return false;
    info->width = w;
    info->height = h;
    info->depth = Le32(data + 24);
    info->mipLevels = std::max(1u, Le32(data + 28));
    info->format = l.format;
    info->fileFormat = GXPIC_DDS;
    return true;
}

bool GxDdsDecodeTo(const uint8_t* data, size_t size, const GxPictureRows& rows, uint32_t width, uint32_t height,
                   std::string* error)
{
    Layout l;
    uint32_t w = 0, h = 0;
    if (!ReadLayout(data, size, &l, &w, &h, error)) return false;
    if (w != width || h != height) {
        if (error) *error = "DDS: size differs from the header";
        return false;
    }
    const uint8_t* src = data + l.dataOffset;
    // ReadLayout required at least 128 bytes, or 148 with the extension header, so this cannot
    // wrap.
    const uint64_t available = size - l.dataOffset;
    if (l.kind != Kind::Masks) {
        const uint64_t blockBytes = l.kind == Kind::Dxt1 ? 8 : 16;
        // Blocks cover 4x4 pixels, rounded up: width 5 needs 2 blocks across.
        const uint64_t bw = (static_cast<uint64_t>(w) + 3) / 4, bh = (static_cast<uint64_t>(h) + 3) / 4;
        if (bw * bh * blockBytes > available) {
            if (error) *error = "DDS: truncated data";
            return false;
        }
        uint32_t px[16];
        for (uint64_t by = 0; by < bh; ++by) {
            for (uint64_t bx = 0; bx < bw; ++bx) {
                const uint8_t* b = src + (by * bw + bx) * blockBytes;
                if (l.kind == Kind::Dxt1) {
                    ColorBlock(b, false, px);
                } else {
                    // DXT3 and DXT5 blocks hold 8 alpha bytes first and a four-colour block in
                    // their second half.
                    ColorBlock(b + 8, true, px);
                    if (l.kind == Kind::Dxt3) ExplicitAlpha(b, px);
                    else InterpolatedAlpha(b, px);
                }
                for (uint32_t i = 0; i < 16; ++i) {
                    // Pixel i of a block sits at column i & 3 and row i >> 2; pixels past the edge
                    // of a partial block are dropped.
                    uint64_t x = bx * 4 + (i & 3), y = by * 4 + (i >> 2);
                    if (x >= w || y >= h) continue;
                    rows.pixels[y * rows.pitch + x] = l.premultiplied ? Unpremultiply(px[i]) : px[i];
                }
            }
        }
        return true;
    }
    // Uncompressed rows are packed with no padding: 24 bits at width 5 gives 15 bytes a row.
    const uint64_t bytesPerPixel = l.bits / 8;
    const uint64_t pitch = bytesPerPixel * w;
    if (pitch * h > available) {
        if (error) *error = "DDS: truncated data";
        return false;
    }
    Channel red(l.masks[0]), green(l.masks[1]), blue(l.masks[2]), alpha(l.masks[3]);
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* p = src + y * pitch;
        uint32_t* out = rows.pixels + y * rows.pitch;
        for (uint32_t x = 0; x < w; ++x, p += bytesPerPixel) {
            uint32_t v = 0;
            // The pixel is assembled little-endian, so a 24-bit pixel has blue in its low byte,
            // matching the mask 0xFF.
            for (uint64_t i = 0; i < bytesPerPixel; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
            uint32_t r = red.Get(v, 0), g = green.Get(v, 0), b = blue.Get(v, 0), a = alpha.Get(v, 255);
            // Grey copies red into green and blue; an A8 picture has no colour masks and decodes
            // as black carrying its alpha.
            if (l.luminance) g = b = r;
            out[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    return true;
}
