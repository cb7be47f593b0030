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
(platform/os/GxPosixDoor.cpp, GxPosixFile.cpp, GxPosixSafeWrite.cpp, GxPosixMadeFiles.cpp), no
engine file opens, makes, renames, removes, looks at or starts a file by its path itself (open, fopen, a file
stream, std::filesystem, opendir, stat, access, rename, unlink, mkdir, syscall, dlopen, a
library's own file opening: SDL_RWFromFile, avio_open, FT_New_Face...). It reads the sources of
every kind (.cpp, .cc, .c, .h, .hpp, .inc, .ipp...) with comments and strings left out, a call
split over lines included; each call is reported as

    file:line: opens a file outside the door: <the line>

With --symbols it reads what the linker sees as well: every function that takes a path which an
object of a folder library uses (its undefined symbols, as nm lists them: libc, the C++ file
streams and std::filesystem, SDL, FFmpeg, FreeType, fontconfig, libpng, vorbisfile), so that
no spelling of a call passes (a using-declaration, a macro, a file type the text check misses):

    libgx_<lib>.a(<object>): opens a file outside the door: <function> (<source>)

Either makes the check exit 1, unless the file is one of the door's or the use is in
DOOR_ALLOWED below with its reason. What a symbol cannot tell (an argument: avformat_open_input
with a path or with the engine's own reader) and what the linker never sees (a function looked
up by dlsym) is the text check's.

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
SOURCE_SUFFIXES = (".cpp", ".cc", ".cxx", ".c", ".h", ".hpp", ".hh", ".hxx", ".inc", ".ipp", ".inl", ".tcc", ".ixx",
                   ".cppm")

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
    "platform/os/GxPosixMadeFiles.cpp",
    "platform/os/GxPosixMadeFiles.h",
    "platform/os/GxPosixSafeWrite.cpp",
    "platform/os/GxPosixSafeWrite.h",
}

# The C library's functions that take a path (to open, make, rename, remove, look at, list or
# start a file), under their plain, large-file and fortified names.
PATH_FUNCTIONS = {
    "open", "open64", "__open_2", "__open64_2", "openat", "openat64", "__openat_2", "__openat64_2", "creat",
    "creat64", "fopen", "fopen64", "freopen", "freopen64", "opendir", "scandir", "scandir64", "scandirat", "nftw",
    "nftw64", "ftw", "ftw64", "glob", "glob64", "rename", "renameat", "renameat2", "unlink", "unlinkat", "remove",
    "rmdir", "mkdir", "mkdirat", "mkfifo", "mkfifoat", "mknod", "mknodat", "__xmknod", "__xmknodat", "symlink",
    "symlinkat", "link", "linkat", "truncate", "truncate64", "stat", "stat64", "lstat", "lstat64", "fstatat",
    "fstatat64", "__xstat", "__xstat64", "__lxstat", "__lxstat64", "__fxstatat", "__fxstatat64", "statx", "statfs",
    "statfs64", "statvfs", "statvfs64", "pathconf", "access", "faccessat", "euidaccess", "eaccess", "realpath",
    "__realpath_chk", "canonicalize_file_name", "readlink", "readlinkat", "__readlink_chk", "__readlinkat_chk",
    "chmod", "fchmodat", "lchmod", "chown", "lchown", "fchownat", "utime", "utimes", "lutimes", "utimensat",
    "futimesat", "chdir", "chroot", "mkstemp", "mkstemp64", "mkostemp", "mkostemp64", "mkstemps", "mkostemps",
    "mkdtemp", "tmpnam", "tempnam", "name_to_handle_at", "inotify_add_watch", "setxattr", "lsetxattr", "getxattr",
    "lgetxattr", "listxattr", "llistxattr", "removexattr", "lremovexattr", "dlopen", "dlmopen", "execv", "execve",
    "execvp", "execvpe", "execl", "execlp", "execle", "posix_spawn", "posix_spawnp",
    # Any system call may be one that takes a path (SYS_open, SYS_openat2).
    "syscall",
}
# The outside libraries' functions that open a file by its path themselves.
LIBRARY_PATH_FUNCTIONS = {
    "SDL_RWFromFile", "SDL_LoadFile", "SDL_LoadObject",                        # SDL_LoadBMP, SDL_LoadWAV: macros
    "avio_open", "avio_open2", "avformat_open_input", "avio_open_dir", "avio_check", "av_file_map",  # FFmpeg
    "FT_New_Face", "FT_Attach_File",                                           # FreeType
    "FcConfigAppFontAddFile", "FcConfigAppFontAddDir", "FcConfigParseAndLoad", "FcFileScan", "FcDirScan",
    "FcFreeTypeQuery",                                                         # fontconfig
    "png_image_begin_read_from_file", "png_image_write_to_file",             # libpng (png_init_io takes a FILE*)
    "ov_fopen",                                                                # vorbisfile
    "IMG_Load",
}
# C++ names (demangled) that open a file by its path, with the name a report and an exception
# give them.
CXX_PATH_SYMBOLS = [
    (re.compile(r"^std::basic_filebuf<.*>::open\("), "a file stream"),
    (re.compile(r"^std::(?:__cxx11::)?basic_(?:i|o)?fstream<.*>::(?:open|basic_(?:i|o)?fstream)\("
                r"(?!\)|std::(?:__cxx11::)?basic_(?:i|o)?fstream<)"), "a file stream"),
    (re.compile(r"^std::(?:__fs::|__cxx11::)?filesystem::"), "std::filesystem"),
    (re.compile(r"^GxPosixOpenSystemFile\("), "GxPosixOpenSystemFile"),
]

# Calls that open, make, rename, remove, look at or start a file by a path, or read a folder by
# one; and the libraries' own file opening (also names a table of dlsym'd functions holds).
_CALLS = sorted((PATH_FUNCTIONS - {"syscall"}) | {"openat2", "fdopendir"}, key=lambda n: (-len(n), n))
DOOR_CALL_RE = re.compile(
    r"(?<![\w.>:$])(?:::|std::)?(?:" + "|".join(_CALLS) + r")\s*\("
    r"|(?<![\w.>:$])(?:::)?syscall\s*\(|\bSYS_\w+"
    r"|\bstd::(?:__cxx11::)?(?:basic_)?(?:i|o)?fstream\b|\bstd::(?:basic_)?filebuf\b|\bstdio_filebuf\b"
    r"|\bstd::(?:__fs::)?filesystem\b|#\s*include\s*<filesystem>"
    r"|\bGxPosixOpenSystemFile\s*\("
    r"|\b(?:" + "|".join(sorted(LIBRARY_PATH_FUNCTIONS - {"avformat_open_input"})) + r"|SDL_LoadBMP|SDL_LoadWAV|"
    r"SDL_SaveBMP)\b"
    r"|\bavformat_open_input\s*\([^,]*,(?!\s*(?:nullptr|NULL|0)\s*,)")
# An algorithm that shares a name with a file call (std::remove over iterators).
DOOR_NOT_A_CALL_RE = re.compile(r"std::remove\s*\([^;]*?\bbegin\(")

# Uses outside the door that are allowed: each is a path given by the person who starts the
# engine, or the system's, never a name a game chose. (file, a fragment of the line the text check
# sees, the function the symbol check sees or None) -> reason.
WHY_LOCK = "the one-instance lock file in the runtime folder ($XDG_RUNTIME_DIR or /tmp), named by the title"
WHY_PROGRAMS = ("the developer's programs (the text editor, the script compiler) found on $PATH and started, "
                "switched on by the person starting the engine (GX_DEVELOPER=1), never by the game")
WHY_LIBRARIES = "the system's own libraries by their sonames (FFmpeg, X11, GLX), loaded when they are there"
DOOR_ALLOWED = {
    ("platform/harness/GxHeadless.cpp", "std::ifstream f(m_Options.inputScriptPath", "a file stream"):
        "GX_INPUT_SCRIPT: the input script the person starting the engine names",
    ("platform/harness/GxHeadless.cpp", "open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW", "open"):
        "GX_SCREENSHOT and the input script's screenshot: the picture file the person starting the engine names "
        "(written without following a link there)",
    ("platform/harness/GxHeadless.cpp", "open(m_Options.progressPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW",
     "open"): "GX_PROGRESS: the progress file the person starting the engine names (not through a link there)",
    ("platform/audio/GxMixer.cpp", "std::ofstream file(m_Path", "a file stream"):
        "GX_AUDIO_CAPTURE: the sound capture file the person starting the engine names",
    ("platform/window/GxSdlWindow.cpp", "open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)", "open"): WHY_LOCK,
    ("platform/window/GxSdlWindow.cpp", "stat(runtime, &st)", "stat"): WHY_LOCK,
    ("platform/window/GxSdlWindow.cpp", "mkdir(native.c_str(), 0777)", "mkdir"):
        "the documents folder's path to the save folder, made at start-up before the door holds it; "
        "the save folder in the game folder is made through the door",
    ("platform/os/GxTermination.cpp", 'opendir("/proc")', "opendir"):
        "/proc: the processes that hold the lock, not a file of the game",
    ("platform/os/GxTermination.cpp", 'fopen(path.c_str(), "re")', "fopen"): "/proc/<pid>/status, not a file of the game",
    ("platform/os/GxTermination.cpp", "unlink(temp.c_str())", "unlink"):
        "the quit watchdog's end removes the temporary files the engine made for the writes it cuts (their own "
        "full paths, made new in the save folder); it cannot wait on the door's locks, which the stuck main "
        "thread may hold",
    ("platform/os/GxProcess.cpp", "std::ifstream in(path, std::ios::binary)", "a file stream"):
        "the desktop's editor settings (~/.config/mimeapps.list and its .desktop files) for the developer's "
        "editor, the person's own configuration",
    ("platform/os/GxProcess.cpp", "access(candidate.c_str(), X_OK)", "access"): WHY_PROGRAMS,
    ("platform/os/GxProcess.cpp", "posix_spawnp(&pid, program.c_str()", "posix_spawnp"): WHY_PROGRAMS,
    ("platform/font/GxGlyphRasterizer.cpp", "GxPosixOpenSystemFile(path)", "GxPosixOpenSystemFile"):
        "the system's font files that fontconfig found (the game names a family, never a file)",
    ("platform/movie/GxMovieDecoder.cpp", "dlopen(name, RTLD_NOW | RTLD_LOCAL)", "dlopen"): WHY_LIBRARIES,
    ("platform/window/GxSdlX11.cpp", 'dlopen("libX11.so.6"', "dlopen"): WHY_LIBRARIES,
    ("platform/gl/GxGLAdapter.cpp", "dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)", "dlopen"): WHY_LIBRARIES,
    ("game/GxCommandsSystem.cpp", "if (auto open = GxGetSystemDialogHooks().openUserDialog) open(", None):
        "a dialog hook named open, not a file",
    ("seq/SeqScreenCommon.cpp", "plate->SetEnabled(open(row))", None):
        "a lambda named open (whether a plate opens), not a file",
}
# The same by the text, (file, fragment), and by the symbols, (file, function).
DOOR_EXCEPTIONS = {(path, fragment): why for (path, fragment, _), why in DOOR_ALLOWED.items()}
DOOR_SYMBOL_EXCEPTIONS = {(path, function): why for (path, _, function), why in DOOR_ALLOWED.items() if function}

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


def code_only(text):
    """The text with comments, string and character literals blanked (line breaks kept, so that
    line numbers stay), for the door's check: what a string or a comment says is not a call."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^()\\\s]{0,16})\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i + m.end())
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""' + re.sub(r"[^\n]", "", text[i:j]))
            i = j
        elif c in "\"'" and not (c == "'" and i > 0 and text[i - 1].isalnum()):
            # (a digit separator, 1'000, is no character literal)
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def door_bypasses(root):
    """(path, line number, line) of every call outside the door that opens a file by itself, and
    the exceptions that matched none."""
    found, used = [], set()
    for path in engine_files(root):
        if path in DOOR_FILES:
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        lines = text.split("\n")
        code = code_only(text)
        algorithms = [m.span() for m in DOOR_NOT_A_CALL_RE.finditer(code)]
        reported = set()
        for m in DOOR_CALL_RE.finditer(code):
            if any(a <= m.start() < b for a, b in algorithms):
                continue
            number = code.count("\n", 0, m.start()) + 1
            line = lines[number - 1]
            excused = [k for k in DOOR_EXCEPTIONS if k[0] == path and k[1] and k[1] in line]
            if excused:
                used.update(excused)
                continue
            if number not in reported:
                reported.add(number)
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


def path_function(symbol, demangled):
    """The name of the function that takes a path which the symbol is, or None."""
    name = symbol.split("@", 1)[0]
    if name in PATH_FUNCTIONS or name in LIBRARY_PATH_FUNCTIONS:
        return name
    for pattern, label in CXX_PATH_SYMBOLS:
        if pattern.search(demangled):
            return label
    return None


def source_of(root, folder, member):
    """The engine file an archive member was compiled from ("GxFile.cpp.o" below the folder), or None."""
    source = member[:-2] if member.endswith(".o") else member
    found = []
    for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
        if source in filenames:
            found.append(os.path.relpath(os.path.join(dirpath, source), root).replace(os.sep, "/"))
    return found[0] if len(found) == 1 else None


def door_symbol_bypasses(build, root):
    """(archive(member), function, source) of every use of a function that takes a path outside
    the door's objects, and the exceptions whose object no longer uses its function."""
    found, used, members = [], set(), set()
    archives = {folder: library_symbols(os.path.join(build, f"libgx_{folder}.a"))[1] for folder in FOLDER_LEVELS}
    mangled = sorted({sym for uses in archives.values() for symbols in uses.values() for sym in symbols
                      if sym.startswith("_Z")})
    readable = dict(zip(mangled, demangle(mangled)))
    for folder, uses in archives.items():
        archive = f"libgx_{folder}.a"
        for member, symbols in sorted(uses.items()):
            source = source_of(root, folder, member)
            members.add(source)
            if source in DOOR_FILES:
                continue
            functions = sorted({f for f in (path_function(sym, readable.get(sym, sym)) for sym in symbols) if f})
            for function in functions:
                if (source, function) in DOOR_SYMBOL_EXCEPTIONS:
                    used.add((source, function))
                    continue
                found.append((f"{archive}({member})", function, source))
    stale = [k for k in DOOR_SYMBOL_EXCEPTIONS if k not in used and k[0] in members]
    return found, stale


def check_symbols(build, root):
    bypasses, stale = door_symbol_bypasses(build, root)
    for where, function, source in bypasses:
        print(f"{where}: opens a file outside the door: {function}" + (f" ({source})" if source else ""))
    for source, function in stale:
        print(f"check-layers: door exception no longer needed: {source}: {function}", file=sys.stderr)
    if bypasses:
        print(f"check-layers: {len(bypasses)} uses of a function that opens a file outside the door; every "
              "file of a game is opened through platform/os/GxPosixDoor.h (or listed in DOOR_ALLOWED "
              "with its reason)", file=sys.stderr)
    found = upward_symbols(build)
    names = demangle([f[1] for f in found])
    for (where, _, owner, a, b), name in zip(found, names):
        print(f"{where}: uses {name} of {owner} ({a} -> {b})")
    if found:
        print(f"check-layers: {len(found)} uses of a higher library's symbols; a lower folder declares "
              "what it needs and the higher one fills it at start-up", file=sys.stderr)
        return 1
    return 1 if bypasses or stale else 0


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
        return check_symbols(args.symbols, root)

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
              "opened through platform/os/GxPosixDoor.h (or listed in DOOR_ALLOWED with its reason)",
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
