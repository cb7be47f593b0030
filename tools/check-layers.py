#!/usr/bin/env python3
"""Checks that every #include "..." of the engine runs down the folder order, or stays level.

A folder includes its own headers and those below it. Where a lower folder needs something of a
higher one, the lower one declares the small record, interface or hook it needs and the higher
one fills it at start-up; an include that runs up instead is reported here as

    file:line: includes <header> (<from level> -> <to level>)

and makes the check exit 1, unless it is in EXCEPTIONS below with its reason. --count prints the
upward includes by pair of levels instead of one line each (the exit status is the same).

--levels prints the level of every engine file instead (to review the table below).

--symbols BUILD_DIR checks the built folder libraries (libgx_*.a) instead: a function, object,
type info or vtable that a library uses must be defined in that library or a lower one. This
catches what no include shows: a declaration in a lower header whose definition lives higher up,
or a cast to a higher class (run it over a sanitizer build too: its checks name type info). Each use that runs up is
reported as

    libgx_<lib>.a(<object>): uses <symbol> of libgx_<lib>.a (<from level> -> <to level>)

It also checks the one door to the file system: outside the door's own files
(platform/os/GxPosixDoor.cpp, GxPosixFile.cpp, GxPosixSafeWrite.cpp), no engine file opens,
makes, renames or removes a file by itself (open, fopen, a file stream, std::filesystem, opendir,
rename, unlink, mkdir, a library's own file opening...). Each call that does is reported as

    file:line: opens a file outside the door: <the line>

and makes the check exit 1, unless it is in DOOR_EXCEPTIONS below with its reason.

Usage: tools/check-layers.py [--count | --levels | --symbols BUILD_DIR] [--root DIR]
"""

import argparse
import os
import re
import subprocess
import sys

# The engine's folders from the ground up, each at its own level (its sub-folders are parts of it);
# a folder includes its own headers and those of the folders before it. platform/ and core/ are
# one level, the foundation: core's files and clock sit on platform's file and clock services, and
# platform logs and converts text through core. The three in the middle are ordered by what they
# are built on: the script runtime needs nothing of the others; sound, movie and input need the
# graphics (movie textures); layers show movies. Widgets are made of layers; the screen base
# creates widgets; the game's settings, state and commands drive the screens' base; the fifteen
# screens are built on the game; app/ is the program's wiring.
LEVELS = [
    ("foundation", ["platform", "core"]),
    ("graphics", ["graphics"]),
    ("task", ["task"]),
    ("moa", ["moa"]),
    ("media", ["media"]),
    ("layer", ["layer"]),
    ("ui", ["ui"]),
    ("screen", ["screen"]),
    ("game", ["game"]),
    ("seq", ["seq"]),
    ("wiring", ["app"]),
]
FOLDER_LEVELS = {folder: level for level, folders in LEVELS for folder in folders}
LEVEL_RANK = {level: i for i, (level, _) in enumerate(LEVELS)}
ENGINE_DIRS = [folder for _, folders in LEVELS for folder in folders]
SOURCE_SUFFIXES = (".cpp", ".h")

# Upward includes that are allowed, as (including file, included header) -> reason. An entry is
# allowed only where a Part forces the include; each one says why. Aim for none.
EXCEPTIONS = {
}

# The files that are the door: the only engine code that names a path to the file system.
DOOR_FILES = {
    "platform/os/GxPosixDoor.cpp",
    "platform/os/GxPosixDoor.h",
    "platform/os/GxPosixFile.cpp",
    "platform/os/GxPosixFile.h",
    "platform/os/GxPosixSafeWrite.cpp",
    "platform/os/GxPosixSafeWrite.h",
}

# Calls that open, make, rename or remove a file by a path, or read a folder by one.
DOOR_CALL_RE = re.compile(
    r"(?<![\w.>:])(?:std::)?(?:fopen|fopen64|freopen|open|open64|openat|openat2|creat|opendir|fdopendir|scandir|"
    r"rename|renameat|renameat2|unlink|unlinkat|rmdir|mkdir|mkdirat|mkfifo|link|linkat|symlink|symlinkat|truncate|"
    r"remove)\s*\("
    r"|\bstd::(?:i|o)?fstream\b|std::filesystem|#\s*include\s*<filesystem>"
    r"|\bGxPosixOpenSystemFile\s*\(|\bSYS_openat2?\b|\bFT_New_Face\b|\bSDL_RWFromFile\b|\bIMG_Load\b|\bFcConfigAppFontAdd"
    r"|\bavformat_open_input\s*\([^,]*,(?!\s*nullptr)")
# Algorithm calls that share a name with a file call (std::remove over iterators), and members.
DOOR_NOT_A_CALL_RE = re.compile(r"std::remove\s*\([^)]*\bbegin\(|\.\s*(?:open|remove)\s*\(|->\s*open\s*\(")

# The person's own paths, which the game names none of, opened outside the door: (file, a
# fragment of the line) -> reason. Each one is a path given by the person who starts the engine,
# or the system's, never a name a game chose.
DOOR_EXCEPTIONS = {
    ("platform/harness/GxHeadless.cpp", "std::ifstream f(m_Options.inputScriptPath"):
        "GX_INPUT_SCRIPT: the input script the person starting the engine names",
    ("platform/harness/GxHeadless.cpp", "open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW"):
        "GX_SCREENSHOT and the input script's screenshot: the picture file the person starting the engine "
        "names (written without following a link there)",
    ("platform/audio/GxMixer.cpp", "std::ofstream file(m_Path"):
        "GX_AUDIO_CAPTURE: the sound capture file the person starting the engine names",
    ("platform/window/GxSdlWindow.cpp", "open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)"):
        "the one-instance lock file in the runtime folder ($XDG_RUNTIME_DIR or /tmp), named by the title",
    ("platform/window/GxSdlWindow.cpp", "mkdir(native.c_str(), 0777)"):
        "the documents folder's path to the save folder, made at start-up before the door holds it; "
        "the save folder in the game folder is made through the door",
    ("platform/os/GxTermination.cpp", 'opendir("/proc")'):
        "/proc: the processes that hold the lock, not a file of the game",
    ("platform/os/GxTermination.cpp", 'fopen(path.c_str(), "re")'):
        "/proc/<pid>/status, not a file of the game",
    ("platform/os/GxProcess.cpp", "std::ifstream in(path, std::ios::binary)"):
        "the desktop's editor settings (~/.config/mimeapps.list and its .desktop files) for the "
        "developer's editor, the person's own configuration",
    ("platform/font/GxGlyphRasterizer.cpp", "GxPosixOpenSystemFile(path)"):
        "the system's font files that fontconfig found (the game names a family, never a file)",
    ("game/GxCommandsSystem.cpp", "if (auto open = GxGetSystemDialogHooks().openUserDialog) open("):
        "a dialog hook named open, not a file",
    ("seq/SeqScreenCommon.cpp", "plate->SetEnabled(open(row))"):
        "a lambda named open (whether a plate opens), not a file",
}

INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def level_of(path):
    return FOLDER_LEVELS.get(path.split("/", 1)[0]) if "/" in path else None


def engine_files(root):
    for top in ENGINE_DIRS:
        base = os.path.join(root, top)
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")


def resolve(root, including, header):
    """The included file relative to the root: from the root first (the engine's own style),
    then from the including file's folder; None for a file outside the engine."""
    for candidate in (header, os.path.join(os.path.dirname(including), header)):
        candidate = os.path.normpath(candidate).replace(os.sep, "/")
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def upward_includes(root):
    rank = LEVEL_RANK
    found = []
    for path in engine_files(root):
        from_level = level_of(path)
        if from_level is None:
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE_RE.match(line)
                if not m:
                    continue
                target = resolve(root, path, m.group(1))
                to_level = level_of(target) if target else None
                if to_level is None or rank[to_level] <= rank[from_level]:
                    continue
                found.append((path, number, m.group(1), from_level, to_level))
    return found


def door_bypasses(root):
    """(path, line number, line) of every call outside the door that opens a file by itself, and
    the exceptions that matched none."""
    found, used = [], set()
    for path in engine_files(root):
        if path in DOOR_FILES:
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                # What a string or a comment says is not a call.
                code = re.sub(r'"(?:\\.|[^"\\])*"', '""', line).split("//", 1)[0]
                if not DOOR_CALL_RE.search(code) or DOOR_NOT_A_CALL_RE.search(code) and not re.search(
                        r"(?<![\w.>:])(?:fopen|open|opendir|rename|unlink|mkdir)\s*\(", code):
                    continue
                excused = [k for k in DOOR_EXCEPTIONS if k[0] == path and k[1] and k[1] in line]
                if excused:
                    used.update(excused)
                    continue
                found.append((path, number, line.strip()))
    # An exception whose file is there but whose call is gone is stale (a tree of other files, as
    # the check's own tests make, has none of them).
    stale = [k for k in DOOR_EXCEPTIONS if k not in used and os.path.isfile(os.path.join(root, k[0]))]
    return found, stale


def library_symbols(path):
    """(defined, used): the global symbols the archive's members define, and for each member the
    symbols it uses but does not define."""
    out = subprocess.run(["nm", "-A", path], capture_output=True, text=True, check=True).stdout
    defined, used = set(), {}
    for line in out.splitlines():
        # "<archive>:<member>:<value> <kind> <symbol>"; the value is blank for a used symbol.
        member, _, rest = line[len(path) + 1:].partition(":")
        fields = rest.split()
        if len(fields) < 2:
            continue
        kind, symbol = fields[-2], fields[-1]
        if kind == "U":
            used.setdefault(member, set()).add(symbol)
        elif kind.isupper() or kind == "u":  # global (weak and unique ones too); lower case is local
            defined.add(symbol)
    return defined, used


def upward_symbols(build):
    rank = LEVEL_RANK
    libraries = {}
    for name, level in FOLDER_LEVELS.items():
        path = os.path.join(build, f"libgx_{name}.a")
        if not os.path.isfile(path):
            raise SystemExit(f"check-layers: {path} is not built")
        libraries[name] = (level, *library_symbols(path))
    found = []
    for name, (level, _, used) in libraries.items():
        # What this library may use: its own level and below.
        allowed = set()
        for other_level, defined, _ in libraries.values():
            if rank[other_level] <= rank[level]:
                allowed |= defined
        for member, symbols in sorted(used.items()):
            for symbol in sorted(symbols - allowed):
                owners = [n for n, (lv, defined, _) in libraries.items() if symbol in defined]
                if owners:
                    owner = min(owners, key=lambda n: rank[libraries[n][0]])
                    found.append((f"libgx_{name}.a({member})", symbol, f"libgx_{owner}.a", level,
                                  libraries[owner][0]))
    return found


def demangle(symbols):
    try:
        out = subprocess.run(["c++filt"], input="\n".join(symbols), capture_output=True, text=True).stdout
        names = out.split("\n")
        return names if len(names) >= len(symbols) else list(symbols)
    except OSError:
        return list(symbols)


def check_symbols(build):
    found = upward_symbols(build)
    names = demangle([f[1] for f in found])
    for (where, _, owner, a, b), name in zip(found, names):
        print(f"{where}: uses {name} of {owner} ({a} -> {b})")
    if found:
        print(f"check-layers: {len(found)} uses of a higher library's symbols; a lower folder declares "
              "what it needs and the higher one fills it at start-up", file=sys.stderr)
        return 1
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--count", action="store_true", help="print counts by pair of levels")
    parser.add_argument("--levels", action="store_true", help="print the level of every engine file")
    parser.add_argument("--symbols", metavar="BUILD_DIR", help="check the built folder libraries instead")
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."),
                        help="the engine's source folder (default: this script's parent)")
    args = parser.parse_args()
    root = os.path.abspath(args.root)

    if args.symbols:
        return check_symbols(args.symbols)

    if args.levels:
        for path in engine_files(root):
            print(f"{level_of(path) or '?':>10}  {path}")
        return 0

    bypasses, stale_door = door_bypasses(root)
    for path, number, line in bypasses:
        print(f"{path}:{number}: opens a file outside the door: {line}")
    for path, fragment in stale_door:
        print(f"check-layers: door exception no longer needed: {path}: {fragment}", file=sys.stderr)
    if bypasses:
        print(f"check-layers: {len(bypasses)} calls open a file outside the door; every file of a game is "
              "opened through platform/os/GxPosixDoor.h (or listed in DOOR_EXCEPTIONS with its reason)",
              file=sys.stderr)

    found = upward_includes(root)
    unexcused = [u for u in found if (u[0], u[2]) not in EXCEPTIONS]
    stale = [k for k in EXCEPTIONS if k not in {(u[0], u[2]) for u in found}]

    if args.count:
        pairs = {}
        for path, _, _, a, b in unexcused:
            pairs.setdefault((a, b), set()).add(path)
        by_pair = {}
        for u in unexcused:
            by_pair[(u[3], u[4])] = by_pair.get((u[3], u[4]), 0) + 1
        rank = LEVEL_RANK
        for key in sorted(by_pair, key=lambda k: (rank[k[0]], rank[k[1]])):
            print(f"{key[0]:>10} -> {key[1]:<10} {by_pair[key]:4d} includes in {len(pairs[key]):3d} files")
        files = len({u[0] for u in unexcused})
        print(f"{'total':>24} {len(unexcused):4d} includes in {files:3d} files"
              f" ({len(found) - len(unexcused)} excepted)")
    else:
        for path, number, header, a, b in unexcused:
            print(f"{path}:{number}: includes {header} ({a} -> {b})")
    for path, header in stale:
        print(f"check-layers: exception no longer needed: {path} includes {header}", file=sys.stderr)

    if unexcused:
        if not args.count:
            print(f"check-layers: {len(unexcused)} upward includes; a lower folder declares what it "
                  "needs and the higher one fills it at start-up", file=sys.stderr)
        return 1
    return 1 if bypasses or stale_door else 0


if __name__ == "__main__":
    sys.exit(main())
