/*
 * Recognizes a picture's file format from its first bytes, reads its size through that format's
 * probe, and decodes it into rows of four-byte pixels. GxPictureProbe dispatches on
 * GxPictureDetect's answer; GxPictureDecodeTo checks the bounds, charges frame work and dispatches
 * to the format's decoder, which writes into rows the caller owns. GxPictureDecode chains these:
 * probe, size check, allocation, then decode into the new image.
 */
#include "platform/picture/GxPicture.h"

#include <cstring>
#include <new>

#include "core/GxBounds.h"
#include "core/GxWork.h"

GxPictureFileFormat GxPictureDetect(const void* data, size_t size)
{
    const auto* d = static_cast<const uint8_t*>(data);
    // Null data is unknown whatever size says.
    if (!d) return GXPIC_UNKNOWN;
    static const uint8_t png[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (size >= 8 && std::memcmp(d, png, 8) == 0) return GXPIC_PNG;
    if (size >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return GXPIC_JPG;
    if (size >= 4 && std::memcmp(d, "DDS ", 4) == 0) return GXPIC_DDS;
    if (size >= 2 && d[0] == 'B' && d[1] == 'M') return GXPIC_BMP;
    GxPictureInfo info;
    // TGA is tried last because its probe must judge the header itself, after every format with a
    // fixed leading signature is ruled out.
    if (GxTgaProbe(d, size, &info, nullptr)) return GXPIC_TGA;
    return GXPIC_UNKNOWN;
}

bool GxPictureProbe(const void* data, size_t size, GxPictureInfo* info, std::string* error)
{
    const auto* d = static_cast<const uint8_t*>(data);
    GxPictureInfo got;
    bool ok = false;
    switch (GxPictureDetect(data, size)) {
    case GXPIC_PNG: ok = GxPngProbe(d, size, &got, error); break;
    case GXPIC_JPG: ok = GxJpegProbe(d, size, &got, error); break;
    case GXPIC_DDS: ok = GxDdsProbe(d, size, &got, error); break;
    case GXPIC_BMP: ok = GxBmpProbe(d, size, &got, error); break;
    case GXPIC_TGA: ok = GxTgaProbe(d, size, &got, error); break;
    default:
        if (error) *error = "unknown picture format";
        break;
    }
    // info is written only on success, so a failed probe leaves the caller's value as it was.
    if (ok && info) *info = got;
    return ok;
}

bool GxPictureDecodeTo(const void* data, size_t size, const GxPictureInfo& info, uint32_t maxSide,
                       const GxPictureRows& rows, std::string* error)
{
    const auto* d = static_cast<const uint8_t*>(data);
    // pitch counts pixels, not bytes, so a row must hold at least the picture's width.
    if (!d || !rows.pixels || rows.pitch < info.width) {
        if (error) *error = "no picture or no room";
        return false;
    }
    // The product is taken in 64 bits: 65536 x 65536 x 4 is 2^34 and would wrap in 32 bits.
    if (info.width == 0 || info.height == 0 || info.width > maxSide || info.height > maxSide ||
        static_cast<uint64_t>(info.width) * info.height * 4 > kGxBoundPictureDecodedBytes) {
        if (error) *error = "picture too large";
        return false;
    }
    // Decoding costs its pixels, read where the picture was asked for (a command that shows it).
    GxChargeFrameWork(static_cast<uint64_t>(info.width) * info.height * kGxWorkPerPixelDecoded + size / 8);
    switch (info.fileFormat) {
    case GXPIC_PNG: return GxPngDecodeTo(d, size, maxSide, rows, info.width, info.height, error);
    case GXPIC_JPG: return GxJpegDecodeTo(d, size, maxSide, rows, info.width, info.height, error);
    // These decoders get no maxSide; the checks above are their only bound.
    case GXPIC_DDS: return GxDdsDecodeTo(d, size, rows, info.width, info.height, error);
    case GXPIC_BMP: return GxBmpDecodeTo(d, size, rows, info.width, info.height, error);
    case GXPIC_TGA: return GxTgaDecodeTo(d, size, rows, info.width, info.height, error);
    default:
        if (error) *error = "unknown picture format";
        return false;
    }
}

bool GxPictureDecode(const void* data, size_t size, uint32_t maxSide, GxPixelImage* image, GxPictureInfo* info,
                     std::string* error)
{
    GxPictureInfo got;
    if (!image || !GxPictureProbe(data, size, &got, error)) return false;
    if (got.width > maxSide || got.height > maxSide ||
        static_cast<uint64_t>(got.width) * got.height * 4 > kGxBoundPictureDecodedBytes) {
        if (error) *error = "picture too large";
        return false;
    }
    // Allocation failure is a failed load, never an exception out of the engine.
    try {
        // Filled with zero, so any pixel the decoder leaves unwritten is 0.
        image->pixels.assign(static_cast<size_t>(got.width) * got.height, 0u);
    } catch (const std::bad_alloc&) {
        if (error) *error = "out of memory";
        return false;
    }
    image->width = got.width;
    image->height = got.height;
    if (info) *info = got;
    // Pitch equals the width, so the rows lie back to back in the vector.
    return GxPictureDecodeTo(data, size, got, maxSide, GxPictureRows{image->pixels.data(), got.width}, error);
}
