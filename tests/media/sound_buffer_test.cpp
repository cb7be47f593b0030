// Sound buffers on the manual mixer: the stream ring's geometry, creation refusals, the 3D
// choice and the 3D values, and the teardown of the refill thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/GxFile.h"
#include "media/GxSoundBuffer.h"
#include "media/GxSoundLoader.h"
#include "media/GxWavData.h"
#include "tests/support/GxContentFixture.h"
#include "tests/support/GxMixerFixture.h"
#include "tests/support/GxPackWriter.h"

namespace {

// Each test gets a game folder, a log capture and an open manual mixer, built in that order. The
// file layer is reset before and after each test.
class SoundBufferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Folder.IsValid());
        GxTestResetFileLayer();
        ASSERT_TRUE(m_Mixer.IsOpen());
    }
    void TearDown() override { GxTestResetFileLayer(); }

    // A failed write stops only this helper; the calling test goes on.
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) { ASSERT_TRUE(m_Folder.Write(name, bytes)); }

    GxTestGameFolder m_Folder;
    GxContentLogCapture m_Log;
    GxManualMixerScope m_Mixer;
};

struct GeometryCase
{
    const char* name;
    int channels, rate, bits;
    // The segment size, in bytes, that the stream buffer is expected to pick for this format.
    uint32_t segment;
};

class StreamGeometryTest : public SoundBufferTest, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(StreamGeometryTest, QuarterSecondSegmentsWithNotificationsAtTheirMiddles)
{
    const GeometryCase& c = GetParam();
    Write("g.wav", GxRampWav(1000, c.channels, c.rate, c.bits));
    GxSoundLoaderWav decoder;
    ASSERT_TRUE(decoder.Open(u"g.wav"));
    GxSoundBufferStream buffer;
    ASSERT_TRUE(buffer.Create(&decoder, false));
    // The segment is a quarter second of bytes, rounded down. Stereo 16-bit at 44100 gives 176400
    // / 4 = 44100. Mono 8-bit at 22050 and mono 16-bit at 11025 both give 22050 / 4 = 5512. The
    // ring holds 16 segments.
    EXPECT_EQ(buffer.GetSegmentSize(), c.segment);
    EXPECT_EQ(buffer.GetBufferSize(), 16 * c.segment);
    // The data size is frames x channels x bytes per sample, for example 1000 x 2 x 2 = 4000.
    EXPECT_EQ(buffer.GetDataSize(), 1000u * c.channels * c.bits / 8);
    std::vector<uint32_t> expected;
    // Notifications sit at each segment's middle: for 44100 they are 22050, 66150, 110250 and so
    // on.
    for (uint32_t k = 0; k < 16; ++k) expected.push_back(c.segment / 2 + k * c.segment);
    EXPECT_EQ(buffer.GetNotificationOffsets(), expected);
    EXPECT_TRUE(buffer.HasThread());
}

INSTANTIATE_TEST_SUITE_P(Formats, StreamGeometryTest,
                         ::testing::Values(GeometryCase{"stereo16at44100", 2, 44100, 16, 44100},
                                           GeometryCase{"mono8at22050", 1, 22050, 8, 5512},
                                           GeometryCase{"mono16at11025", 1, 11025, 16, 5512}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundBufferTest, EightBitSilenceIsTheCentreValue)
{
    // After a short 8-bit sound the ring is filled with 128, which mixes to 0, not full negative.
    Write("s.wav", GxRampWav(3000, 1, 22050, 8));
    GxSoundLoaderWav decoder;
    ASSERT_TRUE(decoder.Open(u"s.wav"));
    GxSoundBufferStream buffer;
    ASSERT_TRUE(buffer.Create(&decoder, false));
    // The 3000-byte sound is shorter than the 88192-byte ring (16 x 5512), and the buffer reports
    // itself ended right after Play.
    ASSERT_TRUE(buffer.Play(0, 0, 0, 0));
    EXPECT_TRUE(buffer.IsEnded());
    const std::vector<int16_t> out = m_Mixer.Render(20000);
    // The mixer output is interleaved stereo at twice the source rate, so output frame 2 is source
    // frame 1. The ramp's value 1 is centred on 128 and scaled by 256 to 16 bits.
    EXPECT_EQ(out[2 * 2], (1 - 128) * 256);  // source frame 1 at 22050 Hz
    // Past about 6000 output frames, the 3000 source frames at two output frames each, the rest of
    // the ring mixes to exact zero.
    for (size_t i = 2 * 6002; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
    EXPECT_FALSE(buffer.IsPlaying());
}

TEST_F(SoundBufferTest, NothingWorksWithoutTheMixerOrAnOpenDecoder)
{
    Write("a.wav", GxRampWav(100, 2, 44100, 16));
    GxSoundLoaderWav closed;
    GxSoundBufferStatic staticBuffer;
    GxSoundBufferStream stream;
    // A decoder that was never opened is refused by both kinds of buffer, and a stream with no
    // ring refuses Play.
    EXPECT_FALSE(staticBuffer.Create(&closed, false));
    EXPECT_FALSE(stream.Create(&closed, false));
    EXPECT_FALSE(stream.Play(0, 0, 0, 0));

    GxSoundLoaderWav decoder;
    ASSERT_TRUE(decoder.Open(u"a.wav"));
    // With the mixer closed, creation, Play and SetVolume all fail without logging anything.
    GxMixer::Close();
    EXPECT_FALSE(staticBuffer.Create(&decoder, false));
    EXPECT_FALSE(stream.Create(&decoder, false));
    EXPECT_FALSE(staticBuffer.Play(0, 0, 0));
    EXPECT_FALSE(staticBuffer.SetVolume(0));
    EXPECT_TRUE(m_Log.Lines().empty()) << m_Log.Joined();
    // The mixer is reopened so it is open again, as SetUp required.
    GxMixer::Open(GxMixerBackendKind::Manual);
}

// The 3D operations of both buffers on a mono sound created with 3D and on a stereo sound asked
// for 3D (which gets the plain buffer): only the position and the cone orientation are refused
// on a plain sound; distances and cone angles are kept, and the cone angles are checked, on both.
struct ThreeDCase
{
    const char* name;
    bool stream;
    int channels;
    // Mono asked for 3D becomes a 3D buffer; stereo asked for 3D gets a plain one.
    bool is3D;  // what the buffer becomes
};

class SoundBuffer3DTest : public SoundBufferTest, public ::testing::WithParamInterface<ThreeDCase>
{
protected:
    // One body serves both buffer kinds, which share these method names. coneAnglesLine is the
    // single log line expected, from the refused cone angles.
    template <typename Buffer>
    void Run(Buffer& buffer, const char* coneAnglesLine)
    {
        const ThreeDCase& c = GetParam();
        Write("s.wav", GxRampWav(100, c.channels, 22050, 16));
        GxSoundLoaderWav decoder;
        ASSERT_TRUE(decoder.Open(u"s.wav"));
        ASSERT_TRUE(buffer.Create(&decoder, true));
        EXPECT_EQ(buffer.Is3D(), c.is3D);
        // The defaults differ: 100 and 500 for a 3D sound, 1 and 1e9 for a plain one.
        EXPECT_FLOAT_EQ(buffer.Get3DParams().minDistance, c.is3D ? 100.0f : 1.0f);
        EXPECT_FLOAT_EQ(buffer.Get3DParams().maxDistance, c.is3D ? 500.0f : 1.0e9f);

        const float pos[3] = {1, 2, 3}, dir[3] = {0, 1, 0};
        EXPECT_EQ(buffer.Set3DPosition(pos), c.is3D);
        EXPECT_EQ(buffer.SetConeOrientation(dir), c.is3D);
        float back[3] = {};
        EXPECT_EQ(buffer.Get3DPosition(back), c.is3D);
        // On a plain sound Get3DPosition fails and leaves the array at zero.
        EXPECT_EQ(back[2], c.is3D ? 3.0f : 0.0f);

        EXPECT_TRUE(buffer.SetMinDistance(150.0f));
        EXPECT_TRUE(buffer.SetMaxDistance(900.0f));
        EXPECT_FLOAT_EQ(buffer.Get3DParams().minDistance, 150.0f);
        EXPECT_FLOAT_EQ(buffer.Get3DParams().maxDistance, 900.0f);

        // Outside 45 below inside 90 is refused, and the inside angle stays at 360. Equal angles
        // are accepted.
        EXPECT_FALSE(buffer.SetConeAngles(90, 45)) << "checked whether or not the sound is 3D";
        EXPECT_EQ(buffer.Get3DParams().insideConeAngle, 360u);
        EXPECT_TRUE(buffer.SetConeAngles(45, 90));
        EXPECT_TRUE(buffer.SetConeAngles(60, 60));
        EXPECT_EQ(buffer.Get3DParams().insideConeAngle, 60u);
        EXPECT_EQ(buffer.Get3DParams().outsideConeAngle, 60u);

        // These only say whether the sound is 3D.
        float d = -1.0f;
        EXPECT_EQ(buffer.GetMinDistance(&d), c.is3D);
        EXPECT_EQ(buffer.GetMaxDistance(&d), c.is3D);
        // d is never written by either getter, whatever they return.
        EXPECT_EQ(d, -1.0f);
        EXPECT_EQ(m_Log.Lines(), std::vector<std::string>{coneAnglesLine});
    }
};

TEST_P(SoundBuffer3DTest, OnlyPositionAndOrientationNeedA3DSound)
{
    if (GetParam().stream) {
        GxSoundBufferStream buffer;
        Run(buffer, "Error/GxSoundBufferStream::SetConeAngle OutAngleはInAngle以上である必要があります\n");
    } else {
        GxSoundBufferStatic buffer;
        Run(buffer, "Error/GxSoundBufferStatic::::SetConeAngle OutAngleはInAngle以上である必要があります\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Buffers, SoundBuffer3DTest,
                         ::testing::Values(ThreeDCase{"staticMono", false, 1, true},
                                           ThreeDCase{"staticStereo", false, 2, false},
                                           ThreeDCase{"streamMono", true, 1, true},
                                           ThreeDCase{"streamStereo", true, 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundBufferTest, StaticBufferPlaysOnceOrLoopsAndCopiesTheWholeSound)
{
    Write("r.wav", GxRampWav(1000, 2, 44100, 16));
    GxSoundLoaderWav decoder;
    ASSERT_TRUE(decoder.Open(u"r.wav"));
    GxSoundBufferStatic buffer;
    ASSERT_TRUE(buffer.Create(&decoder, false));
    // The decoder is closed before Play; the buffer plays from the copy it made at Create.
    decoder.Close();  // the buffer holds its own copy
    // 1000 stereo 16-bit frames are 4000 bytes, and the buffer is exactly the data size.
    EXPECT_EQ(buffer.GetDataSize(), 4000u);
    EXPECT_EQ(buffer.GetBufferSize(), 4000u);

    // Play starts at frame 900. At the same rate, output frame 0 is ramp frame 900 and output
    // frame 99 is frame 999. The count 3 is kept but plays once, so output frame 100 is silent.
    ASSERT_TRUE(buffer.Play(3, 0, 900));
    EXPECT_EQ(buffer.GetLoopCount(), 3);
    std::vector<int16_t> out = m_Mixer.Render(200);
    EXPECT_EQ(GxRampIndex(&out[0]), 900);
    EXPECT_EQ(GxRampIndex(&out[2 * 99]), 999);
    EXPECT_EQ(out[2 * 100], 0) << "any count but -1 plays once";
    EXPECT_FALSE(buffer.IsPlaying());

    // Looping from 900 wraps after 100 frames: output frame 100 is ramp 0 and output frame 150 is
    // ramp 50.
    ASSERT_TRUE(buffer.Play(-1, 0, 900));
    out = m_Mixer.Render(200);
    EXPECT_EQ(GxRampIndex(&out[2 * 100]), 0);
    EXPECT_EQ(GxRampIndex(&out[2 * 150]), 50);
    EXPECT_TRUE(buffer.IsPlaying());
    // A start at frame 1000, equal to the frame count, is refused with a logged code.
    EXPECT_FALSE(buffer.Play(0, 0, 1000)) << "a start past the data";
    EXPECT_EQ(m_Log.Lines(), std::vector<std::string>{"Error/GxSoundBufferStatic::Play 失敗 80070057\n"});
}

TEST_F(SoundBufferTest, ReusedOrTornDownStreamEndsItsThreadFirst)
{
    Write("r.wav", GxRampWav(100000, 2, 44100, 16));
    GxSoundLoaderWav decoder;
    ASSERT_TRUE(decoder.Open(u"r.wav"));
    GxSoundBufferStream buffer;
    // Each pass re-creates the ring over the same decoder, so the bytes played start again from
    // zero each time.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(buffer.Create(&decoder, false));
        ASSERT_TRUE(buffer.Play(-1, 0, 0, 0));
        m_Mixer.Render(30000);  // the thread has refilled
        // The refill reads the cursor where the chunk that crossed frame 27562 ended (27 x 1024).
        EXPECT_EQ(buffer.GetBytesPlayed(), 27648u * 4);
    }
    // After three creations there is still one voice, so each Create released the previous ring's
    // voice.
    const size_t voices = GxMixer::Get()->GetVoiceCount();
    EXPECT_EQ(voices, 1u) << "re-creation released the old ring";
    // TearDown stops the refill thread, empties the ring, removes the voice and forgets the
    // decoder, so a later Play fails.
    buffer.TearDown();
    EXPECT_FALSE(buffer.HasThread());
    EXPECT_EQ(buffer.GetBufferSize(), 0u);
    EXPECT_EQ(GxMixer::Get()->GetVoiceCount(), 0u);
    EXPECT_FALSE(buffer.Play(0, 0, 0, 0)) << "the decoder is forgotten";
}

// A decoder whose reads fail: the only way a fill can fail once the ring exists.
class FailingDecoder : public GxSoundLoaderBase
{
public:
    // It reports a stereo 16-bit format at 44100 Hz with one second of data, but every Read fails.
    // Create succeeds because it does not read; the first fill in Play does read.
    FailingDecoder() { m_Format = GxWaveFormat{1, 2, 44100, 176400, 4, 16}; }
    bool IsOpen() const override { return true; }
    bool Read(void*, uint32_t, uint32_t*) override { return false; }
    bool Seek(int64_t) override { return true; }
    int64_t GetTotalSamples() const override { return 44100; }
    uint64_t GetDataSize() const override { return 44100 * 4; }
};

// A decoder of a sound decoded elsewhere, whose format claims any rate: the buffers are the last
// line before memory is sized from it.
class ClaimedRateDecoder : public GxSoundLoaderBase
{
public:
    // The rate and frame count are whatever the test passes. Read succeeds with zero bytes, and
    // the name appears in the buffers' log lines.
    explicit ClaimedRateDecoder(uint32_t rate, int64_t frames = 100) : m_Frames(frames)
    {
        m_Format = GxWaveFormat{1, 2, rate, rate * 4, 4, 16};
        m_Name = u"se/claim.wav";
    }
    bool IsOpen() const override { return true; }
    bool Read(void*, uint32_t, uint32_t* got) override { if (got) *got = 0; return true; }
    bool Seek(int64_t) override { return true; }
    int64_t GetTotalSamples() const override { return m_Frames; }
    uint64_t GetDataSize() const override { return uint64_t(m_Frames) * 4; }

private:
    int64_t m_Frames;
};

struct BufferRateCase
{
    const char* name;
    uint32_t rate;
    bool made;
};

class BufferRateTest : public SoundBufferTest, public ::testing::WithParamInterface<BufferRateCase> {};

TEST_P(BufferRateTest, ARateNoDeviceTakesIsRefusedBeforeMemoryIsSizedFromIt)
{
    const BufferRateCase& c = GetParam();
    ClaimedRateDecoder decoder(c.rate);
    GxSoundBufferStatic whole;
    GxSoundBufferStream stream;
    EXPECT_EQ(whole.Create(&decoder, false), c.made);
    EXPECT_EQ(stream.Create(&decoder, false), c.made);
    // Each buffer that is made adds one voice, so two accepted creations give two voices.
    EXPECT_EQ(GxMixer::Get()->GetVoiceCount(), c.made ? 2u : 0u);
    if (c.made) {
        EXPECT_TRUE(m_Log.Lines().empty()) << m_Log.Joined();
        // Four seconds of 4-byte frames at the sound's rate.
        EXPECT_EQ(stream.GetBufferSize(), c.rate * 16);
        return;
    }
    // A refused stream keeps an empty ring and starts no thread.
    EXPECT_EQ(stream.GetBufferSize(), 0u);
    EXPECT_FALSE(stream.HasThread());
    const std::string rate = std::to_string(c.rate);
    EXPECT_EQ(m_Log.Lines(),
              (std::vector<std::string>{
                  "Error/GxSoundBufferStatic::Create 未対応のサンプリング周波数です(" + rate + " Hz)(se/claim.wav)\n",
                  "Error/GxSoundBufferStream::Create 未対応のサンプリング周波数です(" + rate + " Hz)(se/claim.wav)\n"}));
}

INSTANTIATE_TEST_SUITE_P(Rates, BufferRateTest,
                         ::testing::Values(BufferRateCase{"Zero", 0, false}, BufferRateCase{"Below", 999, false},
                                           BufferRateCase{"Lowest", 1000, true},
                                           BufferRateCase{"Highest", 384000, true},
                                           BufferRateCase{"Above", 384001, false},
                                           BufferRateCase{"ClaimOfTheHostileWav", 268435455, false},
                                           BufferRateCase{"Largest", 0xFFFFFFFF, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A whole sound is held in memory: one longer than a decoded sound may be is refused by name,
// whatever its header claims.
TEST_F(SoundBufferTest, AWholeSoundLongerThanTheDecodedBoundIsRefused)
{
    // The frame count is one frame past the decoded bound. The logged size is those frames x 4
    // bytes, and no voice is made.
    ClaimedRateDecoder decoder(44100, int64_t(kGxBoundSoundDecodedBytes / 4) + 1);
    GxSoundBufferStatic whole;
    EXPECT_FALSE(whole.Create(&decoder, false));
    EXPECT_EQ(GxMixer::Get()->GetVoiceCount(), 0u);
    EXPECT_EQ(m_Log.Lines(), std::vector<std::string>{"Error/GxSoundBufferStatic::Create 音が長すぎます(268435460 "
                                                      "bytes)(se/claim.wav)\n"});
}

TEST_F(SoundBufferTest, AFailedFirstFillTearsTheStreamDown)
{
    FailingDecoder decoder;
    GxSoundBufferStream buffer;
    // Creation does not read, so the stream and its thread exist until the first fill.
    ASSERT_TRUE(buffer.Create(&decoder, false));
    EXPECT_TRUE(buffer.HasThread());
    // The failed first fill in Play stops the thread and removes the voice. The read failure is
    // logged before Play's own failure line.
    EXPECT_FALSE(buffer.Play(0, 0, 0, 0));
    EXPECT_FALSE(buffer.HasThread());
    EXPECT_EQ(GxMixer::Get()->GetVoiceCount(), 0u);
    EXPECT_EQ(m_Log.Lines(), (std::vector<std::string>{"Error/GxSoundBufferStream::FillBuffer Readに失敗\n",
                                                       "Error/GxSoundBufferStream::Play FillBuffer失敗\n"}));
}

}  // namespace
