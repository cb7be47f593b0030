/*
 * Runs one layer or actor operation over every matching task of a subtree by passing a lambda to
 * Walk. The clear, transit and finish operations return false from their visitor so the walk
 * covers the whole subtree. The two queries return the visitor's own answer, so the walk ends at
 * the first layer in a transit or the first actor still running.
 */
#include "task/GxTaskControl.h"

#include "task/GxTaskActor.h"
#include "task/GxTaskManage.h"
#include "core/GxLog.h"

namespace {

bool TypeMatches(const GxLayerControl* layer, int32_t layerType)
{
    // The zero test comes first, so a match-all request never calls GetLayerType.
    return layerType == 0 || layer->GetLayerType() == layerType;
}

}  // namespace

namespace GxTaskControl {

void ClearLayers(GxTaskBase* subtree, int32_t layerType)
{
    Walk<GxLayerControl>(subtree, GxTaskKind::Layer, [&](GxLayerControl* l) {
        if (TypeMatches(l, layerType)) l->Clear();
        return false;
    });
}

void ClearLayersWithTransit(GxTaskBase* subtree, int32_t transitTime, int32_t layerType)
{
    Walk<GxLayerControl>(subtree, GxTaskKind::Layer, [&](GxLayerControl* l) {
        if (TypeMatches(l, layerType)) l->StartLocalTransit(transitTime);
        return false;
    });
}

void EndLocalTransits(GxTaskBase* subtree)
{
    Walk<GxLayerControl>(subtree, GxTaskKind::Layer, [](GxLayerControl* l) {
        l->EndLocalTransit();
        return false;
    });
}

void FinishActions(GxTaskBase* subtree)
{
    Walk<GxTaskActor>(subtree, GxTaskKind::Actor, [](GxTaskActor* a) {
        a->FinishAction();
        return false;
    });
}

bool IsAnyLocalTransit(GxTaskBase* subtree)
{
    return Walk<GxLayerControl>(subtree, GxTaskKind::Layer, [](GxLayerControl* l) { return l->IsLocalTransit(); });
}

bool IsAnyActionRunning(GxTaskBase* subtree)
{
    return Walk<GxTaskActor>(subtree, GxTaskKind::Actor, [](GxTaskActor* a) { return !a->IsActionFinished(); });
}

}  // namespace GxTaskControl
