/*
 * Opening movie sequence. The constructor builds a root folder holding a UI folder with one null
 * widget, used only to raise skip events, and a background layer. OnSequenceEnter loads the movie
 * when a name is configured and the file has a nonzero size. The first Update plays it. Later
 * updates go to SeqTitle once it has stopped. A click of either mouse button raises an event on
 * the null widget. The UI event handlers turn that event into the same change to SeqTitle. Leaving
 * stops and clears the movie.
 */
#include "seq/SeqOpening.h"

#include "task/GxCoreServices.h"
#include "task/GxTaskManage.h"
#include "core/GxFile.h"
#include "core/GxFrameTimer.h"
#include "core/GxLog.h"
#include "game/GxSystemConfig.h"
#include "game/GxUserConfig.h"
#include "layer/GxTaskLayer.h"
#include "media/GxMovie.h"
#include "media/GxMoviePlayerFile.h"
#include "platform/device/GxPresentRect.h"
#include "seq/SeqSystem.h"
#include "ui/GxTaskUINull.h"
#include "seq/SeqScreenCommon.h"

namespace {

// Volume 0 when there is no core or no user config.
int32_t MovieVolume()
{
    const GxCoreServices* core = GxGetCore();
    return core && core->GetUserConfig() ? core->GetUserConfig()->GetMovieVolume() : 0;
}

}  // namespace

SeqOpening::SeqOpening(GxTaskBase* parent) : GxSeqTransitBase(u"SeqOpening", parent)
{
    SetUIEventEnabled(true);
    auto* root = new GxTaskFolder(u"$ROOT:SeqOpening", nullptr, 0, this);
    auto* ui = new GxTaskFolder(u"$UI:SeqOpening", nullptr, 0, root);
    // The widget draws nothing. It exists so that Skip can raise a UI event that goes through the
    // normal dispatch.
    m_EventCaller = new GxTaskUINull(ui, nullptr, u"null_eventcaller", 0);
    m_Layer = new GxTaskLayer(u"$BGLAYER:SeqOpening", nullptr, 0, root);
    // The negative Z places the movie layer behind the UI folder.
    m_Layer->SetOrderZ(-10.0f);
}

void SeqOpening::OnSequenceEnter()
{
    GxSeqTransitBase::OnSequenceEnter();
    // Resets the count so that the next Update is the first pass, which starts the movie.
    SetUpdateCount(0);
    const GxSystemConfig& sc = SeqSystemConfig();
    if (sc.m_MovNameOpening.empty()) return;
    const std::u16string path = sc.m_AssetFolder[kGxFolderMovies] + sc.m_MovNameOpening;
    // A missing or empty file is not loaded.
    if (GxFileGetSize(path) != 0)
        m_Layer->LoadMovie(path, kGxLogicalScreenWidth, kGxLogicalScreenHeight, 1, 0.0, MovieVolume(), false, 0);
}

void SeqOpening::OnSequenceLeave()
{
    GxSeqTransitBase::OnSequenceLeave();
    m_Layer->StopMovie();
    m_Layer->Clear();
}

int SeqOpening::Update(int32_t step, int64_t elapsed)
{
    (void)step;
    (void)elapsed;
    const GxSystemConfig& sc = SeqSystemConfig();
    // A count of 0 marks the first update after entering. Only then is the movie started.
    if (GetUpdateCount() == 0) {
        if (!sc.m_MovNameOpening.empty()) {
            m_Layer->PlayMovie(MovieVolume());
            // The time spent loading is not to be caught up in update steps.
            if (GxCoreServices* core = GxGetCore()) core->GetFrameTimer().ResetTime();
            // In debug mode, the movie's duration is logged, but only when the layer's content
            // really is a movie.
            if (sc.m_DebugModeFlag && m_Layer->GetCurrentContent()->m_ContentType == CONTENTTYPE_MOVIE) {
                GxMoviePlayerFile* player = GxMovie::GetPlayer(m_Layer->GetMoviePlayer());
                GxPrintDebugLog(u"MovieDuration:%f sec[%s]\n", player ? player->GetDuration() : 0.0,
                                sc.m_MovNameOpening);
            }
        }
    } else if (!m_Layer->IsMoviePlaying()) {
        // From the second update on, the end of the movie leads to the title.
        if (GxTaskManage* tm = GetManager()) tm->ChangeSequenceByName(u"SeqTitle", 0);
    }
    // Dispatched every update, so an event raised by Skip is handled here.
    DispatchUIEvents(nullptr);
    IncUpdateCount();
    return 0;
}

int SeqOpening::Skip()
{
    // Clicks do nothing while a system dialog is open.
    if (g_SystemDialogCount > 0) return 0;
    // The event is raised only when the null widget accepts input. Returning 1 marks the click as
    // used.
    if (IsUIInputEnabled(m_EventCaller)) {
        m_EventCaller->RaiseUIEvent(1);
        return 1;
    }
    return 0;
}

int SeqOpening::OnMouseLeftDown(const GxMousePoint& pt, uint32_t keyState, bool doubleClick)
{
    (void)pt;
    (void)keyState;
    (void)doubleClick;
    return Skip();
}

int SeqOpening::OnMouseRightDown(const GxMousePoint& pt, uint32_t keyState, bool doubleClick)
{
    (void)pt;
    (void)keyState;
    (void)doubleClick;
    return Skip();
}

int SeqOpening::OnSkipEvent(GxTaskUIBase* sender, GxUIEventParam* param)
{
    // Every event counts as handled. Only the null widget's event changes the sequence.
    if (GxSeqBase::OnUIEventLeftDown(sender, param)) return 1;
    if (sender && sender->GetTaskLocalName() == u"null_eventcaller") {
        if (GxTaskManage* tm = GetManager()) tm->ChangeSequenceByName(u"SeqTitle", 0);
    }
    return 1;
}

int SeqOpening::OnUIEventLeftDown(GxTaskUIBase* sender, GxUIEventParam* param) { return OnSkipEvent(sender, param); }

int SeqOpening::OnUIEventRightDown(GxTaskUIBase* sender, GxUIEventParam* param) { return OnSkipEvent(sender, param); }

GxTaskBase* SeqOpening::Create(GxTaskBase* parent) { return new SeqOpening(parent); }
