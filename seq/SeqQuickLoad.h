// The quick load: no list, a short pause (the load runs on the 32nd update), then the quick
// save is restored and the game goes to the screen stored in it. Without a quick save the game
// goes back to its restore screen as it was; with one that is refused, the refusal's dialog
// shows first (the words of a refused slot load) and its OK goes back, the game as it was.
#pragma once

#include <cstdint>

#include "screen/GxSeqTransitBase.h"

class GxTaskLayer;

class SeqQuickLoad : public GxSeqTransitBase
{
public:
    static constexpr int32_t kLoadAfterUpdates = 30;

    explicit SeqQuickLoad(GxTaskBase* parent);
    // The constructor the game's screen list holds.
    static GxTaskBase* Create(GxTaskBase* parent);

    void OnSequenceEnter() override;
    void OnSequenceLeave() override;
    int Update(int32_t step, int64_t elapsed) override;
    int OnUIEventLeftDown(GxTaskUIBase* sender, GxUIEventParam* param) override;

    // Whether the quick save existed, was checked whole and restored. A refused one opens the
    // refusal's dialog.
    bool LoadQuickSave();
    int32_t GetQuickUpdateCount() const { return m_Count; }

private:
    void ReturnToStory();

    int32_t m_Count = 0;
    bool m_Done = false;
    bool m_Refused = false;  // the dialog stands; its OK goes back
};
