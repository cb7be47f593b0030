#include "graphics/GxTextureRefusals.h"

#include <string>
#include <unordered_map>

#include "core/GxBounds.h"
#include "core/GxLog.h"
#include "core/GxString.h"
#include "graphics/GxGraphics.h"

namespace {

// Lower-cased names, with the bytes the device held when each was refused.
std::unordered_map<std::u16string, uint64_t>& Refused()
{
    // Never destroyed: textures may be made until the process ends.
    static auto* refused = new std::unordered_map<std::u16string, uint64_t>();
    return *refused;
}

}  // namespace

bool GxTextureStillRefused(std::u16string_view name)
{
    GxDevice* device = GxGraphics::GetDevice();
    const auto& refused = Refused();
    if (!device || refused.empty() || name.empty()) return false;
    auto it = refused.find(GxToLower(name));
    return it != refused.end() && device->GetTextureBytes() >= it->second;
}

void GxSayTextureRefused(std::u16string_view what, std::u16string_view name, uint32_t width, uint32_t height,
                         const GxTextureRefusal& refusal)
{
    auto& refused = Refused();
    const std::u16string key = GxToLower(name);
    if (key.empty() || !refused.contains(key))
        GxPrintErrorLog(u"Error/%s over the texture budget(Name:\"%s\" Size:%d,%d asks %I64u MiB, %I64u MiB of "
                        u"%I64u MiB held)\n",
                        std::u16string(what), std::u16string(name), width, height,
                        (refusal.asks + (1u << 20) - 1) >> 20, refusal.held >> 20, refusal.budget >> 20);
    if (key.empty()) return;
    if (refused.size() >= kGxBoundRefusedPictureNames) refused.clear();
    refused[key] = refusal.held;
}

bool GxSayIfTextureRefused(GxResult r, std::u16string_view what, std::u16string_view name, uint32_t width,
                           uint32_t height)
{
    GxDevice* device = GxGraphics::GetDevice();
    if (r != GXERR_OUTOFVIDEOMEMORY || !device) return false;
    const GxTextureRefusal refusal = device->GetTextureRefusal();
    if (refusal.asks == 0) return false;
    GxSayTextureRefused(what, name, width, height, refusal);
    return true;
}

void GxForgetTextureRefusal(std::u16string_view name)
{
    auto& refused = Refused();
    if (!refused.empty()) refused.erase(GxToLower(name));
}
