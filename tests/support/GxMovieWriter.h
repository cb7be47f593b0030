// Tiny movies encoded at test time with FFmpeg's own encoders: MPEG-1 video in an MPEG program
// stream (".mpg") or an AVI, optionally with MP2 or PCM sound, every frame one solid colour so
// that a test can tell which frame a texture shows.
#pragma once

#include <cstdint>
#include <vector>

struct GxMovieSpec
{
    uint32_t width = 64;
    uint32_t height = 48;
    uint32_t fps = 25;  // an MPEG-1 rate: 24, 25, 30, 50 or 60
    // One 0xRRGGBB colour per frame.
    std::vector<uint32_t> colors;
    // A 440 Hz tone in stereo for the movie's length (or soundSeconds), at soundRate.
    bool sound = true;
    // The video's bit rate (bits a second); solid frames need far less than the default.
    uint32_t videoBitRate = 400000;
    // Frames from one key frame to the next; frames that repeat the last colour cost little
    // between key frames.
    int gop = 5;
    // "mpeg" (an MPEG program stream) or "avi".
    const char* container = "mpeg";
    // Seconds of the tone; 0: the picture's length.
    double soundSeconds = 0.0;
    // PCM sound in place of MP2 (AVI only): its rate, as the header states it, can then be changed.
    bool pcmSound = false;
    // Samples a second of the sound (MP2 takes 16000, 22050, 24000, 32000, 44100 and 48000).
    uint32_t soundRate = 44100;
};

// Sets the sample rate (and, unless 0, the channel count) that the header of an AVI with PCM
// sound (pcmSound) claims; false when the bytes hold no such header.
bool GxSetAviSoundFormat(std::vector<uint8_t>& avi, uint32_t rate, uint16_t channels = 0);

// An AVI of PNG pictures of the given size (each a black one-bit grey picture, so a few
// kilobytes even for a large size; deepest: 16-bit RGBA, the largest picture a decoder makes of
// it); empty on failure.
std::vector<uint8_t> GxWriteTestPngMovie(uint32_t width, uint32_t height, uint32_t frames, bool deepest = false);

// The colours the default test movie uses: ten well-separated colours.
std::vector<uint32_t> GxMovieTestColors();

// The bytes of the movie file; empty on failure.
std::vector<uint8_t> GxWriteTestMovie(const GxMovieSpec& spec);

// A silent movie of fourteen seconds at 64x48 (the test colours over and over), encoded once per
// program: long enough for the positions the layer and game tests seek to. Empty on failure.
const std::vector<uint8_t>& GxLongTestMovie();

// Holds the sound clock (and with it every movie clock) still while it lives, so positions read
// back exactly as they were set; restores the steady clock at the end.
class GxFrozenSoundClock
{
public:
    GxFrozenSoundClock();
    ~GxFrozenSoundClock();
    GxFrozenSoundClock(const GxFrozenSoundClock&) = delete;
    GxFrozenSoundClock& operator=(const GxFrozenSoundClock&) = delete;
};

// True when every channel of a and b (0xRRGGBB, alpha ignored) is within tolerance.
bool GxMovieColorNear(uint32_t a, uint32_t b, int tolerance = 24);
