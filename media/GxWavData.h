// A whole decoded sound in memory: PCM samples with their format, the lower-cased file name,
// a reference count (never below 0), a keep flag and the last-use time on the sound clock.
// The decoded-sound cache owns these; memory decoders read them, and the buffers of
// fire-and-forget sounds play the samples themselves, sharing them rather than copying: the
// samples live until the entry and every buffer playing them have let go.
//
// Samples count in the budget of decoded sounds held at once (GxSoundHeldBudget) from their
// allocation until the last holder lets go.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/GxBounds.h"
#include "core/GxHeldBudget.h"
#include "media/GxSoundLoader.h"

// Every decoded sound held at once (kGxBoundSoundHeldBytes): the cache's samples, sounds copied
// whole into a buffer, and the stream buffers' rings.
GxHeldBudget& GxSoundHeldBudget();

class GxWavData
{
public:
    GxWavData() = default;
    virtual ~GxWavData() = default;
    GxWavData(const GxWavData&) = delete;
    GxWavData& operator=(const GxWavData&) = delete;

    // Every field cleared, the name empty, the keep flag off.
    void Init();
    int32_t AddRef() { return ++m_RefCount; }
    // Lowers a positive count; returns the new count.
    int32_t Release();
    int32_t GetRefCount() const { return m_RefCount; }
    // When holding data: count 0, samples freed, size, frames, time, format and name cleared.
    void Clear();

    // Zeroed room for byteCount bytes of the format; the count starts at 1, the name is stored
    // lower-cased and the entry is touched. False for no format, a format with no whole frame,
    // 0 bytes or a failed allocation; also when the budget of held sounds has no room for the
    // bytes, which is left to the caller to say (IsRefusedByBudget).
    bool Create(std::u16string_view name, const GxWaveFormat* format, uint64_t byteCount);
    bool CreateA(std::string_view name, const GxWaveFormat* format, uint64_t byteCount);
    // Decodes a whole ".wav" or ".ogg" file (extension compared without case). A sound the budget
    // has no room for is refused by its header's size, before a sample is decoded.
    bool Create(std::u16string_view fileName);
    bool CreateA(std::string_view fileName);
    // Whether the last Create failed for want of room in the budget, and how many bytes it asked.
    bool IsRefusedByBudget() const { return m_RefusedBytes != 0; }
    uint64_t GetRefusedBytes() const { return m_RefusedBytes; }

    const GxWaveFormat& GetFormat() const { return m_Format; }
    const uint8_t* GetData() const { return m_Data.get(); }
    // For filling the samples before anything plays them.
    uint8_t* GetData() { return m_Data.get(); }
    // The samples for a buffer that plays them; they stay whole while it holds them, whatever
    // happens to this entry.
    std::shared_ptr<const uint8_t> ShareSamples() const { return m_Data; }
    uint64_t GetTotalFrames() const { return m_TotalFrames; }
    // Frames x 1000 / rate, truncated; 0 when the rate is 0.
    uint64_t GetLengthMs() const;
    // One frame as 16-bit values (mono gives its value twice; 8-bit samples are centred on 128
    // and scaled by 256). False for a frame outside the data.
    bool GetSample(int16_t* left, int16_t* right, uint64_t frame) const;
    void Touch();
    const std::u16string& GetName() const { return m_Name; }
    uint64_t GetDataSize() const { return m_DataSize; }
    void SetKeep(bool keep) { m_Keep = keep; }
    bool IsKept() const { return m_Keep; }
    uint64_t GetLastUseTime() const { return m_LastUseTime.load(std::memory_order_relaxed); }

private:
    uint64_t m_DataSize = 0;
    std::shared_ptr<uint8_t> m_Data;  // gives its bytes back to the budget when the last holder goes
    uint64_t m_RefusedBytes = 0;
    // Touched by a memory decoder on a refill thread while the main thread reads it.
    std::atomic<uint64_t> m_LastUseTime{0};
    GxWaveFormat m_Format;
    std::u16string m_Name;
    int32_t m_RefCount = 0;
    uint64_t m_TotalFrames = 0;
    bool m_Keep = false;
};
