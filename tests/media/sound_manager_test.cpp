// The sound manager behind GxSound as the program starts it: the mixer opened on the backend the
// sound harness names (the capture's manual backend here, so nothing renders unless the test
// asks), the device log of the start-up, the music pair's cross-fade, fire-and-forget sounds
// under the injected sound clock, refused channels and a start-up without any output.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/GxLog.h"
#include "core/GxString.h"
#include "media/GxSound.h"
#include "media/GxSoundBuffer.h"
#include "media/GxSoundCache.h"
#include "media/GxSoundClock.h"
#include "media/GxSoundHarness.h"
#include "platform/audio/GxMixer.h"
#include "tests/support/GxContentFixture.h"
#include "tests/support/GxMixerFixture.h"
#include "tests/support/GxPackWriter.h"

namespace {

// The sound clock's time in milliseconds. SetUp puts it back to 1000 for each test, and it moves
// only when a test adds to it, either directly or through Advance. Being atomic, it can be read
// from threads other than the test's own without a data race.
std::atomic<uint64_t> g_Now{1000};
// Installed with GxSoundSetClock in SetUp, so fades and the one-shot repeat guard measure time by
// g_Now alone and not by the wall clock.
uint64_t FakeClock() { return g_Now.load(); }

// The lines of a UTF-16LE log file with its signature and CR LF line ends.
std::vector<std::string> ReadLogLines(const std::string& path)
{
    // Opened in binary so the CR LF pairs reach the splitter unchanged. A missing file gives no
    // bytes, and the result is an empty list.
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::u16string text;
    // Starting at 2 skips the two-byte signature. Each pair is read low byte first, and an odd
    // trailing byte is dropped by the i + 1 < size test.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text.push_back(char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
    std::vector<std::string> lines;
    const std::string utf8 = GxWideToUtf8(text);
    size_t start = 0;
    // Only lines that end in CR LF are returned. For example "x\r\ny\r\nz" gives {"x", "y"}, and a
    // lone LF stays inside its line.
    for (size_t end; (end = utf8.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(utf8.substr(start, end - start));
    return lines;
}

class SoundManagerTest : public ::testing::Test
{
protected:
    // The order matters. The clock and the device log path are set before the harness begins, and
    // Create, called later by each test, writes its start-up log into the test folder.
    void SetUp() override
    {
        ASSERT_TRUE(m_Folder.IsValid());
        GxTestResetFileLayer();
        // Reset before the clock is installed, so every test starts at 1000 whatever the previous
        // test advanced.
        g_Now = 1000;
        GxSoundSetClock(FakeClock);
        GxSetDeviceLogPath(GxUtf8ToWide(m_Folder.Path() + "/device.log"));
        GxSoundHarnessOptions options;
        // With a capture path set, the harness opens the manual capture backend, and nothing is
        // mixed except by Sample's explicit Render.
        options.headless = true;
        options.capturePath = m_Folder.Path() + "/mix.wav";
        GxSoundHarness::Begin(options);
        // One second of a constant value each, so a rendered sample tells which file sounds.
        for (auto [name, value] : {std::pair{"a", 1000}, {"b", 2000}, {"c", 4000}})
            ASSERT_TRUE(m_Folder.Write(std::string("bgms/") + name + ".wav",
                                       GxConstantWav(44100, 1, 44100, int16_t(value))));
        // The click is a tenth of a second: 4410 frames at 44100 Hz, mono, value 500. At 2 bytes a
        // frame that is 8820 bytes, the kClickBytes the budget tests expect.
        ASSERT_TRUE(m_Folder.Write("se/click.wav", GxConstantWav(4410, 1, 44100, 500)));
    }
    // Release comes first so that no player still holds budget or output when the limit is
    // restored and the harness ends. ForgetRefusals matters because a refusal is logged only once,
    // and the budget test counts those log lines.
    void TearDown() override
    {
        GxSound::Release();
        GxSoundHeldBudget().SetLimit(kGxBoundSoundHeldBytes);
        GxSoundHeldBudget().ForgetRefusals();
        GxSoundHarness::End();
        // Passing nullptr here and to the clock restores the usual behaviour. The no-output test
        // relies on that: after resetting the opener, Create succeeds again.
        GxSoundSetOutputOpener(nullptr);
        GxSoundSetClock(nullptr);
        GxSetDeviceLogPath(u"device.log");
        GxTestResetFileLayer();
    }

    // Every music call in these tests goes through here, so only the file and the fade in
    // milliseconds differ between them.
    static bool BGM(std::u16string_view file, uint32_t fade) { return GxSound::PlayBGM(file, -1, 0, fade, 0, 0, 0); }
    // Advances the clock and runs the frame update.
    static void Advance(uint64_t ms)
    {
        // The clock moves before Update, so the update sees the new time. A 500 ms fade has not
        // ended after 499 ms and has ended after 499 + 1.
        g_Now += ms;
        GxSound::Update();
    }
    // The left sample of a short render of the mix.
    static int16_t Sample()
    {
        // 256 stereo frames, 512 samples. Index 200 is even, so it is the left sample of frame
        // 100. Because every source holds a constant value, any frame shows the summed level; two
        // clicks give 500 + 500 = 1000.
        std::vector<int16_t> out(2 * 256);
        GxMixer::Get()->Render(out.data(), 256);
        return out[200];
    }

    // The files are written under names such as "bgms/a.wav", the same relative names the play
    // calls use. SetUp asserts that the folder is valid before anything is written.
    GxTestGameFolder m_Folder;
};

// Create(0, 0) on the capture backend must leave a manual mixer and write its report to the
// folder's device.log.
TEST_F(SoundManagerTest, CreateOpensTheCaptureBackendAndLogsTheMixersCapabilities)
{
    ASSERT_TRUE(GxSound::Create(0, 0));
    ASSERT_NE(GxMixer::Get(), nullptr);
    EXPECT_TRUE(GxMixer::Get()->IsManual());
    const std::vector<std::string> lines = ReadLogLines(m_Folder.Path() + "/device.log");
    ASSERT_EQ(lines.size(), 35u) << "start, 33 capability lines, the cooperative level";
    EXPECT_EQ(lines[0], "DirectSound8の初期化を開始します");
    EXPECT_EQ(lines[1], "サウンドデバイスの能力情報");
    EXPECT_EQ(lines[2], "\t・Flags:0xF1A");
    EXPECT_EQ(lines[3], "\t\t・DSCAPS_CERTIFIED:0");
    EXPECT_EQ(lines[4], "\t\t・DSCAPS_CONTINUOUSRATE:1");
    EXPECT_EQ(lines[8], "\t\t・DSCAPS_PRIMARYMONO:0");
    EXPECT_EQ(lines[13], "\t\t・DSCAPS_SECONDARYSTEREO:1");
    EXPECT_EQ(lines[14], "\t・セカンダリバッファ最小サンプリングレート:1");
    EXPECT_EQ(lines[16], "\t・最大プライマリバッファ数:1");
    EXPECT_EQ(lines[17], "\t・最大ハードウェアミキシング数:0");
    EXPECT_EQ(lines[33], "\t・処理オーバーヘッド:0 %");
    EXPECT_EQ(lines[34], "\tDirectSound8のCooperativeLevelを DSSCL_PRIORITY に設定しました");
    // After Release the mixer singleton is gone, so Get returns null.
    GxSound::Release();
    EXPECT_EQ(GxMixer::Get(), nullptr) << "Release closes the output";
}

TEST_F(SoundManagerTest, MusicPairAlternatesAndCrossFades)
{
    ASSERT_TRUE(GxSound::Create(0, 0));
    // The index is 0 both when nothing plays and when channel 0 plays, so IsStreamPlaying is what
    // tells the two apart.
    EXPECT_EQ(GxSound::GetCurrentBGMIndex(), 0) << "nothing plays";
    ASSERT_TRUE(BGM(u"bgms/a.wav", 0));
    EXPECT_EQ(GxSound::GetCurrentBGMIndex(), 0);
    EXPECT_TRUE(GxSound::IsStreamPlaying(0));
    EXPECT_FALSE(GxSound::IsStreamPlaying(1));

    // A fade makes the new music take the other channel of the pair, and both channels play until
    // the fade ends.
    ASSERT_TRUE(BGM(u"bgms/b.wav", 500));
    EXPECT_EQ(GxSound::GetCurrentBGMIndex(), 1) << "channel 0 fades out, 1 fades in";
    EXPECT_TRUE(GxSound::IsStreamPlaying(0));
    EXPECT_TRUE(GxSound::IsStreamPlaying(1));
    Advance(499);
    EXPECT_TRUE(GxSound::IsStreamPlaying(0)) << "the fade has not ended";
    Advance(1);
    EXPECT_FALSE(GxSound::IsStreamPlaying(0)) << "the ended fade-out stops the channel";
    EXPECT_EQ(GxSound::GetCurrentBGMIndex(), 1);
    // 2000 is file b alone at full level. The fade-in has finished and channel 0 adds nothing.
    EXPECT_EQ(Sample(), 2000);

    // The pair alternates, so the third piece goes back to channel 0 and channel 1 fades out.
    ASSERT_TRUE(BGM(u"bgms/c.wav", 500));
    EXPECT_EQ(GxSound::GetCurrentBGMIndex(), 0) << "back to channel 0";
    Advance(500);
    EXPECT_FALSE(GxSound::IsStreamPlaying(1));
    EXPECT_EQ(Sample(), 4000);
}

TEST_F(SoundManagerTest, MusicDuringACrossFadeRestartsChannelZeroAndFadesOne)
{
    ASSERT_TRUE(GxSound::Create(0, 0));
    // Either channel current while both play: channel 0 takes the new music at once.
    for (bool zeroCurrent : {false, true}) {
        SCOPED_TRACE(zeroCurrent);
        // Clears the previous round, so each round starts from both channels stopped.
        GxSound::StopBGM(0);
        ASSERT_TRUE(BGM(u"bgms/a.wav", 0));
        ASSERT_TRUE(BGM(u"bgms/b.wav", 500));  // 0 fades out, 1 current
        if (zeroCurrent) {
            // The second fade sends file a back to channel 0 and fades out channel 1. In this
            // round channel 0 is the current one.
            ASSERT_TRUE(BGM(u"bgms/a.wav", 500));
        }
        ASSERT_EQ(GxSound::GetCurrentBGMIndex(), zeroCurrent ? 0 : 1);
        ASSERT_TRUE(BGM(u"bgms/c.wav", 500));
        EXPECT_EQ(GxSound::GetCurrentBGMIndex(), 0);
        Advance(500);
        EXPECT_TRUE(GxSound::IsStreamPlaying(0));
        EXPECT_FALSE(GxSound::IsStreamPlaying(1));
        // 4000 with nothing added shows that the fading channel was not mixed with the new file
        // after 500 ms.
        EXPECT_EQ(Sample(), 4000) << "channel 0 plays the new file alone";
    }
}

TEST_F(SoundManagerTest, StopBGMStopsBothAtOnceOrFadesBoth)
{
    ASSERT_TRUE(GxSound::Create(0, 0));
    ASSERT_TRUE(BGM(u"bgms/a.wav", 0));
    // Channel 1 is still fading in over 1000 ms when the stop arrives.
    ASSERT_TRUE(BGM(u"bgms/b.wav", 1000));
    EXPECT_TRUE(GxSound::StopBGM(0));
    EXPECT_FALSE(GxSound::IsStreamPlaying(0));
    EXPECT_FALSE(GxSound::IsStreamPlaying(1));

    ASSERT_TRUE(BGM(u"bgms/a.wav", 0));
    ASSERT_TRUE(BGM(u"bgms/b.wav", 1000));
    // A timed stop fades both channels, including the one still fading in. At 250 ms both play; at
    // 500 ms both have stopped.
    EXPECT_TRUE(GxSound::StopBGM(500));
    Advance(250);
    EXPECT_TRUE(GxSound::IsStreamPlaying(0));
    EXPECT_TRUE(GxSound::IsStreamPlaying(1));
    Advance(250);
    EXPECT_FALSE(GxSound::IsStreamPlaying(0));
    EXPECT_FALSE(GxSound::IsStreamPlaying(1));

    // A negative fade that went through the unsigned parameter stops at once.
    ASSERT_TRUE(BGM(u"bgms/a.wav", uint32_t(-300)));
    EXPECT_EQ(Sample(), 1000) << "no fade-in from silence";
    // uint32_t(-1), like uint32_t(-300) above, counts as an immediate stop; no Update is needed
    // for the channel to be off.
    EXPECT_TRUE(GxSound::FadeOutStream(0, uint32_t(-1)));
    EXPECT_FALSE(GxSound::IsStreamPlaying(0));
}

TEST_F(SoundManagerTest, OneShotRepeatGuardLimitAndFailedPlays)
{
    ASSERT_TRUE(GxSound::Create(0, 0));
    uint32_t first = 0, second = 0;
    // The first play happens at clock 1000.
    ASSERT_TRUE(GxSound::PlayOneShot(&first, u"se/click.wav", 0, 0, 0, 0, 0));
    g_Now += 3;
    // At 1003 the same file is refused by the repeat guard.
    EXPECT_FALSE(GxSound::PlayOneShot(nullptr, u"se/click.wav", 0, 0, 0, 0, 0)) << "3 ms after: refused";
    g_Now += 1;
    // At 1004 the file is accepted again. Because a refused play at 1003 would have made this only
    // 1 ms later, the guard counts from the last accepted play. The refused call also used no
    // serial, which is why second is first + 1.
    ASSERT_TRUE(GxSound::PlayOneShot(&second, u"se/click.wav", 0, 0, 0, 0, 0)) << "4 ms after: accepted";
    EXPECT_EQ(second, first + 1) << "the serial numbers the players";
    EXPECT_EQ(Sample(), 1000) << "both sound";

    // 13 more fill the list with 15 good players; a failed one (start beyond the end) is the 16th.
    for (int i = 0; i < 13; ++i) {
        g_Now += 4;
        ASSERT_TRUE(GxSound::PlayOneShot(nullptr, u"se/click.wav", 0, 0, 0, 0, 0)) << i;
    }
    g_Now += 4;
    // A start of 5000 lies beyond the click's end. The play fails but still takes the 16th place
    // in the list.
    EXPECT_FALSE(GxSound::PlayOneShot(nullptr, u"se/click.wav", 0, 5000, 0, 0, 0));
    g_Now += 4;
    // Even a good play is refused while 16 places are taken.
    EXPECT_FALSE(GxSound::PlayOneShot(nullptr, u"se/click.wav", 0, 0, 0, 0, 0)) << "the 17th is refused";
    GxSound::Update();
    g_Now += 4;
    // The update removes the failed player, which frees one place.
    EXPECT_TRUE(GxSound::PlayOneShot(nullptr, u"se/click.wav", 0, 0, 0, 0, 0)) << "the update freed the failed one";
    g_Now += 4;
    EXPECT_FALSE(GxSound::PlayOneShot(nullptr, u"se/missing.wav", 0, 0, 0, 0, 0));

    EXPECT_TRUE(GxSound::StopAllOneShot());
    // After StopAllOneShot nothing is mixed.
    EXPECT_EQ(Sample(), 0);
    for (int i = 0; i < 16; ++i) {
        g_Now += 4;
        // All 16 places are free again. The clock still moves 4 ms each time so the guard does not
        // refuse.
        EXPECT_TRUE(GxSound::PlayOneShot(nullptr, u"se/click.wav", 0, 0, 0, 0, 0)) << "the list is empty again";
    }
}

// The click is 4410 frames of 16-bit mono; a ring of 44100 Hz 16-bit mono is 16 quarter seconds.
constexpr uint64_t kClickBytes = 8820, kMonoRingBytes = 352800;

TEST_F(SoundManagerTest, OneShotsShareTheCachedSamplesWhichLiveUntilTheLastSoundLetsGo)
{
    ASSERT_TRUE(GxSound::Create(0, 0));
    GxHeldBudget& budget = GxSoundHeldBudget();
    ASSERT_EQ(budget.GetHeld(), 0u);
    // All 16 plays use the same file, so the cache's single entry serves them all.
    for (int i = 0; i < 16; ++i) {
        g_Now += 4;
        ASSERT_TRUE(GxSound::PlayOneShot(nullptr, u"se/click.wav", -1, 0, 0, 0, 0)) << i;
    }
    EXPECT_EQ(budget.GetHeld(), kClickBytes) << "one copy of the samples for sixteen sounds";
    // 16 × 500 = 8000: each player mixes the same samples.
    EXPECT_EQ(Sample(), 16 * 500) << "each sound plays them";
    // The mixing thread renders while the cache lets go of the entry and the sounds stop: the
    // samples stay whole until the last sound that plays them has gone.
    std::thread mixing([] {
        std::vector<int16_t> out(2 * 256);
        for (int i = 0; i < 200; ++i) GxMixer::Get()->Render(out.data(), 256);
    });
    // Clearing the cache alone does not give the bytes back while players still reference them.
    GxSoundCache::Get()->Clear();
    EXPECT_EQ(budget.GetHeld(), kClickBytes) << "the playing sounds still hold them";
    EXPECT_TRUE(GxSound::StopAllOneShot());
    mixing.join();
    // The 8820 bytes come back only after the last player has let go.
    EXPECT_EQ(budget.GetHeld(), 0u) << "given back with the last holder";
    EXPECT_EQ(Sample(), 0);

    // A ring is held while its channel plays.
    ASSERT_TRUE(BGM(u"bgms/a.wav", 0));
    // 44100 Hz × 2 bytes = 88200 bytes a second, which is 22050 a quarter second; 16 quarters =
    // 352800.
    EXPECT_EQ(budget.GetHeld(), kMonoRingBytes);
    GxSound::StopBGM(0);
    // Stopping the channel gives its whole ring back.
    EXPECT_EQ(budget.GetHeld(), 0u);
}

TEST_F(SoundManagerTest, ASoundPastTheBudgetIsRefusedOnceAndSilentUntilThereIsRoom)
{
    ASSERT_TRUE(GxSound::Create(0, 0));
    GxContentLogCapture log;
    GxHeldBudget& budget = GxSoundHeldBudget();
    // 44100 frames × 2 bytes = 88200 bytes, more than the limit of 8820 + 1000 = 9820 set next.
    ASSERT_TRUE(m_Folder.Write("se/long.wav", GxConstantWav(44100, 1, 44100, 700)));
    budget.SetLimit(kClickBytes + 1000);
    // Counts the captured log lines that begin with head; rfind(head, 0) == 0 is a prefix test.
    const auto refusals = [&log](const std::string& head) {
        size_t n = 0;
        for (const std::string& line : log.Lines()) n += line.rfind(head, 0) == 0;
        return n;
    };
    for (int i = 0; i < 16; ++i) {
        // 5 ms steps keep the repeat guard from refusing, so every refusal here comes from the
        // budget.
        g_Now += 5;
        EXPECT_FALSE(GxSound::PlayOneShot(nullptr, u"se/long.wav", 0, 0, 0, 0, 0)) << i;
    }
    EXPECT_EQ(refusals("Error/GxSoundCache::Acquire over the sound budget(88200 bytes, 0 held, at most 9820):se/long.wav"), 1u)
        << log.Joined();
    // One line for 16 refusals: after the first one logs, the other 15 log nothing.
    EXPECT_EQ(log.Lines().size(), 1u) << log.Joined();
    EXPECT_EQ(Sample(), 0) << "silent";
    EXPECT_EQ(GxSoundCache::Get()->GetCount(), 0u) << "nothing cached for it";

    // A stream whose ring has no room is refused the same way; its channel stays silent.
    EXPECT_FALSE(BGM(u"bgms/a.wav", 0));
    EXPECT_EQ(refusals("Error/GxSoundBufferStream::Create over the sound budget(352800 bytes"), 1u) << log.Joined();
    EXPECT_FALSE(GxSound::IsStreamPlaying(kGxSoundChannelBGM0));

    // Sounds cached but no longer played make room: the click goes for the long sound.
    g_Now += 5;
    // The click needs 8820 bytes, which fits under 9820.
    ASSERT_TRUE(GxSound::PlayOneShot(nullptr, u"se/click.wav", 0, 0, 0, 0, 0));
    GxSound::StopAllOneShot();
    EXPECT_EQ(budget.GetHeld(), kClickBytes) << "cached, unreferenced";
    // The limit is now 89200. Keeping the cached click as well would need 8820 + 88200 = 97020, so
    // the unreferenced click is dropped to make room, and exactly 88200 stay held.
    budget.SetLimit(88200 + 1000);
    g_Now += 5;
    EXPECT_TRUE(GxSound::PlayOneShot(nullptr, u"se/long.wav", -1, 0, 0, 0, 0));
    EXPECT_EQ(budget.GetHeld(), 88200u);
    EXPECT_EQ(Sample(), 700);
    // Taken once, a later refusal is said again.
    GxSound::StopAllOneShot();
    GxSoundCache::Get()->Clear();
    // With the cache cleared and nothing playing, nothing is held, and 1000 bytes cannot take the
    // 88200-byte file.
    budget.SetLimit(1000);
    g_Now += 5;
    EXPECT_FALSE(GxSound::PlayOneShot(nullptr, u"se/long.wav", 0, 0, 0, 0, 0));
    // The second Acquire refusal line appears because the file was accepted in between. That
    // acceptance makes the next refusal log again.
    EXPECT_EQ(refusals("Error/GxSoundCache::Acquire over the sound budget("), 2u) << log.Joined();
}

TEST_F(SoundManagerTest, ChannelsFromThirtyTwoAreRefusedEverywhere)
{
    ASSERT_TRUE(GxSound::Create(0, 0));
    // Channel 31 is accepted, which puts the refusals below exactly at 32 and above.
    ASSERT_TRUE(GxSound::PlayStreamFromFile(31, u"bgms/a.wav", 0, 0, 0, 0, 0, 0));
    // Each call is tried for 32, 33 and the largest uint32_t, and all of them return false.
    for (uint32_t channel : {32u, 33u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(channel);
        EXPECT_FALSE(GxSound::PlayStreamFromFile(channel, u"bgms/a.wav", 0, 0, 0, 0, 0, 0));
        EXPECT_FALSE(GxSound::StopStream(channel));
        EXPECT_FALSE(GxSound::FadeOutStream(channel, 0));
        EXPECT_FALSE(GxSound::SetStreamVolume(channel, 0));
        EXPECT_FALSE(GxSound::IsStreamPlaying(channel));
    }
    EXPECT_TRUE(GxSound::IsStreamPlaying(31)) << "no other channel was touched";
    EXPECT_TRUE(GxSound::SetStreamVolume(31, -2000));
    // The 1.0 tolerance allows for rounding the scaled value of 1000 to a 16-bit sample.
    EXPECT_NEAR(Sample(), 1000 * GxMixerVolumeGain(-2000), 1.0);
    EXPECT_TRUE(GxSound::StopStream(31));
    EXPECT_FALSE(GxSound::IsStreamPlaying(31));
}

TEST_F(SoundManagerTest, AChannelWhoseRefillThreadIsRefusedDoesNotPlay)
{
    ASSERT_TRUE(GxSound::Create(0, 0));
    GxContentLogCapture log;
    // A starter that returns false makes the refill thread fail to start for the play that
    // follows.
    GxSoundSetThreadStarter([](std::thread&, std::function<void()>) { return false; });
    const bool played = GxSound::PlayStreamFromFile(3, u"bgms/a.wav", -1, 0, 0, 0, 0, 0);
    // Reset at once, so the retry below uses the usual starter.
    GxSoundSetThreadStarter(nullptr);
    EXPECT_FALSE(played);
    EXPECT_FALSE(GxSound::IsStreamPlaying(3));
    EXPECT_EQ(Sample(), 0);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{
                               "Error/GxSoundBufferStream::Create ストリーム再生スレッドの作成に失敗しました\n"});
    // The same channel plays after the refusal, so the failed attempt left nothing in its way.
    ASSERT_TRUE(GxSound::PlayStreamFromFile(3, u"bgms/a.wav", -1, 0, 0, 0, 0, 0));
    EXPECT_EQ(Sample(), 1000);
}

TEST_F(SoundManagerTest, WithoutAnyOutputEveryPlayIsRefused)
{
    // With the opener failing, Create stops after the first log line.
    GxSoundSetOutputOpener([] { return false; });
    EXPECT_FALSE(GxSound::Create(0, 0));
    EXPECT_EQ(ReadLogLines(m_Folder.Path() + "/device.log"),
              std::vector<std::string>{"DirectSound8の初期化を開始します"});
    EXPECT_FALSE(GxSound::PlayBGM(u"bgms/a.wav", 0, 0, 0, 0, 0, 0));
    EXPECT_FALSE(GxSound::PlayStreamFromFile(4, u"bgms/a.wav", 0, 0, 0, 0, 0, 0));
    EXPECT_FALSE(GxSound::PlayOneShot(nullptr, u"se/click.wav", 0, 0, 0, 0, 0));
    EXPECT_FALSE(GxSound::IsStreamPlaying(0));
    // Without an output, queries give their empty answers, and StopBGM and Update still report
    // success.
    EXPECT_EQ(GxSound::GetCurrentBGMIndex(), 0);
    EXPECT_TRUE(GxSound::StopBGM(0));
    EXPECT_TRUE(GxSound::Update());
    // Release is called after a failed Create as well, so the next Create starts from nothing.
    GxSound::Release();

    // The next start-up with an output works again.
    GxSoundSetOutputOpener(nullptr);
    ASSERT_TRUE(GxSound::Create(0, 0));
    EXPECT_TRUE(GxSound::PlayBGM(u"bgms/a.wav", 0, 0, 0, 0, 0, 0));
}

// Release while the SDL dummy driver's thread mixes and the refill threads run: the output
// closes first, then every player goes (the sanitizer build watches for races).
TEST(SoundManagerRelease, ReleaseWhileTheDeviceThreadMixes)
{
    // This test is not part of the fixture, so it sets up and resets the file layer itself and
    // keeps the default sound clock.
    GxTestGameFolder folder;
    ASSERT_TRUE(folder.IsValid());
    GxTestResetFileLayer();
    // One second of stereo sound at 22050 Hz.
    ASSERT_TRUE(folder.Write("m.wav", GxConstantWav(22050, 2, 22050, 300)));
    GxSoundHarnessOptions options;
    options.headless = true;
    // With no capture path, the mixer is not manual: a device thread mixes on its own.
    GxSoundHarness::Begin(options);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(GxSound::Create(0, 0));
        EXPECT_FALSE(GxMixer::Get()->IsManual());
        // Twelve channels play at once, so refill threads run while Release closes the output.
        for (uint32_t ch = 0; ch < 12; ++ch) EXPECT_TRUE(GxSound::PlayStreamFromFile(ch, u"m.wav", -1, 0, 0, 0, 0, 0));
        EXPECT_TRUE(GxSound::PlayOneShot(nullptr, u"m.wav", -1, 0, 0, 0, 0));
        GxSound::Release();
        // Three rounds show that each Create after a Release opens a fresh output, and that
        // Release leaves no mixer and no playing channel behind.
        EXPECT_EQ(GxMixer::Get(), nullptr);
        EXPECT_FALSE(GxSound::IsStreamPlaying(0));
    }
    GxSoundHarness::End();
    GxTestResetFileLayer();
}

}  // namespace
