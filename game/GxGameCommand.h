// The game's command set: what every command handler receives, the argument helpers the
// handlers share, and the routing of a builtin to its handler by index band and word.
//
// Each family of commands lives in its own file (game/GxCommands*.cpp) and answers the words
// declared in game/GxGameCommandHandlers.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/GxFormat.h"
#include "graphics/GxPicturesAhead.h"
#include "moa/GxMoaBuiltin.h"
#include "moa/GxMoaExec.h"
#include "moa/GxMoaWorker.h"

class GxCoreServices;
class GxMoaBuiltin;
class GxMoaScriptEntity;
class GxMoaVariable;

enum class GxCommandPictures
{
    Ready,  // the command goes on and loads them
    Later,  // the command returns true at once: its statement runs again
    Stop,   // the command returns false at once
};

// One call of a game command, as the executor made it.
struct GxGameCommandCall
{
    std::u16string_view name;  // the word as written in the script, e.g. "sp.color"
    GxMoaVariable& args;       // an Array when the call has arguments (may be shorter than read)
    GxMoaWorker& worker;
    GxMoaScriptEntity* entity;  // the calling script, or null
    GxMoaExecStack& execStack;
    GxMoaBuiltin& commands;  // the command set that was called
    GxMoaVariable& result;   // Null on entry; value-returning commands store here
    GxCoreServices* core;            // the application object; null in some tests

    // Argument i. Grows the array with Null elements up to i + 1 first, so a missing argument
    // reads as Null; null when the arguments are no Array at all (then every argument is
    // absent).
    GxMoaVariable* Arg(int32_t i);
    // Present: exists, is not Null and its text is not empty (an empty string is absent).
    bool ArgPresent(int32_t i);
    // The argument's value under the language's conversions; absent reads as 0, 0.0 or "".
    int32_t ArgInt(int32_t i);
    double ArgFloat(int32_t i);
    std::u16string ArgString(int32_t i);

    // The argument the command cannot go without (GxFindCommandNeeds): true when it needs none
    // or it is given; else play's report of the missing argument and false.
    bool RequiredArgGiven();

    // Whether the pictures the command is to show (files that exist, as its loads will name
    // them, and a stand's blend of parts) are decoded or composed, with those of the statement's
    // other picture commands, a frame's share at each run (graphics/GxPicturesAhead.h). While files are left the statement is asked to
    // run again in the next frame, and the command returns at once, having changed nothing
    // (Later). Stop: the statement was abandoned, or it asks more pictures than it may (said in
    // one line): the command fails. In a condition, which cannot run again, the command loads at
    // once under the statement's bound (Ready).
    GxCommandPictures PicturesReady(const GxPicturesAsk& ask);

    // The worker's builtin-error report: an error line "name:message" at the calling script
    // and line.
    template <typename... Args>
    void Error(std::u16string_view format, const Args&... a)
    {
        worker.ReportError(name, entity, &execStack, format, a...);
    }
};

using GxGameCommandHandler = bool (*)(GxGameCommandCall& call);

// One command word of a band: indices first..last select the band; inside it the words are
// compared in table order.
struct GxGameCommandWord
{
    int32_t first;
    int32_t last;
    const char16_t* word;
    GxGameCommandHandler handler;
};

// Every command word of the game in comparison order (the package writer gives each word an
// index of its band).
const GxGameCommandWord* GxGetGameCommandWords(size_t* count);

// What a command does and how its arguments are written, for the command reference
// (docs/commands.md is made from these and from what GxFindCommandNeeds says a command needs):
// the words it answers (words that run alike share one entry), what it does, its result (null:
// none) and its arguments in order. When repeats is not 0 the last argument stands for that many
// arguments in a row, one for each choice button.
inline constexpr int32_t kGxGameCommandDocWords = 5;
inline constexpr int32_t kGxGameCommandDocArgs = 9;
struct GxGameCommandDoc
{
    const char16_t* words[kGxGameCommandDocWords];
    const char* summary;
    const char* result;
    GxMoaArgDoc args[kGxGameCommandDocArgs];
    int32_t repeats = 0;
};
// Every description, in the order of the command words.
const GxGameCommandDoc* GxGetGameCommandDocs(size_t* count);
// The description of a command word; null for a word that has none.
const GxGameCommandDoc* GxFindGameCommandDoc(std::u16string_view word);

// Routes a call at index 300 and above to the handler of its band and word; false for an
// index outside every band or a word its band does not have.
bool GxDispatchGameCommand(GxGameCommandCall& call, int32_t index);

// Gives the script host the game's side: its command routing (trace and debug-log output, the
// generic builtins below index 300, the game's commands above) and its text lines.
void GxInstallGameScriptHooks();

// The horizontal position of an item of the given width on the 1024 x 768 screen: no
// argument gives the default; a number its value; "L" 0, "M" trunc(1024 - width) * 0.5,
// "R" trunc(1024 - width); any other text the default.
float GxCommandAlignX(const GxMoaVariable* arg, float defaultX, float width);
// The vertical position: no argument 768 - height; a number its value; "T" 0,
// "M" trunc(768 - height) * 0.5, "B" trunc(768 - height); any other text 768 - height.
float GxCommandAlignY(const GxMoaVariable* arg, float height);
