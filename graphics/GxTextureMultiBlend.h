// The blend of several PNG pictures into one texture, made a step at a time: the first
// picture's read and decode, each later one's, then its blend onto the pictures below in bands
// of rows, and last the copy into the texture in bands of rows and its smaller levels. GxTexture::CreateFromFileMultiBlend runs every
// step at once; a caller that keeps the blend between frames (a stand composed over frames)
// runs as many as a frame's share allows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device/GxDevice.h"

class GxTexture;

class GxTextureMultiBlend
{
public:
    enum class State
    {
        Going,   // more steps to run
        Done,    // the texture holds the blend
        Failed,  // nothing made: the texture is empty (a refusal or a broken first picture said,
                 // or the running statement abandoned)
    };

    GxTextureMultiBlend() = default;
    ~GxTextureMultiBlend();
    GxTextureMultiBlend(const GxTextureMultiBlend&) = delete;
    GxTextureMultiBlend& operator=(const GxTextureMultiBlend&) = delete;

    // Makes the texture of the first picture's size (one the budget refuses costs no decoding)
    // and readies the steps; Failed at once when it cannot. The texture must outlive the blend.
    State Begin(GxTexture& texture, std::u16string_view name, const std::vector<std::u16string>& files,
                GxFormat format, uint32_t mipLevels);
    // One step. A part that does not decode is said and skipped; a charge refused (the running
    // statement abandoned) ends the blend, the texture emptied, without a line of its own.
    State Step();
    State GetState() const { return m_State; }
    // Whether the next step reads and decodes a picture (the costliest step, not to be split), and
    // the work the last such step charged (a stand's parts are mostly of one size).
    bool NextStepDecodes() const { return m_State == State::Going && (!m_Picture || (!m_Part && m_Next < m_Files.size())); }
    uint64_t GetLastDecodeWork() const { return m_LastDecodeWork; }
    const std::vector<std::u16string>& GetFiles() const { return m_Files; }

private:
    State Fail();
    // A band of the copy into the texture a call; Done after the last (and the smaller levels).
    State Finish();
    void ReleasePictures();

    GxTexture* m_Texture = nullptr;
    std::vector<std::u16string> m_Files;
    State m_State = State::Failed;
    // The blend so far, and the part being blended onto it from its row m_Row on.
    uint8_t* m_Picture = nullptr;
    uint32_t m_Width = 0, m_Height = 0;
    uint8_t* m_Part = nullptr;
    uint32_t m_PartWidth = 0, m_PartHeight = 0;
    uint32_t m_Row = 0;
    size_t m_Next = 0;  // the next file to decode
    uint32_t m_CopyRow = 0;  // the first row not copied into the texture yet
    uint64_t m_LastDecodeWork = 0;
};
