/*
 * Plays sounds through mixer voices in two ways, and both buffers share the 3D values kept under a
 * per-buffer recursive lock. A static buffer holds a whole sound in one voice: it either decodes
 * it into its own voice, charged against a budget, or points a voice at a decoded sound's shared
 * samples. A stream buffer holds a looping ring of kGxSoundSegmentCount segments, each a quarter
 * second long. A notification at the middle of each segment wakes a thread, and RefillStep refills
 * the segments the cursor has passed from the decoder, handling loop counts and the end. Create
 * must come before Play. TearDown ends the thread and must run without the lock, because the
 * thread takes it.
 */
#include "media/GxSoundBuffer.h"

#include <atomic>
#include <cstring>

#include "core/GxLog.h"
#include "media/GxWavData.h"
#include "platform/os/GxEvent.h"
#include "platform/audio/GxMixer.h"
#include "platform/os/GxThread.h"

namespace {

// The default way to start the refill thread, used whenever no starter has been installed.
bool StartThread(std::thread& thread, std::function<void()> body) { return GxStartThread(thread, std::move(body)); }

// Atomic because tests may set it from any thread. CreateLocked reads it once per stream.
std::atomic<GxSoundThreadStarter> g_ThreadStarter{nullptr};

GxMixerFormat MixerFormatOf(const GxWaveFormat& f) { return GxMixerFormat{f.channels, f.bitsPerSample, f.samplesPerSec}; }

// 8-bit samples are unsigned and centred on 128; the other sizes are signed, so zero bytes are
// silence.
uint8_t SilenceOf(const GxWaveFormat& f) { return f.bitsPerSample == 8 ? 128 : 0; }

// A rate no sound device plays is refused with the line given, naming the sound.
bool RateIsPlayable(const GxWaveFormat& f, const GxSoundLoaderBase* decoder, const char16_t* line)
{
    if (GxSoundRateIsPlayable(f.samplesPerSec)) return true;
    // The line's format gets the rate and the decoder's name, in that order.
    GxPrintSlightErrorLog(line, f.samplesPerSec, decoder->GetName());
    return false;
}

void Copy3(float* dst, const float* src) { std::memcpy(dst, src, 3 * sizeof(float)); }

// Gives 3D sounds their default distance range of 100 to 500. A sound that is not 3D keeps the
// all-default values.
void Reset3D(GxSound3DParams& p, bool is3D)
{
    p = GxSound3DParams{};
    if (is3D) {
        p.minDistance = 100.0f;
        p.maxDistance = 500.0f;
    }
}

}  // namespace

// With null, CreateLocked falls back to StartThread, because it treats a null load as "no
// starter".
void GxSoundSetThreadStarter(GxSoundThreadStarter starter) { g_ThreadStarter.store(starter); }

// ---- 3D values, both buffers ----

bool GxSoundBuffer3D::Set3DPosition(const float* v)
{
    // m_Is3D is set only for a mono sound created with use3D, so a stereo sound refuses this.
    GxMutexScopedLock lock(&m_Lock);
    if (!m_Is3D || !v) return false;
    Copy3(m_3D.position, v);
    return true;
}

bool GxSoundBuffer3D::Get3DPosition(float* v)
{
    GxMutexScopedLock lock(&m_Lock);
    if (!m_Is3D || !v) return false;
    Copy3(v, m_3D.position);
    return true;
}

bool GxSoundBuffer3D::SetConeOrientation(const float* v)
{
    GxMutexScopedLock lock(&m_Lock);
    if (!m_Is3D || !v) return false;
    Copy3(m_3D.coneOrientation, v);
    return true;
}

bool GxSoundBuffer3D::GetConeOrientation(float* v)
{
    GxMutexScopedLock lock(&m_Lock);
    if (!m_Is3D || !v) return false;
    Copy3(v, m_3D.coneOrientation);
    return true;
}

// Only the position and the cone orientation are refused on a sound that is not 3D; the
// distances and cone angles are kept whatever the sound.
bool GxSoundBuffer3D::SetMinDistance(float d)
{
    GxMutexScopedLock lock(&m_Lock);
    m_3D.minDistance = d;
    return true;
}

bool GxSoundBuffer3D::SetMaxDistance(float d)
{
    GxMutexScopedLock lock(&m_Lock);
    m_3D.maxDistance = d;
    return true;
}

// These three only say whether the sound is 3D; their outputs are left as they are.
bool GxSoundBuffer3D::GetMinDistance(float*) { GxMutexScopedLock lock(&m_Lock); return m_Is3D; }
bool GxSoundBuffer3D::GetMaxDistance(float*) { GxMutexScopedLock lock(&m_Lock); return m_Is3D; }
bool GxSoundBuffer3D::GetConeAngles(uint32_t*, uint32_t*) { GxMutexScopedLock lock(&m_Lock); return m_Is3D; }

bool GxSoundBuffer3D::SetConeAngles(uint32_t inside, uint32_t outside)
{
    GxMutexScopedLock lock(&m_Lock);
    // For example, inside 90 with outside 60 is refused and logged with the message each buffer
    // kind passes to its constructor. Equal angles are accepted.
    if (outside < inside) {
        GxPrintSlightErrorLog(m_ConeAnglesError);
        return false;
    }
    m_3D.insideConeAngle = inside;
    m_3D.outsideConeAngle = outside;
    return true;
}

// ---- static buffer ----

GxSoundBufferStatic::GxSoundBufferStatic()
    : GxSoundBuffer3D(u"Error/GxSoundBufferStatic::::SetConeAngle OutAngleはInAngle以上である必要があります\n")
{
}

// Frees the voice and drops the charge.
GxSoundBufferStatic::~GxSoundBufferStatic() { Release(); }

bool GxSoundBufferStatic::Create(GxSoundLoaderBase* decoder, bool use3D)
{
    GxMutexScopedLock lock(&m_Lock);
    GxMixer* mixer = GxMixer::Get();
    if (!decoder || !decoder->IsOpen() || !mixer) return false;
    // Any earlier voice and charge go before the new sound is measured, so a failed Create leaves
    // the buffer empty.
    ReleaseLocked();
    m_Format = decoder->GetWaveFormat();
    // Bytes are frames times blockAlign: 44100 frames of 16-bit stereo (blockAlign 4) make 176400
    // bytes. The 64-bit product cannot wrap before it is checked against the bound.
    const uint64_t dataSize = uint64_t(decoder->GetTotalSamples()) * m_Format.blockAlign;
    // Only a mono sound can be 3D, whatever use3D asks.
    m_Is3D = use3D && m_Format.channels < 2;
    if (!RateIsPlayable(m_Format, decoder,
                        u"Error/GxSoundBufferStatic::Create 未対応のサンプリング周波数です(%u Hz)(%s)\n")) {
        // m_Format was already set from the decoder, so it is cleared again here.
        ReleaseLocked();
        return false;
    }
    // The whole sound is held: its size is bounded as a decoded sound's is, whatever the header says.
    if (dataSize > kGxBoundSoundDecodedBytes) {
        GxPrintSlightErrorLog(u"Error/GxSoundBufferStatic::Create 音が長すぎます(%I64u bytes)(%s)\n", dataSize,
                              decoder->GetName());
        ReleaseLocked();
        return false;
    }
    // Reserves the whole decoded size against the budget. A refusal clears what this Create set,
    // so nothing stays charged.
    if (!m_Charge.Take(dataSize, u"GxSoundBufferStatic::Create", decoder->GetName())) {
        ReleaseLocked();
        return false;
    }
    if (!AdoptLocked(mixer->CreateVoice(MixerFormatOf(m_Format), uint32_t(dataSize)), dataSize)) return false;
    // Locks the whole buffer so the decoder writes every sample straight into the voice.
    uint8_t* region = m_Voice->Lock(0, m_DataSize);
    if (!region) {
        GxPrintSlightErrorLog(u"Error/GxSoundBufferStatic::Create セカンダリバッファのロックに失敗しました\n");
        return false;
    }
    uint32_t got = 0;
    if (!decoder->Read(region, m_DataSize, &got)) {
        GxPrintSlightErrorLog(u"Error/GxSoundBufferStatic::Create ファイルの読み込みに失敗しました\n");
        // Whatever the decoder had written is overwritten, so the voice holds silence rather than
        // part of a sound. The voice itself stays.
        std::memset(region, 0, m_DataSize);
        m_Voice->Unlock();
        return false;
    }
    m_Voice->Unlock();
    return true;
}

// Makes no copy and takes no charge: the voice reads the decoded sound's samples, which are shared
// with any other buffer made from it.
bool GxSoundBufferStatic::CreateShared(const GxWavData& wav, bool use3D)
{
    GxMutexScopedLock lock(&m_Lock);
    GxMixer* mixer = GxMixer::Get();
    if (!mixer || !wav.GetData()) return false;
    ReleaseLocked();
    m_Format = wav.GetFormat();
    m_Is3D = use3D && m_Format.channels < 2;
    // Whole frames only; a decoded sound is within the bound of one sound.
    const uint64_t dataSize = wav.GetTotalFrames() * m_Format.blockAlign;
    return AdoptLocked(mixer->CreateSharedVoice(MixerFormatOf(m_Format), wav.ShareSamples(), uint32_t(dataSize)),
                       dataSize);
}

// Expects the lock to be held. A null voice is logged and everything is released. Otherwise it
// records the size and resets the 3D values to the defaults for this sound.
bool GxSoundBufferStatic::AdoptLocked(std::shared_ptr<GxMixerVoice> voice, uint64_t dataSize)
{
    m_Voice = std::move(voice);
    if (!m_Voice) {
        GxPrintSlightErrorLog(u"Error/GxSoundBufferStatic::Create セカンダリバッファ作成に失敗しました\n");
        ReleaseLocked();
        return false;
    }
    m_DataSize = uint32_t(dataSize);
    Reset3D(m_3D, m_Is3D);
    return true;
}

// SetVolume, SetPan and Play each take m_Lock again; the lock is recursive, so volume, pan and
// start happen as one step.
bool GxSoundBufferStatic::PlayWithVolumePan(int32_t loopCount, uint32_t priority, uint32_t startFrame, int32_t volume,
                                            int32_t pan)
{
    GxMutexScopedLock lock(&m_Lock);
    if (!m_Voice) return false;
    SetVolume(volume);
    SetPan(pan);
    return Play(loopCount, priority, startFrame);
}

bool GxSoundBufferStatic::Play(int32_t loopCount, uint32_t priority, uint32_t startFrame)
{
    (void)priority;  // the mixer has no voice limit to arbitrate
    GxMutexScopedLock lock(&m_Lock);
    if (!m_Voice || !GxMixer::Get()) return false;
    // The voice is stopped before it is moved, so a replay restarts from startFrame instead of
    // jumping while it sounds.
    m_Voice->Stop();
    m_LoopCount = loopCount;
    // Frame 1000 at blockAlign 4 gives offset 4000. The offset must lie below m_DataSize, so a
    // start at or past the end fails.
    const uint64_t offset = uint64_t(startFrame) * m_Format.blockAlign;
    bool ok = offset < m_DataSize && m_Voice->SetCurrentPosition(uint32_t(offset));
    // The mixer only loops for -1. Any other count plays once; m_LoopCount only records it.
    if (ok) ok = m_Voice->Play(loopCount == -1);
    // The device refuses a position outside the buffer as an invalid parameter.
    if (!ok) GxPrintSlightErrorLog(u"Error/GxSoundBufferStatic::Play 失敗 %x\n", 0x80070057u);
    return ok;
}

bool GxSoundBufferStatic::Stop()
{
    GxMutexScopedLock lock(&m_Lock);
    return m_Voice && m_Voice->Stop();
}

bool GxSoundBufferStatic::IsPlaying()
{
    GxMutexScopedLock lock(&m_Lock);
    // Unlike the stream buffer, a looping voice also counts as playing here.
    return m_Voice && (m_Voice->GetStatus() & (kGxMixerStatusPlaying | kGxMixerStatusLooping)) != 0;
}

bool GxSoundBufferStatic::SetVolume(int32_t volume)
{
    GxMutexScopedLock lock(&m_Lock);
    if (!m_Voice) return false;
    m_Voice->SetVolume(volume);
    return true;
}

bool GxSoundBufferStatic::SetPan(int32_t pan)
{
    GxMutexScopedLock lock(&m_Lock);
    if (!m_Voice) return false;
    m_Voice->SetPan(pan);
    return true;
}

bool GxSoundBufferStatic::GetVolume(int32_t* volume)
{
    GxMutexScopedLock lock(&m_Lock);
    if (!m_Voice || !volume) return false;
    *volume = m_Voice->GetVolume();
    return true;
}

bool GxSoundBufferStatic::GetPan(int32_t* pan)
{
    GxMutexScopedLock lock(&m_Lock);
    if (!m_Voice || !pan) return false;
    *pan = m_Voice->GetPan();
    return true;
}

void GxSoundBufferStatic::Release()
{
    GxMutexScopedLock lock(&m_Lock);
    ReleaseLocked();
}

// The voice is stopped before it leaves the mixer. Removal is skipped if the mixer is already
// gone, but the reference is dropped either way.
void GxSoundBufferStatic::ReleaseLocked()
{
    if (m_Voice) {
        m_Voice->Stop();
        if (GxMixer* mixer = GxMixer::Get()) mixer->RemoveVoice(m_Voice);
        m_Voice.reset();
    }
    m_Charge.Drop();
    m_DataSize = 0;
    m_Format = GxWaveFormat{};
}

bool GxSoundBufferStatic::HasSound()
{
    GxMutexScopedLock lock(&m_Lock);
    return m_Voice != nullptr;
}

// A static buffer holds the whole sound, so its buffer size and data size are the same value.
uint32_t GxSoundBufferStatic::GetBufferSize() { GxMutexScopedLock lock(&m_Lock); return m_DataSize; }
uint32_t GxSoundBufferStatic::GetDataSize() { GxMutexScopedLock lock(&m_Lock); return m_DataSize; }
int32_t GxSoundBufferStatic::GetLoopCount() { GxMutexScopedLock lock(&m_Lock); return m_LoopCount; }
GxWaveFormat GxSoundBufferStatic::GetFormat() { GxMutexScopedLock lock(&m_Lock); return m_Format; }
bool GxSoundBufferStatic::Is3D() { GxMutexScopedLock lock(&m_Lock); return m_Voice && m_Is3D; }

// No spatial processing is done: this only reports whether a 3D voice exists.
bool GxSoundBufferStatic::Apply3D(bool)
{
    GxMutexScopedLock lock(&m_Lock);
    return m_Voice && m_Is3D;
}

// ---- stream buffer ----

GxSoundBufferStream::GxSoundBufferStream()
    : GxSoundBuffer3D(u"Error/GxSoundBufferStream::SetConeAngle OutAngleはInAngle以上である必要があります\n")
{
}

// Joins the refill thread before the members go.
GxSoundBufferStream::~GxSoundBufferStream() { TearDown(); }

bool GxSoundBufferStream::Create(GxSoundLoaderBase* decoder, bool use3D)
{
    // Whatever ran before ends first, without the lock held (its thread takes the lock).
    TearDown();
    GxMutexScopedLock lock(&m_Lock);
    if (CreateLocked(decoder, use3D)) return true;
    return false;
}

// Expects the lock to be held, and no thread left from an earlier stream. The steps run in a fixed
// order: rate check, sizes, charge, voice, fields, events, notifications, thread. A failure before
// the voice exists resets the fields; a failure after it calls Release.
bool GxSoundBufferStream::CreateLocked(GxSoundLoaderBase* decoder, bool use3D)
{
    GxMixer* mixer = GxMixer::Get();
    if (!mixer || !decoder || !decoder->IsOpen()) return false;
    m_Format = decoder->GetWaveFormat();
    // The ring holds about four seconds: the rate sizes it.
    if (!RateIsPlayable(m_Format, decoder,
                        u"Error/GxSoundBufferStream::Create 未対応のサンプリング周波数です(%u Hz)(%s)\n")) {
        ResetFields();
        return false;
    }
    const uint32_t block = m_Format.blockAlign;
    // A quarter second of bytes, rounded down to whole frames. At 22050 Hz mono 16-bit (blockAlign
    // 2), 22050*2*4/16 = 11025, which rounds down to 11024. A blockAlign of 0 gives a segment of
    // 0, so Create fails at the voice step.
    uint64_t segment = block ? (uint64_t(m_Format.samplesPerSec) * block * 4 / 16) / block * block : 0;
    // The sound's full length in bytes. Only the ring is charged, because the stream never holds
    // more than the ring.
    const uint64_t dataSize = uint64_t(decoder->GetTotalSamples()) * block;
    m_Is3D = use3D && m_Format.channels < 2;
    const uint64_t ring = segment * kGxSoundSegmentCount;
    if (segment > 0 && !m_Charge.Take(ring, u"GxSoundBufferStream::Create", decoder->GetName())) {
        ResetFields();
        return false;
    }
    // The mixer takes a 32-bit size, so a larger ring leaves m_Voice null and is refused with the
    // log line below.
    if (segment > 0 && ring <= 0xFFFFFFFFull) m_Voice = mixer->CreateVoice(MixerFormatOf(m_Format), uint32_t(ring));
    if (!m_Voice) {
        GxPrintSlightErrorLog(u"Error/GxSoundBufferStream::Create セカンダリバッファ作成に失敗しました %x\n", 0x80070057u);
        ResetFields();
        return false;
    }
    m_SegmentSize = uint32_t(segment);
    m_BufferSize = m_SegmentSize * kGxSoundSegmentCount;
    // Very long sounds are clamped to the largest 32-bit size.
    m_DataSize = dataSize > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(dataSize);
    m_Decoder = decoder;
    Reset3D(m_3D, m_Is3D);

    // New events are made for each stream. The thread's lambda keeps its own shared copies, so
    // Release resetting these members cannot free them while the thread waits.
    m_Hub = std::make_shared<GxEventHub>();
    m_RefillEvent = std::make_shared<GxEvent>(m_Hub);
    m_StopEvent = std::make_shared<GxEvent>(m_Hub);
    std::vector<GxMixerNotification> positions;
    for (uint32_t i = 0; i < kGxSoundSegmentCount; ++i) {
        // Each notification sits at the middle of a segment. With a 44100-byte segment the offsets
        // are 22050, 66150 and so on. Once the cursor is halfway into segment i, segment i-1 has
        // finished playing.
        positions.push_back(GxMixerNotification{m_SegmentSize / 2 + i * m_SegmentSize, m_RefillEvent});
    }
    if (!m_Voice->SetNotificationPositions(std::move(positions))) {
        // No thread exists yet, so Release, which does not join, is enough here.
        Release();
        GxPrintSlightErrorLog(u"Error/GxSoundBufferStream::Create IDirectSoundNotify通知位置の設定に失敗しました\n");
        return false;
    }
    const GxSoundThreadStarter starter = g_ThreadStarter.load();
    // The thread gets the buffer pointer and both events.
    auto body = [this, refill = m_RefillEvent, stop = m_StopEvent] { ThreadMain(this, refill, stop); };
    if (!(starter ? starter : StartThread)(m_Thread, std::move(body))) {
        Release();
        GxPrintSlightErrorLog(u"Error/GxSoundBufferStream::Create ストリーム再生スレッドの作成に失敗しました\n");
        return false;
    }
    return true;
}

bool GxSoundBufferStream::PlayWithVolumePan(int32_t loopCount, uint32_t priority, uint32_t startFrame,
                                            uint32_t loopFrame, int32_t volume, int32_t pan)
{
    // Both are sent whatever was sent before.
    m_LastVolume.store(1);
    m_LastPan.store(100000);
    SetVolume(volume);
    SetPan(pan);
    return Play(loopCount, priority, startFrame, loopFrame);
}

bool GxSoundBufferStream::Play(int32_t loopCount, uint32_t priority, uint32_t startFrame, uint32_t loopFrame)
{
    (void)priority;
    // Set by PlayLocked only when the first fill fails.
    bool tearDown = false;
    bool ok = false;
    {
        GxMutexScopedLock lock(&m_Lock);
        ok = PlayLocked(loopCount, startFrame, loopFrame, &tearDown);
    }
    // A failed first fill ends the thread; that must happen without the lock.
    if (tearDown) TearDown();
    return ok;
}

bool GxSoundBufferStream::PlayLocked(int32_t loopCount, uint32_t startFrame, uint32_t loopFrame, bool* tearDown)
{
    if (!GxMixer::Get() || !m_Voice || !m_Decoder || !m_Decoder->IsOpen()) return false;
    m_Voice->Stop();
    // A failed seek is only logged. Play goes on from wherever the decoder stands.
    if (!m_Decoder->Seek(startFrame)) {
        GxPrintSlightErrorLog(u"Error/GxSoundBufferStream::Play ストリーミング再生シーク失敗\n");
    }
    // An m_LastSegment of -1 tells RefillStep that no segment has finished since this start.
    m_LastSegment = -1;
    m_LastCursor = 0;
    m_BytesWritten = 0;
    m_BytesPlayed = 0;
    m_Ended = false;
    m_Decoder->SetLoopStart(loopFrame);
    m_LoopFrame = loopFrame;
    m_TotalFrames = uint64_t(m_Decoder->GetTotalSamples());
    m_LoopsLeft = loopCount;

    m_Voice->SetCurrentPosition(0);
    uint32_t got = 0;
    int32_t loops = m_LoopsLeft;
    bool ended = false;
    // The first fill covers the whole ring from offset 0, so playback begins with every segment
    // full.
    if (!FillBuffer(0, m_BufferSize, m_LoopFrame, m_LoopsLeft, &got, &loops, &ended)) {
        GxPrintSlightErrorLog(u"Error/GxSoundBufferStream::Play FillBuffer失敗\n");
        *tearDown = true;
        return false;
    }
    m_BytesWritten += got;
    m_LoopsLeft = loops;
    m_Ended = ended;
    // The ring voice always loops. RefillStep ends the sound by stopping it.
    if (!m_Voice->Play(true)) {
        GxPrintSlightErrorLog(u"Error/GxSoundBufferStream::Play 失敗 %x\n", 0x80004005u);
        return false;
    }
    return true;
}

bool GxSoundBufferStream::Stop()
{
    GxMutexScopedLock lock(&m_Lock);
    return m_Voice && m_Voice->Stop();
}

bool GxSoundBufferStream::IsPlaying()
{
    GxMutexScopedLock lock(&m_Lock);
    return m_Voice && (m_Voice->GetStatus() & kGxMixerStatusPlaying) != 0;
}

bool GxSoundBufferStream::SetVolume(int32_t volume)
{
    // The voice pointer is copied under the lock, and the mixer is called outside it. The atomic
    // exchange keeps a repeated value from reaching the voice: two SetVolume(-500) calls in a row
    // send only the first.
    std::shared_ptr<GxMixerVoice> voice;
    {
        GxMutexScopedLock lock(&m_Lock);
        voice = m_Voice;
    }
    if (!voice) return false;
    if (m_LastVolume.exchange(volume) != volume) voice->SetVolume(volume);
    return true;
}

bool GxSoundBufferStream::SetPan(int32_t pan)
{
    std::shared_ptr<GxMixerVoice> voice;
    {
        GxMutexScopedLock lock(&m_Lock);
        voice = m_Voice;
    }
    if (!voice) return false;
    if (m_LastPan.exchange(pan) != pan) voice->SetPan(pan);
    return true;
}

bool GxSoundBufferStream::GetVolume(int32_t* volume)
{
    GxMutexScopedLock lock(&m_Lock);
    if (!m_Voice || !volume) return false;
    *volume = m_Voice->GetVolume();
    return true;
}

bool GxSoundBufferStream::GetPan(int32_t* pan)
{
    GxMutexScopedLock lock(&m_Lock);
    if (!m_Voice || !pan) return false;
    *pan = m_Voice->GetPan();
    return true;
}

// Does not join the thread, so it is only for a stream whose thread never started. TearDown covers
// the other case.
void GxSoundBufferStream::Release()
{
    GxMutexScopedLock lock(&m_Lock);
    m_RefillEvent.reset();
    m_StopEvent.reset();
    m_Hub.reset();
    ResetFields();
}

void GxSoundBufferStream::ResetFields()
{
    if (m_Voice) {
        m_Voice->Stop();
        if (GxMixer* mixer = GxMixer::Get()) mixer->RemoveVoice(m_Voice);
        m_Voice.reset();
    }
    m_Charge.Drop();
    m_Decoder = nullptr;
    m_Format = GxWaveFormat{};
    m_SegmentSize = m_BufferSize = m_DataSize = 0;
    m_LastSegment = -1;
    m_LastCursor = 0;
    m_BytesWritten = m_BytesPlayed = 0;
    m_Ended = false;
    m_LoopFrame = 0;
    m_TotalFrames = 0;
    m_LoopsLeft = 0;
    // The sentinels are restored, so the next play's volume and pan are sent to the voice.
    m_LastVolume.store(1);
    m_LastPan.store(100000);
    m_Is3D = false;
    // Cleared, with only its size set.
    m_3D = GxSound3DParams{};
    m_3D.insideConeAngle = m_3D.outsideConeAngle = 0;
    m_3D.coneOrientation[2] = 0.0f;
    m_3D.minDistance = m_3D.maxDistance = 0.0f;
}

// Stops the voice and takes the thread under the lock, signals stop and joins without the lock,
// then resets everything under the lock again.
void GxSoundBufferStream::TearDown()
{
    std::thread thread;
    std::shared_ptr<GxEvent> stop;
    {
        GxMutexScopedLock lock(&m_Lock);
        if (m_Voice) m_Voice->Stop();
        // Moving the thread out leaves m_Thread not joinable, so HasThread is false from here on.
        thread = std::move(m_Thread);
        stop = m_StopEvent;
    }
    // The lock is free now, so a fill in progress can finish; a fill is bounded, so the join is.
    if (stop) stop->Set();
    if (thread.joinable()) thread.join();
    // No thread touches the buffer after the join, so it can be reset.
    GxMutexScopedLock lock(&m_Lock);
    m_RefillEvent.reset();
    m_StopEvent.reset();
    m_Hub.reset();
    ResetFields();
}

uint32_t GxSoundBufferStream::GetBufferSize() { GxMutexScopedLock lock(&m_Lock); return m_BufferSize; }
uint32_t GxSoundBufferStream::GetDataSize() { GxMutexScopedLock lock(&m_Lock); return m_DataSize; }
uint32_t GxSoundBufferStream::GetSegmentSize() { GxMutexScopedLock lock(&m_Lock); return m_SegmentSize; }
// Returns the loops still left, which drops as refills wrap around, not the count Play was given.
int32_t GxSoundBufferStream::GetLoopCount() { GxMutexScopedLock lock(&m_Lock); return m_LoopsLeft; }
uint64_t GxSoundBufferStream::GetBytesWritten() { GxMutexScopedLock lock(&m_Lock); return m_BytesWritten; }
uint64_t GxSoundBufferStream::GetBytesPlayed() { GxMutexScopedLock lock(&m_Lock); return m_BytesPlayed; }
bool GxSoundBufferStream::IsEnded() { GxMutexScopedLock lock(&m_Lock); return m_Ended; }
bool GxSoundBufferStream::HasThread() { GxMutexScopedLock lock(&m_Lock); return m_Thread.joinable(); }
std::vector<uint32_t> GxSoundBufferStream::GetNotificationOffsets()
{
    GxMutexScopedLock lock(&m_Lock);
    return m_Voice ? m_Voice->GetNotificationOffsets() : std::vector<uint32_t>{};
}
GxWaveFormat GxSoundBufferStream::GetFormat() { GxMutexScopedLock lock(&m_Lock); return m_Format; }
bool GxSoundBufferStream::Is3D() { GxMutexScopedLock lock(&m_Lock); return m_Voice && m_Is3D; }

// Fills bytes of the ring at offset from the decoder and reports how many were decoded, the loops
// left and whether the sound has ended. Any bytes left unfilled stay silent.
bool GxSoundBufferStream::FillBuffer(uint32_t offset, uint32_t bytes, uint32_t loopFrame, int32_t loopsIn,
                                     uint32_t* bytesRead, int32_t* loopsOut, bool* ended)
{
    GxMutexScopedLock lock(&m_Lock);
    *bytesRead = 0;
    *loopsOut = loopsIn;
    *ended = false;
    if (!GxMixer::Get() || !m_Voice || !m_Decoder) return false;
    uint8_t* region = m_Voice->Lock(offset, bytes);
    if (!region) {
        GxPrintSlightErrorLog(u"Error/GxSoundBufferStream::FillBuffer Lockに失敗\n");
        return false;
    }
    // Silence goes in first, so the part a short read leaves plays as silence.
    std::memset(region, SilenceOf(m_Format), bytes);
    uint32_t got = 0;
    if (!m_Decoder->Read(region, bytes, &got)) {
        m_Voice->Unlock();
        GxPrintSlightErrorLog(u"Error/GxSoundBufferStream::FillBuffer Readに失敗\n");
        return false;
    }
    uint32_t filled = got;
    int32_t loops = loopsIn;
    // A short read means the decoder has reached the end of the data.
    if (filled < bytes) {
        if (loops == 0) {
            *ended = true;  // the rest stays silent
        } else {
            while (loops != 0) {
                // A loop is counted only when the decoder reports its end. A count of -1 is never
                // lowered, so it keeps looping. For example, loopsIn 2 with a short read seeks to
                // loopFrame, lowers the count to 1 and reads the rest.
                if (m_Decoder->IsEnd() && loops >= 1) --loops;
                if (!m_Decoder->Seek(loopFrame)) {
                    GxPrintSlightErrorLog(u"Error/GxSoundBufferStream::FillBuffer Seek(2)に失敗\n");
                    break;
                }
                uint32_t more = 0;
                if (!m_Decoder->Read(region + filled, bytes - filled, &more)) {
                    GxPrintSlightErrorLog(u"Error/GxSoundBufferStream::FillBuffer Read(2)に失敗\n");
                    break;
                }
                filled += more;
                // A read that yields nothing ends the loop, so an empty loop region cannot spin
                // forever.
                if (more == 0 || filled >= bytes) break;
            }
        }
    } else if (m_Decoder->IsEnd()) {
        if (loops != 0) {
            if (!m_Decoder->Seek(loopFrame)) {
                GxPrintSlightErrorLog(u"Error/GxSoundBufferStream::FillBuffer Seek(3)に失敗\n");
            }
            if (loops > 0) --loops;
        } else {
            *ended = true;
        }
    }
    m_Voice->Unlock();
    *bytesRead = filled;
    *loopsOut = loops;
    return true;
}

// After the end, finished segments are overwritten with silence so the ring's old contents do not
// play again.
bool GxSoundBufferStream::FillBufferSilence(uint32_t offset, uint32_t bytes)
{
    GxMutexScopedLock lock(&m_Lock);
    if (!GxMixer::Get() || !m_Voice) return false;
    uint8_t* region = m_Voice->Lock(offset, bytes);
    if (!region) {
        GxPrintSlightErrorLog(u"Error/GxSoundBufferStream::FillBuffer Lockに失敗\n");
        return false;
    }
    std::memset(region, SilenceOf(m_Format), bytes);
    m_Voice->Unlock();
    return true;
}

// Returns true when the refill thread should exit.
bool GxSoundBufferStream::RefillStep()
{
    // The whole step runs under the buffer lock (re-entered by each fill): a Play or Stop from
    // the main thread then never sees a half-updated ring position.
    GxMutexScopedLock lock(&m_Lock);
    // No voice means the stream was released, so the thread ends.
    if (!m_Voice) return true;
    // A stopped voice needs no refill, and the thread keeps waiting for a later Play.
    if ((m_Voice->GetStatus() & kGxMixerStatusPlaying) == 0) return false;
    const uint32_t cursor = m_Voice->GetCurrentPosition();
    // The cursor's advance, taking the wrap into account. With a 1000-byte ring, a last cursor of
    // 900 and a cursor of 100, it has advanced 1000 - 900 + 100 = 200 bytes.
    const uint32_t advance = cursor >= m_LastCursor ? cursor - m_LastCursor : m_BufferSize - m_LastCursor + cursor;
    m_BytesPlayed += advance;
    m_LastCursor = cursor;

    // The finished segment is the one before the cursor's. With 44100-byte segments, a cursor of
    // 66150 is in segment 1, so segment 0 has finished. A cursor in segment 0 means the last
    // segment has finished.
    const int32_t finished = int32_t((cursor / m_SegmentSize + kGxSoundSegmentCount - 1) % kGxSoundSegmentCount);
    int32_t count = 0;
    // The first Play filled the whole ring, so counting starts only when segment 0 finishes.
    // Earlier notifications fill nothing.
    if (m_LastSegment == -1) {
        if (finished == 0) {
            count = 1;
            m_LastSegment = 0;
        }
    } else {
        count = finished - m_LastSegment;
        if (count < 0) count += kGxSoundSegmentCount;
        m_LastSegment = finished;
    }
    // At most four segments are refilled in one step.
    if (count > 4) count = 4;
    for (int32_t k = 0; k < count; ++k) {
        // Refills the count segments that end at finished, wrapping around the ring: with finished
        // 5 and count 2, segments 4 and 5.
        const uint32_t segment = uint32_t((finished - count + 1 + k + kGxSoundSegmentCount) % kGxSoundSegmentCount);
        const uint32_t offset = segment * m_SegmentSize;
        bool ok;
        if (m_Ended) {
            ok = FillBufferSilence(offset, m_SegmentSize);
        } else {
            uint32_t got = 0;
            int32_t loops = m_LoopsLeft;
            bool ended = false;
            ok = FillBuffer(offset, m_SegmentSize, m_LoopFrame, m_LoopsLeft, &got, &loops, &ended);
            m_BytesWritten += got;
            m_LoopsLeft = loops;
            m_Ended = ended;
        }
        // A failed fill stops the voice and ends the thread.
        if (!ok) {
            m_Voice->Stop();
            return true;
        }
    }
    if (m_Ended && m_BytesPlayed > m_BytesWritten) {
        // Playback has passed the last decoded byte.
        m_Voice->Stop();
        return true;
    }
    return false;
}

// Static, and it holds its own shared copies of both events. WaitAny returning anything but 0, the
// refill event, ends the loop.
void GxSoundBufferStream::ThreadMain(GxSoundBufferStream* self, std::shared_ptr<GxEvent> refill,
                                     std::shared_ptr<GxEvent> stop)
{
    GxEvent* events[2] = {refill.get(), stop.get()};
    for (;;) {
        if (GxEvent::WaitAny(events, 2) != 0) break;
        const bool stopNow = self->RefillStep();
        // Done is called after every step, including the last one before the thread exits.
        refill->Done();
        if (stopNow) break;
    }
    // Nobody answers refills any more: a renderer waiting for one goes on.
    refill->Close();
}

// No spatial processing is done: this only reports whether a 3D voice exists.
bool GxSoundBufferStream::Apply3D(bool)
{
    GxMutexScopedLock lock(&m_Lock);
    return m_Voice && m_Is3D;
}
