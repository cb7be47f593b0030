// Decoded sound data and the decoded-sound cache: names in any case, reference counts, the keep
// flag, purges at the limits, last-use times on the sound clock, and the instance that the
// sound system's start-up makes.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/GxString.h"
#include "media/GxSound.h"
#include "media/GxSoundCache.h"
#include "media/GxSoundClock.h"
#include "media/GxWavData.h"
#include "tests/support/GxContentFixture.h"
#include "tests/support/GxPackWriter.h"
#include "tests/support/GxSoundWriter.h"

namespace {

std::atomic<uint64_t> g_Now{1000};
uint64_t FakeClock() { return g_Now.load(); }

std::vector<uint8_t> MonoWav(size_t bytes, uint8_t fill = 0x11)
{
    return GxWavWriter(GxWavFields{}).Data(std::vector<uint8_t>(bytes, fill)).Build();
}

class SoundDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Folder.IsValid());
        GxTestResetFileLayer();
        // Each fixture starts the fake sound clock at 1000 so that last-use times the tests read
        // back are known values rather than wall-clock readings.
        g_Now = 1000;
        GxSoundSetClock(FakeClock);
    }
    void TearDown() override
    {
        // Removing the fake clock here keeps later tests from reading a stale time source.
        GxSoundSetClock(nullptr);
        GxTestResetFileLayer();
    }

    void Write(const std::string& name, const std::vector<uint8_t>& bytes) { ASSERT_TRUE(m_Folder.Write(name, bytes)); }

    GxTestGameFolder m_Folder;
    GxContentLogCapture m_Log;
};

// A last-use time of 0 stands for "no such entry" in the cache, so the sound clock is checked
// never to report 0, even when its source does.
TEST(SoundClockTest, NeverReadsZero)
{
    EXPECT_GE(GxSoundGetTime(), 1u);
    GxSoundSetClock([]() -> uint64_t { return 0; });
    // The source returns 0, yet the read gives 1.
    EXPECT_EQ(GxSoundGetTime(), 1u);
    GxSoundSetClock([]() -> uint64_t { return 0x123456789ull; });
    // Any nonzero value passes through unchanged.
    EXPECT_EQ(GxSoundGetTime(), 0x123456789ull);
    GxSoundSetClock(nullptr);
    EXPECT_GE(GxSoundGetTime(), 1u);
}

// ---- GxWavData ----

TEST_F(SoundDataTest, CreateFromAFileKeepsTheNameInLowerCase)
{
    const std::vector<uint8_t> pcm = {1, 2, 3, 4, 5, 6, 7, 8};
    // Eight PCM bytes of the default mono 16-bit layout at 22050 Hz make 4 frames of 2 bytes each.
    Write("SE/Beep.WAV", GxWavWriter(GxWavFields{}).Data(pcm).Build());
    g_Now = 4242;
    GxWavData data;
    // A file-based Create starts the reference count at 1 and stamps the last-use time from the
    // clock, here 4242.
    ASSERT_TRUE(data.Create(u"SE/Beep.WAV"));
    EXPECT_EQ(data.GetName(), u"se/beep.wav");
    EXPECT_EQ(data.GetRefCount(), 1);
    EXPECT_EQ(data.GetDataSize(), 8u);
    EXPECT_EQ(data.GetTotalFrames(), 4u);
    EXPECT_EQ(data.GetLastUseTime(), 4242u);
    EXPECT_EQ(data.GetFormat().samplesPerSec, 22050u);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), data.GetData()));
    EXPECT_FALSE(data.IsKept());

    GxWavData narrow;
    ASSERT_TRUE(narrow.CreateA("se/BEEP.wav"));
    // The narrow-string form lowers the name the same way, so both forms name one sound.
    EXPECT_EQ(narrow.GetName(), u"se/beep.wav");
}

TEST_F(SoundDataTest, CreateFromAnOggFileDecodesTheWholeStream)
{
    // 11025 stereo frames at 22050 Hz: 4 bytes a frame gives 44100 bytes, and 11025 × 1000 / 22050
    // gives 500 ms.
    Write("bgm.ogg", GxEncodeOggVorbis(GxSineSamples(11025, 2, 22050, 440.0, 8000.0), 2, 22050));
    GxWavData data;
    ASSERT_TRUE(data.Create(u"BGM.Ogg"));
    EXPECT_EQ(data.GetTotalFrames(), 11025u);
    EXPECT_EQ(data.GetDataSize(), 11025u * 4);
    EXPECT_EQ(data.GetLengthMs(), 500u);
    int16_t l = 0, r = 0;
    // A quarter period of 440 Hz at 22050 Hz is frame 12.5: near the crest of the left channel.
    ASSERT_TRUE(data.GetSample(&l, &r, 12));
    EXPECT_GT(l, 7000);
}

TEST_F(SoundDataTest, CreateRefusals)
{
    // The content is a valid WAV, but the .mp3 extension alone gets it refused, and this is the
    // only refusal here whose log line is counted.
    Write("a.mp3", MonoWav(8));
    Write("broken.wav", std::vector<uint8_t>(30, 0));
    Write("empty.wav", GxWavWriter(GxWavFields{}).Data({}).Build());
    GxWavData data;
    EXPECT_FALSE(data.Create(u"a.mp3"));
    ASSERT_EQ(m_Log.Lines().size(), 1u);
    EXPECT_EQ(m_Log.Lines()[0], "Error/GxWavData::Create 未対応の形式です(a.mp3)\n");
    EXPECT_FALSE(data.Create(u"broken.wav"));
    EXPECT_FALSE(data.Create(u"missing.ogg"));
    // A WAV file with an empty data chunk is refused too, so a decoded sound is never empty.
    EXPECT_FALSE(data.Create(u"empty.wav"));
    EXPECT_EQ(data.GetData(), nullptr);
    EXPECT_EQ(data.GetRefCount(), 0);

    m_Log.Clear();
    // Fields in order: tag, 2 channels, 44100 Hz, 176400 bytes a second (44100 × 4), 4-byte
    // frames, 16 bits.
    GxWaveFormat format{kGxWaveFormatPcm, 2, 44100, 176400, 4, 16};
    // A null format or a zero size is refused without logging.
    EXPECT_FALSE(data.Create(u"x", nullptr, 16));
    EXPECT_FALSE(data.Create(u"x", &format, 0));
    EXPECT_TRUE(m_Log.Lines().empty());
    // Four bytes over the decoded-size bound are refused with one logged line that names the
    // sound.
    EXPECT_FALSE(data.Create(u"Huge", &format, kGxBoundSoundDecodedBytes + 4));
    ASSERT_EQ(m_Log.Lines().size(), 1u);
    EXPECT_EQ(m_Log.Lines()[0], "Error/GxWavData::Create バッファの確保に失敗しました(Huge)\n");
    GxWaveFormat noFrame = format;
    noFrame.blockAlign = 0;
    // A format whose frame size is 0 is refused.
    EXPECT_FALSE(data.Create(u"x", &noFrame, 16));

    // A decoded sound plays through the same buffers as a file: a rate no device plays is
    // refused by name, and the bounds themselves are taken.
    for (const uint32_t rate : {0u, 999u, 384001u, 268435455u}) {
        m_Log.Clear();
        GxWaveFormat claim = format;
        claim.samplesPerSec = rate;
        EXPECT_FALSE(data.Create(u"SE/Claim", &claim, 16)) << rate;
        EXPECT_EQ(data.GetData(), nullptr);
        EXPECT_EQ(m_Log.Lines(), std::vector<std::string>{"Error/GxWavData::Create 未対応のサンプリング周波数です(" +
                                                          std::to_string(rate) + " Hz)(SE/Claim)\n"});
    }
    // The bounds 1000 and 384000 are both accepted.
    for (const uint32_t rate : {1000u, 384000u}) {
        GxWaveFormat edge = format;
        edge.samplesPerSec = rate;
        EXPECT_TRUE(data.Create(u"edge", &edge, 16)) << rate;
    }
}

TEST_F(SoundDataTest, CountNeverGoesBelowZeroAndClearEmptiesEverything)
{
    // 16-bit mono at 8000 Hz, so 10 bytes hold 5 frames.
    GxWaveFormat format{kGxWaveFormatPcm, 1, 8000, 16000, 2, 16};
    GxWavData data;
    ASSERT_TRUE(data.CreateA("Raw", &format, 10));
    EXPECT_EQ(data.GetName(), u"raw");
    EXPECT_EQ(data.GetTotalFrames(), 5u);
    // A buffer made from a format alone starts zero-filled, as its last byte shows.
    EXPECT_EQ(data.GetData()[9], 0);
    EXPECT_EQ(data.AddRef(), 2);
    EXPECT_EQ(data.Release(), 1);
    EXPECT_EQ(data.Release(), 0);
    // Release stops at 0 instead of going negative.
    EXPECT_EQ(data.Release(), 0);
    data.SetKeep(true);
    data.AddRef();
    // Clear drops the data and zeroes the count, even while the entry is kept and referenced.
    data.Clear();
    EXPECT_EQ(data.GetRefCount(), 0);
    EXPECT_EQ(data.GetData(), nullptr);
    EXPECT_EQ(data.GetDataSize(), 0u);
    EXPECT_EQ(data.GetTotalFrames(), 0u);
    EXPECT_EQ(data.GetLastUseTime(), 0u);
    EXPECT_EQ(data.GetName(), u"");
    EXPECT_EQ(data.GetFormat(), GxWaveFormat{});
    // The keep flag is read back only after Init, which is what resets it.
    data.Init();
    EXPECT_FALSE(data.IsKept());
}

// One row of the sample table: a frame's raw bytes and the 16-bit left and right values GetSample
// must give for them.
struct SampleCase
{
    const char* name;
    uint16_t channels;
    uint16_t bits;
    std::vector<uint8_t> frame;
    int16_t left;
    int16_t right;
};

class WavDataSampleTest : public ::testing::TestWithParam<SampleCase>
{
};

TEST_P(WavDataSampleTest, GivesOneFrameAsSixteenBitValues)
{
    const SampleCase& c = GetParam();
    // Bytes per frame, e.g. 2 channels × 16 bits / 8 = 4.
    const uint16_t block = static_cast<uint16_t>(c.channels * c.bits / 8);
    GxWaveFormat format{kGxWaveFormatPcm, c.channels, 8000, 8000u * block, block, c.bits};
    GxWavData data;
    // Two frames are allocated and the case's bytes go into the second, so reading frame 1 proves
    // the offset is taken into account.
    ASSERT_TRUE(data.Create(u"s", &format, block * 2));
    std::copy(c.frame.begin(), c.frame.end(), data.GetData() + block);
    int16_t l = 1, r = 1;
    ASSERT_TRUE(data.GetSample(&l, &r, 1));
    EXPECT_EQ(l, c.left);
    EXPECT_EQ(r, c.right);
    // Frame 2 is past the end of a two-frame buffer and is refused.
    EXPECT_FALSE(data.GetSample(&l, &r, 2));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, WavDataSampleTest,
    ::testing::Values(SampleCase{"Mono8Low", 1, 8, {0}, -32768, -32768}, SampleCase{"Mono8Centre", 1, 8, {128}, 0, 0},
                      SampleCase{"Mono8High", 1, 8, {255}, 32512, 32512},
                      SampleCase{"Stereo8", 2, 8, {64, 192}, -16384, 16384},
                      SampleCase{"Mono16", 1, 16, {0x34, 0x92}, -28108, -28108},
                      SampleCase{"Stereo16", 2, 16, {0xFF, 0x7F, 0x00, 0x80}, 32767, -32768}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the cache ----

class SoundCacheTest : public SoundDataTest
{
protected:
    // Each test gets its own cache rather than the process-wide one.
    GxSoundCache m_Cache;
};

TEST_F(SoundCacheTest, ANameAndItsCapitalsShareOneEntry)
{
    Write("se/click.wav", MonoWav(100));
    GxWavData* a = m_Cache.Acquire(u"se/click.wav");
    ASSERT_NE(a, nullptr);
    g_Now = 2000;
    // Names are lowered before lookup, so this finds the first entry: the count goes to 2 and the
    // time is updated to 2000.
    GxWavData* b = m_Cache.Acquire(u"SE/Click.WAV");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->GetRefCount(), 2);
    EXPECT_EQ(m_Cache.GetCount(), 1u);
    EXPECT_EQ(m_Cache.GetTotalSize(), 100u);
    EXPECT_EQ(m_Cache.GetLastUseTime(u"se/CLICK.wav"), 2000u);
    EXPECT_EQ(m_Cache.GetLastUseTimeA("SE/CLICK.WAV"), 2000u);
    EXPECT_TRUE(m_Cache.Contains(u"SE/CLICK.WAV"));

    g_Now = 3000;
    // Contains only looks the name up; it neither touches the time nor adds a reference.
    EXPECT_TRUE(m_Cache.Contains(u"se/click.wav"));  // no touch
    EXPECT_EQ(m_Cache.GetLastUseTime(u"se/click.wav"), 2000u);
    EXPECT_EQ(a->GetRefCount(), 2);

    EXPECT_TRUE(m_Cache.Release(u"se/click.wav"));
    EXPECT_TRUE(m_Cache.Release(u"Se/Click.Wav"));
    // A third Release still returns true because the name is present; the count stays at 0 instead
    // of going negative.
    EXPECT_TRUE(m_Cache.Release(u"se/click.wav"));
    EXPECT_EQ(a->GetRefCount(), 0);
    EXPECT_FALSE(m_Cache.Release(u"se/other.wav"));
    EXPECT_FALSE(m_Cache.SetKeep(u"se/other.wav", true));
    // An unknown name reads as time 0, the value the clock never reports.
    EXPECT_EQ(m_Cache.GetLastUseTime(u"se/other.wav"), 0u);
    EXPECT_FALSE(m_Cache.Contains(u"se/other.wav"));
}

TEST_F(SoundCacheTest, MemoryDecoderReadsTouchTheEntry)
{
    Write("se/click.wav", MonoWav(100));
    GxWavData* data = m_Cache.Acquire(u"se/click.wav");
    ASSERT_NE(data, nullptr);
    // The memory decoder touches the cached entry on Open, Read and Seek, so a sound that keeps
    // playing counts as recently used.
    GxSoundLoaderMemory mem;
    g_Now = 5000;
    ASSERT_TRUE(mem.Open(data));
    EXPECT_EQ(m_Cache.GetLastUseTime(u"se/click.wav"), 5000u);
    uint8_t buf[10];
    g_Now = 6000;
    ASSERT_TRUE(mem.Read(buf, sizeof buf, nullptr));
    EXPECT_EQ(m_Cache.GetLastUseTime(u"se/click.wav"), 6000u);
    g_Now = 7000;
    ASSERT_TRUE(mem.Seek(3));
    EXPECT_EQ(m_Cache.GetLastUseTime(u"se/click.wav"), 7000u);
}

TEST_F(SoundCacheTest, CrossingTwentyMebibytesPurgesUnheldEntriesAndStillAdds)
{
    // The limit tested here is 20 MiB; the data sizes below are picked to cross it on one Acquire
    // and not on the next.
    const size_t mib = 1024 * 1024;
    Write("old.wav", MonoWav(12 * mib));
    Write("held.wav", MonoWav(1000));
    Write("kept.wav", MonoWav(2000));
    Write("new.wav", MonoWav(8 * mib));
    Write("more.wav", MonoWav(4 * mib));

    ASSERT_NE(m_Cache.Acquire(u"old.wav"), nullptr);
    // old.wav is left with no reference and no keep flag, so it is the only entry a purge may
    // take.
    ASSERT_TRUE(m_Cache.Release(u"old.wav"));
    ASSERT_NE(m_Cache.Acquire(u"held.wav"), nullptr);
    // Preload with keep adds an entry that no caller holds, and the keep flag protects it.
    ASSERT_TRUE(m_Cache.Preload(u"kept.wav", true));
    EXPECT_EQ(m_Cache.GetTotalSize(), 12 * mib + 3000);

    // 12 MiB + 8 MiB + 3000 bytes crosses the limit: the unreferenced, unkept entry goes.
    GxWavData* added = m_Cache.Acquire(u"new.wav");
    ASSERT_NE(added, nullptr);
    EXPECT_FALSE(m_Cache.Contains(u"old.wav"));
    EXPECT_TRUE(m_Cache.Contains(u"held.wav"));
    EXPECT_TRUE(m_Cache.Contains(u"kept.wav"));
    EXPECT_EQ(m_Cache.GetCount(), 3u);
    EXPECT_EQ(m_Cache.GetTotalSize(), 8 * mib + 3000);

    // Nothing purgeable now: the limit is no cap, the entry is added all the same.
    EXPECT_NE(m_Cache.Acquire(u"more.wav"), nullptr);
    ASSERT_NE(m_Cache.Acquire(u"old.wav"), nullptr);
    EXPECT_EQ(m_Cache.GetCount(), 5u);
    // 8 + 4 + 12 MiB plus 1000 + 2000 bytes.
    EXPECT_EQ(m_Cache.GetTotalSize(), 24 * mib + 3000);
}

TEST_F(SoundCacheTest, TheEntryLimitPurgesBeforeAdding)
{
    // One file more than the entry limit is written, so the last Acquire goes past it.
    for (uint32_t i = 0; i <= kGxSoundCacheMaxEntries; ++i) Write("se/" + std::to_string(i) + ".wav", MonoWav(2));
    for (uint32_t i = 0; i < kGxSoundCacheMaxEntries; ++i) {
        const std::u16string name = u"se/" + GxUtf8ToWide(std::to_string(i)) + u".wav";
        ASSERT_NE(m_Cache.Acquire(name), nullptr);
        // Every entry but number 7 is released, so only that one stays held.
        if (i != 7) m_Cache.Release(name);
    }
    EXPECT_EQ(m_Cache.GetCount(), kGxSoundCacheMaxEntries);
    // At the entry limit the cache purges before adding, so the held entry and the new one are all
    // that remain: 2 entries of 2 bytes each.
    ASSERT_NE(m_Cache.Acquire(u"se/1024.wav"), nullptr);
    EXPECT_EQ(m_Cache.GetCount(), 2u);
    EXPECT_TRUE(m_Cache.Contains(u"se/7.wav"));
    EXPECT_EQ(m_Cache.GetTotalSize(), 4u);
}

TEST_F(SoundCacheTest, AKeptEntrySurvivesPurgesUntilClear)
{
    Write("sys/ok.wav", MonoWav(10));
    Write("sys/cancel.wav", MonoWav(20));
    ASSERT_TRUE(m_Cache.Preload(u"sys/ok.wav", true));
    ASSERT_TRUE(m_Cache.Preload(u"sys/cancel.wav", false));
    // Only the unkept, unreferenced cancel.wav goes; a second Purge finds nothing and returns
    // false.
    EXPECT_TRUE(m_Cache.Purge());
    EXPECT_FALSE(m_Cache.Purge());
    // Trim also passes over a kept entry.
    EXPECT_FALSE(m_Cache.Trim(0));
    EXPECT_TRUE(m_Cache.Contains(u"sys/ok.wav"));
    EXPECT_FALSE(m_Cache.Contains(u"sys/cancel.wav"));
    EXPECT_EQ(m_Cache.GetTotalSize(), 10u);

    ASSERT_TRUE(m_Cache.SetKeep(u"SYS/OK.WAV", false));
    // Once the keep flag is cleared, Trim(1) removes the entry and returns true.
    EXPECT_TRUE(m_Cache.Trim(1));
    EXPECT_EQ(m_Cache.GetCount(), 0u);

    ASSERT_TRUE(m_Cache.Preload(u"sys/ok.wav", true));
    ASSERT_NE(m_Cache.Acquire(u"sys/cancel.wav"), nullptr);
    // Clear removes everything, kept and referenced entries included.
    EXPECT_TRUE(m_Cache.Clear());
    EXPECT_EQ(m_Cache.GetCount(), 0u);
    EXPECT_EQ(m_Cache.GetTotalSize(), 0u);
    EXPECT_FALSE(m_Cache.Contains(u"sys/ok.wav"));
}

TEST_F(SoundCacheTest, AnUndecodableFileIsNotCachedAndIsTriedAgain)
{
    Write("se/bad.wav", std::vector<uint8_t>(40, 'x'));
    EXPECT_EQ(m_Cache.Acquire(u"se/bad.wav"), nullptr);
    // Each failed decode logs once, which gives the two lines below; a failure leaves no entry
    // behind.
    EXPECT_FALSE(m_Cache.Preload(u"se/bad.wav", true));
    EXPECT_EQ(m_Cache.GetCount(), 0u);
    EXPECT_FALSE(m_Cache.Contains(u"se/bad.wav"));
    ASSERT_EQ(m_Log.Lines().size(), 2u);

    // Since the failure was not stored, the next Acquire reads the file again and now succeeds.
    Write("se/bad.wav", MonoWav(6));
    GxWavData* fixed = m_Cache.Acquire(u"se/bad.wav");
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->GetDataSize(), 6u);
}

TEST_F(SoundCacheTest, SoundsInPacksAreCachedByTheirMemberName)
{
    GxPackWriter pack;
    pack.AddMember(u"sys/Decide.ogg", GxEncodeOggVorbis(GxSineSamples(2205, 1, 22050, 440.0, 8000.0), 1, 22050));
    ASSERT_TRUE(pack.Write("system.pak"));
    ASSERT_TRUE(GxFileOpenPack(u"system.pak"));
    // A pack member is found by a name in any case and cached under the lowered member name.
    GxWavData* data = m_Cache.Acquire(u"SYS/DECIDE.OGG");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetName(), u"sys/decide.ogg");
    EXPECT_EQ(data->GetTotalFrames(), 2205u);
    // A second lookup returns the same entry rather than decoding again.
    EXPECT_EQ(m_Cache.Acquire(u"sys/decide.ogg"), data);
}

TEST_F(SoundCacheTest, ConcurrentCallersKeepCountsAndTotalsExact)
{
    Write("a.wav", MonoWav(10));
    Write("b.wav", MonoWav(20));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            // Odd threads use one name and even threads the other, each in a different case, so
            // the lowering is exercised under contention.
            const char16_t* name = t % 2 ? u"A.wav" : u"b.WAV";
            for (int i = 0; i < 200; ++i) {
                GxWavData* data = m_Cache.Acquire(name);
                // Returning instead of asserting, since a gtest assertion only ends the lambda it
                // is in.
                if (!data) return;
                GxSoundLoaderMemory mem;
                uint8_t buf[4];
                if (mem.Open(data)) mem.Read(buf, sizeof buf, nullptr);
                // Each Acquire is paired with a Release, so both counts are back at 0 once all
                // threads finish.
                m_Cache.Release(name);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(m_Cache.GetCount(), 2u);
    EXPECT_EQ(m_Cache.GetTotalSize(), 30u);
    GxWavData* a = m_Cache.Acquire(u"a.wav");
    ASSERT_NE(a, nullptr);
    // One fresh Acquire gives exactly 1, which shows no increment or decrement was lost.
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_TRUE(m_Cache.Release(u"a.wav"));
    // Both entries are now unreferenced, so Purge empties the cache.
    EXPECT_TRUE(m_Cache.Purge());
    EXPECT_EQ(m_Cache.GetCount(), 0u);
}

TEST_F(SoundDataTest, TheSoundSystemMakesAndFreesTheProcessCache)
{
    Write("se/a.wav", MonoWav(10));
    // No cache exists before the sound system starts.
    ASSERT_EQ(GxSoundCache::Get(), nullptr);
    GxSound::Create(0, 0);
    GxSoundCache* cache = GxSoundCache::Get();
    ASSERT_NE(cache, nullptr);
    // A second Create keeps the cache that already exists.
    GxSound::Create(0, 0);
    EXPECT_EQ(GxSoundCache::Get(), cache);
    ASSERT_NE(cache->Acquire(u"se/a.wav"), nullptr);
    EXPECT_EQ(cache->GetCount(), 1u);
    GxSound::Release();
    EXPECT_EQ(GxSoundCache::Get(), nullptr);
    // A Release with nothing left to free is still accepted.
    GxSound::Release();
}

}  // namespace
