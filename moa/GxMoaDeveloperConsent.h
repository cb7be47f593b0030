// The player's consent to the programs that a game's developer settings start.
//
// A game folder is someone else's data: its "setting.ini" may switch the developer tools on, but
// a tool that starts a program (the text editor on F11, the compiler of AutoCompile) runs only
// when the person who started the engine set GX_DEVELOPER=1 in its environment.
#pragma once

#include <string_view>

// True when the programs are allowed. Otherwise false, and the first refusal of each setting in
// a run writes one warning line naming it to the error log (a player pressing F11 again and
// again for full screen gets one line, not one per press).
bool GxMayStartDeveloperProgram(std::u16string_view setting);

// Forgets which settings were already named, so that the next refusal logs again (tests).
void GxForgetDeveloperProgramRefusals();
