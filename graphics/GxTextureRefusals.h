// What the texture budget refused, said once per name. A texture the device refuses for the
// budget is one error-log line naming it, its size, what it asks and what the budget holds; the
// name is remembered with the bytes held then, so that the same name refused again writes
// nothing, and a picture asked for again is refused at once, without reading its file, while the
// device holds no less. A name made is forgotten. A texture without a name (a screen capture, a
// scratch surface) is remembered by its kind (what refused it) and size in its place, and
// forgotten when one of that size is made.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/device/GxDevice.h"

// True when name was refused and the device's textures hold no less than then.
bool GxTextureStillRefused(std::u16string_view name);
// The line for a refusal with these figures, "Error/<what> over the texture budget(...)", unless
// name was said already; name is remembered either way.
void GxSayTextureRefused(std::u16string_view what, std::u16string_view name, uint32_t width, uint32_t height,
                         const GxTextureRefusal& refusal);
// When r is the device's refusal for the budget, says it as above and returns true; false
// otherwise, and the caller writes its own failure line.
bool GxSayIfTextureRefused(GxResult r, std::u16string_view what, std::u16string_view name, uint32_t width,
                           uint32_t height);
// name (or, without a name, a texture of this size) was made: a later refusal is said again.
void GxForgetTextureRefusal(std::u16string_view name, uint32_t width, uint32_t height);
