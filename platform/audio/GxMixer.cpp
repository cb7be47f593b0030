/*
 * Mixes voices into one 16-bit stereo stream at kGxMixerRate, pulled by an SDL device callback or
 * by a manual caller. Open registers a single mixer in a global atomic, and Close removes it; both
 * run under one mutex. Render splits a request into chunks. Under the list lock, each chunk sums
 * every playing voice's interpolated frames into a float accumulator and saturates the total to
 * int16, then sets the events of notification offsets the chunk passed. Voices are written through
 * a Lock/Unlock staging copy and read by the mixer under each voice's own mutex. The manual
 * backend waits for refills; GxMixerCapture drives it once per sixtieth of a second.
 */
#include "platform/audio/GxMixer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "core/GxLog.h"
#include "platform/os/GxEvent.h"

namespace {

// A refill is one bounded fill; a thread that has not answered by then is gone or stuck, and the
// mixer must not hang with it.
constexpr int64_t kRefillWaitMs = 5000;

// A write's copy kept for the next write: a quarter second of the largest stream format.
constexpr size_t kKeptStagingBytes = size_t(kGxBoundSoundRateMax) * 4 / 4;

// Release on store and acquire in Get, so a thread that sees the pointer also sees the fully built
// mixer.
std::atomic<GxMixer*> g_Mixer{nullptr};
// Serializes Open and Close, so two calls never both tear down the same old mixer.
std::mutex g_OpenMutex;

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

inline int16_t Saturate(float v)
{
    // Rounds to the nearest integer, then clamps; 40000.4 becomes 32767 and -1.6 becomes -2.
    const long r = std::lrintf(v);
    return static_cast<int16_t>(r < -32768 ? -32768 : (r > 32767 ? 32767 : r));
}

// ---- backends ----

void SdlCallback(void* userdata, Uint8* stream, int len)
{
    // SDL passes a length in bytes; a frame is two 16-bit samples, so bytes / 4 is the frame
    // count.
    static_cast<GxMixer*>(userdata)->Render(reinterpret_cast<int16_t*>(stream), uint32_t(len) / 4);
}

bool OpenSdlDevice(GxMixer* mixer, const char* driver)
{
    // Override priority makes the requested driver win over any environment setting.
    if (driver) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
    const bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    // The driver choice is for this open only; a later open chooses again.
    if (driver) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (!started) return false;
    // Recorded before the device opens, so CloseSdl quits the subsystem even when the open fails.
    mixer->m_SdlAudioStarted = true;
    SDL_AudioSpec want{};
    want.freq = int(kGxMixerRate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    // Asks for callbacks of 1024 sample frames; SDL may grant another size in have.
    want.samples = 1024;
    want.callback = SdlCallback;
    want.userdata = mixer;
    SDL_AudioSpec have{};
    // The mixer's format is fixed; SDL converts to whatever the device wants.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    // SDL returns 0 when no device could be opened.
    if (id == 0) return false;
    mixer->m_DeviceId = id;
    // Unpausing starts the callbacks, so Render may run on SDL's audio thread from here on.
    SDL_PauseAudioDevice(id, 0);
    return true;
}

void CloseSdl(GxMixer* mixer)
{
    // Each step is guarded, so a partly opened mixer closes only what it opened.
    if (mixer->m_DeviceId) SDL_CloseAudioDevice(mixer->m_DeviceId);
    mixer->m_DeviceId = 0;
    if (mixer->m_SdlAudioStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    mixer->m_SdlAudioStarted = false;
}

bool OpenSdl(GxMixer* mixer)
{
    if (OpenSdlDevice(mixer, nullptr)) return true;
    // A failed open is undone, so the next backend in the order starts from nothing.
    CloseSdl(mixer);
    return false;
}

bool OpenDummy(GxMixer* mixer)
{
    if (OpenSdlDevice(mixer, "dummy")) return true;
    CloseSdl(mixer);
    return false;
}

// With no device, Render runs only when a caller such as GxMixerCapture asks for it.
bool OpenManual(GxMixer*) { return true; }
void CloseManual(GxMixer*) {}

const GxMixerBackend kSdlBackend{"sdl", OpenSdl, CloseSdl, false};
const GxMixerBackend kDummyBackend{"dummy", OpenDummy, CloseSdl, false};
const GxMixerBackend kManualBackend{"manual", OpenManual, CloseManual, true};

}  // namespace

float GxMixerVolumeGain(int32_t volume)
{
    // Volume is in hundredths of a decibel: 10^(v/2000) gives 0.1 for -2000 and about 0.5 for
    // -600; 0 and above give full gain.
    if (volume <= kGxMixerVolumeMin) return 0.0f;
    if (volume >= 0) return 1.0f;
    return static_cast<float>(std::pow(10.0, double(volume) / 2000.0));
}

// ---- voice ----

GxMixerVoice::GxMixerVoice(const GxMixerFormat& format, uint32_t bytes)
    : m_Format(format),
      m_Block(format.BlockSize()),
      m_TotalFrames(m_Block ? bytes / m_Block : 0),
      m_Step((uint64_t(format.rate) << 32) / kGxMixerRate),
      m_Data(bytes, format.bits == 8 ? 128 : 0),
      m_Samples(m_Data.data()),
      m_Size(bytes)
{
}

// A shared voice has an empty m_Data, so Lock always refuses it. In both constructors the step is
// a 32.32 fixed-point ratio: a source at half the mixer rate gets 2^31, half a frame per output
// frame.
GxMixerVoice::GxMixerVoice(const GxMixerFormat& format, std::shared_ptr<const uint8_t> samples, uint32_t bytes)
    : m_Format(format),
      m_Block(format.BlockSize()),
      m_TotalFrames(m_Block ? bytes / m_Block : 0),
      m_Step((uint64_t(format.rate) << 32) / kGxMixerRate),
      m_Shared(std::move(samples)),
      m_Samples(m_Shared.get()),
      m_Size(bytes)
{
}

uint8_t* GxMixerVoice::Lock(uint32_t offset, uint32_t bytes)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Refuses shared voices, nested locks, zero sizes and ranges past the end. Comparing against
    // m_Size - offset keeps offset + bytes from overflowing.
    if (m_Shared || m_Locked || bytes == 0 || offset > m_Size || bytes > m_Size - offset) return nullptr;
    m_Staging.resize(bytes);
    // The caller writes into the copy without the voice lock, while the mixer goes on reading the
    // old samples in m_Data.
    std::memcpy(m_Staging.data(), m_Data.data() + offset, bytes);
    m_LockOffset = offset;
    m_Locked = true;
    return m_Staging.data();
}

bool GxMixerVoice::Unlock()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_Locked) return false;
    // The whole segment is copied back under the mutex, so a chunk never mixes a half-written
    // segment.
    std::memcpy(m_Data.data() + m_LockOffset, m_Staging.data(), m_Staging.size());
    m_Locked = false;
    // Refills reuse a segment's copy; a whole sound's would double what the voice holds.
    if (m_Staging.capacity() > kKeptStagingBytes) std::vector<uint8_t>().swap(m_Staging);
    return true;
}

bool GxMixerVoice::Play(bool looping)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The cursor is not moved: playing again after Stop resumes where the position stands.
    m_Playing = true;
    m_Looping = looping;
    return true;
}

bool GxMixerVoice::Stop()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Stop leaves the position and notifications as they are.
    m_Playing = false;
    return true;
}

uint32_t GxMixerVoice::GetStatus() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_Playing) return 0;
    return kGxMixerStatusPlaying | (m_Looping ? kGxMixerStatusLooping : 0);
}

uint32_t GxMixerVoice::GetCurrentPosition() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The fractional part is dropped, so the byte offset is always whole frames.
    return uint32_t(m_Position >> 32) * m_Block;
}

bool GxMixerVoice::SetCurrentPosition(uint32_t offset)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (offset > m_Size) return false;
    uint32_t frame = m_Block ? offset / m_Block : 0;
    // An offset at exactly the end wraps to the start; with size 400 and block 4, offset 400 gives
    // frame 100, which becomes 0.
    if (frame >= m_TotalFrames) frame = 0;
    m_Position = uint64_t(frame) << 32;
    return true;
}

void GxMixerVoice::SetVolume(int32_t volume)
{
    // Atomic and relaxed: set from any thread without the voice mutex, and read once per chunk.
    m_Volume.store(Clamp(volume, kGxMixerVolumeMin, kGxMixerVolumeMax), std::memory_order_relaxed);
}

void GxMixerVoice::SetPan(int32_t pan)
{
    m_Pan.store(Clamp(pan, kGxMixerPanLeft, kGxMixerPanRight), std::memory_order_relaxed);
}

bool GxMixerVoice::SetNotificationPositions(std::vector<GxMixerNotification> positions)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The list cannot change while playing. Validation is all or nothing: one bad entry keeps the
    // old list.
    if (m_Playing) return false;
    for (const GxMixerNotification& n : positions) {
        if (n.offset >= m_Size || !n.event) return false;
    }
    m_Notifications = std::move(positions);
    return true;
}

std::vector<uint32_t> GxMixerVoice::GetNotificationOffsets() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<uint32_t> out;
    for (const GxMixerNotification& n : m_Notifications) out.push_back(n.offset);
    return out;
}

namespace {

template <int Bits>
inline float SampleAt(const uint8_t* p)
{
    if constexpr (Bits == 8) {
        // Unsigned 8-bit samples are centred at 128 and scaled to the 16-bit range: 255 gives
        // 32512 and 0 gives -32768.
        return float((int(p[0]) - 128) * 256);
    } else {
        // Read as little-endian bytes, whatever the host order.
        return float(int16_t(uint16_t(p[0]) | uint16_t(p[1]) << 8));
    }
}

}  // namespace

template <int Bits, int Channels>
uint32_t GxMixerVoice::MixFrames(float* acc, uint32_t frames, float gainLeft, float gainRight)
{
    constexpr uint32_t kBytes = Bits / 8;
    constexpr uint32_t kBlock = kBytes * Channels;
    const uint8_t* data = m_Samples;
    // The buffer length in the same 32.32 fixed point as the cursor.
    const uint64_t total = uint64_t(m_TotalFrames) << 32;
    uint64_t pos = m_Position;
    uint32_t done = 0;
    for (; done < frames; ++done) {
        const uint32_t frame = uint32_t(pos >> 32);
        uint32_t next = frame + 1;
        // The interpolation partner of the last frame is frame 0 when looping; otherwise it
        // repeats the last frame.
        if (next >= m_TotalFrames) next = m_Looping ? 0 : frame;
        // The cursor's low 32 bits as a fraction from 0 up to 1.
        const float t = float(uint32_t(pos)) * (1.0f / 4294967296.0f);
        const uint8_t* a = data + size_t(frame) * kBlock;
        const uint8_t* b = data + size_t(next) * kBlock;
        const float l0 = SampleAt<Bits>(a);
        const float l1 = SampleAt<Bits>(b);
        const float left = l0 + (l1 - l0) * t;
        // Mono sources send the same interpolated sample to both sides.
        float right = left;
        if constexpr (Channels == 2) {
            const float r0 = SampleAt<Bits>(a + kBytes);
            const float r1 = SampleAt<Bits>(b + kBytes);
            right = r0 + (r1 - r0) * t;
        }
        acc[2 * done] += left * gainLeft;
        acc[2 * done + 1] += right * gainRight;
        pos += m_Step;
        if (pos >= total) {
            if (!m_Looping) {
                // A buffer played once stops at its end, its cursor back at the start.
                m_Playing = false;
                pos = 0;
                ++done;
                break;
            }
            // A step may pass the whole buffer more than once (a short buffer at a high rate).
            pos %= total;
        }
    }
    // The cursor is stored once per chunk, under the lock that MixInto holds.
    m_Position = pos;
    return done;
}

bool GxMixerVoice::MixInto(float* acc, uint32_t frames, std::vector<std::shared_ptr<GxEvent>>& fired)
{
    const int32_t volume = m_Volume.load(std::memory_order_relaxed);
    const int32_t pan = m_Pan.load(std::memory_order_relaxed);
    const float gain = GxMixerVolumeGain(volume);
    // Pan attenuates the other side only: +pan lowers the left, -pan the right.
    const float gainLeft = pan > 0 ? gain * GxMixerVolumeGain(-pan) : gain;
    const float gainRight = pan < 0 ? gain * GxMixerVolumeGain(pan) : gain;

    std::lock_guard<std::mutex> lock(m_Mutex);
    // False means the voice added nothing to this chunk.
    if (!m_Playing || m_TotalFrames == 0) return false;
    const uint64_t startFixed = m_Position;
    uint32_t mixed = 0;
    // Anything other than 8 bits is mixed as 16, and anything other than mono as stereo.
    if (m_Format.bits == 8) {
        mixed = m_Format.channels == 1 ? MixFrames<8, 1>(acc, frames, gainLeft, gainRight)
                                       : MixFrames<8, 2>(acc, frames, gainLeft, gainRight);
    } else {
        mixed = m_Format.channels == 1 ? MixFrames<16, 1>(acc, frames, gainLeft, gainRight)
                                       : MixFrames<16, 2>(acc, frames, gainLeft, gainRight);
    }
    if (m_Notifications.empty() || mixed == 0) return mixed != 0;

    // Whole frames the cursor passed (a buffer played once stops at its end).
    const uint64_t before = startFixed >> 32;
    // If the voice stopped during the chunk, the frames moved are those to the end; starting at
    // frame 90 of 100 gives 10.
    const uint64_t moved = m_Playing ? ((startFixed + uint64_t(mixed) * m_Step) >> 32) - before
                                     : uint64_t(m_TotalFrames) - before;
    const uint64_t size = m_Size;
    const uint64_t startByte = before * m_Block;
    const uint64_t movedBytes = moved * m_Block;
    // An offset fires in the chunk whose cursor reaches it: measured from where the chunk began.
    for (const GxMixerNotification& n : m_Notifications) {
        // The forward distance from the chunk's start, wrapping past the end. With size 400 and
        // start 360, offset 40 is 80 bytes ahead and fires once at least 84 bytes have moved.
        const uint64_t dist = n.offset >= startByte ? n.offset - startByte : n.offset + size - startByte;
        if (dist < movedBytes) fired.push_back(n.event);
    }
    return true;
}

// ---- mixer ----

GxMixer* GxMixer::Get() { return g_Mixer.load(std::memory_order_acquire); }

bool GxMixer::Open(GxMixerBackendKind kind)
{
    std::lock_guard<std::mutex> lock(g_OpenMutex);
    // Exchanged first, so Get returns null while the old mixer is torn down.
    if (GxMixer* old = g_Mixer.exchange(nullptr)) {
        if (old->m_Backend) old->m_Backend->close(old);
        delete old;
    }
    const bool manual = kind == GxMixerBackendKind::Manual;
    // Only the manual backend makes RenderChunk wait for refills.
    auto* mixer = new GxMixer(manual);
    const GxMixerBackend* order[2] = {nullptr, nullptr};
    switch (kind) {
    // Auto tries the SDL device first and falls back to SDL's dummy driver.
    case GxMixerBackendKind::Auto: order[0] = &kSdlBackend; order[1] = &kDummyBackend; break;
    case GxMixerBackendKind::Sdl: order[0] = &kSdlBackend; break;
    case GxMixerBackendKind::Dummy: order[0] = &kDummyBackend; break;
    case GxMixerBackendKind::Manual: order[0] = &kManualBackend; break;
    }
    // The backend must be known before it starts pulling, and the mixer registered before any
    // buffer is made.
    for (const GxMixerBackend* backend : order) {
        if (!backend) continue;
        mixer->m_Backend = backend;
        if (backend->open(mixer)) {
            g_Mixer.store(mixer, std::memory_order_release);
            return true;
        }
    }
    // Reports SDL's last error text, whichever backend failed.
    GxPrintErrorLog(u"Error/GxMixer::Open サウンドデバイスを開けませんでした(%S)\n", SDL_GetError());
    // Each failed backend has already closed what it opened, so only the object remains to free.
    delete mixer;
    return false;
}

void GxMixer::Close()
{
    std::lock_guard<std::mutex> lock(g_OpenMutex);
    GxMixer* mixer = g_Mixer.exchange(nullptr);
    if (!mixer) return;
    if (mixer->m_Backend) mixer->m_Backend->close(mixer);
    delete mixer;
}

// The accumulator holds one chunk of stereo floats; Render's chunking keeps RenderChunk within it.
GxMixer::GxMixer(bool waitForRefills) : m_WaitForRefills(waitForRefills), m_Acc(2 * kGxMixerChunkFrames) {}

GxMixer::~GxMixer() = default;

namespace {

bool VoiceFits(const GxMixerFormat& format, uint32_t bytes)
{
    // The size must be whole frames; 1002 bytes of 16-bit stereo (block 4) are rejected.
    return format.IsValid() && bytes != 0 && bytes % format.BlockSize() == 0;
}

}  // namespace

std::shared_ptr<GxMixerVoice> GxMixer::CreateVoice(const GxMixerFormat& format, uint32_t bytes)
{
    if (!VoiceFits(format, bytes)) return nullptr;
    return AddVoice(std::make_shared<GxMixerVoice>(format, bytes));
}

std::shared_ptr<GxMixerVoice> GxMixer::CreateSharedVoice(const GxMixerFormat& format,
                                                         std::shared_ptr<const uint8_t> samples, uint32_t bytes)
{
    if (!samples || !VoiceFits(format, bytes)) return nullptr;
    return AddVoice(std::make_shared<GxMixerVoice>(format, std::move(samples), bytes));
}

std::shared_ptr<GxMixerVoice> GxMixer::AddVoice(std::shared_ptr<GxMixerVoice> voice)
{
    // Taken into the list under its lock: the mixing thread sees the samples whole.
    std::lock_guard<std::mutex> lock(m_ListMutex);
    m_Voices.push_back(voice);
    return voice;
}

void GxMixer::RemoveVoice(const std::shared_ptr<GxMixerVoice>& voice)
{
    std::lock_guard<std::mutex> lock(m_ListMutex);
    // Removes every occurrence; a voice not in the list leaves it unchanged.
    m_Voices.erase(std::remove(m_Voices.begin(), m_Voices.end(), voice), m_Voices.end());
}

size_t GxMixer::GetVoiceCount() const
{
    std::lock_guard<std::mutex> lock(m_ListMutex);
    return m_Voices.size();
}

void GxMixer::Render(int16_t* out, uint32_t frames)
{
    while (frames > 0) {
        // Requests larger than a chunk are rendered piece by piece; two and a half chunks give two
        // full chunks and a half.
        const uint32_t n = std::min(frames, kGxMixerChunkFrames);
        RenderChunk(out, n);
        out += 2 * size_t(n);
        frames -= n;
    }
}

void GxMixer::RenderChunk(int16_t* out, uint32_t frames)
{
    std::vector<std::shared_ptr<GxEvent>> fired;
    {
        std::lock_guard<std::mutex> lock(m_ListMutex);
        // Only the part this chunk uses is zeroed.
        std::fill(m_Acc.begin(), m_Acc.begin() + 2 * size_t(frames), 0.0f);
        bool mixed = false;
        // The call comes before || so every voice mixes even once mixed is true.
        for (const auto& voice : m_Voices) mixed = voice->MixInto(m_Acc.data(), frames, fired) || mixed;
        // A silent device still asks for its chunks: those need no rounding.
        if (mixed) {
            for (uint32_t i = 0; i < 2 * frames; ++i) out[i] = Saturate(m_Acc[i]);
        } else {
            std::fill(out, out + 2 * size_t(frames), int16_t{0});
        }
    }
    // Set outside every lock: the refill it wakes locks the voice.
    std::vector<uint64_t> tickets(fired.size());
    // A ticket of 0 is skipped below, leaving nothing to wait for.
    for (size_t i = 0; i < fired.size(); ++i) tickets[i] = fired[i]->Set();
    if (!m_WaitForRefills) return;
    for (size_t i = 0; i < fired.size(); ++i) {
        // A timeout is only logged; the chunk is already written and mixing goes on.
        if (tickets[i] && !fired[i]->WaitDone(tickets[i], kRefillWaitMs)) {
            GxPrintErrorLog(u"Error/GxMixer::Render 補充待ちがタイムアウトしました\n");
        }
    }
}

// ---- capture ----

std::string GxMixerCapture::PathFromEnvironment(bool headless)
{
    const char* path = std::getenv("GX_AUDIO_CAPTURE");
    // The variable is honoured only in headless runs; otherwise the path is empty.
    return path && headless ? std::string(path) : std::string();
}

void GxMixerCapture::PullFrame()
{
    GxMixer* mixer = GxMixer::Get();
    if (!mixer) return;
    // The remainder is carried between pulls. A rate of 44110 gives 735 frames with 10 carried, so
    // every sixth pull renders 736.
    m_Carry += kGxMixerRate;
    const uint32_t frames = m_Carry / 60;
    m_Carry %= 60;
    // Without a path the output is still rendered and discarded, so voices advance and
    // notifications fire.
    if (!Keeps()) {
        m_Scratch.resize(2 * size_t(frames));
        mixer->Render(m_Scratch.data(), frames);
        return;
    }
    const size_t at = m_Samples.size();
    m_Samples.resize(at + 2 * size_t(frames));
    mixer->Render(m_Samples.data() + at, frames);
}

std::vector<uint8_t> GxMixerWavBytes(const std::vector<int16_t>& samples)
{
    const uint64_t dataBytes64 = uint64_t(samples.size()) * 2;
    // A RIFF size is 32-bit: a capture longer than that keeps what fits.
    const uint32_t dataBytes = uint32_t(std::min<uint64_t>(dataBytes64, 0xFFFFFFF0ull - 36) & ~3ull);
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i))); };
    auto put16 = [&](uint16_t v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); };
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    tag("RIFF"); put32(36 + dataBytes); tag("WAVE");
    // PCM format 1, two channels, the mixer rate, rate * 4 bytes per second, 4-byte frames, 16
    // bits.
    tag("fmt "); put32(16); put16(1); put16(2); put32(kGxMixerRate); put32(kGxMixerRate * 4); put16(4); put16(16);
    tag("data"); put32(dataBytes);
    // Each sample is written little-endian, as RIFF requires.
    for (uint32_t i = 0; i < dataBytes / 2; ++i) put16(uint16_t(samples[i]));
    return out;
}

bool GxMixerCapture::Write() const
{
    if (!Keeps()) return true;
    const std::vector<uint8_t> bytes = GxMixerWavBytes(m_Samples);
    std::ofstream file(m_Path, std::ios::binary | std::ios::trunc);
    if (file) file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A file that failed to open and a write that failed both end up here.
    if (!file) {
        GxPrintErrorLog(u"Error/GxMixerCapture::Write Failed(cannot write %S)\n", m_Path.c_str());
        return false;
    }
    return true;
}
