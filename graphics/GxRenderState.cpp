/*
 * Keeps the render-state record and the default material as function-local statics, and sets
 * device state through the GxGraphics helpers. Most setters that build a GxRecordedCall let it
 * decide first: when it says skip, nothing is set and success is reported. A blend preset is a row
 * of a table picked by preset number. Each stage's last preset is stored so that BLENDMODE_LAST
 * can repeat it. InitRenderState applies the presets, fixed blend and material-source states, the
 * shared default switches, lights and colours, and leaves every stage's last preset as
 * BLENDMODE_ALPHA.
 */
#include "graphics/GxRenderState.h"

#include "graphics/GxDrawRecording.h"
#include "graphics/GxGraphics.h"
#include "graphics/GxResourceFactory.h"

namespace {

// One row of the preset table.
struct Preset
{
    // Sent as ALPHABLENDENABLE: 0 only in row 1, so preset 1 draws opaque.
    uint32_t alphaBlend;
    uint32_t op;          // COLOROP and ALPHAOP
    // When false, the stage's ALPHAARG1 is not sent and keeps whatever was set before; rows 0 and
    // 9 are so.
    bool alphaArgument;   // ALPHAARG1 = TEXTURE is sent
    uint32_t blendOp;
    uint32_t srcBlend;
    uint32_t destBlend;
};

// Indexed by preset number, with row 0 for any number outside 1..9. Example: preset 6 gives source
// ZERO and destination SRCCOLOR, so the result is the destination times the source colour.
const Preset kPresets[10] = {
    // The "other" row: every number outside 1..9.
    {1, GXTOP_MODULATE, false, GXBLENDOP_ADD, GXBLEND_SRCALPHA, GXBLEND_INVSRCALPHA},
    {0, GXTOP_MODULATE, true, GXBLENDOP_ADD, GXBLEND_SRCALPHA, GXBLEND_INVSRCALPHA},
    {1, GXTOP_MODULATE, true, GXBLENDOP_ADD, GXBLEND_SRCALPHA, GXBLEND_INVSRCALPHA},
    {1, GXTOP_MODULATE, true, GXBLENDOP_ADD, GXBLEND_SRCALPHA, GXBLEND_ONE},
    {1, GXTOP_MODULATE2X, true, GXBLENDOP_ADD, GXBLEND_SRCALPHA, GXBLEND_ONE},
    {1, GXTOP_MODULATE, true, GXBLENDOP_REVSUBTRACT, GXBLEND_SRCALPHA, GXBLEND_ONE},
    {1, GXTOP_MODULATE, true, GXBLENDOP_ADD, GXBLEND_ZERO, GXBLEND_SRCCOLOR},
    {1, GXTOP_MODULATE, true, GXBLENDOP_ADD, GXBLEND_INVDESTCOLOR, GXBLEND_INVSRCCOLOR},
    {1, GXTOP_MODULATE, true, GXBLENDOP_ADD, GXBLEND_INVDESTCOLOR, GXBLEND_ONE},
    {1, GXTOP_MODULATE, false, GXBLENDOP_SUBTRACT, GXBLEND_ONE, GXBLEND_ONE},
};

// Copies the four channels field by field into the light colour type.
GxColorValue ColorValue(const GxFColor& c) { return GxColorValue{c.r, c.g, c.b, c.a}; }

}  // namespace

GxRenderStateData& GxGetRenderStateData()
{
    // Created on the first call and shared by every helper of this file.
    static GxRenderStateData data;
    return data;
}

GxMaterial& GxGetDefaultMaterial()
{
    static GxMaterial material;
    return material;
}

void GxReleaseDefaultMaterial()
{
    // Each released pointer is set to null, so a second call hands nothing back again.
    GxMaterial& m = GxGetDefaultMaterial();
    if (m.effect) {
        GxGetShaderFactory().ReleaseShader(m.effect);
        m.effect = nullptr;
    }
    // Clamped to the slot count: a textureCount of 10 still visits only slots 0 to 7.
    uint32_t n = m.textureCount < GxMaterial::kSlots ? m.textureCount : GxMaterial::kSlots;
    for (uint32_t i = 0; i < n; ++i) {
        // Empty slots are skipped rather than handed to the factory.
        if (!m.slots[i].texture) continue;
        GxGetTextureFactory().ReleaseTexture(m.slots[i].texture);
        m.slots[i].texture = nullptr;
    }
}

bool GxGraphics::SetBlendMode(uint32_t stage, int32_t preset)
{
    // As given: "the last one" stays that in the key, and a frame only keyed leaves the last one
    // as the drawn frames set it.
    const GxRecordedCall call(GxRecordedOp::BlendMode, stage, preset);
    // The stage range check comes only after the recorded call's skip test.
    if (call.Skip()) return true;
    GxRenderStateData& d = GxGetRenderStateData();
    if (stage >= GxRenderStateData::kStages) return false;
    // BLENDMODE_LAST reads the stored preset instead of storing one; any other number, even one
    // outside 1..9, is stored. Example: SetBlendMode(1, 6) then SetBlendMode(1, 0) applies row 6
    // both times; a stage with nothing stored yet (0) takes row 0.
    if (preset == BLENDMODE_LAST) preset = d.lastBlendMode[stage];
    else d.lastBlendMode[stage] = preset;
    const Preset& p = kPresets[preset >= 1 && preset <= 9 ? preset : 0];
    SetRenderState(GXRS_ALPHABLENDENABLE, p.alphaBlend);
    SetTextureStageState(stage, GXTSS_COLORARG1, GXTA_TEXTURE);
    SetTextureStageState(stage, GXTSS_COLOROP, p.op);
    if (p.alphaArgument) SetTextureStageState(stage, GXTSS_ALPHAARG1, GXTA_TEXTURE);
    SetTextureStageState(stage, GXTSS_ALPHAOP, p.op);
    SetRenderState(GXRS_BLENDOP, p.blendOp);
    SetRenderState(GXRS_SRCBLEND, p.srcBlend);
    // The result returned is that of the destination-blend call alone; the earlier calls' results
    // are not checked.
    return SetRenderState(GXRS_DESTBLEND, p.destBlend);
}

bool GxGraphics::SetTextureFilter(uint32_t filter)
{
    const GxRecordedCall call(GxRecordedOp::TextureFilter, filter);
    if (call.Skip()) return true;
    // Stored before the device check, so the record keeps the filter even when there is no device.
    GxGetRenderStateData().textureFilter = filter;
    GxDevice* device = GetDevice();
    if (!device) return false;
    bool ok = GxSucceeded(device->SetSamplerState(0, GXSAMP_MAGFILTER, filter));
    // Both calls are made even if the first fails; the result is true only when both succeed.
    return GxSucceeded(device->SetSamplerState(0, GXSAMP_MINFILTER, filter)) && ok;
}

bool GxGraphics::SetZEnable(bool enable) { return SetRenderState(GXRS_ZENABLE, enable ? 1 : 0); }
bool GxGraphics::SetZWriteEnable(bool enable) { return SetRenderState(GXRS_ZWRITEENABLE, enable ? 1 : 0); }

bool GxGraphics::SetAlphaTest(bool enable, uint32_t reference)
{
    // Disabling leaves the reference and the comparison as they were.
    if (!enable) return SetRenderState(GXRS_ALPHATESTENABLE, 0);
    bool ok = SetRenderState(GXRS_ALPHATESTENABLE, 1);
    ok = SetRenderState(GXRS_ALPHAREF, reference) && ok;
    // A pixel passes when its alpha is at least reference, so 0x80 keeps alpha 128 to 255. Every
    // call is made whatever an earlier one returned.
    return SetRenderState(GXRS_ALPHAFUNC, GXCMP_GREATEREQUAL) && ok;
}

bool GxGraphics::SetMultiSampleAntiAlias(bool enable)
{
    return SetRenderState(GXRS_MULTISAMPLEANTIALIAS, enable ? 1 : 0);
}
bool GxGraphics::SetSpecularEnable(bool enable) { return SetRenderState(GXRS_SPECULARENABLE, enable ? 1 : 0); }
bool GxGraphics::SetCullMode(uint32_t cull) { return SetRenderState(GXRS_CULLMODE, cull); }
bool GxGraphics::SetFillMode(uint32_t fill) { return SetRenderState(GXRS_FILLMODE, fill); }

bool GxGraphics::SetLightEnable(bool enable)
{
    // Recorded in the state data whatever the device call returns; the colour setters below do the
    // same.
    GxGetRenderStateData().lighting = enable;
    return SetRenderState(GXRS_LIGHTING, enable ? 1 : 0);
}

bool GxGraphics::SetFogEnable(bool enable) { return SetRenderState(GXRS_FOGENABLE, enable ? 1 : 0); }

bool GxGraphics::SetAmbient(const GxFColor& color)
{
    GxGetRenderStateData().ambient = color;
    return SetRenderState(GXRS_AMBIENT, GxPackColorArgb(color));
}

bool GxGraphics::SetFogColor(const GxFColor& color)
{
    GxGetRenderStateData().fogColor = color;
    return SetRenderState(GXRS_FOGCOLOR, GxPackColorArgb(color));
}

bool GxGraphics::SetTexture(uint32_t stage, GxDeviceTexture* texture)
{
    const GxRecordedCall call(GxRecordedOp::Texture, stage, texture);
    if (call.Skip()) return true;
    GxDevice* device = GetDevice();
    return device && GxSucceeded(device->SetTexture(stage, texture));
}

void GxGraphics::SetPointLightCount(uint32_t count)
{
    const GxRecordedCall call(GxRecordedOp::PointLightCount, count);
    if (call.Skip()) return;
    GxRenderStateData& d = GxGetRenderStateData();
    d.pointLightCount = count;
    GxDevice* device = GetDevice();
    if (!device) return;
    // Device light 0 is the directional light, so the point lights are 1 to 4. A count of 2
    // enables lights 1 and 2, and a count above 4 enables only four. The stored count keeps the
    // value as given.
    for (uint32_t i = 1; i <= count && i <= GxRenderStateData::kPointLights; ++i) device->LightEnable(i, true);
}

bool GxGraphics::SetPointLight(uint32_t index, const GxFColor& color, const GxVector3& position, float range)
{
    const GxRecordedCall call(GxRecordedOp::PointLight, index, color, position, range);
    if (call.Skip()) return true;
    // Index 0..3 maps to device light index + 1.
    if (index >= GxRenderStateData::kPointLights) return false;
    GxLight& l = GxGetRenderStateData().pointLights[index];
    // Reset to a default-constructed light, so no field of an earlier setting survives.
    l = GxLight();
    l.Type = GXLIGHT_POINT;
    l.Diffuse = l.Specular = l.Ambient = ColorValue(color);
    l.Position = GxVector3f{position.x, position.y, position.z};
    l.Range = range;
    // Linear attenuation is the inverse of the range: range 30 gives 1/30, about 0.033.
    l.Attenuation1 = 1.0f / range;
    GxDevice* device = GetDevice();
    // The record is updated even when there is no device; the result is false then.
    return device && GxSucceeded(device->SetLight(index + 1, &l));
}

bool GxGraphics::SetDirectionalLight(const GxVector3& direction, const GxFColor& color)
{
    const GxRecordedCall call(GxRecordedOp::DirectionalLight, direction, color);
    if (call.Skip()) return true;
    GxDevice* device = GetDevice();
    // Light 0 is enabled before its parameters are set, and only when a device exists.
    if (device) device->LightEnable(0, true);
    GxLight& l = GxGetRenderStateData().directionalLight;
    l = GxLight();
    l.Type = GXLIGHT_DIRECTIONAL;
    l.Diffuse = l.Specular = l.Ambient = ColorValue(color);
    GxVector3 n = direction;
    // Normalized to unit length: (0, -1, 1) becomes about (0, -0.707, 0.707).
    n.SetLength(1.0f);
    l.Direction = GxVector3f{n.x, n.y, n.z};
    return device && GxSucceeded(device->SetLight(0, &l));
}

GxMatrix& GxGraphics::GetDrawMatrix() { return GxGetRenderStateData().drawMatrix; }

namespace {

// The switches both the default state and the initial state set.
void SetDefaultSwitches()
{
    GxGraphics::SetZEnable(false);
    GxGraphics::SetZWriteEnable(false);
    // Disabled, so the 0x80 reference is not sent here.
    GxGraphics::SetAlphaTest(false, 0x80);
    GxGraphics::SetMultiSampleAntiAlias(true);
    GxGraphics::SetSpecularEnable(true);
    GxGraphics::SetCullMode(GXCULL_NONE);
    GxGraphics::SetFillMode(GXFILL_SOLID);
    GxGraphics::SetLightEnable(false);
}

}  // namespace

void GxGraphics::SetDefaultRenderState()
{
    const GxRecordedCall call(GxRecordedOp::DefaultRenderState);
    if (call.Skip()) return;
    SetDefaultSwitches();
    GxDevice* device = GetDevice();
    if (!device) return;
    // Unbinds every texture stage and stream sources 0 to 3, so nothing bound by earlier draws
    // stays bound. Failures are not checked.
    for (uint32_t stage = 0; stage < GxRenderStateData::kStages; ++stage) device->SetTexture(stage, nullptr);
    for (uint32_t stream = 0; stream < 4; ++stream) device->SetStreamSource(stream, nullptr, 0, 0);
}

void GxGraphics::InitRenderState()
{
    GxRenderStateData& d = GxGetRenderStateData();
    SetViewport(nullptr);
    for (uint32_t stage = 0; stage < GxRenderStateData::kStages; ++stage) {
        // Applies whatever preset the stage last had (row 0 when none). Then the alpha operation
        // and both alpha arguments are set explicitly, since row 0 leaves ALPHAARG1 unsent.
        SetBlendMode(stage, BLENDMODE_LAST);
        SetTextureStageState(stage, GXTSS_ALPHAOP, GXTOP_MODULATE);
        SetTextureStageState(stage, GXTSS_ALPHAARG1, GXTA_TEXTURE);
        SetTextureStageState(stage, GXTSS_ALPHAARG2, GXTA_DIFFUSE);
        // Stored after the call, so later BLENDMODE_LAST calls on this stage repeat preset 2
        // rather than the row just applied.
        d.lastBlendMode[stage] = BLENDMODE_ALPHA;
    }
    SetTextureFilter(GXTEXF_POINT);
    d.filterQuality = 3;
    d.filterMaterial = &GxGetDefaultMaterial();

    // Sent directly, so these hold whatever preset the stages had.
    SetRenderState(GXRS_ALPHABLENDENABLE, 1);
    SetRenderState(GXRS_BLENDOP, GXBLENDOP_ADD);
    // Drawing into a render texture leaves in each pixel the largest alpha drawn there.
    SetRenderState(GXRS_SEPARATEALPHABLENDENABLE, 1);
    SetRenderState(GXRS_BLENDOPALPHA, GXBLENDOP_MAX);
    SetRenderState(GXRS_COLORVERTEX, 1);
    // Diffuse comes from the vertex colour; the specular, ambient and emissive terms come from the
    // material.
    SetRenderState(GXRS_DIFFUSEMATERIALSOURCE, GXMCS_COLOR1);
    SetRenderState(GXRS_SPECULARMATERIALSOURCE, GXMCS_MATERIAL);
    SetRenderState(GXRS_AMBIENTMATERIALSOURCE, GXMCS_MATERIAL);
    SetRenderState(GXRS_EMISSIVEMATERIALSOURCE, GXMCS_MATERIAL);

    // Runs after the states above, so the switches end as SetDefaultRenderState leaves them.
    SetDefaultSwitches();

    const GxFColor white(1.0f, 1.0f, 1.0f, 1.0f);
    // Every light starts white: the directional one, and all four point lights at the origin with
    // range 30, though a count of 0 enables none of the point lights here.
    SetDirectionalLight(GxVector3(0.0f, -1.0f, 1.0f), white);
    SetPointLightCount(0);
    for (uint32_t i = 0; i < GxRenderStateData::kPointLights; ++i)
        SetPointLight(i, white, GxVector3(0.0f, 0.0f, 0.0f), 30.0f);
    const GxFColor grey(0.3f, 0.3f, 0.3f, 0.3f);
    SetAmbient(grey);
    d.spareColor = grey;
    SetFogEnable(false);
    SetFogColor(white);
}
