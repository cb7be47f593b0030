// Operations on every layer or actor of a subtree (the given task, its later siblings and all
// their descendants), and a few small shared helpers. The walks over widgets are the widgets'
// own (ui/GxTaskUIBase.h); building a screen's widgets is the screen base's (screen/GxUIFactory.h).
//
// The walks visit a task's children before the task itself, ignore task states and the
// last-sibling flag, and pick tasks by their kind bits.
#pragma once

#include <cstdint>
#include <string>

#include "task/GxTaskBase.h"

class GxTaskActor;
class GxTaskBase;

// The layer operations the walks use. Layer tasks (actors with the layer kind bit) implement it.
class GxLayerControl
{
public:
    virtual ~GxLayerControl() = default;
    virtual int32_t GetLayerType() const = 0;
    // Empties both content buffers.
    virtual void Clear() = 0;
    // Switches to emptied content, cross-fading over the time in milliseconds.
    virtual bool StartLocalTransit(int32_t time) = 0;
    virtual bool EndLocalTransit() = 0;
    virtual bool IsLocalTransit() const = 0;
};

namespace GxTaskControl {

// Calls visit on every task of the subtree whose kind carries the bit, children first, as the
// cast type; stops and returns true as soon as visit does. The walks of a higher level (widgets:
// ui/GxTaskUIBase.h) use it too.
template <typename T, typename Visit>
bool Walk(GxTaskBase* subtree, uint32_t kind, const Visit& visit)
{
    for (GxTaskBase* t = subtree; t; t = t->GetNextSibling()) {
        if (Walk<T>(t->GetFirstChild(), kind, visit)) return true;
        if (t->IsKindOf(kind)) {
            if (T* x = dynamic_cast<T*>(t)) {
                if (visit(x)) return true;
            }
        }
    }
    return false;
}

// Layer type 0 selects every layer.
void ClearLayers(GxTaskBase* subtree, int32_t layerType);
void ClearLayersWithTransit(GxTaskBase* subtree, int32_t transitTime, int32_t layerType);
void EndLocalTransits(GxTaskBase* subtree);
// Runs every pending action of every actor to its end.
void FinishActions(GxTaskBase* subtree);
// Stop at the first layer in a local transit, respectively the first actor with an action.
bool IsAnyLocalTransit(GxTaskBase* subtree);
bool IsAnyActionRunning(GxTaskBase* subtree);

}  // namespace GxTaskControl

// Small shared helpers.
inline int64_t GxGetSignInt64(int64_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }
// The absolute value; the most negative value, which has none, gives the largest one.
inline int64_t GxGetAbsInt64(int64_t v)
{
    if (v == INT64_MIN) return INT64_MAX;
    return v < 0 ? -v : v;
}
inline double GxGetSignDouble(double v) { return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0); }
// Copies a key-frame value of five four-float vectors.
inline void GxCopyFloat20(float* dest, const float* source)
{
    for (int i = 0; i < 20; ++i) dest[i] = source[i];
}
