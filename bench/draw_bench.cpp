// Immediate drawing on the GL backend (headless, Mesa's software rasteriser): one frame of ten
// full-screen 1024 x 768 textured quads and 200 sprites with changing textures and blend presets,
// drawn through the engine (GxGraphics::DrawTexture) and, in the same run, by a bare GL loop
// that draws the same quads with the same texture and blend changes from its own minimal program
// and buffer. Both end the frame with glFinish, so the time is the frame's whole cost. The
// engine's CPU time per draw call is measured on the recording backend.
//
// BM_EngineVsBareGL alternates the two and reports their ratio (target: at most 1.25);
// BM_EngineFrameGL and BM_BareGLFrame time each on its own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/GxLog.h"
#include "graphics/GxGraphics.h"
#include "graphics/GxGraphicsSettings.h"
#include "graphics/GxRenderState.h"
#include "graphics/GxTexture.h"
#include "bench/bench_bare_gl.h"
#include "platform/recording/GxDeviceRecording.h"
#include "platform/gl/GxGLDevice.h"
#include "platform/gl/GxGLShader.h"

namespace {

// The engine's frame and target size; the bare loop's screen texture is 1024 x 1024 and samples
// only its top 768 / 1024 = 0.75, so both loops draw the same visible picture.
constexpr int kScreenW = 1024;
constexpr int kScreenH = 768;
constexpr int kFullScreenQuads = 10;
constexpr int kSprites = 200;
constexpr int kSpriteSize = 64;
constexpr int kSpriteTextures = 4;
// Sprite i uses texture and preset i % 4, so consecutive sprites change both texture and blend
// mode: alpha, add, multiply, alpha, then again.
const int32_t kSpritePresets[kSpriteTextures] = {BLENDMODE_ALPHA, BLENDMODE_ADD, BLENDMODE_MULTIPLY, BLENDMODE_ALPHA};

// Where sprite i goes: spread over the screen, some partly off its left and top edges.
void SpritePos(int i, float* x, float* y)
{
    *x = static_cast<float>((i * 397) % kScreenW - kSpriteSize / 2);
    *y = static_cast<float>((i * 211) % kScreenH - kSpriteSize / 2);
}

// Each pixel has alpha 0xC0, so every blend mode mixes with what is below it. Red is (x * 3 +
// seed), green (y * 5) and blue (x ^ y ^ seed), each cut to a byte. For example, x = 1, y = 2,
// seed = 7 gives 0xC00A0A04.
std::vector<uint32_t> Picture(uint32_t w, uint32_t h, uint32_t seed)
{
    // The product is taken in size_t, so a large w * h is not computed in 32 bits.
    std::vector<uint32_t> p(static_cast<size_t>(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            p[static_cast<size_t>(y) * w + x] = 0xC0000000u | ((x * 3 + seed) & 0xFF) << 16 | ((y * 5) & 0xFF) << 8 |
                                                ((x ^ y ^ seed) & 0xFF);
    return p;
}

// The picture is copied row by row because the locked rows may be longer than w * 4 bytes. Row y
// goes to bits + y * pitch, and any bytes past the picture's width are left alone. The function
// returns false if the lock fails or the unlock reports failure.
bool Fill(GxTexture& t, const std::vector<uint32_t>& pixels, uint32_t w, uint32_t h)
{
    void* bits = nullptr;
    int32_t pitch = 0;
    if (!t.LockRect(nullptr, &bits, &pitch, nullptr, nullptr, nullptr, false)) return false;
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(static_cast<uint8_t*>(bits) + static_cast<size_t>(y) * pitch, &pixels[static_cast<size_t>(y) * w],
                    w * 4);
    return t.UnlockRect();
}

// The engine with its pictures: one screen-size picture and four sprite pictures.
class EngineScene
{
public:
    // Logs are sent to /dev/null, and the settings and factory are set before Create, which uses
    // them. A null factory leaves the choice of device to GxGraphics, so callers check for the GL
    // backend afterwards. Any failed texture creation or fill returns false, and the destructor
    // still cleans up.
    bool Make(GxGraphics::Direct3DFactory factory)
    {
        GxSetErrorLogPath(u"/dev/null");
        GxSetDebugLogPath(u"/dev/null");
        GxSetDeviceLogPath(u"/dev/null");
        GxGetGraphicsSettings().SetStartupValues();
        GxGraphics::SetDirect3DFactory(std::move(factory));
        if (!GxGraphics::Create(nullptr, nullptr, nullptr, nullptr)) return false;
        if (!screen.CreateTexture(u"screen", kScreenW, kScreenH, GXFMT_A8R8G8B8, 1) ||
            !Fill(screen, Picture(kScreenW, kScreenH, 7), kScreenW, kScreenH))
            return false;
        for (int i = 0; i < kSpriteTextures; ++i)
            if (!sprites[i].CreateTexture(u"sprite", kSpriteSize, kSpriteSize, GXFMT_A8R8G8B8, 1) ||
                !Fill(sprites[i], Picture(kSpriteSize, kSpriteSize, 40u * i), kSpriteSize, kSpriteSize))
                return false;
        return true;
    }
    // Textures are released before the graphics device that owns them. Clearing the factory means
    // the next benchmark's Make starts from the default device choice.
    ~EngineScene()
    {
        screen.ReleaseAll();
        for (auto& s : sprites) s.ReleaseAll();
        GxGraphics::Release();
        GxGraphics::SetDirect3DFactory(nullptr);
    }

    // The frame draws ten full-screen alpha quads, then 200 sprites. It does not wait for the GPU;
    // callers end it with glFinish so the time covers the whole frame.
    void Frame()
    {
        GxGraphics::BeginScene();
        GxGraphics::SetDefaultRenderState();
        for (int i = 0; i < kFullScreenQuads; ++i)
            GxGraphics::DrawTexture(&screen, 0, 0, GxFRect(0, 0, kScreenW, kScreenH), GxVector2(1, 1), GxVector3(),
                                    GxVector2(), GxVector2(), 0xFFFFFFFFu, 0, BLENDMODE_ALPHA);
        for (int i = 0; i < kSprites; ++i) {
            float x, y;
            SpritePos(i, &x, &y);
            const int k = i % kSpriteTextures;
            GxGraphics::DrawTexture(&sprites[k], x, y, GxFRect(0, 0, kSpriteSize, kSpriteSize), GxVector2(1, 1),
                                    GxVector3(), GxVector2(), GxVector2(), 0xFFFFFFFFu, 0, kSpritePresets[k]);
        }
        GxGraphics::EndScene();
    }

    GxTexture screen;
    GxTexture sprites[kSpriteTextures];
};

// Returns null when there is no device or when the device is not the GL backend.
GxGLContext* EngineContext()
{
    auto* d3d = dynamic_cast<GxGLDirect3D*>(GxGraphics::GetDirect3D());
    return d3d ? &d3d->Context() : nullptr;
}

void BM_EngineFrameGL(benchmark::State& state)
{
    EngineScene scene;
    if (!scene.Make(nullptr)) {
        state.SkipWithError("no GL device");
        return;
    }
    GxGLContext* context = EngineContext();
    if (!context) {
        state.SkipWithError("not the GL backend");
        return;
    }
    // The engine's context must be current before its first draw.
    context->MakeCurrent();
    scene.Frame();  // the program and buffers are made on the first draw
    // The warm-up frame is finished here, so its one-time setup is not charged to the first timed
    // iteration.
    context->GL().glFinish();
    for (auto _ : state) {
        scene.Frame();
        context->GL().glFinish();
    }
    // 10 quads plus 200 sprites gives 210 draw calls per frame.
    state.counters["draws"] = kFullScreenQuads + kSprites;
}
BENCHMARK(BM_EngineFrameGL)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// ---- The bare loop ----------------------------------------------------------------------------

using benchgl::BareVertex;

class BareScene
{
public:
    // The bare loop uses its own context and its own draw functions. If a draw function cannot be
    // loaded, the error holds what Load reports as missing. The loop draws into an offscreen
    // texture of the engine's screen size.
    bool Make(std::string* error)
    {
        context = GxGLContext::Create(nullptr, error);
        if (!context) return false;
        const char* missing = "";
        if (!d.Load(*context, &missing)) {
            *error = missing;
            return false;
        }
        const GxGLFunctions& gl = context->GL();
        // The program is built for the 1024 x 768 target.
        program = benchgl::MakeBareProgram(d, kScreenW, kScreenH);

        gl.glGenTextures(1, &target);
        gl.glBindTexture(GL_TEXTURE_2D, target);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kScreenW, kScreenH, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                        nullptr);
        gl.glGenFramebuffers(1, &framebuffer);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        gl.glViewport(0, 0, kScreenW, kScreenH);

        // The same texture sizes the engine makes: powers of two.
        screen = Texture(1024, 1024, Picture(1024, 1024, 7));
        for (int i = 0; i < kSpriteTextures; ++i) sprites[i] = Texture(kSpriteSize, kSpriteSize, Picture(64, 64, 40u * i));

        // This is a single 4 MiB vertex buffer that Quad streams into.
        benchgl::MakeBareVertexBuffer(d, kBufferBytes, &vao, &buffer);
        gl.glEnable(GL_BLEND);
        // Any GL error raised by the setup above makes Make fail.
        return gl.glGetError() == GL_NO_ERROR;
    }
    // The context is null when Make failed before creating one. It is made current before
    // deleting, because the engine's context may be current at this point. Names still at 0 are
    // ignored by the delete calls.
    ~BareScene()
    {
        if (!context) return;
        context->MakeCurrent();
        const GxGLFunctions& gl = context->GL();
        d.glDeleteBuffers(1, &buffer);
        d.glDeleteVertexArrays(1, &vao);
        gl.glDeleteTextures(1, &screen);
        for (GLuint t : sprites) gl.glDeleteTextures(1, &t);
        gl.glDeleteFramebuffers(1, &framebuffer);
        gl.glDeleteTextures(1, &target);
        d.glDeleteProgram(program);
    }

    // (u1, v1) is the texture coordinate of the far corner. The four vertices are drawn as a
    // triangle fan. They are appended at offset `used` in the buffer, unsynchronised, because that
    // part of the buffer has not been written since the last wrap.
    void Quad(float x, float y, float w, float h, float u1, float v1)
    {
        x -= 0.5f;
        y -= 0.5f;
        const BareVertex q[4] = {{x, y, 0, 0, 0xFFFFFFFFu}, {x, y + h, 0, v1, 0xFFFFFFFFu},
                                 {x + w, y + h, u1, v1, 0xFFFFFFFFu}, {x + w, y, u1, 0, 0xFFFFFFFFu}};
        GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT;
        // When the next quad would not fit, writing restarts at offset 0, and the whole buffer is
        // invalidated so earlier vertices the GPU may still read are not overwritten.
        if (used + sizeof q > kBufferBytes) {
            used = 0;
            access |= GL_MAP_INVALIDATE_BUFFER_BIT;
        }
        void* p = d.glMapBufferRange(GL_ARRAY_BUFFER, used, sizeof q, access);
        std::memcpy(p, q, sizeof q);
        d.glUnmapBuffer(GL_ARRAY_BUFFER);
        // The first vertex index is the byte offset divided by the vertex size. For example, after
        // three quads it is 12.
        d.glDrawArrays(GL_TRIANGLE_FAN, static_cast<GLint>(used / sizeof(BareVertex)), 4);
        used += sizeof q;
    }

    // Only the colour factors depend on the preset; alpha always uses ONE, ONE. Any unknown preset
    // is drawn as alpha blending.
    void Blend(int32_t preset)
    {
        switch (preset) {
        case BLENDMODE_ADD: d.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ONE, GL_ONE); break;
        case BLENDMODE_MULTIPLY: d.glBlendFuncSeparate(GL_ZERO, GL_SRC_COLOR, GL_ONE, GL_ONE); break;
        default: d.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE); break;
        }
    }

    // Unlike EngineScene::Frame, this frame waits for the GPU itself. The screen texture is bound
    // once for all ten quads, while each sprite rebinds its texture and blend mode, matching the
    // engine's changes.
    void Frame()
    {
        const GxGLFunctions& gl = context->GL();
        // Colours are added, and the target's alpha keeps the larger of the two values.
        d.glBlendEquationSeparate(GL_FUNC_ADD, GL_MAX);
        Blend(BLENDMODE_ALPHA);
        gl.glBindTexture(GL_TEXTURE_2D, screen);
        for (int i = 0; i < kFullScreenQuads; ++i) Quad(0, 0, kScreenW, kScreenH, 1.0f, 0.75f);
        for (int i = 0; i < kSprites; ++i) {
            float x, y;
            SpritePos(i, &x, &y);
            const int k = i % kSpriteTextures;
            Blend(kSpritePresets[k]);
            gl.glBindTexture(GL_TEXTURE_2D, sprites[k]);
            Quad(x, y, kSpriteSize, kSpriteSize, 1.0f, 1.0f);
        }
        gl.glFinish();
    }

    std::unique_ptr<GxGLContext> context;

private:
    // 4 << 20 = 4,194,304 bytes.
    static constexpr uint32_t kBufferBytes = 4u << 20;

    // The texture has one level with nearest sampling, so it is complete without mipmaps.
    GLuint Texture(uint32_t w, uint32_t h, const std::vector<uint32_t>& pixels)
    {
        const GxGLFunctions& gl = context->GL();
        GLuint t = 0;
        gl.glGenTextures(1, &t);
        gl.glBindTexture(GL_TEXTURE_2D, t);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, GL_BGRA,
                        GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        return t;
    }

    GxGLDrawFunctions d;
    // Every name starts at 0, so the destructor only deletes what Make created.
    GLuint program = 0, target = 0, framebuffer = 0, screen = 0, vao = 0, buffer = 0;
    GLuint sprites[kSpriteTextures] = {};
    uint32_t used = 0;
};

void BM_BareGLFrame(benchmark::State& state)
{
    BareScene scene;
    std::string error;
    if (!scene.Make(&error)) {
        state.SkipWithError(("no GL context: " + error).c_str());
        return;
    }
    // This is an untimed warm-up frame.
    scene.Frame();
    for (auto _ : state) scene.Frame();
    state.counters["draws"] = kFullScreenQuads + kSprites;
}
BENCHMARK(BM_BareGLFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The two in turns, frame by frame, so that a loaded machine slows both alike: the counters
// give each one's mean frame time and the engine's ratio to the bare loop.
void BM_EngineVsBareGL(benchmark::State& state)
{
    EngineScene engine;
    BareScene bare;
    std::string error;
    // The engine is made first, and its GL backend is checked before the bare context is created.
    // Both scenes stay alive for the whole run.
    if (!engine.Make(nullptr) || !EngineContext() || !bare.Make(&error)) {
        state.SkipWithError("no GL device");
        return;
    }
    GxGLContext* context = EngineContext();
    using Clock = std::chrono::steady_clock;
    // Each frame first makes its own context current, because the two scenes alternate on one
    // thread.
    auto engineFrame = [&] {
        context->MakeCurrent();
        engine.Frame();
        context->GL().glFinish();
    };
    auto bareFrame = [&] {
        bare.context->MakeCurrent();
        bare.Frame();
    };
    // Each scene draws one untimed frame first, so setup on the first draw is not timed.
    engineFrame();
    bareFrame();
    double engineSeconds = 0, bareSeconds = 0;
    // Each iteration times one engine frame and then one bare frame, and the two totals are kept
    // separately.
    for (auto _ : state) {
        auto t0 = Clock::now();
        engineFrame();
        auto t1 = Clock::now();
        bareFrame();
        auto t2 = Clock::now();
        engineSeconds += std::chrono::duration<double>(t1 - t0).count();
        bareSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["engine_ms"] = engineSeconds / n * 1e3;
    state.counters["bare_ms"] = bareSeconds / n * 1e3;
    // The ratio is 0 when no bare time was recorded, which avoids dividing by zero.
    state.counters["ratio"] = bareSeconds > 0 ? engineSeconds / bareSeconds : 0.0;
}
BENCHMARK(BM_EngineVsBareGL)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);

// ---- CPU cost per draw call on the recording backend ---------------------------------------------

void BM_EngineDrawCallRecording(benchmark::State& state)
{
    EngineScene scene;
    // The factory ignores its argument and always returns a recording device.
    if (!scene.Make([](void*) { return GxCreateRecordingDirect3D(GxDefaultRecordingAdapter()); })) {
        state.SkipWithError("no recording device");
        return;
    }
    // Keeping every call would measure the record's growth, not the engine.
    GxGraphics::GetDevice()->Recorder().enabled = false;
    // One scene is open for the whole loop. Each iteration makes one draw call and cycles i
    // through 0 to 199, so presets and textures change as they do in a frame.
    GxGraphics::BeginScene();
    int i = 0;
    for (auto _ : state) {
        float x, y;
        SpritePos(i, &x, &y);
        const int k = i % kSpriteTextures;
        GxGraphics::DrawTexture(&scene.sprites[k], x, y, GxFRect(0, 0, kSpriteSize, kSpriteSize), GxVector2(1, 1),
                                GxVector3(), GxVector2(), GxVector2(), 0xFFFFFFFFu, 0, kSpritePresets[k]);
        i = (i + 1) % kSprites;
    }
    GxGraphics::EndScene();
    // Each iteration is one draw call, so the reported rate is per draw call.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EngineDrawCallRecording)->Unit(benchmark::kNanosecond);

}  // namespace
