// The interface through which the executor calls builtins.
//
// A script calls a builtin by name; the compiled package gives each name an index, and the
// executor hands index, name and arguments to one virtual call. The generic builtins and the
// game's command set derive from this.
#pragma once

#include <cstdint>
#include <string_view>

#include "moa/GxMoaExec.h"

class GxMoaVariable;
class GxMoaWorker;
class GxMoaScriptEntity;

// One argument of a builtin or a game command as an author writes it, for the command reference
// (docs/commands.md is made from these descriptions): its name, the kind of value it is read as
// (one word of the reference's list: "text", "integer", "number", "ms", "flag", ...), what an
// argument not given means (null: it must be given, or leaving it out is told in its meaning),
// and what it is for. An unused entry has no name.
struct GxMoaArgDoc
{
    const char* name = nullptr;
    const char* kind = nullptr;
    const char* absent = nullptr;
    const char* meaning = nullptr;
};

// The kinds of value of the command reference, shared by the builtins' and the game commands'
// descriptions.
namespace gxargkind {
inline constexpr const char* kAny = "any";
inline constexpr const char* kText = "text";
inline constexpr const char* kInt = "integer";
inline constexpr const char* kNumber = "number";
inline constexpr const char* kMs = "ms";
inline constexpr const char* kFlag = "flag";
inline constexpr const char* kColour = "colour";
inline constexpr const char* kMask = "mask";
inline constexpr const char* kX = "x";
inline constexpr const char* kY = "y";
inline constexpr const char* kLabel = "label";
inline constexpr const char* kCharacter = "character";
inline constexpr const char* kSeconds = "seconds since 1970";
}  // namespace gxargkind

class GxMoaBuiltin
{
public:
    virtual ~GxMoaBuiltin() = default;

    // args: an Array whose element 0 is the first argument written in the script. entity: the
    // script entity of the executing statement, or null. execStack: the worker's exec stack,
    // which the builtin may change (jumps, calls, returns) through the worker. result: Null on
    // entry; the builtin stores its value there. False when the builtin failed or does not
    // exist: the executor reports it and stops the script.
    virtual bool CallBuiltin(std::u16string_view name, int32_t index, GxMoaVariable& args, GxMoaWorker& worker,
                             GxMoaScriptEntity* entity, GxMoaExecStack& execStack, GxMoaVariable& result) = 0;
};
