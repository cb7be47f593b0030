// The blend of several pictures into one texture made a step at a time: each part's decode, its
// blend in bands of rows, and the copy into the texture in bands too, no step charged more than
// one part's decode, the texture holding the whole blend to its last row.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/GxBounds.h"
#include "core/GxString.h"
#include "core/GxWork.h"
#include "graphics/GxImageLoader.h"
#include "graphics/GxTexture.h"
#include "graphics/GxTextureMultiBlend.h"
#include "present_test_support.h"
#include "tests/support/GxPictureWriter.h"

namespace {

using TextureMultiBlend = gxtest::RecordingGraphics;

std::u16string Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return GxUtf8ToWide(path.string());
}

}  // namespace

TEST_F(TextureMultiBlend, ALargeBlendIsCopiedIntoItsTextureInBandsOfRows)
{
    ASSERT_TRUE(Create());
    constexpr uint32_t kSide = 2048;
    const std::vector<std::u16string> files = {Write(logs.dir / "body.png", gxtest::WriteFlatPng(kSide, 0xFF204060u)),
                                               Write(logs.dir / "face.png", gxtest::WriteFlatPng(kSide, 0x80C08040u))};
    GxTexture texture;
    GxTextureMultiBlend blend;
    ASSERT_EQ(blend.Begin(texture, files.front(), files, GXFMT_A8R8G8B8, 1), GxTextureMultiBlend::State::Going);
    const uint64_t oneDecode = uint64_t{kSide} * kSide * kGxWorkPerPixelDecoded;
    uint64_t most = 0;
    int steps = 0, afterTheDecodes = 0;
    GxTextureMultiBlend::State state = GxTextureMultiBlend::State::Going;
    while (state == GxTextureMultiBlend::State::Going && steps < 10000) {
        const bool decodes = blend.NextStepDecodes();
        const uint64_t before = GxGetWork();
        state = blend.Step();
        most = std::max(most, GxGetWork() - before);
        ++steps;
        afterTheDecodes = decodes ? 0 : afterTheDecodes + 1;
    }
    ASSERT_EQ(state, GxTextureMultiBlend::State::Done);
    EXPECT_LE(most, oneDecode + oneDecode / 8) << "a step past one part's decode";
    // The blend's bands and the copy's: more than one step each for 4 Mi pixels.
    EXPECT_GE(afterTheDecodes, 8 + 4);
    GxPixelImage pixels;
    ASSERT_EQ(Device()->ReadTexture(texture.GetD3DTexture(), 0, &pixels), GX_OK);
    const uint32_t blended = GxBlendPixel(0xFF204060u, 0x80C08040u);
    for (const uint32_t y : {0u, kSide / 2, kSide - 1})
        for (const uint32_t x : {0u, kSide - 1}) EXPECT_EQ(pixels.At(x, y), blended) << x << "," << y;
}
