#include "game/GxGameStatement.h"

#include <string>

#include "task/GxCoreServices.h"
#include "core/GxLog.h"
#include "core/GxString.h"
#include "core/GxWork.h"
#include "game/GxGameLookup.h"
#include "game/GxMainScreen.h"
#include "game/GxSystemConfig.h"
#include "game/GxUserData.h"
#include "game/GxUserDataPerman.h"
#include "moa/GxMoa.h"
#include "moa/GxMoaWorker.h"

namespace {

// The name when its picture exists in the name folder, else empty. The screen looks the picture
// up in that folder itself, so it gets the name and not the path found here.
std::u16string NamePicture(const GxSystemConfig& config, const std::u16string& name)
{
    if (name.empty()) return {};
    std::u16string file = config.m_AssetFolder[kGxFolderCgName] + name;
    return GxFindImageFile(file) ? name : std::u16string();
}

}  // namespace

void GxWarnMessageOverflow(GxMoaWorker& worker, std::u16string_view script, int32_t line, std::u16string_view text)
{
    // The line quotes the message, but no more of it than a log line should carry: a message
    // of megabytes would otherwise be copied whole into the log and the banner.
    constexpr size_t kQuotedUnits = 1024;
    std::u16string quoted(GxCutText(text, kQuotedUnits));
    if (quoted.size() < text.size()) quoted += u"…";
    if (GxMoa* moa = worker.GetOwner())
        moa->OutputWarning(script, line, u"メッセージがメッセージウィンドウの表示領域に収まりません[%s]", quoted);
}

void GxShowScriptTextLine(GxCoreServices* core, GxMoaWorker& worker, std::u16string_view text)
{
    GxMainScreen* screen = GxFindMainScreen(core);
    GxUserData* data = core ? core->GetUserData() : nullptr;
    GxUserDataPerman* perman = core ? core->GetUserDataPerman() : nullptr;
    const GxSystemConfig* config = core ? core->GetSystemConfig() : nullptr;

    const std::u16string script = worker.GetScriptName(nullptr);
    const int32_t key = worker.GetLine(nullptr) + 1;
    const bool readBefore = perman && perman->GetReadedMessageFlag(script, key);
    const bool ignoreKinsoku = data && data->m_IgnoreKinsoku;
    const int32_t mode = data ? data->m_NameIdentifyMode : 0;
    // Each walk of the line (this search, the copies, the window's and the back log's layouts)
    // is charged to the frame, which the text bound keeps: the frame is cut after the line.
    if (config) GxChargeFrameWork(text.size());
    const int separator = config ? GxFindFirstOf(text, config->m_NameSeparators) : -1;

    bool show = true;
    std::u16string_view message = text;
    // The back log keeps the speaker apart from the speech, as the message commands log them.
    std::u16string_view speaker;
    if (separator < 0 || mode == 0) {
        if (screen) screen->ClearName();
    } else if (mode == 1 || mode == 2 || mode == 3) {
        speaker = text.substr(0, separator);
        GxChargeFrameWork(2 * speaker.size());  // the name copied and looked up
        std::u16string name(speaker);
        message = text.substr(separator);
        if (mode == 2) name = NamePicture(*config, name);
        if (screen) screen->SetName(name, mode);
    } else {
        // An unknown name mode shows nothing of a line that names a speaker.
        show = false;
    }
    if (show && screen && !screen->SetMessage(message, readBefore, ignoreKinsoku, false))
        GxWarnMessageOverflow(worker, script, key - 1, message);

    if (data) {
        GxChargeFrameWork(show ? speaker.size() + message.size() : text.size());
        if (show) data->AppendMessageLog(std::u16string(speaker), std::u16string(message), ignoreKinsoku, false);
        else data->AppendMessageLog(std::u16string(), std::u16string(text), ignoreKinsoku, false);
    }
    if (perman) perman->SetReadedMessageFlag(script, key);
}
