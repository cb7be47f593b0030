// Movies on the recording device and the manual mixer: test movies are encoded at test time (every
// frame one colour), the movie clock is the injected sound clock, and the frame a texture shows is
// read back from its front buffer and its device texture.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "core/GxBounds.h"
#include "graphics/GxGraphics.h"
#include "graphics/GxGraphicsSettings.h"
#include "media/GxMovie.h"
#include "media/GxMoviePlayerFile.h"
#include "media/GxSoundClock.h"
#include "media/GxTextureMovie.h"
#include "platform/recording/GxDeviceRecording.h"
#include "platform/movie/GxMovieDecoder.h"
#include "tests/support/GxContentFixture.h"
#include "tests/support/GxMixerFixture.h"
#include "tests/support/GxMovieWriter.h"
#include "tests/support/GxPackWriter.h"

namespace {

// The movie clock for every test in this fixture: FakeClock returns this value, and SetUp puts it
// back to 1000 and installs FakeClock as the sound clock, so time moves only when a test stores a
// new value.
std::atomic<uint64_t> g_Now{1000};
uint64_t FakeClock() { return g_Now.load(); }

class MovieDeviceTest : public ::testing::Test
{
protected:
    // Settings go back to their startup values and the adapter is copied fresh, so a test can
    // change m_Adapter's caps before calling CreateDevice and the change applies only to that
    // test.
    void SetUp() override
    {
        GxGetGraphicsSettings().SetStartupValues();
        m_Adapter = GxDefaultRecordingAdapter();
        g_Now = 1000;
        GxSoundSetClock(FakeClock);
    }
    // The movie system is released before the clock is unhooked and the device is released. The
    // factory is cleared and the settings reset, so the next test starts from the same state SetUp
    // expects.
    void TearDown() override
    {
        GxMovie::Release();
        GxSoundSetClock(nullptr);
        GxGraphics::Release();
        GxGraphics::SetDirect3DFactory(nullptr);
        GxGetGraphicsSettings().SetStartupValues();
    }
    void CreateDevice()
    {
        // The factory lambda reads m_Adapter when the device is made, so adapter edits made before
        // this call take effect.
        GxGraphics::SetDirect3DFactory([this](void*) { return GxCreateRecordingDirect3D(m_Adapter); });
        ASSERT_TRUE(GxGraphics::Create(nullptr, nullptr, nullptr, nullptr));
    }
    // The colour of the device texture's pixel (what drawing sees), without alpha.
    static uint32_t DevicePixel(GxTextureMovie& t, uint32_t x, uint32_t y) { return t.GetPixel(x, y) & 0xFFFFFF; }

    // The recording adapter the device is created over; SquareOnly below sets a texture cap on it.
    GxRecordingAdapter m_Adapter;
};

}  // namespace

// ---- Texture ------------------------------------------------------------------------------------

TEST_F(MovieDeviceTest, TextureSizesUVAndMemory)
{
    CreateDevice();
    struct Case
    {
        uint32_t w, h, texW, texH;
    };
    // Each side is rounded up to a power of two, for example 640 x 480 to 1024 x 512 and 64 x 48
    // to 64 x 64, and a 0 x 0 request still gets a 1 x 1 texture. Memory for this 4-byte format is
    // 8 bytes a texel: 1024 x 512 x 8 = 4194304.
    for (const Case& c : {Case{640, 480, 1024, 512}, Case{0, 0, 1, 1}, Case{1, 1, 1, 1}, Case{64, 48, 64, 64}}) {
        GxTextureMovie t;
        ASSERT_TRUE(t.Create(u"movie", c.w, c.h, GXFMT_A8R8G8B8, 0xFF000000u, false)) << c.w;
        EXPECT_EQ(t.GetWidth(), c.texW) << c.w;
        EXPECT_EQ(t.GetHeight(), c.texH) << c.w;
        EXPECT_EQ(t.GetMemorySize(), c.texW * c.texH * 8) << c.w;
    }
    // No movie frame is larger than the movie bound: a larger texture is refused before it is made.
    {
        GxContentLogCapture log;
        // Each side is checked on its own against kGxBoundMovieSide, and each refusal logs exactly
        // one line, which is why three cases give three log lines.
        for (const Case& c : {Case{kGxBoundMovieSide + 1, 16, 0, 0}, Case{16, kGxBoundMovieSide + 1, 0, 0},
                              Case{8192, 8192, 0, 0}}) {
            GxTextureMovie t;
            EXPECT_FALSE(t.Create(u"movie", c.w, c.h, GXFMT_A8R8G8B8, 0xFF000000u, false)) << c.w << "x" << c.h;
            EXPECT_EQ(t.GetMemorySize(), 0u);
        }
        EXPECT_EQ(log.Lines().size(), 3u);
    }
    GxTextureMovie t;
    ASSERT_TRUE(t.Create(u"movie", 640, 480, GXFMT_A4R4G4B4, 0xFF000000u, false));
    // U and V are the movie size over the texture size: 640 / 1024 = 0.625 and 480 / 512 = 0.9375.
    // Memory for the 2-byte A4R4G4B4 format is 4 bytes a texel, again twice the pixel size.
    EXPECT_FLOAT_EQ(t.GetU(640), 0.625f);
    EXPECT_FLOAT_EQ(t.GetV(480), 0.9375f);
    EXPECT_EQ(t.GetMemorySize(), 1024u * 512u * 4u);
}

TEST_F(MovieDeviceTest, SquareOnlyDevicesGetTheLargerSideTwice)
{
    // With only square textures allowed, the larger side, 640, is rounded up to 1024 and used for
    // both sides.
    m_Adapter.desc.caps.TextureCaps |= GXPTEXTURECAPS_SQUAREONLY;
    CreateDevice();
    GxTextureMovie t;
    ASSERT_TRUE(t.Create(u"movie", 640, 480, GXFMT_A8R8G8B8, 0xFF000000u, false));
    EXPECT_EQ(t.GetWidth(), 1024u);
    EXPECT_EQ(t.GetHeight(), 1024u);
}

TEST_F(MovieDeviceTest, NoDeviceNoTexture)
{
    // No CreateDevice call is made here, so there is no device: Create is refused, no frame is
    // ready, and a write is refused.
    GxTextureMovie t;
    EXPECT_FALSE(t.Create(u"movie", 64, 48, GXFMT_A8R8G8B8, 0xFF000000u, false));
    EXPECT_FALSE(t.IsFrameReady());
    EXPECT_FALSE(t.WriteFrame(nullptr, 0, 0, 0));
}

// ConvertPixel takes one pixel as B, G, R and writes it in the given format. The 32-bit forms get
// alpha FF. The 16-bit forms keep the top bits of each channel with full alpha, so B 0x08, G 0x10,
// R 0xF8 in A1R5G5B5 give 0x01, 0x02 << 5 and 0x1F << 10, plus 0x8000. A format it cannot convert
// returns false and leaves the output untouched.
TEST(MovieTexturePixels, ConversionTable)
{
    struct Case
    {
        GxFormat f;
        uint8_t b, g, r;
        uint32_t expect;  // 32-bit word or 16-bit value
        bool converts;
    };
    const Case cases[] = {
        {GXFMT_A8R8G8B8, 0x12, 0x34, 0x56, 0xFF563412u, true},
        {GXFMT_X8R8G8B8, 0xFF, 0x00, 0x80, 0xFF8000FFu, true},
        {GXFMT_A1R5G5B5, 0xFF, 0xFF, 0xFF, 0xFFFFu, true},
        {GXFMT_A1R5G5B5, 0x08, 0x10, 0xF8, 0x8000u | 0x7C00u | (0x10u << 2) | 0x01u, true},
        {GXFMT_A4R4G4B4, 0x1F, 0x2F, 0x3F, 0xF321u, true},
        {GXFMT_X4R4G4B4, 0x00, 0x00, 0x00, 0xF000u, true},
        {GXFMT_A8, 1, 2, 3, 0xEEEEEEEEu, false},
    };
    for (const Case& c : cases) {
        uint8_t out[4];
        // Filling with 0xEE makes untouched bytes visible: the A8 case expects the whole word to
        // still read 0xEEEEEEEE.
        std::memset(out, 0xEE, sizeof out);
        EXPECT_EQ(GxTextureMovie::ConvertPixel(c.f, c.b, c.g, c.r, out), c.converts) << int(c.f);
        uint32_t word = 0;
        // 32-bit results and refused conversions are read as a full word; 16-bit results as a
        // 16-bit value, so the bytes after it are not compared.
        if (GxIs32BitFormat(c.f) || !c.converts) std::memcpy(&word, out, 4);
        else {
            uint16_t v;
            std::memcpy(&v, out, 2);
            word = v;
        }
        EXPECT_EQ(word, c.expect) << int(c.f);
    }
}

TEST_F(MovieDeviceTest, FramesGoToTheBackBufferAndPresentSwaps)
{
    CreateDevice();
    GxTextureMovie t;
    // The new texture holds its fill colour both in buffer 0, the front, and in the device
    // texture.
    ASSERT_TRUE(t.Create(u"movie", 4, 2, GXFMT_A8R8G8B8, 0xFF102030u, false));
    EXPECT_EQ(t.GetFrontIndex(), 0u);
    EXPECT_FALSE(t.IsFrameReady());
    EXPECT_EQ(t.GetBufferPixel(0, 3, 1), 0xFF102030u);
    EXPECT_EQ(DevicePixel(t, 0, 0), 0x102030u);
    // The fill is no frame, even once uploaded.
    EXPECT_TRUE(t.Fill(0, 0xFF405060u));
    EXPECT_TRUE(t.UploadFrame());
    EXPECT_FALSE(t.HasFrame());
    // A 6 x 3 frame is cut to the 4 x 2 texture; rows stay top first.
    std::vector<uint8_t> frame(6 * 3 * 3);
    for (size_t i = 0; i < 6 * 3; ++i) {
        frame[i * 3] = 0x01;                                    // B
        frame[i * 3 + 1] = 0x02;                                // G
        // R encodes the source row: 0x00, 0x40, 0x80 for rows 0 to 2. The 4 x 2 texture keeps rows
        // 0 and 1, so pixel (3, 1) reads R 0x40.
        frame[i * 3 + 2] = static_cast<uint8_t>(i / 6 * 0x40);  // R tells the row
    }
    // The pitch is 18 bytes, six pixels of 3 bytes. After the write, buffer 1 holds the frame and
    // is the front index.
    ASSERT_TRUE(t.WriteFrame(frame.data(), 6, 3, 18));
    EXPECT_EQ(t.GetFrontIndex(), 1u);
    EXPECT_EQ(t.GetBufferPixel(1, 3, 0), 0xFF000201u);
    EXPECT_EQ(t.GetBufferPixel(1, 3, 1), 0xFF400201u);
    EXPECT_FALSE(t.HasFrame()) << "a frame counts once it is in the device texture";
    // The back buffer (the old front) was marked ready when it was presented.
    EXPECT_FALSE(t.IsFrameReady());
    // Present returns the index of the buffer holding the new frame, 1, marks a frame ready, and
    // moves the front index back to 0. Only then does UploadFrame move the frame into the device
    // texture.
    EXPECT_EQ(t.Present(), 1u);
    EXPECT_TRUE(t.IsFrameReady());
    EXPECT_EQ(t.GetFrontIndex(), 0u);
    // Upload happens only on the main thread's call, once per new frame.
    EXPECT_TRUE(t.UploadFrame());
    EXPECT_TRUE(t.HasFrame());
    EXPECT_FALSE(t.UploadFrame());
    // Made again, it holds only its fill.
    ASSERT_TRUE(t.Create(u"movie", 4, 2, GXFMT_A8R8G8B8, 0xFF102030u, false));
    EXPECT_FALSE(t.HasFrame());
}

TEST_F(MovieDeviceTest, LockRectRefusesASecondLockWithTheMessage)
{
    CreateDevice();
    GxContentLogCapture log;
    GxTextureMovie t;
    ASSERT_TRUE(t.Create(u"movie", 8, 8, GXFMT_A8R8G8B8, 0xFF000000u, false));
    void* bits = nullptr;
    int32_t pitch = 0;
    ASSERT_TRUE(t.LockRect(1, &bits, &pitch));
    // The pitch is 8 pixels x 4 bytes = 32.
    EXPECT_EQ(pitch, 32);
    // While buffer 1 is locked, a lock on buffer 0 is refused and logs the texture's name and
    // size. Once buffer 1 is unlocked, Fill on it works again.
    EXPECT_FALSE(t.LockRect(0, &bits, &pitch));
    EXPECT_NE(log.Joined().find("Error/Texture LockRect Failed(Name:\"movie\" Size:8,8 Texture Already Locked)"),
              std::string::npos)
        << log.Joined();
    EXPECT_TRUE(t.UnlockRect(1));
    EXPECT_TRUE(t.Fill(1, 0xFFFF0000u));
    EXPECT_EQ(t.GetBufferPixel(1, 7, 7), 0xFFFF0000u);
}

TEST_F(MovieDeviceTest, DynamicTexturesComeBackInTheFillColourAfterAReset)
{
    CreateDevice();
    GxTextureMovie t;
    // The last argument, true, is the case the test name calls dynamic.
    ASSERT_TRUE(t.Create(u"movie", 2, 2, GXFMT_A8R8G8B8, 0xFF000000u, true));
    const uint8_t white[2 * 2 * 3] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    ASSERT_TRUE(t.WriteFrame(white, 2, 2, 6));
    t.UploadFrame();
    EXPECT_EQ(DevicePixel(t, 1, 1), 0xFFFFFFu);
    t.OnLostDevice();
    EXPECT_FALSE(t.IsFrameReady());
    // After a lost and reset device, the white frame is gone: both the device texture and the
    // front buffer hold the fill colour again.
    t.OnResetDevice();
    EXPECT_EQ(t.GetPixel(1, 1), 0xFF000000u);
    EXPECT_EQ(t.GetBufferPixel(t.GetFrontIndex(), 1, 1), 0xFF000000u);
}

// ---- Decoder --------------------------------------------------------------------------------------

namespace {

// An in-memory file behind the GxMovieIo callbacks. Read copies at most the bytes left and returns
// 0 at the end. Seek takes whence 0, 1 or 2 as the start, the current position or the end, and
// returns the new position. A target outside 0..size returns -1 and leaves the position alone: for
// size 100 at 40, Seek(-50, 1) returns -1.
struct MemoryFile
{
    std::vector<uint8_t> bytes;
    int64_t pos = 0;
    static int32_t Read(void* o, uint8_t* b, int32_t n)
    {
        auto* f = static_cast<MemoryFile*>(o);
        // k is at most zero when nothing is left or n is not positive; both cases return 0 without
        // copying.
        const int64_t k = std::min<int64_t>(n, static_cast<int64_t>(f->bytes.size()) - f->pos);
        if (k <= 0) return 0;
        std::memcpy(b, f->bytes.data() + f->pos, static_cast<size_t>(k));
        f->pos += k;
        return static_cast<int32_t>(k);
    }
    static int64_t Seek(void* o, int64_t off, int whence)
    {
        auto* f = static_cast<MemoryFile*>(o);
        const int64_t size = static_cast<int64_t>(f->bytes.size());
        const int64_t t = (whence == 0 ? 0 : whence == 1 ? f->pos : size) + off;
        if (t < 0 || t > size) return -1;
        return f->pos = t;
    }
    static int64_t Size(void* o) { return static_cast<int64_t>(static_cast<MemoryFile*>(o)->bytes.size()); }
};

}  // namespace

TEST(MovieDecoder, ASizeChangeMidStreamGetsANewScalerAndFramesOfTheNewSize)
{
    // Two program streams back to back: the second one's pictures are smaller.
    MemoryFile f;
    // The first stream is three red 64 x 48 frames; the second, appended after it, is three blue
    // 32 x 16 frames.
    f.bytes = GxWriteTestMovie(GxMovieSpec{64, 48, 25, {0xFF0000, 0xFF0000, 0xFF0000}, false});
    const std::vector<uint8_t> second = GxWriteTestMovie(GxMovieSpec{32, 16, 25, {0x0000FF, 0x0000FF, 0x0000FF}, false});
    ASSERT_FALSE(f.bytes.empty());
    ASSERT_FALSE(second.empty());
    f.bytes.insert(f.bytes.end(), second.begin(), second.end());
    GxMovieDecoder d;
    // The code starts at 1, so the check below shows that Open wrote 0.
    uint32_t code = 1;
    ASSERT_TRUE(d.Open(GxMovieIo{&f, MemoryFile::Read, MemoryFile::Seek, MemoryFile::Size}, true, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(d.GetWidth(), 64u);
    GxMovieVideoFrame v;
    int big = 0, small = 0;
    double last = -1.0;
    // The 100-call cap ends the loop even if End never comes.
    for (int i = 0; i < 100; ++i) {
        const GxMovieDecoder::Result r = d.NextVideo(v);
        if (r == GxMovieDecoder::Result::End) break;
        ASSERT_EQ(r, GxMovieDecoder::Result::Video);
        ASSERT_EQ(v.bgr.size(), size_t(v.width) * v.height * 3);
        EXPECT_GT(v.time, last);  // times keep rising even where the second stream starts again
        last = v.time;
        if (v.width == 64 && v.height == 48) ++big;
        if (v.width == 32 && v.height == 16) {
            ++small;
            // The frame is BGR, so bgr[0] is blue and bgr[2] is red.
            EXPECT_GT(v.bgr[0], 200);  // blue
            EXPECT_LT(v.bgr[2], 60);
        }
    }
    // The MPEG-1 decoder drops the picture it still held when the new sequence begins.
    EXPECT_GE(big, 2);
    EXPECT_EQ(small, 3);
}

// FFmpeg is let make no buffer larger than the largest picture it can be asked to decode: a
// picture of the bound in the deepest format (16-bit RGBA) still decodes whole.
TEST(MovieDecoder, TheLargestPictureInTheDeepestFormatDecodes)
{
    MemoryFile f;
    f.bytes = GxWriteTestPngMovie(kGxBoundMovieSide, kGxBoundMovieSide, 2, true);
    ASSERT_FALSE(f.bytes.empty());
    GxMovieDecoder d;
    uint32_t code = 1;
    ASSERT_TRUE(d.Open(GxMovieIo{&f, MemoryFile::Read, MemoryFile::Seek, MemoryFile::Size}, false, &code)) << code;
    GxMovieVideoFrame v;
    ASSERT_EQ(d.NextVideo(v), GxMovieDecoder::Result::Video);
    EXPECT_EQ(v.width, kGxBoundMovieSide);
    EXPECT_EQ(v.height, kGxBoundMovieSide);
    ASSERT_EQ(v.bgr.size(), size_t(v.width) * v.height * 3);
    // Every byte of the first picture is 0, so the whole frame decoded as black.
    EXPECT_EQ(*std::max_element(v.bgr.begin(), v.bgr.end()), 0);
}

TEST(MovieDecoder, GarbageAndEmptyInputsAreRefusedWithAReason)
{
    // The inputs are an empty file and 5000 bytes of one repeated value.
    for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>(5000, 0x47)}) {
        MemoryFile f;
        f.bytes = bytes;
        GxMovieDecoder d;
        // The code starts at 0, so EXPECT_NE shows Open set a reason.
        uint32_t code = 0;
        EXPECT_FALSE(d.Open(GxMovieIo{&f, MemoryFile::Read, MemoryFile::Seek, MemoryFile::Size}, true, &code));
        EXPECT_NE(code, 0u);
        GxMovieVideoFrame v;
        GxMovieAudioChunk a;
        // After a failed Open, both reads report Error rather than End.
        EXPECT_EQ(d.NextVideo(v), GxMovieDecoder::Result::Error);
        EXPECT_EQ(d.NextAudio(a), GxMovieDecoder::Result::Error);
    }
}
