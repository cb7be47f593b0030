/*
 * Builds the authors' command reference as Markdown from the engine's own tables. GxCommandsPage
 * writes a fixed introduction, a table of argument kinds from kKinds and a list of looked-up name
 * kinds from kNameKinds. GameCommands then walks the game's command words in table order and opens
 * a section heading each time a word's band changes. Builtins walks the language builtins the same
 * way. Each entry is built by GameCommand, or inline in Builtins: heading, signature, summary,
 * argument table and result line. Two small queries report whether a kind or a band has its
 * explanation here.
 */
#include "tests/support/GxCommandsPage.h"

#include <iterator>
#include <string>
#include <vector>

#include "core/GxString.h"
#include "game/GxCommandNeeds.h"
#include "game/GxGameCommand.h"
#include "moa/GxMoaBuiltinDefault.h"

namespace {

// One row of the page's kinds table.
struct Kind
{
    // Matched by exact, case-sensitive text in GxCommandsPageExplainsKind.
    const char* kind;
    // Markdown for the second column; Cell escapes any pipe in it.
    const char* written;
};

// Every kind of value an argument is read as, in the order the page explains them.
const Kind kKinds[] = {
    {"text", "a string, `\"sky\"`; a number given is read as its digits"},
    {"integer", "a whole number, `3`, `-1` or `0x1F`; a text given is read as the number it starts with"},
    {"number", "a number with or without a fraction, `1.5`"},
    {"ms", "a time in milliseconds, a whole number"},
    {"flag", "0 for no, any other whole number for yes"},
    {"colour", "`0xRRGGBB`, such as `0xFF7070`; always drawn opaque"},
    {"mask", "the inputs that may end the wait early, added up: 2 a click, 8 a step of the skip mode (15 both, 0 "
             "neither: the wait runs to its end)"},
    {"x", "pixels from the left edge of the 1024 x 768 screen, or `\"L\"`, `\"M\"`, `\"R\"`: at the left edge, "
          "centred, at the right edge, for the picture's width"},
    {"y", "pixels from the top, or `\"T\"`, `\"M\"`, `\"B\"`: at the top, centred, on the bottom edge"},
    {"label", "a label's name without its `*`: `\"EV\"` for `*EV` of any script, `\"@sub\"` for `*@sub` of the "
              "same script; case counts"},
    {"character", "the `CharName` of a row of \"data/db_rukochar.txt\", such as `\"ルコ\"`; play stops the story on "
                  "a name that has no stand (\"レイヤーが見つかりません。...\")"},
    {"seconds since 1970", "a time as `time()` gives it"},
    {"any", "any value: a number, a text or an array"},
};

// What each kind of name that a command looks up is, and what play does when it finds none.
struct NameKind
{
    // Its text comes from GxCommandNameKindText, the same text that ArgRow appends to an
    // argument's kind.
    GxCommandNameKind kind;
    // Written after "name: " and followed by ".\n", so it carries no closing full stop of its own.
    const char* found;
};

const NameKind kNameKinds[] = {
    {GxCommandNameKind::Background,
     "a picture of \"cg/bg/\", named with or without its extension (\".png\", \".dds\", \".tga\", \".jpg\", "
     "\".bmp\"). A missing one is shown as the missing-picture mark (the settings' `FILE_CG_ERROR` picture, "
     "with the name written on it), or stops the story with `ErrorStopNotFound_BG=1` in \"setting.ini\""},
    {GxCommandNameKind::EventPicture, "a picture of \"cg/ev/\", as for a background picture (`ErrorStopNotFound_EV`)"},
    {GxCommandNameKind::Transition, "a picture of \"cg/tr/\", as for a background picture; a missing one always "
                                    "stops the story"},
    {GxCommandNameKind::Movie, "a file of \"movies/\", named with or without \".mpg\" or \".avi\"; a missing one "
                               "always stops the story"},
    {GxCommandNameKind::Music, "a file of \"bgms/\", named with or without \".ogg\" or \".wav\". A missing one is "
                               "not heard and what plays goes on, or stops the story with `ErrorStopNotFound_BGM=1`"},
    {GxCommandNameKind::Ambience, "a file of \"sounds/bgvs/\", as for music (`ErrorStopNotFound_BGV`)"},
    {GxCommandNameKind::Sound, "a file of \"sounds/se/\", as for music (`ErrorStopNotFound_SE`)"},
    {GxCommandNameKind::Voice, "a file of a character's `VoicePath` folder of \"data/db_rukochar.txt\" (the first "
                               "row whose folder has it), named with or without \".ogg\" or \".wav\"; as for music "
                               "(`ErrorStopNotFound_VO`)"},
    {GxCommandNameKind::ReplayLabel, "a `Label` of \"data/db_rpmode.txt\"; another stops the story"},
    {GxCommandNameKind::GalleryName, "a picture's name of \"data/db_cgmode.txt\", without its extension, case not "
                                     "counting; another stops the story"},
};

// A family of commands, found by the index its words start at.
struct Band
{
    // Compared exactly with GxGameCommandWord::first; it is not a range test.
    int first;
    const char* title;
    // An optional paragraph under the heading; nullptr writes none.
    const char* intro;
};

// The families of commands, by the band of indices their words have.
const Band kBands[] = {
    {300, "Numbers", nullptr},
    {500, "The system and messages",
     "A message waits for its click before the story goes on. The script's text lines (`ルコ「…」`, `> …`) "
     "are messages as well ([the script syntax](authoring.md#the-script-syntax))."},
    {1000, "Character stands",
     "Each character of \"data/db_rukochar.txt\" has a stand layer on the main play screen, named by its "
     "`CharName`. For a character of an ASCII name a statement `name.op(...)` runs `sp.op(\"name\", ...)`, and "
     "`name(...)` runs `sp.lcg(\"name\", ...)`."},
    {1100, "Backgrounds and event pictures",
     "Background and event pictures share one layer, so `bg.color` and `ev.color` (and the other pairs) do the "
     "same."},
    {1300, "Screen effects", nullptr},
    {1400, "Movies", nullptr},
    {1500, "Music, ambient sound, sound effects and voices",
     "Each kind plays at its volume of the player's settings. A loop value counts the plays in all: 0 repeats for "
     "ever."},
    {2000, "Choices",
     "A menu is built in this order: `sel.hash` and `sel.cancel` when wanted, `sel.go` or `sel.gosub`, "
     "`sel.visible` or `sel.enable` when wanted, then `sel` with the texts, which shows it. Argument k of each "
     "belongs to choice k + 1, for the 10 choice buttons."},
    {2100, "Waits",
     "While a wait lasts, the story runs no statement; the `.wa` commands of the other families wait the same "
     "way. A message waits for its click by itself."},
    {2200, "Replay scenes and gallery pictures",
     "Both are kept across plays, in \"permanent.dat\"."},
    {10000, "The title and a kept option word", nullptr},
    {30000, "The battle map", nullptr},
};

// Linear search; nullptr when no band starts at first, and GameCommands then titles the section
// "Commands".
const Band* FindBand(int first)
{
    for (const Band& b : kBands)
        if (b.first == first) return &b;
    return nullptr;
}

// Command words, aliases and missing-name messages are UTF-16; the page is UTF-8.
std::string U8(const char16_t* s) { return GxWideToUtf8(std::u16string(s)); }

// A table cell: its text with the table's separator escaped.
std::string Cell(const std::string& text)
{
    // Only the pipe is escaped, so "a|b" becomes "a\|b"; every other character is copied
    // unchanged.
    std::string out;
    for (char c : text) {
        if (c == '|') out += "\\|";
        else out += c;
    }
    return out;
}

// The list ends at the first entry with a null name, or at capacity. For example, capacity 8 with
// three named entries gives 3.
size_t ArgCount(const GxMoaArgDoc* args, size_t capacity)
{
    size_t n = 0;
    while (n < capacity && args[n].name) ++n;
    return n;
}

// The argument's name as a signature and the table write it; a repeated one is numbered.
std::string ArgName(const GxMoaArgDoc& a, int repeats, int number)
{
    // With repeats 0 the name stands alone; otherwise the number is appended, so "text" with
    // number 3 gives "text3".
    return repeats > 0 ? std::string(a.name) + std::to_string(number) : std::string(a.name);
}

// Only the last argument can repeat. Args a and b with repeats 3 give "w(a, b1, ..., b3)"; a count
// of 0 gives "w()".
std::string Signature(const std::string& word, const GxMoaArgDoc* args, size_t count, int repeats)
{
    std::string s = word + "(";
    for (size_t i = 0; i < count; ++i) {
        const bool last = i + 1 == count;
        if (i > 0) s += ", ";
        if (last && repeats > 0) s += ArgName(args[i], repeats, 1) + ", ..., " + ArgName(args[i], repeats, repeats);
        else s += args[i].name;
    }
    return s + ")";
}

// One argument's row of the table; needs, when given, says what the command needs of it.
std::string ArgRow(const GxMoaArgDoc& a, size_t index, int repeats, bool last, const GxCommandNeeds* needs)
{
    // The # column counts from 0.
    std::string number = std::to_string(index);
    std::string name = a.name;
    // A repeated last argument stands for several positions. At index 1 with repeats 3, the row
    // reads "1 to 3" and "b1 to b3".
    if (last && repeats > 0) {
        number += " to " + std::to_string(index + static_cast<size_t>(repeats) - 1);
        name = ArgName(a, repeats, 1) + " to " + ArgName(a, repeats, repeats);
    }
    std::string kind = a.kind;
    // The bound check keeps names[] inside its kGxCommandNamedArgs entries. A named argument's
    // kind gains the kind of name it looks up.
    if (needs && index < static_cast<size_t>(kGxCommandNamedArgs) && needs->names[index] != GxCommandNameKind::None)
        kind += ": " + std::string(GxCommandNameKindText(needs->names[index]));
    std::string absent;
    // The needs table wins over the description. When required matches no index, no row is marked
    // required, and each row falls back to the description's absent text or to "must be given".
    if (needs && needs->required == static_cast<int32_t>(index))
        absent = "required: play stops the story (\"" + U8(needs->missingMessage) + "\")";
    else if (a.absent)
        absent = a.absent;
    else
        absent = "must be given";
    return "| " + number + " | " + Cell(name) + " | " + Cell(kind) + " | " + Cell(absent) + " | " + Cell(a.meaning) +
           " |\n";
}

// An empty argument list gets a sentence instead of a header with no rows. The last-row flag is
// true only for the final argument, so only that row can expand as repeated.
std::string ArgTable(const GxMoaArgDoc* args, size_t count, int repeats, const GxCommandNeeds* needs)
{
    if (count == 0) return "No arguments.\n";
    std::string t = "| # | argument | kind | not given | meaning |\n|---|---|---|---|---|\n";
    for (size_t i = 0; i < count; ++i) t += ArgRow(args[i], i, repeats, i + 1 == count, needs);
    return t;
}

// A null result adds nothing, so the entry has no Result line.
std::string Result(const char* result) { return result ? "\nResult: " + std::string(result) + ".\n" : std::string(); }

// Every word of the record is listed as an alias, up to the first null or the end of the array.
// The signature and the needs lookup use only the first word.
std::string GameCommand(const GxGameCommandDoc& d)
{
    std::string words;
    for (const char16_t* w : d.words) {
        if (!w) break;
        if (!words.empty()) words += ", ";
        words += "`" + U8(w) + "`";
    }
    // std::size gives the args array's capacity, which bounds ArgCount.
    const size_t count = ArgCount(d.args, std::size(d.args));
    const GxCommandNeeds* needs = GxFindCommandNeeds(d.words[0]);
    return "#### " + words + "\n\n`" + Signature(U8(d.words[0]), d.args, count, d.repeats) + "`\n\n" + d.summary +
           "\n\n" + ArgTable(d.args, count, d.repeats, needs) + Result(d.result) + "\n";
}

// Relies on the word table's order. A heading is written whenever first differs from the previous
// word's, so a band split by another band would get two headings. band starts at -1, so the first
// word always opens one.
std::string GameCommands()
{
    size_t wordCount = 0;
    const GxGameCommandWord* words = GxGetGameCommandWords(&wordCount);
    std::string page;
    int band = -1;
    std::vector<const GxGameCommandDoc*> written;
    for (size_t i = 0; i < wordCount; ++i) {
        const GxGameCommandWord& w = words[i];
        if (w.first != band) {
            band = w.first;
            const Band* b = FindBand(band);
            page += "### " + std::string(b ? b->title : "Commands") + "\n\n";
            if (b && b->intro) page += std::string(b->intro) + "\n\n";
        }
        const GxGameCommandDoc* d = GxFindGameCommandDoc(w.word);
        // A word without a description still gets its own stub entry, and it is never added to
        // written.
        if (!d) {
            page += "#### `" + U8(w.word) + "`\n\nNot described.\n\n";
            continue;
        }
        // Words that run alike are told once, where the first of them stands.
        bool told = false;
        // Compares record pointers, so aliases merge only when GxFindGameCommandDoc returns the
        // same record for them. The search is linear over the records written so far.
        for (const GxGameCommandDoc* o : written) told = told || o == d;
        if (told) continue;
        written.push_back(d);
        page += GameCommand(*d);
    }
    return page;
}

// Follows the order of kGxMoaBuiltinNames, giving each name a heading even when it has no
// description. Builtins have no repeated arguments and no needs, so their tables show no required
// marks and no name kinds. The index comes from GxMoaBuiltinIndex, not from the position in this
// loop.
std::string Builtins()
{
    std::string page;
    for (const GxMoaBuiltinName& b : kGxMoaBuiltinNames) {
        const std::string name = GxWideToUtf8(std::u16string(b.name));
        const GxMoaBuiltinDoc* d = GxFindMoaBuiltinDoc(b.id);
        page += "#### `" + name + "`\n\n";
        if (!d) {
            page += "Not described.\n\n";
            continue;
        }
        const size_t count = ArgCount(d->args, std::size(d->args));
        page += "`" + Signature(name, d->args, count, 0) + "` (index " + std::to_string(GxMoaBuiltinIndex(b.id)) +
                ")\n\n" + d->summary + "\n\n" + ArgTable(d->args, count, 0, nullptr) + Result(d->result) + "\n";
    }
    return page;
}

}  // namespace

// Exact comparison only: "Text" or "text " is not found.
bool GxCommandsPageExplainsKind(std::string_view kind)
{
    for (const Kind& k : kKinds)
        if (kind == k.kind) return true;
    return false;
}

// True only for a first index that starts a band in kBands; an index inside a band's range does
// not count.
bool GxCommandsPageHasBand(int first) { return FindBand(first) != nullptr; }

std::string GxCommandsPage()
{
    // The fixed text ends with the kinds table's header, so the loop below appends its rows
    // directly under it.
    std::string page =
        "# Script commands and builtins\n\n"
        "For the author of a game: every command of the game and every builtin of the script language, with its "
        "arguments in order, the kind of value each is read as, what an argument not given means, and its result. "
        "The lines they stand in: [the script syntax](authoring.md#the-script-syntax); what gxpack checks of "
        "them: [what gxpack checks](authoring.md#what-gxpack-checks).\n\n"
        "This page is made from the engine's own tables: the command words of `game/GxGameCommand.cpp`, their "
        "descriptions in `game/GxGameCommandDocs.cpp`, what each needs of its arguments in "
        "`game/GxCommandNeeds.cpp`, and the builtins of `moa/GxMoaBuiltinDefault.cpp`. The test "
        "`CommandsPage.IsWhatTheCommandTablesMake` fails when the page and the tables differ, and writes the page "
        "the tables make to \"build/commands.md\".\n\n"
        "## Arguments\n\n"
        "A statement gives its arguments by position: `bg(\"sky\", 0)`. Arguments left out at the end are not "
        "given. To give a later one, write those before it; a game command takes an empty text `\"\"` as not "
        "given, so `sp.lcg(\"ルコ\", \"\", \"M\")` keeps the picture and moves it to the middle. A builtin of the "
        "language reads an argument left out as 0 or an empty text, and `\"\"` as an empty text. An argument "
        "given where none is read is passed over.\n\n"
        "A command that stops the story writes its error to \"error.log\" with the script and line "
        "([reading error.log](authoring.md#reading-errorlog)) and shows the error banner.\n\n"
        "| kind | written as |\n|---|---|\n";
    for (const Kind& k : kKinds) page += "| " + std::string(k.kind) + " | " + Cell(k.written) + " |\n";
    page += "\n### Names of files and table rows\n\n"
            "Where a command looks a name up, its kind says what it names:\n\n";
    // One list item per name kind, in kNameKinds order.
    for (const NameKind& n : kNameKinds)
        page += "- " + std::string(GxCommandNameKindText(n.kind)) + ": " + n.found + ".\n";
    page += "\ngxpack looks up each such name that a script writes as a string, as play does, and says which it "
            "does not find.\n\n"
            "## Game commands\n\n"
            "The commands of the game, by family. Their words are those of gxpack's packages.\n\n";
    // Game commands come before builtins. Each entry ends in a blank line, so sections join
    // without added separators.
    page += GameCommands();
    page += "## Builtins of the language\n\n"
            "Every package of gxpack gives them these names; the index is the number by which a package calls "
            "one.\n\n";
    page += Builtins();
    while (page.size() > 1 && page.back() == '\n' && page[page.size() - 2] == '\n') page.pop_back();
    // The loop above trims the blank line that the last entry leaves, so the page ends with a
    // single newline.
    return page;
}
