/*
 * Holds one decoded sound's samples, sized from a caller's format or from a WAV or Ogg file's
 * header. Before allocating, each Create charges the process-wide held-sound budget. The
 * shared_ptr's deleter gives the charge back when the last sharer lets go. Create(fileName) reads
 * the decoder's output in chunks into zeroed memory, and GetSample reads single frames back as
 * 16-bit values.
 */
#include "media/GxWavData.h"

#include <algorithm>
#include <new>

#include "core/GxLog.h"
#include "core/GxString.h"
#include "media/GxSoundClock.h"
#include "platform/audio/GxMixer.h"

GxHeldBudget& GxSoundHeldBudget()
{
    // A function-local static, so there is one budget per process, built on first use; C++11 makes
    // that first construction thread-safe.
    static GxHeldBudget budget(u"sound", kGxBoundSoundHeldBytes);
    return budget;
}

void GxWavData::Init()
{
    // Unlike Clear, resets every field, including the refused byte count and the keep flag,
    // whether or not samples are held.
    m_DataSize = 0;
    m_Data.reset();
    m_RefusedBytes = 0;
    m_LastUseTime.store(0, std::memory_order_relaxed);
    m_Format = GxWaveFormat{};
    m_Name.clear();
    m_RefCount = 0;
    m_TotalFrames = 0;
    m_Keep = false;
}

int32_t GxWavData::Release()
{
    // Releasing never frees the samples; that is Clear's job.
    if (m_RefCount > 0) --m_RefCount;
    return m_RefCount;
}

void GxWavData::Clear()
{
    // Without samples nothing changes, so the count and the keep flag survive.
    if (!m_Data) return;
    m_RefCount = 0;
    // Drops only this entry's share: the bytes are freed and uncharged when the last holder lets
    // go.
    m_Data.reset();
    m_DataSize = 0;
    m_TotalFrames = 0;
    m_LastUseTime.store(0, std::memory_order_relaxed);
    m_Format = GxWaveFormat{};
    m_Name.clear();
}

bool GxWavData::Create(std::u16string_view name, const GxWaveFormat* format, uint64_t byteCount)
{
    Clear();
    // Reset so that IsRefusedByBudget describes only this call.
    m_RefusedBytes = 0;
    if (!format || byteCount == 0) return false;
    if (format->blockAlign == 0) {
        GxPrintSlightErrorLog(u"Error/GxWavData::Create 未対応の形式です(%s)\n", std::u16string(name));
        return false;
    }
    // A memory sound plays through the same buffers as a file: the same rates only.
    if (!GxSoundRateIsPlayable(format->samplesPerSec)) {
        GxPrintSlightErrorLog(u"Error/GxWavData::Create 未対応のサンプリング周波数です(%u Hz)(%s)\n",
                              format->samplesPerSec, std::u16string(name));
        return false;
    }
    // Past the bound of one sound it is the allocation that fails, as the device's would.
    const bool fits = byteCount <= kGxBoundSoundDecodedBytes;
    if (fits && !GxSoundHeldBudget().TryCharge(byteCount)) {
        m_RefusedBytes = byteCount;
        return false;
    }
    // Value-initialised to zeros, so any part the decoder never fills plays as silence.
    uint8_t* bytes = fits ? new (std::nothrow) uint8_t[byteCount]() : nullptr;
    if (!bytes) {
        // A failed allocation hands its charge straight back.
        if (fits) GxSoundHeldBudget().Release(byteCount);
        GxPrintSlightErrorLog(u"Error/GxWavData::Create バッファの確保に失敗しました(%s)\n", std::u16string(name));
        return false;
    }
    // The last holder (this entry, or a buffer still playing the samples) gives the bytes back,
    // on whichever thread it lets go.
    m_Data = std::shared_ptr<uint8_t>(bytes, [byteCount](uint8_t* p) {
        delete[] p;
        GxSoundHeldBudget().Release(byteCount);
    });
    m_Format = *format;
    m_DataSize = byteCount;
    // Example: 16-bit stereo has blockAlign 4, so 176,400 bytes give 44,100 frames; a trailing
    // partial frame is not counted.
    m_TotalFrames = byteCount / format->blockAlign;
    AddRef();
    m_Name = GxToLower(name);
    Touch();
    return true;
}

bool GxWavData::CreateA(std::string_view name, const GxWaveFormat* format, uint64_t byteCount)
{
    return Create(GxAnsiToWide(name), format, byteCount);
}

bool GxWavData::Create(std::u16string_view fileName)
{
    GxSoundLoaderWav wav;
    GxSoundLoaderOgg ogg;
    GxSoundLoaderBase* loader = nullptr;
    // The extension picks the decoder; both loaders live on the stack and the chosen one is closed
    // on every path after it opens.
    if (GxHasExtension(fileName, u".wav")) {
        if (!wav.Open(fileName)) return false;
        loader = &wav;
    } else if (GxHasExtension(fileName, u".ogg")) {
        if (!ogg.Open(fileName)) return false;
        loader = &ogg;
    } else {
        GxPrintSlightErrorLog(u"Error/GxWavData::Create 未対応の形式です(%s)\n", std::u16string(fileName));
        return false;
    }
    const GxWaveFormat format = loader->GetWaveFormat();
    // Sized by the header before decoding, so a refusal by the budget costs no decode.
    if (!Create(fileName, &format, loader->GetDataSize())) {
        loader->Close();
        return false;
    }
    // What the decoder cannot deliver (a stream shorter than its header says) stays silence.
    uint64_t filled = 0;
    while (filled < m_DataSize) {
        // Asks for at most 1 MiB (1 << 20) per Read to fit its 32-bit count. Example: 3.5 MiB is
        // read as 1, 1, 1 and 0.5 MiB.
        const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(m_DataSize - filled, 1u << 20));
        uint32_t got = 0;
        loader->Read(m_Data.get() + filled, want, &got);
        // A read that returns no bytes ends the loop; the rest of the buffer keeps its zeros.
        if (got == 0) break;
        filled += got;
    }
    m_Name = GxToLower(fileName);
    Touch();
    loader->Close();
    return true;
}

bool GxWavData::CreateA(std::string_view fileName) { return Create(GxAnsiToWide(fileName)); }

uint64_t GxWavData::GetLengthMs() const
{
    if (m_Format.samplesPerSec == 0) return 0;
    // Example: 44,100 frames at 44,100 Hz give 1000 ms, and 22,049 frames at the same rate give
    // 499.
    return m_TotalFrames * 1000 / m_Format.samplesPerSec;
}

bool GxWavData::GetSample(int16_t* left, int16_t* right, uint64_t frame) const
{
    if (!m_Data || frame >= m_TotalFrames || !left || !right) return false;
    const bool stereo = m_Format.channels >= 2;
    const bool wide = m_Format.bitsPerSample == 16;
    // Needs 4 bytes for 16-bit stereo, 2 for 16-bit mono or 8-bit stereo, and 1 for 8-bit mono; a
    // blockAlign smaller than that is refused, so reads stay inside the frame. Any width other
    // than 16 bits is read as 8-bit.
    if ((stereo ? 2u : 1u) * (wide ? 2u : 1u) > m_Format.blockAlign) return false;
    const uint8_t* p = m_Data.get() + frame * m_Format.blockAlign;
    // Samples are put together low byte first. For 8-bit data, 0 becomes -32768, 128 becomes 0 and
    // 255 becomes 32512.
    if (wide) {
        *left = static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
        *right = stereo ? static_cast<int16_t>(static_cast<uint16_t>(p[2] | p[3] << 8)) : *left;
    } else {
        *left = static_cast<int16_t>((p[0] - 128) * 256);
        *right = stereo ? static_cast<int16_t>((p[1] - 128) * 256) : *left;
    }
    return true;
}

// A relaxed store is enough because only the value itself is read elsewhere.
void GxWavData::Touch() { m_LastUseTime.store(GxSoundGetTime(), std::memory_order_relaxed); }
