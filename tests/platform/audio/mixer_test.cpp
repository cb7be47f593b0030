// The software mixer: conversion of every buffer format to 44100 Hz stereo, resampling, gain, pan
// and saturation, the play cursor and status, notifications, the backend table and the capture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/GxEvent.h"
#include "platform/audio/GxMixer.h"
#include "tests/support/GxMixerFixture.h"

namespace {

// Makes a voice whose buffer is exactly the size of pcm, locks all of it, copies the bytes in and
// unlocks, so the data is in place before any Play. Returns nullptr if the mixer refuses the
// format or size or the lock fails, so callers can check the result with ASSERT_TRUE.
std::shared_ptr<GxMixerVoice> Voice(GxMixer& mixer, uint16_t channels, uint16_t bits, uint32_t rate,
                                    const std::vector<uint8_t>& pcm)
{
    auto voice = mixer.CreateVoice(GxMixerFormat{channels, bits, rate}, uint32_t(pcm.size()));
    if (!voice) return nullptr;
    uint8_t* p = voice->Lock(0, uint32_t(pcm.size()));
    if (!p) return nullptr;
    std::memcpy(p, pcm.data(), pcm.size());
    voice->Unlock();
    return voice;
}

std::vector<int16_t> Render(GxMixer& mixer, uint32_t frames)
{
    // Filled with 0x5555 rather than zeros, so an output slot that Render leaves unwritten cannot
    // pass for the silence several tests expect.
    std::vector<int16_t> out(2 * size_t(frames), 0x5555);
    mixer.Render(out.data(), frames);
    return out;
}

// Packs 16-bit samples as little-endian bytes, low byte first: 0x1234 gives 0x34, 0x12 and -1
// gives 0xFF, 0xFF.
std::vector<uint8_t> Pcm16(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> out;
    for (int16_t s : samples) {
        out.push_back(uint8_t(uint16_t(s)));
        out.push_back(uint8_t(uint16_t(s) >> 8));
    }
    return out;
}

}  // namespace

TEST(MixerTest, RefusesFormatsItCannotMix)
{
    GxMixer mixer(false);
    // Refused in turn: three channels, 24 bits, rate 0, an empty buffer, and 6 bytes, which is one
    // and a half 4-byte stereo 16-bit frames.
    EXPECT_EQ(mixer.CreateVoice(GxMixerFormat{3, 16, 44100}, 600), nullptr);
    EXPECT_EQ(mixer.CreateVoice(GxMixerFormat{2, 24, 44100}, 600), nullptr);
    EXPECT_EQ(mixer.CreateVoice(GxMixerFormat{2, 16, 0}, 600), nullptr);
    EXPECT_EQ(mixer.CreateVoice(GxMixerFormat{2, 16, 44100}, 0), nullptr);
    EXPECT_EQ(mixer.CreateVoice(GxMixerFormat{2, 16, 44100}, 6), nullptr);  // not whole frames
    // A mono 8-bit frame is one byte, so 7 bytes are whole frames and the voice is made.
    EXPECT_NE(mixer.CreateVoice(GxMixerFormat{1, 8, 8000}, 7), nullptr);
    // The refused requests leave no voice behind; only the 8000 Hz one is counted.
    EXPECT_EQ(mixer.GetVoiceCount(), 1u);
    // Only the rates a sound device plays: the rate sets the step through the buffer.
    EXPECT_EQ(mixer.CreateVoice(GxMixerFormat{2, 16, 999}, 600), nullptr);
    EXPECT_EQ(mixer.CreateVoice(GxMixerFormat{2, 16, 384001}, 600), nullptr);
    EXPECT_EQ(mixer.CreateVoice(GxMixerFormat{2, 16, 268435455}, 600), nullptr);
    EXPECT_EQ(mixer.CreateVoice(GxMixerFormat{2, 16, 0xFFFFFFFF}, 600), nullptr);
    // Both ends of the accepted range, 1000 and 384000, are taken, so the count rises by exactly
    // two.
    EXPECT_NE(mixer.CreateVoice(GxMixerFormat{2, 16, 1000}, 600), nullptr);
    EXPECT_NE(mixer.CreateVoice(GxMixerFormat{2, 16, 384000}, 600), nullptr);
    EXPECT_EQ(mixer.GetVoiceCount(), 3u);
}

// One parameter row: the bytes of one source frame in the given channel count and width, and the
// 16-bit left and right values the mixer must make from it.
struct FormatCase
{
    const char* name;
    uint16_t channels;
    uint16_t bits;
    std::vector<uint8_t> frame;   // one source frame
    int16_t left;
    int16_t right;
};

class MixerFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(MixerFormatTest, OneFrameBecomesStereoSixteenBit)
{
    const FormatCase& c = GetParam();
    GxMixer mixer(false);
    std::vector<uint8_t> pcm;
    // Four copies make a looping buffer in which every frame, and the seam back to the first, hold
    // the same value. At the 44100 Hz step of one frame, each output must then equal the converted
    // frame exactly, with nothing for interpolation to blend.
    for (int i = 0; i < 4; ++i) pcm.insert(pcm.end(), c.frame.begin(), c.frame.end());
    auto voice = Voice(mixer, c.channels, c.bits, 44100, pcm);
    ASSERT_TRUE(voice);
    voice->Play(true);
    const std::vector<int16_t> out = Render(mixer, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out[2 * i], c.left) << i;
        EXPECT_EQ(out[2 * i + 1], c.right) << i;
    }
}

// 8-bit data is unsigned around 128 and scaled by 256: 0 gives (0 - 128) * 256 = -32768, 255 gives
// 127 * 256 = 32512 and 129 gives 256. Mono is copied to both sides; 16-bit data is read signed
// and little-endian.
INSTANTIATE_TEST_SUITE_P(
    Formats, MixerFormatTest,
    ::testing::Values(FormatCase{"mono16", 1, 16, {0x34, 0x12}, 0x1234, 0x1234},
                      FormatCase{"stereo16", 2, 16, {0x00, 0x80, 0xFF, 0x7F}, -32768, 32767},
                      FormatCase{"mono8Centre", 1, 8, {128}, 0, 0},
                      FormatCase{"mono8", 1, 8, {0}, -32768, -32768},
                      FormatCase{"stereo8", 2, 8, {255, 129}, 127 * 256, 256}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MixerTest, ResamplesLinearlyToTheOutputRate)
{
    GxMixer mixer(false);
    // 22050 Hz: every source frame lasts two output frames, the second half-way to the next.
    auto voice = Voice(mixer, 1, 16, 22050, Pcm16({0, 100, 300, 700}));
    ASSERT_TRUE(voice);
    voice->Play(false);
    const std::vector<int16_t> out = Render(mixer, 10);
    // Output frame i reads source position i / 2: 0.5 gives 0 + (100 - 0) / 2 = 50 and 2.5 gives
    // 300 + (700 - 300) / 2 = 500. At 3.5 a buffer played once has no next frame, so 700 holds;
    // from position 4 on, the voice has ended and the output is silence.
    const int16_t expected[] = {0, 50, 100, 200, 300, 500, 700, 700, 0, 0};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out[2 * i], expected[i]) << i;
    EXPECT_EQ(voice->GetStatus(), 0u) << "a buffer played once stops at its end";
}

// A looping buffer wraps by the remainder of its length: a step longer than the whole buffer (a
// source rate above 44,100 times its frame count) lands inside it again, never past its end.
struct LoopCase
{
    const char* name;
    uint32_t rate;
    // Mono 16-bit source frames; the buffer holds exactly these, so its length in frames is
    // frames.size().
    std::vector<int16_t> frames;
};

class MixerLoopTest : public ::testing::TestWithParam<LoopCase> {};

TEST_P(MixerLoopTest, LoopingWrapsAndInterpolatesAcrossTheSeam)
{
    const LoopCase& c = GetParam();
    GxMixer mixer(false);
    auto voice = Voice(mixer, 1, 16, c.rate, Pcm16(c.frames));
    ASSERT_TRUE(voice);
    voice->Play(true);
    constexpr int kOut = 40;
    const std::vector<int16_t> out = Render(mixer, kOut);
    const double n = double(c.frames.size());
    for (int i = 0; i < kOut; ++i) {
        // Where output frame i reads, on the looped buffer, and the line from there to the next frame.
        const double at = std::fmod(double(i) * c.rate / 44100.0, n);
        const size_t frame = size_t(at);
        // The frame after the last is frame 0, so interpolation runs across the seam: at 1.5 in
        // HalfRate it blends 1000 toward 0 and expects 500.
        const double next = c.frames[(frame + 1) % c.frames.size()];
        const double expected = c.frames[frame] + (next - c.frames[frame]) * (at - double(frame));
        EXPECT_NEAR(out[2 * i], expected, 1.0) << i;
    }
    EXPECT_EQ(voice->GetStatus(), kGxMixerStatusPlaying | kGxMixerStatusLooping);
    EXPECT_LT(voice->GetCurrentPosition(), voice->GetSize());
}

INSTANTIATE_TEST_SUITE_P(
    Rates, MixerLoopTest,
    ::testing::Values(LoopCase{"HalfRate", 22050, {0, 1000}},
                      LoopCase{"StepOfTwoBuffers", 96000, {700}},
                      LoopCase{"StepOfMoreThanTwoBuffers", 192000, {0, 1000}},
                      LoopCase{"HighestRateOverEightFrames", 384000, {0, 100, 200, 300, 400, 500, 600, 700}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MixerTest, VolumePanAndSaturation)
{
    GxMixer mixer(false);
    // A looping mono voice with 10000 in every frame, so each one-frame render below sees the same
    // source value wherever the cursor is.
    auto a = Voice(mixer, 1, 16, 44100, Pcm16({10000, 10000}));
    a->Play(true);

    struct Case { int32_t volume, pan; int16_t left, right; };
    // Volume and pan are clamped before they take effect, volume into -10000..0 and pan at +10000
    // at the top. A pan lowers only the side away from its sign: +10000 silences the left, and
    // -2000 takes the right down to a tenth.
    const Case cases[] = {
        {0, 0, 10000, 10000},
        {-2000, 0, 1000, 1000},          // 20 dB down is a tenth
        {0, 10000, 0, 10000},             // full right silences the left
        {0, -2000, 10000, 1000},          // the other side only
        {-10000, 0, 0, 0},                // the floor is silence
        {500, 0, 10000, 10000},           // clamped to 0
        {-30000, 0, 0, 0},                // clamped to -10000
        {0, 30000, 0, 10000},             // clamped to +10000
    };
    for (const Case& c : cases) {
        a->SetVolume(c.volume);
        a->SetPan(c.pan);
        const std::vector<int16_t> out = Render(mixer, 1);
        EXPECT_EQ(out[0], c.left) << c.volume << " " << c.pan;
        EXPECT_EQ(out[1], c.right) << c.volume << " " << c.pan;
    }
    // The getters return the clamped values kept from the last case, {0, 30000}, not the 30000
    // that was asked for.
    EXPECT_EQ(a->GetVolume(), 0);
    EXPECT_EQ(a->GetPan(), 10000);

    // Two loud voices saturate instead of wrapping.
    a->SetPan(0);
    auto b = Voice(mixer, 2, 16, 44100, Pcm16({30000, -30000}));
    b->Play(true);
    a->SetVolume(0);
    auto c = Voice(mixer, 2, 16, 44100, Pcm16({30000, -30000}));
    c->Play(true);
    // With a at volume 0 and centre pan, the left sums to 10000 + 30000 + 30000 = 70000 and the
    // right to 10000 - 30000 - 30000 = -50000; each is held at the 16-bit limit.
    const std::vector<int16_t> out = Render(mixer, 1);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32768);
}

TEST(MixerTest, CursorStatusAndLock)
{
    GxMixer mixer(false);
    // A 100-frame stereo 16-bit ramp of 400 bytes from the fixture. The checks below use
    // GxRampIndex to map an output frame back to the index of its source frame.
    auto voice = Voice(mixer, 2, 16, 44100, GxRampPcm(100, 2, 16));
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice->GetStatus(), 0u);
    EXPECT_TRUE(voice->SetCurrentPosition(40 * 4 + 2));  // rounded down to the frame
    // 162 bytes is frame 40 plus 2 bytes, and it is kept as 40 * 4 = 160.
    EXPECT_EQ(voice->GetCurrentPosition(), 160u);
    // 401 lies past the end of the 400-byte buffer.
    EXPECT_FALSE(voice->SetCurrentPosition(401));
    voice->Play(false);
    const std::vector<int16_t> out = Render(mixer, 2);
    EXPECT_EQ(GxRampIndex(&out[0]), 40);
    EXPECT_EQ(GxRampIndex(&out[2]), 41);
    // Two frames played from frame 40 leave the cursor on frame 42.
    EXPECT_EQ(voice->GetCurrentPosition(), 42u * 4);
    voice->Stop();
    // A stopped voice adds nothing, so the one-frame render is silence.
    EXPECT_EQ(Render(mixer, 1)[0], 0);
    EXPECT_EQ(voice->GetCurrentPosition(), 42u * 4) << "Stop keeps the cursor";

    // One lock at a time, inside the buffer; the bytes land at Unlock.
    uint8_t* p = voice->Lock(396, 4);
    ASSERT_NE(p, nullptr);
    // While the first lock is held, a second one is refused, whatever its range.
    EXPECT_EQ(voice->Lock(0, 4), nullptr);
    p[0] = 0x11;
    EXPECT_TRUE(voice->Unlock());
    EXPECT_FALSE(voice->Unlock());
    // 397 + 4 = 401 runs one byte past the end; a zero-length lock is refused too.
    EXPECT_EQ(voice->Lock(397, 4), nullptr);
    EXPECT_EQ(voice->Lock(0, 0), nullptr);
}

TEST(MixerTest, NotificationsFireOnceWhenTheCursorReachesThem)
{
    GxMixer mixer(false);
    auto voice = Voice(mixer, 2, 16, 44100, GxRampPcm(100, 2, 16));
    auto hub = std::make_shared<GxEventHub>();
    auto at10 = std::make_shared<GxEvent>(hub);
    auto at50 = std::make_shared<GxEvent>(hub);
    // Positions are byte offsets: 40 starts frame 10, and 202 lies inside frame 50, whose bytes
    // are 200..203.
    ASSERT_TRUE(voice->SetNotificationPositions({{10 * 4, at10}, {50 * 4 + 2, at50}}));
    EXPECT_FALSE(voice->SetNotificationPositions({{400, at10}})) << "outside the buffer";
    voice->Play(true);
    EXPECT_FALSE(voice->SetNotificationPositions({})) << "not while playing";

    Render(mixer, 10);  // frames 0..9: the cursor stops at frame 10, which it has not played
    EXPECT_FALSE(at10->Wait(0));
    // Playing frame 10 carries the cursor past byte 40, which fires at10.
    Render(mixer, 1);
    EXPECT_TRUE(at10->Wait(0));
    Render(mixer, 39);  // up to frame 50
    EXPECT_FALSE(at50->Wait(0));
    Render(mixer, 1);   // crosses byte 202 inside frame 50
    EXPECT_TRUE(at50->Wait(0));
    // at10 has not been crossed again since its last successful Wait, so it reads false.
    EXPECT_FALSE(at10->Wait(0));
    // From frame 51, 49 frames reach the end of the 100-frame buffer and 11 more play frames 0..10
    // after the wrap. That crosses byte 40 but not byte 202.
    Render(mixer, 60);  // wraps past 10 again
    EXPECT_TRUE(at10->Wait(0));
    EXPECT_FALSE(at50->Wait(0));
}

TEST(EventTest, WaitAnyTakesTheLowestAndDoneReleasesTheSetter)
{
    auto hub = std::make_shared<GxEventHub>();
    GxEvent a(hub), b(hub);
    GxEvent* both[2] = {&a, &b};
    // With a timeout of 0 and nothing set, WaitAny returns -1.
    EXPECT_EQ(GxEvent::WaitAny(both, 2, 0), -1);
    b.Set();
    const uint64_t ticket = a.Set();
    // Although b was set first, WaitAny returns the lower index 0, then 1 on the next call.
    EXPECT_EQ(GxEvent::WaitAny(both, 2, 0), 0);
    EXPECT_EQ(GxEvent::WaitAny(both, 2, 0), 1);
    // Set returns a ticket; WaitDone on it stays false until Done is called on the event after
    // that Set.
    EXPECT_FALSE(a.WaitDone(ticket, 0));
    a.Done();
    EXPECT_TRUE(a.WaitDone(ticket, 0));

    // A waiter on another thread answers; Close ends every wait for service.
    std::thread worker([&] {
        while (GxEvent::WaitAny(both, 2) == 0) a.Done();
        // The loop ends only when WaitAny returns b's index 1, which the main thread sets after
        // its fifty rounds.
        a.Close();
    });
    // Each round sets a and waits, with a timeout of 5000, for the worker's Done on that ticket.
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(a.WaitDone(a.Set(), 5000));
    b.Set();
    worker.join();
    // Once a is closed, Set hands out ticket 0 and WaitDone succeeds at once for any ticket, 12345
    // included.
    EXPECT_EQ(a.Set(), 0u);
    EXPECT_TRUE(a.WaitDone(12345, 0));
}

TEST(MixerBackendTest, ManualBackendIsRegisteredAndRendersOnRequest)
{
    // The scope opens the global mixer on the manual backend, as the IsManual and name checks
    // confirm.
    GxManualMixerScope scope;
    ASSERT_TRUE(scope.IsOpen());
    EXPECT_TRUE(GxMixer::Get()->IsManual());
    EXPECT_STREQ(GxMixer::Get()->GetBackendName(), "manual");
    auto voice = Voice(*GxMixer::Get(), 2, 16, 44100, GxRampPcm(5000, 2, 16));
    voice->Play(false);
    // Larger than a chunk: split into 1024-frame pieces with no seam.
    const std::vector<int16_t> out = scope.Render(3000);
    // ASSERT stops at the first mismatch instead of logging up to 3000 failures.
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(GxRampIndex(&out[2 * i]), i);
}

TEST(MixerBackendTest, DummyDriverOpensWithoutASoundCard)
{
    ASSERT_TRUE(GxMixer::Open(GxMixerBackendKind::Dummy));
    EXPECT_STREQ(GxMixer::Get()->GetBackendName(), "dummy");
    EXPECT_FALSE(GxMixer::Get()->IsManual());
    // 4 * 44100 bytes is one second of stereo 16-bit sound.
    auto voice = GxMixer::Get()->CreateVoice(GxMixerFormat{2, 16, 44100}, 4 * 44100);
    ASSERT_TRUE(voice);
    EXPECT_TRUE(voice->Play(true));
    GxMixer::Get()->RemoveVoice(voice);
    // After Close, Get returns nullptr, and Open can be called again below.
    GxMixer::Close();
    EXPECT_EQ(GxMixer::Get(), nullptr);

    // The start-up choice: with no device, Auto still opens (the dummy driver).
    ASSERT_TRUE(GxMixer::Open(GxMixerBackendKind::Auto));
    EXPECT_FALSE(GxMixer::Get()->IsManual());
    GxMixer::Close();
}

TEST(MixerCaptureTest, PullsOneFramesWorthPerFrameAndWritesAWav)
{
    setenv("GX_AUDIO_CAPTURE", "x.wav", 1);
    EXPECT_EQ(GxMixerCapture::PathFromEnvironment(true), "x.wav");
    EXPECT_EQ(GxMixerCapture::PathFromEnvironment(false), "") << "a window plays sound";
    unsetenv("GX_AUDIO_CAPTURE");
    // With the variable unset, the path is empty even when the argument is true.
    EXPECT_EQ(GxMixerCapture::PathFromEnvironment(true), "");

    GxManualMixerScope scope;
    auto voice = Voice(*GxMixer::Get(), 2, 16, 44100, GxRampPcm(50000, 2, 16));
    voice->Play(false);
    const std::string path = ::testing::TempDir() + "gx_capture_test.wav";
    GxMixerCapture capture(path);
    // 60 pulls give 44100 frames, 735 per pull, which is 2 * 44100 interleaved samples.
    for (int i = 0; i < 60; ++i) capture.PullFrame();
    ASSERT_EQ(capture.GetSamples().size(), 2u * 44100);
    // Every 997th frame is checked against the ramp, which the voice plays from frame 0.
    for (int i = 0; i < 44100; i += 997) ASSERT_EQ(GxRampIndex(&capture.GetSamples()[2 * i]), i);
    ASSERT_TRUE(capture.Write());

    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // One byte more than the 44-byte header plus 4 * 44100 data bytes, so a longer file shows up
    // as a larger read count.
    std::vector<uint8_t> bytes(44 + 4 * 44100 + 1);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    std::remove(path.c_str());
    ASSERT_EQ(got, 44u + 4 * 44100);
    EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(bytes[22], 2);                                   // channels
    // The sample rate sits at bytes 24..27, little-endian; 44100 fits in the low three.
    EXPECT_EQ(bytes[24] | bytes[25] << 8 | bytes[26] << 16, 44100);
    EXPECT_EQ(bytes[34], 16);                                  // bits
    EXPECT_EQ(std::memcmp(bytes.data() + 36, "data", 4), 0);
    // The data starts at byte 44 and each frame is 4 bytes, so frame 10's left sample begins at
    // byte 84.
    EXPECT_EQ(bytes[44 + 4 * 10], 10);                         // frame 10, left
}
