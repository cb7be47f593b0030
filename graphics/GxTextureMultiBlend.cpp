#include "graphics/GxTextureMultiBlend.h"

#include <algorithm>
#include <cstring>

#include "core/GxBinBuffer.h"
#include "core/GxFile.h"
#include "core/GxLog.h"
#include "core/GxWork.h"
#include "graphics/GxGraphics.h"
#include "graphics/GxImageLoader.h"
#include "graphics/GxTexture.h"
#include "graphics/GxTextureRefusals.h"
#include "platform/picture/GxPictureLoad.h"

namespace {

// The pixels one step blends: some 8 ms of a blend's work, whatever a part's size.
constexpr uint64_t kBandPixels = 1u << 19;
// The pixels one step copies into the texture: some 8 ms as well.
constexpr uint64_t kCopyBandPixels = 1u << 20;

// The picture of a file, and the work its read and decode charged.
uint8_t* Decode(const std::u16string& file, uint32_t* w, uint32_t* h, uint64_t& work)
{
    const uint64_t before = GxGetWork();
    GxBinBuffer buffer;
    uint8_t* picture = GxFileLoadToBinBuffer(buffer, file, true, false, GxFileKind::Picture)
                           ? GxPngDecodeFromMemory(buffer.GetBuffer(), buffer.GetSize(), w, h)
                           : nullptr;
    work = GxGetWork() - before;
    return picture;
}

void SayFailed(const std::u16string& file)
{
    GxPrintErrorLog(u"Error/Texture CreateFromFileMultiBlend Failed(Name:\"%s\")\n", file);
}

}  // namespace

GxTextureMultiBlend::~GxTextureMultiBlend() { ReleasePictures(); }

void GxTextureMultiBlend::ReleasePictures()
{
    GxPngRelease(m_Part);
    GxPngRelease(m_Picture);
    m_Part = m_Picture = nullptr;
}

GxTextureMultiBlend::State GxTextureMultiBlend::Fail()
{
    ReleasePictures();
    if (m_Texture) m_Texture->ReleaseAll();
    return m_State = State::Failed;
}

GxTextureMultiBlend::State GxTextureMultiBlend::Begin(GxTexture& texture, std::u16string_view name,
                                                      const std::vector<std::u16string>& files, GxFormat format,
                                                      uint32_t mipLevels)
{
    ReleasePictures();
    m_Texture = &texture;
    m_Files = files;
    m_Next = 0;
    m_Row = 0;
    m_CopyRow = 0;
    texture.ReleaseAll();
    if (!GxGraphics::GetDevice() || files.empty() || GxTextureStillRefused(name)) return Fail();
    GxImageInfo info;
    if (!GetInfoFromFile(files[0], &info)) return Fail();
    // The texture first: one the budget refuses costs no decoding.
    if (!texture.CreateTexture(name, info.width, info.height, format, mipLevels)) return Fail();
    return m_State = State::Going;
}

GxTextureMultiBlend::State GxTextureMultiBlend::Step()
{
    if (m_State != State::Going) return m_State;
    // Each part is charged as it goes (its name here, its read, decode and blend): a statement
    // cut by its work, or a quit, ends the blend at once, made of nothing.
    if (!m_Picture) {
        m_Picture = Decode(m_Files[0], &m_Width, &m_Height, m_LastDecodeWork);
        if (!m_Picture) {
            if (!GxIsWorkAbandoned()) SayFailed(m_Files[0]);
            return Fail();
        }
        m_Next = 1;
        return m_State;
    }
    if (!m_Part) {
        if (m_Next >= m_Files.size()) return Finish();
        const std::u16string& file = m_Files[m_Next];
        if (!GxChargeWork(file.size())) return Fail();
        m_Part = Decode(file, &m_PartWidth, &m_PartHeight, m_LastDecodeWork);
        m_Row = 0;
        if (!m_Part) {
            if (GxIsWorkAbandoned()) return Fail();
            SayFailed(file);
            ++m_Next;
        }
        return m_State;
    }
    const uint32_t width = std::max<uint32_t>(1, std::min(m_Width, m_PartWidth));
    const uint32_t height = std::min(m_Height, m_PartHeight);
    const uint32_t rows = static_cast<uint32_t>(std::max<uint64_t>(1, kBandPixels / width));
    if (!GxBlendPicture(reinterpret_cast<uint32_t*>(m_Picture), m_Width, m_Height,
                        reinterpret_cast<const uint32_t*>(m_Part), m_PartWidth, m_PartHeight, m_Row, rows))
        return Fail();
    m_Row = std::min(height, m_Row + rows);
    if (m_Row >= height) {
        GxPngRelease(m_Part);
        m_Part = nullptr;
        ++m_Next;
    }
    return m_State;
}

GxTextureMultiBlend::State GxTextureMultiBlend::Finish()
{
    // The copy is cut to the texture, the probed image size and the decoded picture alike.
    const uint32_t w = std::min({m_Texture->GetWidth(), m_Texture->GetImageWidth(), m_Width});
    const uint32_t h = std::min({m_Texture->GetHeight(), m_Texture->GetImageHeight(), m_Height});
    GxDeviceTexture* device = m_Texture->GetD3DTexture();
    if (!device || w == 0 || m_CopyRow >= h) {
        // Last, the smaller levels from the whole copy, charged as a copy of the picture.
        if (device && device->GetLevelCount() > 1) {
            if (!GxChargeFrameWork(static_cast<uint64_t>(w) * h * kGxWorkPerPixelStored)) return Fail();
            GxPictureBuildMipLevels(device);
        }
        ReleasePictures();
        return m_State = State::Done;
    }
    // A band of rows a step: the copy of a large stand (and its upload to the device) is more
    // than a frame's share.
    const uint32_t top = m_CopyRow;
    const uint32_t rows = std::min(h - top, static_cast<uint32_t>(std::max<uint64_t>(1, kCopyBandPixels / w)));
    if (!GxChargeFrameWork(static_cast<uint64_t>(w) * rows * kGxWorkPerPixelStored)) return Fail();
    m_CopyRow = top + rows;
    const GxRectL band{0, static_cast<int32_t>(top), static_cast<int32_t>(w), static_cast<int32_t>(top + rows)};
    GxLockedRect locked;
    if (GxFailed(device->LockRect(0, &locked, &band, 0))) {
        // Nothing more can be copied: the texture shows what it holds, as before a band.
        m_CopyRow = h;
        return m_State;
    }
    const GxFormat format = m_Texture->GetFormat();
    const auto* src = reinterpret_cast<const uint32_t*>(m_Picture);
    auto* dst = static_cast<uint8_t*>(locked.pBits);
    for (uint32_t y = 0; y < rows; ++y) {
        const uint32_t* in = src + static_cast<size_t>(top + y) * m_Width;
        uint8_t* out = dst + static_cast<size_t>(y) * locked.Pitch;
        if (GxIs32BitFormat(format)) {
            std::memcpy(out, in, static_cast<size_t>(w) * 4);
        } else if (GxIs16BitFormat(format)) {
            auto* o = reinterpret_cast<uint16_t*>(out);
            for (uint32_t x = 0; x < w; ++x) o[x] = GxColor32To16(in[x]);
        }
    }
    device->UnlockRect(0);
    return m_State;
}
