// A stdio stream into memory that holds at most a bound: from the write that would pass it on,
// every write fails, and the content writers count a failed write. A file made through it that
// would be too large for its kind is refused as it is made, never made whole first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class GxBoundedMemoryStream
{
public:
    // `step`, when given, is called each time another `stepBytes` have been made: a long making
    // tells whoever waits on it that it goes on.
    explicit GxBoundedMemoryStream(uint64_t bound, void (*step)() = nullptr, size_t stepBytes = size_t{1} << 20);
    ~GxBoundedMemoryStream();
    GxBoundedMemoryStream(const GxBoundedMemoryStream&) = delete;
    GxBoundedMemoryStream& operator=(const GxBoundedMemoryStream&) = delete;

    // Null when no stream could be made.
    FILE* GetFile() const { return m_File; }
    // Flushes and closes the stream; false when a write failed or the close did.
    bool Close();
    // Whether a write would have passed the bound.
    bool Passed() const { return m_Passed; }
    const std::string& GetBytes() const { return m_Bytes; }

private:
    static ssize_t Write(void* self, const char* bytes, size_t size);

    FILE* m_File = nullptr;
    uint64_t m_Bound;
    void (*m_Step)();
    size_t m_StepBytes;
    size_t m_StepAt = 0;
    bool m_Passed = false;
    std::string m_Bytes;
};
