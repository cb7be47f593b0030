/*
 * Implements the sound players: a base that keeps play timing and volume fades, a static player
 * whose buffer holds a whole sound, and a stream player whose buffer is fed by a decoder it owns.
 * Each play call first stops the current sound, then opens a decoder chosen by file extension (or
 * a memory decoder over decoded data) and creates the buffer from it. It then checks the start
 * position against the frame count, records the fade through StartFade and starts the buffer at
 * the volume StartFade returns. The base reaches its buffer only through the Buffer hooks, and
 * UpdateFade steps the volume toward the target on each call, stopping the sound when a fade-out
 * ends. Stop resets all timing and fade state before AfterStop frees the subclass's resources.
 */
#include "media/GxSoundPlayer.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "core/GxLog.h"
#include "core/GxString.h"
#include "media/GxSoundClock.h"
#include "media/GxWavData.h"

namespace {

// Raised by each base constructor and never lowered, so it counts players ever made, not players
// alive; relaxed ordering is used because only the count itself is read.
std::atomic<int32_t> g_InstanceCount{0};

constexpr float kFloatEpsilon = 1.0f / 8388608.0f;  // 2^-23

// The test is an absolute difference above 2^-23. Values this close count as equal, so an
// unchanged setting sends nothing to the buffer.
bool Differs(float a, float b) { return std::fabs(a - b) > kFloatEpsilon; }

bool Differs3(const float* a, const float* b)
{
    return Differs(a[0], b[0]) || Differs(a[1], b[1]) || Differs(a[2], b[2]);
}

// known is false only when the extension is neither .wav nor .ogg. A recognised file that fails to
// open gives null with known true, so callers log only the unknown case and leave open failures to
// the loader's own log.
std::unique_ptr<GxSoundLoaderBase> OpenFileDecoder(std::u16string_view file, bool* known)
{
    *known = true;
    if (GxHasExtension(file, u".wav")) {
        auto wav = std::make_unique<GxSoundLoaderWav>();
        if (!wav->Open(file)) return nullptr;
        return wav;
    }
    if (GxHasExtension(file, u".ogg")) {
        auto ogg = std::make_unique<GxSoundLoaderOgg>();
        if (!ogg->Open(file)) return nullptr;
        return ogg;
    }
    *known = false;
    return nullptr;
}

// Converts milliseconds to a frame index, truncated: 1500 ms at 44100 Hz gives 66150, and 1 ms at
// 22050 Hz gives 22.05, so 22.
uint64_t FrameAt(uint32_t ms, uint32_t rate) { return uint64_t(std::trunc(double(ms) / 1000.0 * double(rate))); }

// The 3D setters compare with the buffer's current value first and only send a change.
bool Set3DVector(GxSoundBuffer3D& buffer, const float* v, bool (GxSoundBuffer3D::*get)(float*),
                 bool (GxSoundBuffer3D::*set)(const float*))
{
    if (!v) return false;
    float current[3] = {0, 0, 0};
    // A value the buffer cannot report is always sent. An equal one, within the epsilon, succeeds
    // without a call.
    if ((buffer.*get)(current) && !Differs3(current, v)) return true;
    return (buffer.*set)(v);
}

// The distance setters likewise compare with the distance the buffer keeps now (a new sound
// resets it), and remember what they were given.
bool SetDistance(GxSoundBuffer3D& buffer, float d, float GxSound3DParams::*field, float* kept,
                 bool (GxSoundBuffer3D::*set)(float))
{
    // kept changes only when a new value is sent, and the comparison uses the buffer's own
    // parameters, not kept.
    if (!Differs(buffer.Get3DParams().*field, d)) return true;
    *kept = d;
    return (buffer.*set)(d);
}

}  // namespace

// ---- base ----

GxSoundPlayerBase::GxSoundPlayerBase() { g_InstanceCount.fetch_add(1, std::memory_order_relaxed); }

int32_t GxSoundPlayerBase::GetInstanceCount() { return g_InstanceCount.load(std::memory_order_relaxed); }

bool GxSoundPlayerBase::Set3DPosition(const float*) { return false; }

// The base has no buffer: it zeroes the vector and reports failure.
bool GxSoundPlayerBase::Get3DPosition(float* v)
{
    if (!v) return false;
    v[0] = v[1] = v[2] = 0.0f;
    return false;
}

bool GxSoundPlayerBase::SetConeOrientation(const float* v)
{
    if (!v) return false;
    // The base keeps the copy for GetConeOrientation but still reports false, since no buffer
    // takes it.
    std::memcpy(m_ConeOrientation, v, 3 * sizeof(float));
    return false;
}

bool GxSoundPlayerBase::GetConeOrientation(float* v)
{
    if (!v) return false;
    std::memcpy(v, m_ConeOrientation, 3 * sizeof(float));
    // The caller's array must hold four floats, because the fourth is written as 0.
    v[3] = 0.0f;
    return true;
}

// The base refuses every play form. The static player overrides these, and the stream player's own
// forms add a loop position.
bool GxSoundPlayerBase::PlayFromFileAt(std::u16string_view, int32_t, uint32_t, uint32_t, uint32_t, int32_t, int32_t,
                                       bool, const float*, const float*)
{
    return false;
}
bool GxSoundPlayerBase::PlayFromFileAtA(std::string_view, int32_t, uint32_t, uint32_t, uint32_t, int32_t, int32_t,
                                        bool, const float*, const float*)
{
    return false;
}
bool GxSoundPlayerBase::PlayFromMemoryAt(GxWavData*, int32_t, uint32_t, uint32_t, uint32_t, int32_t, int32_t, bool,
                                         const float*, const float*)
{
    return false;
}
bool GxSoundPlayerBase::PlayFromFile(std::u16string_view, int32_t, uint32_t, uint32_t, uint32_t, int32_t, int32_t,
                                     bool, const float*, const float*)
{
    return false;
}
bool GxSoundPlayerBase::PlayFromFileA(std::string_view, int32_t, uint32_t, uint32_t, uint32_t, int32_t, int32_t,
                                      bool, const float*, const float*)
{
    return false;
}
bool GxSoundPlayerBase::PlayFromMemory(GxWavData*, int32_t, uint32_t, uint32_t, uint32_t, int32_t, int32_t, bool,
                                       const float*, const float*)
{
    return false;
}

bool GxSoundPlayerBase::Stop()
{
    // The buffer stops before AfterStop frees its sound or thread, and the result returned is the
    // buffer's.
    const bool stopped = BufferStop();
    // A zero fade start time means no fade; GetFadeState, GetFadeOverrun, FinishFade and
    // UpdateFade all test it.
    m_FadeStartTime = 0;
    m_FadeDuration = 0;
    m_PlayStartTime = 0;
    m_StartPosition = 0;
    m_LengthMs = 0;
    m_TotalFrames = 0;
    m_FadeState = GxSoundFade_None;
    m_FadeTarget = kGxSoundFadeFloor;
    m_FadeStartVolume = kGxSoundFadeFloor;
    AfterStop();
    return stopped;
}

bool GxSoundPlayerBase::FadeOut(uint32_t ms)
{
    // Zero stops at once. Otherwise the fade runs from the volume the buffer reports now (0 if it
    // cannot report) down to the floor, and UpdateFade stops the sound when the fade ends.
    if (ms == 0) return Stop();
    m_FadeStartTime = GxSoundGetTime();
    m_FadeTarget = kGxSoundFadeFloor;
    m_FadeStartVolume = GetVolume();
    m_FadeDuration = ms;
    m_FadeState = GxSoundFade_Out;
    return true;
}

bool GxSoundPlayerBase::SetVolume(int32_t volume)
{
    // While a fade runs, UpdateFade drives the buffer's volume. The new value therefore changes
    // the fade's end (fade-in) or its start (fade-out) instead, and the next step uses it.
    switch (GetFadeState()) {
    case GxSoundFade_In: m_FadeTarget = volume; return true;
    case GxSoundFade_Out: m_FadeStartVolume = volume; return true;
    default: return BufferSetVolume(volume);
    }
}

bool GxSoundPlayerBase::SetPan(int32_t pan) { return BufferSetPan(pan); }

int32_t GxSoundPlayerBase::GetVolume()
{
    int32_t v = 0;
    return BufferGetVolume(&v) ? v : 0;
}

int32_t GxSoundPlayerBase::GetPan()
{
    int32_t p = 0;
    return BufferGetPan(&p) ? p : 0;
}

uint64_t GxSoundPlayerBase::GetFadeOverrun()
{
    // Example: a fade started at 1000 and lasting 500 gives 0 at time 1400 and 300 at time 1800.
    if (m_FadeState == GxSoundFade_None || m_FadeStartTime == 0) return 0;
    const uint64_t now = GxSoundGetTime();
    const uint64_t end = m_FadeStartTime + m_FadeDuration;
    if (end > now) return 0;
    return now - end;
}

int32_t GxSoundPlayerBase::GetFadeTargetVolume() { return m_FadeTarget; }
int32_t GxSoundPlayerBase::GetLoopCount() { return BufferLoopCount(); }
bool GxSoundPlayerBase::IsPlaying() { return BufferIsPlaying(); }
// A fade state with no start time reads as none, so SetVolume then goes straight to the buffer.
int32_t GxSoundPlayerBase::GetFadeState() { return m_FadeStartTime == 0 ? GxSoundFade_None : m_FadeState; }
uint64_t GxSoundPlayerBase::GetPlayStartTime() { return m_PlayStartTime; }
uint64_t GxSoundPlayerBase::GetLengthMs() { return m_LengthMs; }

bool GxSoundPlayerBase::FinishFade()
{
    // Jumps to the fade's target at once, and a fade-out then stops the sound, as happens when
    // UpdateFade reaches the end.
    if (m_FadeStartTime == 0 || m_FadeState == GxSoundFade_None) return true;
    BufferSetVolume(m_FadeTarget);
    // The direction is read before the state is cleared, since clearing it loses which way the
    // fade went.
    const bool fadeOut = m_FadeState == GxSoundFade_Out;
    m_FadeState = GxSoundFade_None;
    if (fadeOut) Stop();
    return true;
}

bool GxSoundPlayerBase::UpdateFade()
{
    // A sound that has stopped by itself ends here: the static player frees its buffer's sound,
    // and false tells the caller the player is idle.
    if (!IsPlaying()) {
        OnNotPlaying();
        return false;
    }
    if (m_FadeState == GxSoundFade_None) return true;
    // A zero start time or duration cannot be interpolated (the duration divides below), so the
    // fade is dropped.
    if (m_FadeStartTime == 0 || m_FadeDuration == 0) {
        m_FadeState = GxSoundFade_None;
        return true;
    }
    const uint64_t now = GxSoundGetTime();
    // At or past the end, the exact target is set instead of one more interpolated step.
    if (m_FadeStartTime + m_FadeDuration <= now) {
        const bool fadeOut = m_FadeState == GxSoundFade_Out;
        m_FadeState = GxSoundFade_None;
        BufferSetVolume(m_FadeTarget);
        if (fadeOut) Stop();
        return true;
    }
    // The volume is linear in hundredths of a decibel. From -6400 to 0 over 1000 ms, 250 ms in
    // gives t = 0.25 and a volume of -6400 + 6400 × 0.25 = -4800, truncated toward zero.
    const float t = float(now - m_FadeStartTime) / float(m_FadeDuration);
    const int32_t volume = int32_t(std::trunc(float(m_FadeTarget - m_FadeStartVolume) * t + float(m_FadeStartVolume)));
    BufferSetVolume(volume);
    return true;
}

int32_t GxSoundPlayerBase::StartFade(uint32_t startMs, uint32_t fadeInMs, int32_t volume)
{
    const uint64_t now = GxSoundGetTime();
    m_PlayStartTime = now;
    m_StartPosition = startMs;
    // Without a fade-in, the target and start volume both hold the volume, and the buffer starts
    // at it; the play start time is recorded in both branches.
    if (fadeInMs == 0) {
        m_FadeStartTime = 0;
        m_FadeTarget = m_FadeStartVolume = volume;
        m_FadeDuration = 0;
        m_FadeState = GxSoundFade_None;
        return volume;
    }
    m_FadeStartTime = now;
    m_FadeTarget = volume;
    // With a fade-in, the buffer starts at the floor and UpdateFade raises it to the volume over
    // fadeInMs.
    m_FadeStartVolume = kGxSoundFadeFloor;
    m_FadeDuration = fadeInMs;
    m_FadeState = GxSoundFade_In;
    return kGxSoundFadeFloor;
}

void GxSoundPlayerBase::KeepPointers(const float* position, const float* orientation)
{
    // Only the pointers are kept: the At forms pass the player's own copies, and the plain forms
    // pass the caller's arrays.
    m_PositionPtr = position;
    m_OrientationPtr = orientation;
}

void GxSoundPlayerBase::CopyVectors(const float* position, const float* orientation)
{
    // A null vector leaves the previous copy in place.
    if (position) std::memcpy(m_Position, position, 3 * sizeof(float));
    if (orientation) std::memcpy(m_ConeOrientation, orientation, 3 * sizeof(float));
}

// ---- static player ----

GxSoundPlayerStatic::~GxSoundPlayerStatic() { Stop(); }

void GxSoundPlayerStatic::OnNotPlaying()
{
    // Frees the buffer's sound once it has stopped by itself, so a finished one-shot holds no
    // sound data.
    if (m_Buffer.HasSound()) m_Buffer.Release();
}

bool GxSoundPlayerStatic::PlayFromFileAt(std::u16string_view file, int32_t loopCount, uint32_t priority,
                                         uint32_t startMs, uint32_t fadeInMs, int32_t volume, int32_t pan, bool use3D,
                                         const float* position, const float* orientation)
{
    // The vectors are copied into the player first, and those copies are what PlayWith keeps.
    CopyVectors(position, orientation);
    return PlayFromFile(file, loopCount, priority, startMs, fadeInMs, volume, pan, use3D, m_Position,
                        m_ConeOrientation);
}

bool GxSoundPlayerStatic::PlayFromFileAtA(std::string_view file, int32_t loopCount, uint32_t priority,
                                          uint32_t startMs, uint32_t fadeInMs, int32_t volume, int32_t pan,
                                          bool use3D, const float* position, const float* orientation)
{
    // The converted string lives until the end of this statement, so the view passed on stays
    // valid through the call.
    return PlayFromFileAt(GxAnsiToWide(file), loopCount, priority, startMs, fadeInMs, volume, pan, use3D, position,
                          orientation);
}

bool GxSoundPlayerStatic::PlayFromMemoryAt(GxWavData* wav, int32_t loopCount, uint32_t priority, uint32_t startMs,
                                           uint32_t fadeInMs, int32_t volume, int32_t pan, bool use3D,
                                           const float* position, const float* orientation)
{
    CopyVectors(position, orientation);
    return PlayFromMemory(wav, loopCount, priority, startMs, fadeInMs, volume, pan, use3D, m_Position,
                          m_ConeOrientation);
}

bool GxSoundPlayerStatic::PlayFromFileA(std::string_view file, int32_t loopCount, uint32_t priority,
                                        uint32_t startMs, uint32_t fadeInMs, int32_t volume, int32_t pan, bool use3D,
                                        const float* position, const float* orientation)
{
    return PlayFromFile(GxAnsiToWide(file), loopCount, priority, startMs, fadeInMs, volume, pan, use3D, position,
                        orientation);
}

bool GxSoundPlayerStatic::PlayFromFile(std::u16string_view file, int32_t loopCount, uint32_t priority,
                                       uint32_t startMs, uint32_t fadeInMs, int32_t volume, int32_t pan, bool use3D,
                                       const float* position, const float* orientation)
{
    // Stops first, so the previous sound is released even when this play fails.
    Stop();
    bool known = false;
    std::unique_ptr<GxSoundLoaderBase> decoder = OpenFileDecoder(file, &known);
    if (!known) {
        GxPrintSlightErrorLog(u"GxSoundPlayerStatic::PlayFromFile ローダー作成に失敗(%s)\n", std::u16string(file));
        return false;
    }
    if (!decoder) return false;  // the decoder said why
    // A sound with no data is refused before any buffer is made for it.
    if (decoder->GetDataSize() == 0) {
        decoder->Close();
        GxPrintSlightErrorLog(u"GxSoundPlayerStatic::PlayFromFile 長さ0のファイルを再生しようとしました(%s)\n",
                              std::u16string(file));
        return false;
    }
    return PlayWith(decoder.get(), file, nullptr, loopCount, priority, startMs, fadeInMs, volume, pan, use3D, position,
                    orientation);
}

bool GxSoundPlayerStatic::PlayFromMemory(GxWavData* wav, int32_t loopCount, uint32_t priority, uint32_t startMs,
                                         uint32_t fadeInMs, int32_t volume, int32_t pan, bool use3D,
                                         const float* position, const float* orientation)
{
    Stop();
    // Null data is refused after the stop, so the player is left idle.
    if (!wav) {
        GxPrintSlightErrorLog(u"GxSoundPlayerStatic::PlayFromMemory ローダー作成に失敗\n");
        return false;
    }
    // The memory decoder lives on the stack and PlayWith closes it. The buffer shares the data's
    // samples, so it is the data, not the decoder, that has to outlive the sound.
    GxSoundLoaderMemory decoder;
    if (!decoder.Open(wav)) return false;
    return PlayWith(&decoder, u"", wav, loopCount, priority, startMs, fadeInMs, volume, pan, use3D, position,
                    orientation);
}

bool GxSoundPlayerStatic::PlayWith(GxSoundLoaderBase* decoder, std::u16string_view name, const GxWavData* shared,
                                   int32_t loopCount, uint32_t priority, uint32_t startMs, uint32_t fadeInMs,
                                   int32_t volume, int32_t pan, bool use3D, const float* position,
                                   const float* orientation)
{
    // Shared data gives the buffer the decoded samples without a copy, while a file decoder's
    // whole sound is copied into the buffer.
    if (!(shared ? m_Buffer.CreateShared(*shared, use3D) : m_Buffer.Create(decoder, use3D))) return false;
    // Totals and the rate are read before the decoder is closed, because the Ogg loader's Close
    // zeroes its sample count.
    m_TotalFrames = uint64_t(decoder->GetTotalSamples());
    m_LengthMs = decoder->GetLengthMs();
    const uint64_t startFrame = FrameAt(startMs, decoder->GetWaveFormat().samplesPerSec);
    KeepPointers(position, orientation);
    // The buffer holds the whole sound now.
    decoder->Close();
    // A start at or past the last frame is refused, so the startFrame passed on is always below
    // the frame count.
    if (startFrame >= m_TotalFrames) {
        if (shared) {
            GxPrintSlightErrorLog(u"GxSoundPlayerStatic::PlayFromMemory シーク不可能な位置が指定されました\n");
        } else {
            GxPrintSlightErrorLog(u"GxSoundPlayerStatic::PlayFromFile シーク不可能な位置が指定されました(%s)\n",
                                  std::u16string(name));
        }
        return false;
    }
    // StartFade returns the volume to start at: the requested one, or the floor when fading in.
    const int32_t startVolume = StartFade(startMs, fadeInMs, volume);
    return m_Buffer.PlayWithVolumePan(loopCount, priority, uint32_t(startFrame), startVolume, pan);
}

bool GxSoundPlayerStatic::Set3DPosition(const float* v)
{
    // Sends only a position that differs from the buffer's by more than the epsilon.
    return Set3DVector(m_Buffer, v, &GxSoundBuffer3D::Get3DPosition, &GxSoundBuffer3D::Set3DPosition);
}
bool GxSoundPlayerStatic::Get3DPosition(float* v) { return m_Buffer.Get3DPosition(v); }
bool GxSoundPlayerStatic::SetConeOrientation(const float* v)
{
    return Set3DVector(m_Buffer, v, &GxSoundBuffer3D::GetConeOrientation,
                       &GxSoundBuffer3D::SetConeOrientation);
}

bool GxSoundPlayerStatic::SetMinDistance(float d)
{
    return SetDistance(m_Buffer, d, &GxSound3DParams::minDistance, &m_MinDistance, &GxSoundBuffer3D::SetMinDistance);
}
bool GxSoundPlayerStatic::SetMaxDistance(float d)
{
    return SetDistance(m_Buffer, d, &GxSound3DParams::maxDistance, &m_MaxDistance, &GxSoundBuffer3D::SetMaxDistance);
}
// The buffer hands nothing back through these: they report 0.
bool GxSoundPlayerStatic::GetMinDistance(float* d)
{
    if (d) *d = 0.0f;
    return m_Buffer.GetMinDistance(d);
}
bool GxSoundPlayerStatic::GetMaxDistance(float* d)
{
    if (d) *d = 0.0f;
    return m_Buffer.GetMaxDistance(d);
}
bool GxSoundPlayerStatic::SetConeAngles(uint32_t inside, uint32_t outside) { return m_Buffer.SetConeAngles(inside, outside); }
bool GxSoundPlayerStatic::GetConeAngles(uint32_t* inside, uint32_t* outside)
{
    // Both outputs start at 0 in case the buffer leaves them unset.
    if (inside) *inside = 0;
    if (outside) *outside = 0;
    return m_Buffer.GetConeAngles(inside, outside);
}
bool GxSoundPlayerStatic::GetBufferConeOrientation(float* v) { return m_Buffer.GetConeOrientation(v); }

// ---- stream player ----

GxSoundPlayerStream::~GxSoundPlayerStream() { Stop(); }

void GxSoundPlayerStream::AfterStop()
{
    // The thread goes first: it reads the decoder.
    m_Buffer.TearDown();
    // After the reset, GetDecoder returns null until the next play.
    m_Decoder.reset();
}

bool GxSoundPlayerStream::PlayFromFileAt(std::u16string_view file, int32_t loopCount, uint32_t priority,
                                         uint32_t startMs, uint32_t fadeInMs, int32_t volume, int32_t pan,
                                         uint32_t loopMs, bool use3D, const float* position, const float* orientation)
{
    // As in the static player, the At forms keep the player's copies of the vectors.
    CopyVectors(position, orientation);
    return PlayFromFile(file, loopCount, priority, startMs, fadeInMs, volume, pan, loopMs, use3D, m_Position,
                        m_ConeOrientation);
}

bool GxSoundPlayerStream::PlayFromFileAtA(std::string_view file, int32_t loopCount, uint32_t priority,
                                          uint32_t startMs, uint32_t fadeInMs, int32_t volume, int32_t pan,
                                          uint32_t loopMs, bool use3D, const float* position,
                                          const float* orientation)
{
    return PlayFromFileAt(GxAnsiToWide(file), loopCount, priority, startMs, fadeInMs, volume, pan, loopMs, use3D,
                          position, orientation);
}

bool GxSoundPlayerStream::PlayFromMemoryAt(GxWavData* wav, int32_t loopCount, uint32_t priority, uint32_t startMs,
                                           uint32_t fadeInMs, int32_t volume, int32_t pan, uint32_t loopMs,
                                           bool use3D, const float* position, const float* orientation)
{
    CopyVectors(position, orientation);
    return PlayFromMemory(wav, loopCount, priority, startMs, fadeInMs, volume, pan, loopMs, use3D, m_Position,
                          m_ConeOrientation);
}

bool GxSoundPlayerStream::PlayFromFileA(std::string_view file, int32_t loopCount, uint32_t priority,
                                        uint32_t startMs, uint32_t fadeInMs, int32_t volume, int32_t pan,
                                        uint32_t loopMs, bool use3D, const float* position, const float* orientation)
{
    return PlayFromFile(GxAnsiToWide(file), loopCount, priority, startMs, fadeInMs, volume, pan, loopMs, use3D,
                        position, orientation);
}

bool GxSoundPlayerStream::PlayFromFile(std::u16string_view file, int32_t loopCount, uint32_t priority,
                                       uint32_t startMs, uint32_t fadeInMs, int32_t volume, int32_t pan,
                                       uint32_t loopMs, bool use3D, const float* position, const float* orientation)
{
    // Stop ends the previous stream's thread and frees its decoder before a new one is opened.
    Stop();
    bool known = false;
    std::unique_ptr<GxSoundLoaderBase> decoder = OpenFileDecoder(file, &known);
    if (!known) {
        GxPrintSlightErrorLog(u"GxSoundPlayerStream::PlayFromFile ローダー作成に失敗(%s)\n", std::u16string(file));
        return false;
    }
    if (!decoder) return false;
    if (decoder->GetDataSize() == 0) {
        // Closed, but kept until the next Stop.
        decoder->Close();
        m_Decoder = std::move(decoder);
        GxPrintSlightErrorLog(u"GxSoundPlayerStream::PlayFromFile 長さ0のファイルを再生しようとしました(%s)\n",
                              std::u16string(file));
        return false;
    }
    return PlayWith(std::move(decoder), file, false, loopCount, priority, startMs, fadeInMs, volume, pan, loopMs,
                    use3D, position, orientation);
}

bool GxSoundPlayerStream::PlayFromMemory(GxWavData* wav, int32_t loopCount, uint32_t priority, uint32_t startMs,
                                         uint32_t fadeInMs, int32_t volume, int32_t pan, uint32_t loopMs, bool use3D,
                                         const float* position, const float* orientation)
{
    Stop();
    if (!wav) {
        GxPrintSlightErrorLog(u"GxSoundPlayerStream::PlayFromMemory ローダー作成に失敗\n");
        return false;
    }
    // Allocated on the heap, because the stream player owns the decoder for as long as the sound
    // plays.
    auto decoder = std::make_unique<GxSoundLoaderMemory>();
    if (!decoder->Open(wav)) return false;
    return PlayWith(std::move(decoder), u"", true, loopCount, priority, startMs, fadeInMs, volume, pan, loopMs, use3D,
                    position, orientation);
}

bool GxSoundPlayerStream::PlayWith(std::unique_ptr<GxSoundLoaderBase> decoder, std::u16string_view name,
                                   bool fromMemory, int32_t loopCount, uint32_t priority, uint32_t startMs,
                                   uint32_t fadeInMs, int32_t volume, int32_t pan, uint32_t loopMs, bool use3D,
                                   const float* position, const float* orientation)
{
    // The decoder is owned before the buffer is created, so the buffer reads a decoder the player
    // holds; a failed Create drops it again.
    m_Decoder = std::move(decoder);
    if (!m_Buffer.Create(m_Decoder.get(), use3D)) {
        m_Decoder.reset();
        return false;
    }
    m_TotalFrames = uint64_t(m_Decoder->GetTotalSamples());
    m_LengthMs = m_Decoder->GetLengthMs();
    const uint32_t rate = m_Decoder->GetWaveFormat().samplesPerSec;
    const uint64_t startFrame = FrameAt(startMs, rate);
    // A loop point past the end loops from the start instead: 5000 ms at 44100 Hz is frame 220500,
    // which becomes 0 for a 200000-frame sound.
    uint64_t loopFrame = FrameAt(loopMs, rate);
    if (loopFrame >= m_TotalFrames) loopFrame = 0;
    // The requested milliseconds are kept as given, even when the frame was reset to 0.
    m_LoopPosition = loopMs;
    KeepPointers(position, orientation);
    if (startFrame >= m_TotalFrames) {
        if (fromMemory) {
            GxPrintSlightErrorLog(u"GxSoundPlayerStream::PlayFromMemory シーク不可能な位置が指定されました\n");
        } else {
            GxPrintSlightErrorLog(u"GxSoundPlayerStream::PlayFromFile シーク不可能な位置が指定されました(%s)\n",
                                  std::u16string(name));
        }
        // The buffer's thread may read the decoder: it ends before the decoder goes.
        Stop();
        return false;
    }
    const int32_t startVolume = StartFade(startMs, fadeInMs, volume);
    // The loop frame is passed with the start frame. Unlike in the static player, the decoder
    // stays open to feed the buffer.
    return m_Buffer.PlayWithVolumePan(loopCount, priority, uint32_t(startFrame), uint32_t(loopFrame), startVolume, pan);
}

bool GxSoundPlayerStream::Set3DPosition(const float* v)
{
    return Set3DVector(m_Buffer, v, &GxSoundBuffer3D::Get3DPosition, &GxSoundBuffer3D::Set3DPosition);
}
bool GxSoundPlayerStream::Get3DPosition(float* v) { return m_Buffer.Get3DPosition(v); }
bool GxSoundPlayerStream::SetConeOrientation(const float* v)
{
    return Set3DVector(m_Buffer, v, &GxSoundBuffer3D::GetConeOrientation,
                       &GxSoundBuffer3D::SetConeOrientation);
}

bool GxSoundPlayerStream::SetMinDistance(float d)
{
    return SetDistance(m_Buffer, d, &GxSound3DParams::minDistance, &m_MinDistance, &GxSoundBuffer3D::SetMinDistance);
}
bool GxSoundPlayerStream::SetMaxDistance(float d)
{
    return SetDistance(m_Buffer, d, &GxSound3DParams::maxDistance, &m_MaxDistance, &GxSoundBuffer3D::SetMaxDistance);
}
bool GxSoundPlayerStream::GetMinDistance(float* d)
{
    if (d) *d = 0.0f;
    return m_Buffer.GetMinDistance(d);
}
bool GxSoundPlayerStream::GetMaxDistance(float* d)
{
    if (d) *d = 0.0f;
    return m_Buffer.GetMaxDistance(d);
}
bool GxSoundPlayerStream::SetConeAngles(uint32_t inside, uint32_t outside) { return m_Buffer.SetConeAngles(inside, outside); }
bool GxSoundPlayerStream::GetConeAngles(uint32_t* inside, uint32_t* outside)
{
    if (inside) *inside = 0;
    if (outside) *outside = 0;
    return m_Buffer.GetConeAngles(inside, outside);
}
bool GxSoundPlayerStream::GetBufferConeOrientation(float* v) { return m_Buffer.GetConeOrientation(v); }
