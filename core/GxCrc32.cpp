#include "core/GxCrc32.h"

#include <array>

namespace {

// Eight tables: kTables[k][b] is the CRC of byte b followed by k zero bytes, so that eight bytes
// are folded in at once (a code identity CRCs tens of megabytes of a long script).
using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables MakeTables()
{
    Tables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    for (size_t k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i) t[k][i] = t[0][t[k - 1][i] & 0xFF] ^ (t[k - 1][i] >> 8);
    return t;
}

constexpr Tables kTables = MakeTables();

}  // namespace

uint32_t GxCalcCRC32(const void* bytes, size_t length) { return GxUpdateCRC32(0, bytes, length); }

uint32_t GxUpdateCRC32(uint32_t crc, const void* bytes, size_t length)
{
    if (!bytes || length == 0) return crc;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint32_t c = crc ^ 0xFFFFFFFFu;
    for (; length >= 8; p += 8, length -= 8) {
        const uint32_t lo = c ^ (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
        c = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^ kTables[4][lo >> 24] ^
            kTables[3][p[4]] ^ kTables[2][p[5]] ^ kTables[1][p[6]] ^ kTables[0][p[7]];
    }
    for (; length > 0; ++p, --length) c = kTables[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}
