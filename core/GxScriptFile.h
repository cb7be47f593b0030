// Files a script names itself (its variable dumps). A name a script chooses is never allowed to
// reach a file of the player's, whatever folder the save folder turns out to be (a game may name
// the player's "Photos" as its save folder): such files go into a folder the engine keeps for
// them under the save folder, made by the engine and never reached through a link. A name there
// is created new; it may be written again only while this run made it, told by the file itself
// (its identity), not by its name. ASCII case does not count, as in every lookup of the engine.
//
// Main thread only (scripts run there).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// The folder under the save folder that takes a script's dumps.
inline constexpr std::u16string_view kGxScriptDumpFolder = u"dump";

// Opens the file `name` (one file name, no folder) in `folder` (one folder name) of the save
// folder, for writing from its start, empty. Refused when a file of that name (in any ASCII case)
// is there that this run did not make, when this run made kGxBoundScriptNamedFiles names already
// or the folder holds that many files, when the folder is a link or not a folder, and when the
// system refuses the file. Null then, with why (the text of one line); path receives the file's
// engine path either way, looked the number of folder entries read.
FILE* GxOpenScriptNamedFile(std::u16string_view folder, std::u16string_view name, std::u16string& path,
                            std::u16string& why, size_t& looked);
// Closes a file GxOpenScriptNamedFile gave, once written, and keeps what tells it from any other
// that takes its name later. False when it was not written whole.
bool GxCloseScriptNamedFile(FILE* file, std::u16string_view path);
// Removes a file GxOpenScriptNamedFile gave whose writing failed, so that no half file stays: its
// name is free again.
void GxDropScriptNamedFile(std::u16string_view path);
// Forgets the files this run made, as a new run knows none (tests).
void GxForgetScriptNamedFiles();
