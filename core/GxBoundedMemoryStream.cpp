/*
 * Gathers a stdio stream's bytes into a string through a fopencookie write callback that refuses
 * any write passing the bound. A chunk is appended whole or refused; once the bound is passed,
 * every later write fails. Close reports a failing close and a passed bound alike.
 */
#include "core/GxBoundedMemoryStream.h"

#include <cerrno>
#include <new>

GxBoundedMemoryStream::GxBoundedMemoryStream(uint64_t bound, void (*step)(), size_t stepBytes)
    : m_Bound(bound), m_Step(step), m_StepBytes(stepBytes)
{
    cookie_io_functions_t io = {};
    io.write = &GxBoundedMemoryStream::Write;
    // Only a write callback is given; if fopencookie fails, m_File stays null.
    m_File = fopencookie(this, "w", io);
}

GxBoundedMemoryStream::~GxBoundedMemoryStream() { Close(); }

bool GxBoundedMemoryStream::Close()
{
    if (!m_File) return false;
    const bool ok = std::fclose(m_File) == 0 && !m_Passed;
    m_File = nullptr;
    return ok;
}

ssize_t GxBoundedMemoryStream::Write(void* self, const char* bytes, size_t size)
{
    auto* s = static_cast<GxBoundedMemoryStream*>(self);
    // Since the held size never exceeds the bound, the subtraction cannot wrap: with a bound of
    // 100 and 90 held, a chunk of 10 goes in and a chunk of 11 is refused.
    if (s->m_Passed || size > s->m_Bound - s->m_Bytes.size()) {
        s->m_Passed = true;
        errno = EFBIG;
        return -1;
    }
    try {
        s->m_Bytes.append(bytes, size);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return -1;
    }
    // With a 1 MiB step, chunks of 600 KiB call it at 1200 KiB, then at 2400 KiB.
    if (s->m_Step && s->m_Bytes.size() - s->m_StepAt >= s->m_StepBytes) {
        s->m_StepAt = s->m_Bytes.size();
        s->m_Step();
    }
    return static_cast<ssize_t>(size);
}
