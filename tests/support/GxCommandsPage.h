// The command reference for authors (docs/commands.md), made from the engine's own tables: the
// game's command words and their descriptions (game/GxGameCommand.cpp, game/GxGameCommandDocs.cpp),
// what each command needs of its arguments (game/GxCommandNeeds.cpp) and the generic builtins
// (moa/GxMoaBuiltinDefault.h and .cpp). A test compares the page with what this makes.
#pragma once

#include <string>
#include <string_view>

// The page's Markdown text.
std::string GxCommandsPage();
// Whether the page explains that kind of value (the "kind" of an argument's description).
bool GxCommandsPageExplainsKind(std::string_view kind);
// Whether the page has a title for the band of command indices that starts at first.
bool GxCommandsPageHasBand(int first);
