// Every size a game folder's data can push the engine to, in one place. The folder is someone
// else's data: each of these is checked before memory or disk follows what the folder says, and
// going past one is one log line, a script error or a cut, never an abort. Each bound lies far
// above what a real game holds and far below what the machine has. docs/bounds.md lists them with
// what happens past each; the code that checks a bound names it from here.
#pragma once

#include <cstddef>
#include <cstdint>

// --- Files read whole, by kind (the table kGxFileBounds in core/GxFile.h) ---
// No text file of a real game comes near it.
constexpr uint64_t kGxBoundTextFileBytes = 16u << 20;
// Some ten times the compiled scripts of a long novel.
constexpr uint64_t kGxBoundScriptPackageBytes = 128u << 20;
// The largest picture that decodes (256 MiB of pixels) stored without compression, with room for
// its headers and row filters.
constexpr uint64_t kGxBoundPictureFileBytes = 320u << 20;
constexpr uint64_t kGxBoundMotionProjectBytes = 64u << 20;
constexpr uint64_t kGxBoundImageSetBytes = 64u << 20;
// Every character of 16-bit text has 8 bytes in the map: 512 KiB at most.
constexpr uint64_t kGxBoundFontMapBytes = 4u << 20;
// A save or the permanent data holds the scripts' values: four full arrays of 1,048,576 numbers
// take 56 MiB stored (14 bytes each). The writers keep to the bound too, so that every file the
// game writes loads again.
constexpr uint64_t kGxBoundSavedGameBytes = 64u << 20;
constexpr uint64_t kGxBoundPermanentDataBytes = 64u << 20;
// What a plate of the save and load screens reads of a save: its first bytes, never the whole
// file. They hold the identities of the blocks of its stack (one a call, so at most
// kGxBoundScriptCallDepth: some 300 KiB with the names of a real game's scripts, this bound with
// names of 400 bytes), the save time and the start of the title.
constexpr uint64_t kGxBoundSavePlateHeadBytes = 4u << 20;
// A plate's thumbnail file: the save screen writes a picture of an eighth of the screen, some
// tens of KiB. A larger file, like a picture larger than the plate shows, is drawn as missing.
constexpr uint64_t kGxBoundThumbnailFileBytes = 1u << 20;
// A fixed set of numbers and switches, a few hundred bytes.
constexpr uint64_t kGxBoundOptionsBytes = 1u << 20;
// Some 500,000 members with names of 60 characters, in all open packs together: the keys may
// name one pack many times over.
constexpr uint64_t kGxBoundPackIndexBytes = 64u << 20;
// What the indexes of all open packs take in memory once read (the index blocks, a record and a
// name-map entry for each member, their names twice): some 750,000 members with names of 60
// characters, or 2,000,000 with short ones. A member costs some 140 bytes in memory beside its
// record however small that is, so the index bytes alone do not bound it.
constexpr uint64_t kGxBoundPackMemoryBytes = 384u << 20;

// --- Log files ---
// Each log file: a script that logs in a loop does not fill the disk.
constexpr uint64_t kGxBoundLogFileBytes = 16u * 1024 * 1024;
// A log with less room left than this at the start is cut back to its newest whole lines, at
// most kGxBoundLogKeptBytes, so that every run has room for its own lines.
constexpr uint64_t kGxBoundLogStartRoom = 4u * 1024 * 1024;
constexpr uint64_t kGxBoundLogKeptBytes = 8u * 1024 * 1024;
// Lines logged before the save folder is chosen wait in memory; a start-up that logs more is
// broken anyway, and the count of what was left out is written with the rest.
constexpr size_t kGxBoundLogHeldLines = 512;
constexpr size_t kGxBoundLogHeldUnits = 128 * 1024;

// --- The save folder ---
// The record of the files the engine made in the save folder: a few hundred names (three files a
// slot, the logs, the options and the kept data), rewritten whole when it grows. One larger was
// not written by the engine as it stands, and is looked at as a folder without one.
constexpr uint64_t kGxBoundMadeFilesRecordBytes = 1u << 20;

// --- Pictures ---
// The largest side a picture reader accepts when the caller gives no device limit (with a
// device, its largest texture side).
constexpr uint32_t kGxBoundPictureSide = 16384;
// A decoded picture's pixels, 4 bytes each: 8192 x 8192.
constexpr uint64_t kGxBoundPictureDecodedBytes = 1ull << 28;
// The scans of one progressive JPEG: an encoder writes some ten, one that optimises them a few
// dozen. Each scan walks the whole picture again, so a file of a thousand tiny scans decodes for
// seconds; past this it does not load, refused before its decode.
constexpr int kGxBoundJpegScans = 64;
// The largest side of a texture or movie texture that a layer's stored content may ask for.
constexpr int32_t kGxBoundLayerContentSide = 8192;
// Every texture the device holds at once (render targets and movie textures too), each counted
// with its GL storage and the CPU copy it may keep; less where the GL driver reports less video
// memory. A game at 1024 x 768 holds well under 200 MiB; an 8192 x 8192 picture counts 512 MiB.
constexpr uint64_t kGxBoundTextureBytes = 1ull << 30;
// The glyph atlases' pages together (every font size) take at most this fraction of the texture
// budget, 128 MiB of 1 GiB: a page counts 1 MiB, and a story's few thousand characters at its
// sizes fill some tens of pages. Past it the least recently drawn page is given back, its glyphs
// drawn again when next needed, so that text never leaves backgrounds without room.
constexpr uint64_t kGxBoundGlyphAtlasShareDivisor = 8;
// Pictures remembered as refused by the texture budget, so that one shown again is refused
// without a second line or a second read until it loads or the budget has more room; past this
// many the memory starts afresh (each is then said once more).
constexpr size_t kGxBoundRefusedPictureNames = 4096;

// --- Sounds and movies ---
// The sample rates sound devices play. A rate sizes buffers (a stream buffer holds about four
// seconds) and the mixer's step, so a file's claim beyond these is refused rather than believed.
constexpr uint32_t kGxBoundSoundRateMin = 1000;
constexpr uint32_t kGxBoundSoundRateMax = 384000;
// One sound decoded into memory: a stream header can claim any length, and a sound this long
// (some 25 minutes of 44.1 kHz 16-bit stereo) is played streaming, never from memory.
constexpr uint64_t kGxBoundSoundDecodedBytes = 256ull * 1024 * 1024;
// Every decoded sound held at once: the decoded-sound cache's entries (whose samples the
// fire-and-forget sounds play without a copy), sounds copied whole into a buffer, and the rings
// of the stream channels (about four seconds each). A game's interface sounds take a few MiB
// (the cache starts purging at 20 MiB), a music or voice ring under 1 MiB, 6 MiB at the highest
// rate. Below the bound of one sound above: a sound that long is never held whole.
constexpr uint64_t kGxBoundSoundHeldBytes = 128ull * 1024 * 1024;
// A movie frame's side: a frame costs its size several times over (decoded, converted, queued
// and in the texture pair), so a file's claim beyond this is refused rather than believed.
constexpr uint32_t kGxBoundMovieSide = 4096;
// A movie's sound channels (7.1 surround), mixed down to stereo.
constexpr uint32_t kGxBoundMovieChannels = 8;

// --- Script values and running ---
// What a script can grow; a story's flags, counters, names and tables come to a few megabytes.
// One array's elements: a script index of two billion would otherwise ask for tens of gigabytes
// in one statement.
constexpr int32_t kGxBoundScriptArrayElements = 1 << 20;
// One text's UTF-16 units (32 MiB, some ten times a long novel).
constexpr int32_t kGxBoundScriptTextUnits = 1 << 24;
// Arrays in arrays: as deep as a saved value may nest when it is read back; copying and releasing
// a value recurse once per level.
constexpr int32_t kGxBoundScriptArrayDepth = 1024;
// All script values together, counted as 2 bytes a unit, 16 an element, 32 a text or array:
// eight texts at their bound or sixteen full arrays.
constexpr int64_t kGxBoundScriptTotalBytes = int64_t(256) << 20;
// Calls in calls (the exec stack): far beyond any real script, and a label that calls itself
// without end does not take all memory.
constexpr size_t kGxBoundScriptCallDepth = 10000;
// Terms of one expression nested in each other (brackets, subscripts, arguments, unary
// operators), each a few calls deep: a damaged package with thousands of "(" in one line is
// refused instead of exhausting the stack.
constexpr int32_t kGxBoundScriptExprNesting = 128;
// Cheap statements the main play screen runs in one frame (costly ones fewer, by the work below):
// a script that loops without waiting goes on in the next frame instead of freezing the window.
constexpr int32_t kGxBoundStatementsPerFrame = 10000;
// A frame's script work: what its statements' values copy, compare, join or search, in UTF-16
// units, an array element counting as kGxScriptWorkPerElement (its 16 bytes). Each statement
// counts at least kGxBoundScriptWorkPerStatement, so that kGxBoundStatementsPerFrame cheap ones
// spend the frame's budget; a statement of costly copies spends it alone. Measured: a cheap
// statement takes some 250-350 ns and a unit copied into new memory 0.6-1.1 ns, so the budget is
// 3-5 ms of either.
constexpr uint64_t kGxScriptWorkPerElement = 8;
constexpr uint64_t kGxBoundScriptWorkPerStatement = 512;
constexpr uint64_t kGxBoundScriptWorkPerFrame = uint64_t(kGxBoundStatementsPerFrame) * kGxBoundScriptWorkPerStatement;
// What the engine's own actions charge besides the units they touch, in the same units (about a
// nanosecond each), measured: a folder entry read into a listing (the system's read, its name
// kept and indexed) some 250 ns; a look-up of a file by name (fileexists, filesize, a picture
// tried with each of its extensions: the system's opens and stats on the way) some 10 us.
constexpr uint64_t kGxWorkPerFolderEntry = 256;
constexpr uint64_t kGxWorkPerFileLookup = 8192;
// A token a command block steps over while it reads the script (a stand or text block that runs
// on to the script's end), some 30 ns.
constexpr uint64_t kGxWorkPerScriptToken = 32;
// A unit of story text laid out (its width, the line-breaking rules, its record: some 10-20 ns),
// and a unit of a script's text written into a record (encoded to UTF-8 and CRC'd for a code
// identity, some 5-10 ns).
// A text line's walks are charged to the frame but not against the statement's bound: the text
// bound keeps them, and a line at that bound, laid out whole, would pass it.
constexpr uint64_t kGxWorkPerLaidOutUnit = 16;
constexpr uint64_t kGxWorkPerRecordedUnit = 8;
// A pixel a picture decodes (a PNG's some 5 ns), and a byte a whole-file load reads, as an eighth.
constexpr uint64_t kGxWorkPerPixelDecoded = 4;
// A pixel a stand's blend composites onto the parts below it (a division per channel, some
// 14 ns measured).
constexpr uint64_t kGxWorkPerPixelBlended = 16;
// A pixel of a composed picture stored into its texture (its copy and its upload to the
// device, some 7 ns measured for a stand of 8192 x 8192), and again for its smaller levels.
constexpr uint64_t kGxWorkPerPixelStored = 8;
// How much work a long value operation does between looks at a quit request (about a
// millisecond): a search or copy that runs on is abandoned within that once a quit is asked.
constexpr uint64_t kGxBoundScriptWorkQuitCheck = 1u << 20;
// One statement's own work, its compile and its terms included: sixteen frames' budget (some
// 80 ms), room for a statement that joins two texts into one at the text bound (its operands
// pushed, joined and assigned: four copies of 16 Mi units), while a statement that repeats a
// costly term stops as a script error before a player would notice the frame.
constexpr uint64_t kGxBoundStatementWork = 16 * kGxBoundScriptWorkPerFrame;
// What one statement may charge to the frame alone (GxChargeFrameWork: decodes and whole-file
// reads that the picture and file bounds keep small): one picture at the picture bounds, its
// file read whole and decoded, so that a statement that shows the largest picture allowed runs.
// Past it such work counts against the statement's own bound like any. A stand's parts are
// composed over frames instead (kGxBoundComposeWorkPerFrame), their work never the statement's.
constexpr uint64_t kGxBoundStatementFrameWorkCredit =
    kGxBoundPictureDecodedBytes / 4 * kGxWorkPerPixelDecoded + 2 * (kGxBoundPictureFileBytes / 8);
// The work of one slice of what the engine spreads over frames outside the script: the plates
// of the save and load screens, and the records of a script's code that their checks and the
// kept data need (most of a second of work near the package bound). Half a frame's budget, so
// that a frame with a slice stays near its budget.
constexpr uint64_t kGxWorkSlicePerFrame = kGxBoundScriptWorkPerFrame / 2;
// The parts of one stand block: a layered character has some ten (body, clothes, face, eyes,
// mouth, accessories). A block of more is refused as a script error at its line, before any part
// is read.
constexpr size_t kGxBoundStandParts = 64;
// The distinct pictures the commands of one statement decode ahead together (a background, its
// mask and an event picture's companion are three): a statement that asks more, such as one
// whose picture names change at each of its runs, is stopped with one line rather than run
// again for ever.
constexpr size_t kGxBoundStatementPictures = 64;
// What a stand's composition does in one frame: its parts' reads and decodes (one a frame, at
// its start) and, in bands of rows, their blends, a step at a time until this much picture work
// is done, and the rest in the next frames, the script waiting on the stand's line. A
// statement's bound (some 80 ms): a stand of a few large parts takes a few frames, and no frame
// more than one part's decode or this, whichever is more, and a band of a blend.
constexpr uint64_t kGxBoundComposeWorkPerFrame = kGxBoundStatementWork;

// --- Data kept across plays ("permanent.dat") ---
// A name the kept data records from a script or a table (a gallery picture, a replay label, a
// choice's key): a file title or a label, far beyond the longest path a system takes.
constexpr int32_t kGxBoundKeptNameUnits = 4096;
// The recorded names and flags together, counted as stored (3 bytes a unit, the counts and flag
// words 5 bytes each): a quarter of the file's bound, so that what is kept always saves beside
// the permanent script values. A real game's gallery, replay and read flags take some hundred KiB.
constexpr uint64_t kGxBoundKeptDataBytes = 16u << 20;
// While the game runs, the kept data is looked at and written at most once a second and at most
// once per this many microseconds for each MiB it stores (a game changing it every second does
// not rewrite a large file each second); the quit always writes it.
constexpr int64_t kGxBoundKeptWriteMicrosPerMiB = 1000000;

// --- Text on the screen ---
// What a plate of the save and load screens keeps of a save time or a title, in units: more
// than its line shows (each line is cut to the plate's width once, when the plate is read).
constexpr size_t kGxBoundSavePlateTextUnits = 256;
// What one page of the message window keeps: characters laid out, and units of ruby above them.
// A page that fills the screen holds some 1,500 characters.
constexpr size_t kGxBoundMessagePageChars = 8192;
constexpr size_t kGxBoundMessagePageRubyUnits = 4096;
// Every widget's text is laid out to one page as well (graphics/GxTextLayout.h): at most
// kGxBoundMessagePageChars characters placed, of at most this many units read (the page's
// characters and as many line breaks or characters off the screen).
constexpr size_t kGxBoundLaidOutTextUnits = 2 * kGxBoundMessagePageChars;
// What the texts of one drawn frame read together, and the windows' kept pages draw: a table of
// many long labels, each cut to its page, costs a frame no more than one such label. A screen
// filled with the smallest text holds some 13,000 characters; the widgets of a real screen, a
// few hundred.
constexpr size_t kGxBoundFrameTextUnits = kGxBoundLaidOutTextUnits;
// What the back log keeps of one page, in units (commands included), besides the page's
// kGxBoundMessagePageChars characters.
constexpr size_t kGxBoundBackLogPageUnits = 32768;
// A text log line: each unit moves the pen on by a pixel at least, so no more than twice the
// logical screen's width (1024) can be drawn.
constexpr size_t kGxBoundTextLogLineUnits = 2 * 1024;
// A font size from the settings: a glyph of each size is drawn into one cell of a 512-pixel
// glyph atlas page.
constexpr int32_t kGxBoundFontSizeMin = 1;
constexpr int32_t kGxBoundFontSizeMax = 511;

// --- Folders looked up without regard to case ---
// One folder's listing, kept to find names whose case differs from the disk's: a game's largest
// folders (voices) hold tens of thousands of files. A folder past either bound is said once and
// then only names spelt as on the disk are found in it.
constexpr size_t kGxBoundFolderListingEntries = 65536;
constexpr size_t kGxBoundFolderListingBytes = 4u << 20;
// The listings kept at once, by what they hold in memory (names and some 24 bytes an entry);
// the least recently used go first. A listing stays until the engine writes in its folder.
constexpr uint64_t kGxBoundFolderListingsHeldBytes = 32u << 20;

// --- Tables and projects ---
// A size or client position of the UI module table, either side of 0: far beyond any screen, and
// small enough that the widgets' sums of them (centring, placing buttons) stay in range.
constexpr int32_t kGxBoundUIExtent = 32767;
// The sub-layers of one character's stand picture: the main play screen makes that many for each
// character at start-up.
constexpr int32_t kGxBoundCharSubLayers = 256;
// The editor's stages of one motion project: their list elements hold no values, so their count
// is bounded by this instead of by the bytes of the file.
constexpr uint32_t kGxBoundMotionStages = 65536;
// Every motion project and image set held at once (the effect pool, the shared image sets, the
// layers showing them), counted as what their decoded form takes in memory (page textures count
// in the texture budget). A project of the bound above decodes to some 60-250 MiB; the demo's
// sets take well under 1 MiB, and a large commercial game's effect table of 80 motions with its
// characters' motions some tens of MiB.
constexpr uint64_t kGxBoundMotionHeldBytes = 256ull * 1024 * 1024;
// What the layer snapshots of one shown motion (its nested motions included) may take of that
// budget: a layer snapshot is some 700 bytes, so 32 MiB is some 48,000 of them, whose evaluation
// (kGxWorkPerMotionLayer each) is within a frame's work. A motion that shows itself in each of
// its 16 layers would build a million.
constexpr uint64_t kGxBoundMotionSnapShotShareDivisor = 8;
constexpr uint64_t kGxWorkPerMotionLayer = 64;

// Timed actions queued on actors (fades, moves, waits): on one actor, both queues together, and
// on all actors at once. A story queues a few at a time; a loop that never waits would queue
// thousands a frame. Past either a new action is refused (one line until half have ended), and a
// saved game holds no more than these.
constexpr size_t kGxBoundActorActions = 1024;
constexpr size_t kGxBoundActionsHeld = 16384;

// --- Settings ---
// "APP_SAVEDIR": the longest name of one folder that file systems take, in the native encoding.
constexpr size_t kGxBoundSaveDirNameBytes = 255;
// A file name as long as this, in UTF-16 units, is never there: each unit takes a byte at least,
// and the system takes no name of PATH_MAX (4096) bytes or more, whatever its components. It is
// missing at once, before it is split, looked up or tried with an extension.
constexpr size_t kGxBoundFileNameUnits = 4096;

// --- What a script writes ---
// One variable dump ("dump", the debug keys' dumps): a story's variables dump to kilobytes; a
// dump cut here ends with a line saying so.
constexpr uint64_t kGxBoundDumpFileBytes = 16u << 20;
// Files a script names itself (its dumps, in the save folder's "dump/"): those one run makes, and
// those the folder holds. A debugging script needs a few; a loop of new names, or runs that each
// leave new ones, stop here instead of filling the disk.
constexpr size_t kGxBoundScriptNamedFiles = 16;
