/*
 * Decodes Ogg Vorbis files into 16-bit PCM for the sound players, reading through the engine's
 * file layer. Open opens the file and passes its handle to the decoder along with read, seek,
 * close and tell callbacks. OpenStream then fills in the wave format and the frame count. Read and
 * Seek pass straight to the decoder, and m_End records a reported end until Seek, Close or a new
 * open clears it.
 */
#include <algorithm>
#include <cstdint>

#include "core/GxLog.h"
#include "media/GxSoundLoader.h"

namespace {

// The decoder's byte source: the file layer, so sounds may live in packs.
size_t CallbackRead(void* source, void* ptr, size_t bytes)
{
    auto* handle = static_cast<GxFileHandle*>(source);
    if (!ptr || bytes == 0) return 0;
    // GxFileRead takes a 32-bit count, so larger requests are clamped and the decoder sees a short
    // read.
    return GxFileRead(ptr, static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX)), *handle);
}

int CallbackSeek(void* source, int64_t offset, int whence)
{
    // Only origin codes 0, 1 and 2 reach the file layer; any other code returns -1 without a log.
    if (whence != 0 && whence != 1 && whence != 2) return -1;
    if (!GxFileSeek(*static_cast<GxFileHandle*>(source), offset, whence)) {
        GxPrintSlightErrorLog(u"Error/GxSoundLoaderOgg::CallbackSeek Failed\n");
        return -1;
    }
    return 0;
}

int CallbackClose(void* source)
{
    auto* handle = static_cast<GxFileHandle*>(source);
    // A handle that is already closed returns -1, so a repeated close does nothing.
    if (!handle->IsOpen()) return -1;
    GxFileClose(*handle);
    return 0;
}

int64_t CallbackTell(void* source) { return GxFileTell(*static_cast<GxFileHandle*>(source)); }

}  // namespace

GxSoundLoaderOgg::GxSoundLoaderOgg() = default;

GxSoundLoaderOgg::~GxSoundLoaderOgg() { Close(); }

bool GxSoundLoaderOgg::Open(std::u16string_view fileName)
{
    // Reopening drops the previous decoder and file before the new open.
    Close();
    m_Format = GxWaveFormat{};
    if (!GxFileOpen(m_File, fileName)) {
        GxPrintSlightErrorLog(u"Error/GxSoundLoaderOgg::Open ファイルのオープンに失敗しました(%s)\n",
                              std::u16string(fileName));
        return false;
    }
    return OpenStream(fileName);
}

bool GxSoundLoaderOgg::OpenStream(std::u16string_view fileName)
{
    // The decoder closes the file through the close callback, whether the open fails or not.
    // Every refusal names the file: with slight errors logged, the author learns which sound.
    const std::u16string name(fileName);
    switch (m_Decoder.Open(GxOggIo{&m_File, CallbackRead, CallbackSeek, CallbackClose, CallbackTell})) {
    case GxOggOpenResult::Ok:
        break;
    case GxOggOpenResult::NotSeekable:
        GxPrintSlightErrorLog(u"Error/GxSoundLoaderOgg::OpenStream シーク可能なファイルではありません(%s)\n", name);
        return false;
    case GxOggOpenResult::RateNotPlayable:
        // The rate sizes the buffers the sound plays through: a claim no device plays is refused.
        GxPrintSlightErrorLog(u"Error/GxSoundLoaderOgg::OpenStream 未対応のサンプリング周波数です(%u Hz)(%s)\n",
                              m_Decoder.GetRate(), name);
        return false;
    case GxOggOpenResult::NotVorbis:
    default:
        GxPrintSlightErrorLog(u"Error/GxSoundLoaderOgg::OpenStream ファイルのオープンに失敗しました(%s)\n", name);
        return false;
    }
    // Reset again so that fields not set below stay zero. Output is always 16-bit: stereo at 44100
    // Hz gives blockAlign 4 and 176400 bytes per second.
    m_Format = GxWaveFormat{};
    m_Format.formatTag = kGxWaveFormatPcm;
    m_Format.channels = m_Decoder.GetChannels();
    m_Format.samplesPerSec = m_Decoder.GetRate();
    m_Format.bitsPerSample = 16;
    m_Format.blockAlign = static_cast<uint16_t>(m_Format.channels * 2);
    m_Format.avgBytesPerSec = m_Format.blockAlign * m_Format.samplesPerSec;
    m_TotalSamples = m_Decoder.GetTotalFrames();
    m_End = false;
    m_Name = name;
    return true;
}

void GxSoundLoaderOgg::Close()
{
    m_Decoder.Close();
    // The decoder may already have closed the file through its callback; the check avoids closing
    // it twice.
    if (m_File.IsOpen()) GxFileClose(m_File);
    m_TotalSamples = 0;
    m_End = false;
    m_Name.clear();
}

bool GxSoundLoaderOgg::Read(void* dst, uint32_t count, uint32_t* bytesRead)
{
    if (bytesRead) *bytesRead = 0;
    if (!m_Decoder.IsOpen()) return false;
    bool end = false;
    const uint32_t done = m_Decoder.Read(dst, count, &end);
    if (end) m_End = true;
    if (bytesRead) *bytesRead = done;
    // True whenever a stream is open, even when no bytes came back; bytesRead gives the count.
    return true;
}

bool GxSoundLoaderOgg::Seek(int64_t frame)
{
    if (!m_Decoder.Seek(frame)) return false;
    m_End = false;
    return true;
}

int64_t GxSoundLoaderOgg::Tell() const { return m_Decoder.Tell(); }

uint64_t GxSoundLoaderOgg::GetDataSize() const
{
    // Bytes of the whole decoded sound: 44100 stereo frames give 44100 × 2 × 2 = 176400.
    return static_cast<uint64_t>(m_TotalSamples) * m_Format.channels * 2;
}
