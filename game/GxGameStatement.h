// The game's text lines. The main worker's statement step (GxMoaWorkerEx::Run) hands every text
// line of the script here: the line becomes the message of the main play screen, with the
// speaker's name split off by the name mode of the running game, goes to the back log and is
// recorded as read.
#pragma once

#include <string_view>

class GxCoreServices;
class GxMoaWorker;

// The worker's top block stands on the line. Each part of the core that is missing (the
// screen, the game state, the permanent data, the settings) is passed over; without the settings
// there are no name separators and the whole line is the message.
void GxShowScriptTextLine(GxCoreServices* core, GxMoaWorker& worker, std::u16string_view text);

// A message that the main play screen says runs out of its window's text region: one script
// warning naming the script and the line that set it (counted from 0, as positions are). The
// message is shown all the same.
void GxWarnMessageOverflow(GxMoaWorker& worker, std::u16string_view script, int32_t line, std::u16string_view text);
