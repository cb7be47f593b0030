// The standard CRC-32 (reflected polynomial 0xEDB88320, initial value and final XOR 0xFFFFFFFF;
// the form zlib and PNG use).
#pragma once

#include <cstddef>
#include <cstdint>

// 0 for length 0.
uint32_t GxCalcCRC32(const void* bytes, size_t length);
// The CRC-32 of the bytes behind those crc was taken of, followed by these: GxUpdateCRC32(
// GxCalcCRC32(a), b) == GxCalcCRC32(a + b); crc 0 starts afresh.
uint32_t GxUpdateCRC32(uint32_t crc, const void* bytes, size_t length);
