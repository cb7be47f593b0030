#include "task/GxRenderLayer.h"

#include "graphics/GxTextLayout.h"
#include "task/GxTaskBase.h"

bool GxTaskRenderManage::RegisterTask(GxTaskBase* task, int32_t mode, float orderKey, int32_t param)
{
    const Entry entry{task, orderKey, param, 0};
    if (mode == GxRenderOrder::Default) mode = m_DefaultMode;

    if (mode == GxRenderOrder::Front) {
        m_Entries.insert(m_Entries.begin(), entry);
        return true;
    }

    // Sorted modes insert before the first entry that qualifies, else at the end.
    bool (*qualifies)(float existing, float key) = nullptr;
    switch (mode) {
    case GxRenderOrder::Ascending: qualifies = [](float e, float k) { return e > k; }; break;
    case GxRenderOrder::Descending: qualifies = [](float e, float k) { return e < k; }; break;
    case GxRenderOrder::AscendingReverse: qualifies = [](float e, float k) { return e >= k; }; break;
    case GxRenderOrder::DescendingReverse: qualifies = [](float e, float k) { return e <= k; }; break;
    default: break;
    }
    auto it = m_Entries.end();
    if (qualifies) {
        for (it = m_Entries.begin(); it != m_Entries.end(); ++it) {
            if (qualifies(it->orderKey, orderKey)) break;
        }
    }
    m_Entries.insert(it, entry);
    return true;
}

namespace {

bool IsDrawn(const GxTaskBase* t)
{
    return t && t->GetGlobalState() == GxTaskState::Active && !t->HasUpdateFlags(GxTaskUpdateFlag::Hidden);
}

}  // namespace

void GxTaskRenderManage::DrawTasks(int32_t layer, bool mainStarted)
{
    // By index, on a copy: a draw that registers a task must not leave the walk on freed storage.
    for (size_t i = 0; i < m_Entries.size(); ++i) {
        const Entry e = m_Entries[i];
        GxTaskBase* t = e.task;
        if (!IsDrawn(t)) continue;
        if (mainStarted) t->Draw(e.param, layer);
        else t->DrawPreMain(e.param, layer);
    }
}

GxTaskRenderManage* GxRenderLayerBanks::GetList(int32_t layer)
{
    if (layer < 0 || layer >= GxRenderLayer::Count) return nullptr;
    return &m_Lists[m_BankIndex][layer];
}

void GxRenderLayerBanks::ClearRenderLayers()
{
    for (GxTaskRenderManage& list : m_Lists[m_BankIndex]) list.Clear();
}

void GxRenderLayerBanks::DrawRenderLayers(bool mainStarted)
{
    // Every walk of the lists draws a frame: its texts together keep to one total.
    const GxTextFramePass textPass;
    for (int32_t layer = 0; layer < GxRenderLayer::Count; ++layer) m_Lists[m_BankIndex][layer].DrawTasks(layer, mainStarted);
}

void GxRenderLayerBanks::SetBankIndex(int32_t index)
{
    if (index >= 0 && index < kBankCount) m_BankIndex = index;
}
