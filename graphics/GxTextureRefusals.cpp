/*
 * Keeps one process-wide map from lower-cased texture names, or for unnamed textures from a key of
 * size and kind, to the bytes the device held when that texture was refused. GxSayTextureRefused
 * logs only keys not yet stored and records the held figure. GxTextureStillRefused compares a
 * stored figure with what the device holds now, and GxForgetTextureRefusal removes entries once a
 * texture is made. The whole map is dropped when it reaches kGxBoundRefusedPictureNames entries.
 */
#include "graphics/GxTextureRefusals.h"

#include <string>
#include <unordered_map>

#include "core/GxBounds.h"
#include "core/GxFormat.h"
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

// How many of them are unnamed textures, keyed by UnnamedKey.
size_t g_UnnamedRefused = 0;

// A key no lower-cased name can be: its size first, so that a size is found by its prefix.
std::u16string UnnamedPrefix(uint32_t width, uint32_t height)
{
    return GxFormatString(u"\x01%ux%u\x01", width, height);
}

std::u16string KeyOf(std::u16string_view what, std::u16string_view name, uint32_t width, uint32_t height)
{
    // An unnamed key is the size prefix followed by what, so one size can hold a key for each
    // kind; a named key is the lower-cased name alone.
    return name.empty() ? UnnamedPrefix(width, height) + std::u16string(what) : GxToLower(name);
}

}  // namespace

bool GxTextureStillRefused(std::u16string_view name)
{
    GxDevice* device = GxGraphics::GetDevice();
    const auto& refused = Refused();
    if (!device || refused.empty() || name.empty()) return false;
    auto it = refused.find(GxToLower(name));
    // Example: refused while holding 300 MiB and now holding 280 MiB gives false, so the texture
    // is asked for again.
    return it != refused.end() && device->GetTextureBytes() >= it->second;
}

void GxSayTextureRefused(std::u16string_view what, std::u16string_view name, uint32_t width, uint32_t height,
                         const GxTextureRefusal& refusal)
{
    auto& refused = Refused();
    const std::u16string key = KeyOf(what, name, width, height);
    // Only a key not yet stored is logged. asks is rounded up to whole MiB, so one byte shows as
    // 1; held and budget are rounded down.
    if (!refused.contains(key))
        GxPrintErrorLog(u"Error/%s over the texture budget(Name:\"%s\" Size:%d,%d asks %I64u MiB, %I64u MiB of "
                        u"%I64u MiB held)\n",
                        std::u16string(what), std::u16string(name), width, height,
                        (refusal.asks + (1u << 20) - 1) >> 20, refusal.held >> 20, refusal.budget >> 20);
    // At the bound the whole map is dropped, and the unnamed count with it, so the count stays
    // equal to the number of unnamed keys stored.
    if (refused.size() >= kGxBoundRefusedPictureNames) {
        refused.clear();
        g_UnnamedRefused = 0;
    }
    // A repeated key keeps its place and takes the latest held figure; only a new unnamed key is
    // counted.
    if (refused.emplace(key, refusal.held).second) {
        if (name.empty()) ++g_UnnamedRefused;
    } else {
        refused[key] = refusal.held;
    }
}

bool GxSayIfTextureRefused(GxResult r, std::u16string_view what, std::u16string_view name, uint32_t width,
                           uint32_t height)
{
    GxDevice* device = GxGraphics::GetDevice();
    if (r != GXERR_OUTOFVIDEOMEMORY || !device) return false;
    const GxTextureRefusal refusal = device->GetTextureRefusal();
    // A refusal asking for zero bytes is not taken as the budget's, so the caller logs its own
    // failure.
    if (refusal.asks == 0) return false;
    GxSayTextureRefused(what, name, width, height, refusal);
    return true;
}

void GxForgetTextureRefusal(std::u16string_view name, uint32_t width, uint32_t height)
{
    auto& refused = Refused();
    if (refused.empty()) return;
    if (!name.empty()) {
        refused.erase(GxToLower(name));
        return;
    }
    // The counter lets a forget for an unnamed texture skip the scan when no unnamed key is
    // stored. The scan removes every kind at this size and counts each one off.
    if (g_UnnamedRefused == 0) return;
    const std::u16string prefix = UnnamedPrefix(width, height);
    std::erase_if(refused, [&](const auto& entry) {
        if (!entry.first.starts_with(prefix)) return false;
        --g_UnnamedRefused;
        return true;
    });
}
