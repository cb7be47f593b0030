/*
 * Answers picture sizes from PNG or DDS headers or through the picture reader, fills scratch
 * surfaces from picture files, and decodes, writes and composites 32-bit pictures. GetInfoFromFile
 * sizes the surface that CreateScratchSurfaceFromFile makes, which then prefers a picture already
 * decoded ahead and otherwise reads the whole file through the file layer. PNG decoding checks
 * MaxPictureSide and the decoded-bytes bound before any memory is taken. GxBlendPicture charges
 * the work for its whole band, then runs GxBlendPixel over it row by row.
 */
#include "graphics/GxImageLoader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/GxBinBuffer.h"
#include "core/GxFile.h"
#include "core/GxLog.h"
#include "core/GxString.h"
#include "core/GxWork.h"
#include "graphics/GxGraphics.h"
#include "graphics/GxPicturesAhead.h"
#include "platform/picture/GxPicture.h"
#include "platform/picture/GxPictureLoad.h"

namespace {

constexpr uint8_t kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// Reads four bytes as a big-endian word; Le32 below reads them little-endian.
uint32_t Be32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Up to count bytes of the file's start into a zero-filled buffer; logs open and read failures.
bool ReadHead(std::u16string_view name, uint8_t* out, uint32_t count)
{
    // Zero-filled first, so a file shorter than count leaves zeros in the unread header fields; a
    // partial read still returns true, and only a read of nothing fails.
    std::memset(out, 0, count);
    GxFileHandle handle;
    if (!GxFileOpen(handle, name)) {
        GxPrintErrorLog(u"Error/GetInfoFromFile Open error(Name:\"%s\")\n", name);
        return false;
    }
    uint32_t got = GxFileRead(out, count, handle);
    GxFileClose(handle);
    if (got == 0) {
        GxPrintErrorLog(u"Error/GetInfoFromFile Read error(Name:\"%s\")\n", name);
        return false;
    }
    return true;
}

// The limit the decoders keep to: the device's largest texture side, when there is a device.
uint32_t MaxPictureSide()
{
    // Example: caps of 8192 by 4096 give 4096; with no device, or either cap 0, the fixed bound
    // applies.
    const GxGraphicsCaps& caps = GxGraphics::GetCaps();
    if (GxGraphics::GetDevice() && caps.MaxTextureWidth && caps.MaxTextureHeight)
        return std::min(caps.MaxTextureWidth, caps.MaxTextureHeight);
    return kGxBoundPictureSide;
}

}  // namespace

std::u16string GxPictureErrorText(GxResult result, const std::string& reason)
{
    std::u16string text = GxGraphics::GetD3DErrorString(result);
    // The reason is UTF-8 and is converted before it is appended; an empty reason leaves the
    // device text alone.
    if (!reason.empty()) text += u" (" + GxUtf8ToWide(reason) + u")";
    return text;
}

bool GetInfoFromFile(std::u16string_view name, GxImageInfo* info)
{
    GxImageInfo got;
    // Cleared before any check so every failure leaves *info all 0; the probed values are written
    // only at the end.
    if (info) *info = got;
    if (GxHasExtension(name, u".png")) {
        uint8_t head[32];
        if (!ReadHead(name, head, sizeof head)) return false;
        if (std::memcmp(head, kPngSignature, 8) != 0) {
            GxPrintErrorLog(u"Error/GetInfoFromFile This file is not PNG image(Name:\"%s\")\n", name);
            return false;
        }
        // Width and height are read big-endian at offsets 16 and 20 of the 32 bytes read.
        got.width = Be32(head + 16);
        got.height = Be32(head + 20);
    } else if (GxHasExtension(name, u".dds")) {
        uint8_t head[128];
        if (!ReadHead(name, head, sizeof head)) return false;
        if (std::memcmp(head, "DDS ", 4) != 0) {
            GxPrintErrorLog(u"Error/GetInfoFromFile This file is not DDS image(Name:\"%s\")\n", name);
            return false;
        }
        // Little-endian fields: height sits at offset 12 before width at 16, and depth is at 24.
        got.width = Le32(head + 16);
        got.height = Le32(head + 12);
        got.depth = Le32(head + 24);
    } else {
        GxBinBuffer buffer;
        GxPictureInfo pic;
        if (!GxFileLoadToBinBuffer(buffer, name, true, false, GxFileKind::Picture) ||
            GxFailed(GxPictureGetInfo(buffer.GetBuffer(), buffer.GetSize(), &pic))) {
            GxPrintErrorLog(u"Error/GetInfoFromFile Failed(Name:\"%s\")\n", name);
            return false;
        }
        got.width = pic.width;
        got.height = pic.height;
        got.depth = pic.depth;
    }
    if (info) *info = got;
    return true;
}

bool GetInfoFromMemory(const void* data, uint32_t size, GxImageInfo* info)
{
    GxImageInfo got;
    if (info) *info = got;
    const auto* d = static_cast<const uint8_t*>(data);
    // Each header branch checks size first so its reads stay inside the data: 24 bytes cover the
    // PNG fields at 16 to 23.
    if (d && size >= 24 && std::memcmp(d, kPngSignature, 8) == 0) {
        got.width = Be32(d + 16);
        got.height = Be32(d + 20);
    } else if (d && size >= 28 && Le32(d) == 0x20534444u) {
        got.width = Le32(d + 16);
        got.height = Le32(d + 12);
        got.depth = Le32(d + 24);
    } else {
        GxPictureInfo pic;
        std::string reason;
        // Null or empty data is refused without calling the reader, yet it logs like any failed
        // probe.
        GxResult r = d && size ? GxPictureGetInfo(d, size, &pic, &reason) : GXERR_INVALIDCALL;
        if (GxFailed(r)) {
            GxPrintErrorLog(u"Error/GetInfoFromMemory Failed(Addr:%08x,size:%u,%s)\n",
                            reinterpret_cast<uintptr_t>(data), size, GxPictureErrorText(r, reason));
            return false;
        }
        got.width = pic.width;
        got.height = pic.height;
    }
    if (info) *info = got;
    return true;
}

bool CreateScratchSurfaceFromFile(std::u16string_view name, GxDeviceSurface** surface, GxFormat format,
                                  GxImageInfo* info, GxColor colorKey)
{
    // Cleared first so every early return leaves *surface null; only the creation fills it.
    if (surface) *surface = nullptr;
    GxImageInfo probed;
    if (!surface || !GetInfoFromFile(name, &probed)) return false;
    if (info) *info = probed;
    GxDevice* device = GxGraphics::GetDevice();
    if (!device) return false;
    GxResult r = device->CreateOffscreenPlainSurface(probed.width, probed.height, format, GXPOOL_SCRATCH, surface);
    if (GxFailed(r)) {
        GxPrintErrorLog(u"Error/CreateScratchSurfaceFromFile Failed(Name:\"%s\" %s)\n", name,
                        GxGraphics::GetD3DErrorString(r));
        return false;
    }
    GxPixelImage ahead;
    // The ahead picture is used only when its size matches the probe; a mismatched one has already
    // been taken from the list and is dropped, and the file is read again below.
    if (GxTakePictureAhead(name, ahead) && ahead.width == probed.width && ahead.height == probed.height)
        return GxSucceeded(GxPictureLoadSurfaceFromImage(*surface, nullptr, ahead, nullptr, GXPIC_FILTER_NONE, colorKey));
    GxBinBuffer buffer;
    GxFileLoadToBinBuffer(buffer, name, true, false, GxFileKind::Picture);
    // An empty buffer after the load becomes an invalid-call result, which logs and returns false.
    r = buffer.GetBuffer() ? GxPictureLoadSurface(*surface, nullptr, buffer.GetBuffer(), buffer.GetSize(), nullptr,
                                                  GXPIC_FILTER_NONE, colorKey, nullptr)
                           : GXERR_INVALIDCALL;
    if (GxFailed(r)) {
        GxPrintErrorLog(u"Error/ImageLoadFromFile Failed(Name:\"%s\")\n", name);
        return false;
    }
    return true;
}

uint8_t* GxPngDecodeFromMemory(const void* data, uint32_t size, uint32_t* width, uint32_t* height)
{
    if (width) *width = 0;
    if (height) *height = 0;
    const auto* d = static_cast<const uint8_t*>(data);
    // Nothing is decoded without the signature; width and height stay 0 on every failure.
    if (!d || size < 8 || std::memcmp(d, kPngSignature, 8) != 0) return nullptr;
    GxPictureInfo info;
    if (!GxPngProbe(d, size, &info, nullptr)) return nullptr;
    const uint32_t maxSide = MaxPictureSide();
    if (info.width > maxSide || info.height > maxSide) return nullptr;
    // Computed in 64 bits so the product cannot wrap: 65536 by 65536 by 4 is already 2^34.
    const uint64_t bytes = static_cast<uint64_t>(info.width) * info.height * 4;
    if (bytes > kGxBoundPictureDecodedBytes) return nullptr;
    // calloc zero-fills, so any pixel the decoder leaves unwritten reads as 0.
    auto* block = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
    if (!block) return nullptr;
    // The row stride is the picture's width in 32-bit words, so the block is tightly packed.
    GxPictureRows rows{reinterpret_cast<uint32_t*>(block), info.width};
    // Through the picture reader's own entry, which charges the decode as every picture's is.
    if (!GxPictureDecodeTo(d, size, info, maxSide, rows, nullptr)) {
        std::free(block);
        return nullptr;
    }
    // Sizes are set only after a whole decode, so they always pair with a block the caller must
    // free.
    if (width) *width = info.width;
    if (height) *height = info.height;
    return block;
}

void GxPngRelease(uint8_t* picture) { std::free(picture); }

bool GxPngWriteFile(std::string_view path, uint32_t width, uint32_t height, const void* pixels)
{
    if (path.empty() || !pixels) return false;
    // The row stride passed is width, the packed layout the decoder produces.
    return GxPngWrite(GxPathToNative(GxAnsiToWide(path)), width, height, static_cast<const uint32_t*>(pixels), width,
                      nullptr);
}

uint32_t GxBlendPixel(uint32_t accumulated, uint32_t layer)
{
    const uint32_t as = layer >> 24, ad = accumulated >> 24;
    // d is the output alpha times 255. Example: an opaque layer (as 255) gives d of 255*255
    // whatever ad is, so alpha is 255 and every channel becomes the layer's; a clear layer (as 0)
    // gives d of 255*ad and keeps the accumulated pixel.
    const uint32_t d = (255 - ad) * as + (255 - as) * ad + as * ad;
    // Both alphas 0 give a fully clear black pixel instead of a division by zero.
    if (d == 0) return 0;
    uint32_t out = (d / 255) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t cs = (layer >> shift) & 255, cd = (accumulated >> shift) & 255;
        // Channels are alpha-weighted and divided by d; the numerator is at most about 33 million,
        // so 32 bits hold it.
        const uint32_t c = ((255 - ad) * cs * as + (255 - as) * cd * ad + cs * as * ad) / d;
        out |= c << shift;
    }
    return out;
}

bool GxBlendPicture(uint32_t* accumulated, uint32_t width, uint32_t height, const uint32_t* layer,
                    uint32_t layerWidth, uint32_t layerHeight, uint32_t firstRow, uint32_t rows)
{
    const uint32_t w = std::min(width, layerWidth), h = std::min(height, layerHeight);
    // Clamped so no sum can overflow: with h 100, firstRow 90 and rows UINT32_MAX the band is rows
    // 90 to 99; firstRow 150 gives an empty band and a zero charge.
    const uint32_t top = std::min(firstRow, h), end = top + std::min(rows, h - top);
    // Picture work, as a decode is.
    if (!GxChargeFrameWork(static_cast<uint64_t>(w) * (end - top) * kGxWorkPerPixelBlended)) return false;
    for (uint32_t y = top; y < end; ++y) {
        // Each picture is indexed with its own width as stride, and only the first w columns of
        // each row are blended.
        uint32_t* dst = accumulated + static_cast<size_t>(y) * width;
        const uint32_t* src = layer + static_cast<size_t>(y) * layerWidth;
        for (uint32_t x = 0; x < w; ++x) dst[x] = GxBlendPixel(dst[x], src[x]);
    }
    return true;
}
