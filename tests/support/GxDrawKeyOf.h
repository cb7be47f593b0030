// The key a task's drawing records, taken as the frame's own keying takes it: the calls go to
// the key and nothing reaches the device.
#pragma once

#include <cstdint>

#include "core/GxDrawKey.h"
#include "graphics/GxDrawRecording.h"
#include "platform/device/GxDevice.h"
#include "task/GxTaskBase.h"

namespace gxtest {

// False when the drawing made a call that no key stands for.
inline bool DrawKeyOf(GxTaskBase& task, GxDrawKey& key, int32_t param = 0, int32_t layer = 5)
{
    key.Clear();
    const GxDrawRecording recording(key, true);
    task.Draw(param, layer);
    return recording.Keyed();
}

// Whether a call that draws or sets drawing state reached the device (textures being made aside).
inline bool AnyDrawingCall(const GxDeviceRecorder& recorder)
{
    for (const GxDeviceCall& c : recorder.calls)
        if (c.op >= GxDeviceOp::SetRenderTarget) return true;
    return false;
}

}  // namespace gxtest
