// Every stage program builds: each fragment shader declares just the inputs and uniforms its own
// operations read, so a combination that reads one the source leaves out would fail to compile
// and its draws would fail.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gl/GxGLContext.h"
#include "platform/gl/GxGLShader.h"

namespace {

constexpr uint8_t kDiffuse = 0, kTexture = 2, kFactor = 3, kSpecular = 4;

TEST(StageProgramsGL, EveryOperationArgumentAndTestLinks)
{
    std::string error;
    std::unique_ptr<GxGLContext> context = GxGLContext::Create(nullptr, &error);
    ASSERT_TRUE(context) << error;
    GxGLDrawFunctions gl;
    const char* missing = "";
    ASSERT_TRUE(gl.Load(*context, &missing)) << missing;
    const GLuint vs = GxGLCompileVertexShader(gl, &error);
    ASSERT_NE(vs, 0u) << error;

    // The arguments as sources and with their modifiers; operations beyond the known ones too.
    const uint8_t args[] = {kDiffuse,
                            1,
                            kTexture,
                            kFactor,
                            kSpecular,
                            static_cast<uint8_t>(kTexture | GX_GL_TA_COMPLEMENT),
                            static_cast<uint8_t>(kFactor | GX_GL_TA_ALPHAREPLICATE),
                            static_cast<uint8_t>(kSpecular | GX_GL_TA_COMPLEMENT | GX_GL_TA_ALPHAREPLICATE)};
    for (uint8_t op = 1; op <= 13; ++op)
        for (uint8_t a1 : args)
            for (bool texture : {false, true}) {
                GxGLStageKey key;
                key.colorOp = op;
                key.colorArg1 = a1;
                key.colorArg2 = static_cast<uint8_t>(texture ? kDiffuse : kFactor);
                // The alpha side differs from the colour side, so both are written out.
                key.alphaOp = static_cast<uint8_t>(op % 13 + 1);
                key.alphaArg1 = static_cast<uint8_t>(a1 ^ GX_GL_TA_COMPLEMENT);
                key.alphaArg2 = kSpecular;
                key.texture = texture;
                key.specular = (op + a1) % 2 == 0;
                key.alphaFunc = static_cast<uint8_t>((op + a1) % 9);
                std::unique_ptr<GxGLFixedFunctionProgram> p = GxGLFixedFunctionProgram::Create(gl, vs, key, &error);
                EXPECT_TRUE(p) << "op " << int(op) << " arg " << int(a1) << " texture " << texture << ": " << error
                               << "\n"
                               << GxGLFragmentSource(key);
            }
    gl.glDeleteShader(vs);
}

}  // namespace
