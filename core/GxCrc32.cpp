#include "core/GxCrc32.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> MakeTable()
{
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

uint32_t GxCalcCRC32(const void* bytes, size_t length) { return GxUpdateCRC32(0, bytes, length); }

uint32_t GxUpdateCRC32(uint32_t crc, const void* bytes, size_t length)
{
    if (!bytes || length == 0) return crc;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint32_t c = crc ^ 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) c = kTable[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}
