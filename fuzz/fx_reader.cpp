// Effect files (".fx") read from bytes: the declarations, then every query the shader effect
// makes of them.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/device/GxFxReader.h"

namespace {
// Walks the parameter tree from parent, asking for children by index until a null handle ends the
// list; each one must describe itself with a name.
void Walk(const GxFxEffect& effect, GxFxHandle parent, int depth)
{
    for (uint32_t i = 0;; ++i) {
        GxFxHandle p = effect.GetParameter(parent, i);
        if (!p) break;
        GxFxParameterDesc d;
        if (effect.GetParameterDesc(p, &d) != GX_OK || !d.name) abort();
        // The empty name looks up an annotation no declaration can carry; GetInt's result is
        // ignored, so a missing annotation only has to be survived.
        for (const char* name : {"UIName", "UseLight", ""}) {
            int32_t v = 0;
            effect.GetInt(effect.GetAnnotationByName(p, name), &v);
        }
        // Recursion stops below depth 4, so five levels are visited.
        if (depth < 4) Walk(effect, p, depth + 1);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The size goes to Create as uint32_t, so larger inputs are skipped rather than cut short.
    if (size > 0xFFFFFFFFu) return 0;
    std::unique_ptr<GxFxEffect> effect;
    std::string errors;
    const GxResult r = GxFxEffect::Create(data, static_cast<uint32_t>(size), 0, effect, errors);
    if (r != GX_OK) {
        // A failed read leaves no effect and an error text ending in a newline.
        if (effect || errors.empty() || errors.back() != '\n') abort();
        return 0;
    }
    GxFxEffectDesc desc;
    if (effect->GetDesc(&desc) != GX_OK || desc.parameters > size || desc.techniques > size) abort();
    uint32_t techniques = 0;
    for (GxFxHandle t = effect->FindNextValidTechnique(nullptr); t; t = effect->FindNextValidTechnique(t)) {
        GxFxTechniqueDesc td;
        if (effect->GetTechniqueDesc(t, &td) != GX_OK) abort();
        for (const char* name : {"UseLight", "UseTangent", "UseUV", "UseBone", "UseTexture", "TecIndex"}) {
            int32_t v = 0;
            effect->GetInt(effect->GetAnnotationByName(t, name), &v);
        }
        ++techniques;
    }
    // Walking the valid techniques must find exactly the number the description gives.
    if (techniques != desc.techniques) abort();
    Walk(*effect, nullptr, 0);
    return 0;
}
