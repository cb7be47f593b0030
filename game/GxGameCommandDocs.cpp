// What each game command does and how its arguments are written: the command reference
// (docs/commands.md) is made from this table, the needs of game/GxCommandNeeds.cpp (the argument
// a command stops without, and the names it looks up) and the generic builtins' table. Each entry
// follows its handler: the defaults are those the handler takes for an argument not given.
#include <iterator>

#include "game/GxGameCommand.h"

namespace {

using namespace gxargkind;

// The arguments several commands share.
constexpr GxMoaArgDoc kCharacterArg{"character", kCharacter, nullptr, "whose stand picture"};
// The hide flag of the wait commands: their ApplyHide sets the window's hide flag only for a given
// non-zero value and never clears it, so 0 and an absent argument both leave the window as it is,
// and msg.show is what clears the flag. It is argument 0 of wa.click and wa.layer and argument 1
// of wa.time, after the time, matching the order of the entries that use it.
constexpr GxMoaArgDoc kHideArg{"hide", kFlag, "0", "hides the message window, until the next message or `msg.show()`"};
// The shared mask: an absent one means 15, kAllWaitKinds; a given mask has bit 0 forced on by
// WaitKinds, so 0 reads as 1 and 14 as 15, and wa.click also forces bit 1, so a given 0 there
// becomes 3. sp.wa has its own mask entry, whose text says 0 does not wait at all.
constexpr GxMoaArgDoc kMaskArg{"mask", kMask, "15", ""};
// Shared by sp.lcg, sp.lnc and stand, each of which follows it with time, move and mode; a default
// such as "unchanged" is text for the reference, not a value.
constexpr GxMoaArgDoc kOrderArg{"order", kNumber, "unchanged",
                                "its drawing order among the stands: a higher one is drawn in front"};
// The handlers shown hardcode their own defaults (kAllWaitKinds for masks, kind 1 for dlg, 0 for
// the bits of the option word), and none of them reads this table, so a default changed here must
// be changed in its handler too, or the reference will disagree with play.
constexpr GxMoaArgDoc kStandTimeArg{"time", kMs, "800", "the cross-fade from what it showed"};
// A default may hold its value and its meaning in one string, as "0: placed at once" does; it
// stays text and is never parsed.
constexpr GxMoaArgDoc kMoveArg{"move", kMs, "0: placed at once", "it moves from where it stands over this time"};
// The text lists modes 1 to 3 and sends any other number to linear blending; a new mode added to
// the handler must be added to this description as well.
constexpr GxMoaArgDoc kModeArg{"mode", kInt, "1",
                               "how the cross-fade blends: 1 eased, 2 mixed, 3 the old one out, then the new one in; "
                               "any other number linear"};
// Used by sp.color, bg, ev and the shared bg.color and ev.color entry; the default names white,
// the tint that leaves the colours unchanged.
constexpr GxMoaArgDoc kTintArg{"colour", kColour, "white (no tint)", "multiplies the picture's colours"};
// A background's or an event picture's change.
constexpr GxMoaArgDoc kPictureArg{"picture", kText, nullptr, ""};
// The change time shared by bg and ev, second in both after the picture.
constexpr GxMoaArgDoc kChangeTimeArg{"time", kMs, "1000", "0 changes at once (so does an empty text \"\")"};
// Unlike kMaskArg, this mask is a text naming a transition picture, not a bit mask of inputs.
constexpr GxMoaArgDoc kChangeMaskArg{"mask", kText, "a cross-fade", "a transition mask that the change wipes along"};
// Plain numbers in pixels with default 0 for bg and ev, unlike the kX and kY kinds of the stand
// commands, whose y defaults to "B".
constexpr GxMoaArgDoc kPictureXArg{"x", kNumber, "0", "where the picture's left edge lies"};
constexpr GxMoaArgDoc kPictureYArg{"y", kNumber, "0", "where its top edge lies"};
// The last of bg's arguments and the seventh of ev's, which adds its companion picture after it;
// each list gives the arguments in the order a call writes them.
constexpr GxMoaArgDoc kKeepStandsArg{"keep", kFlag, "0: the stands are cleared", "1 keeps the characters' stands"};
// The loop text shared by mv, bgm, bgv and the se words; only the se entry defaults the loop to 1,
// the others to 0.
constexpr const char* kLoopMeaning = "0 repeats for ever; n plays it n times";
// The result text of the four sequence-parameter queries, which store an integer; the param1
// queries always give 0, since SetSeqParam reads nothing but parameter 0.
constexpr const char* kSequenceParam = "integer";

// One entry for each handler family, in the order of kWords and under the same band headings. Up
// to five words share an entry when they run alike or differ only in channel, as se to se_3 do;
// word slots left unwritten are null through aggregate initialization. args holds up to nine
// items, and repeats 10 on the sel entries makes their one argument stand for choices 1 to 10.
// Several texts quote behaviour that must stay in step with the handlers: dlg's refusal message,
// text's block error message, rand's swapped ends and setextraoption's modulo 32.
const GxGameCommandDoc kDocs[] = {
    // 300-499
    {{u"rand"}, "A whole number drawn at random from a range, both ends included.", "integer",
     {{"a", kInt, "0", "one end of the range"}, {"b", kInt, "0", "the other end, above or below a"}}},
    // 500-999
    {{u"getsavedir"}, "The save folder, where the saves, the logs and the dumps lie.", "text: its path", {}},
    {{u"getcurseqname"}, "The task name of the current screen (\"SeqRukoMain\" while the story plays).", "text", {}},
    {{u"getprevseqname"}, "The task name of the screen shown before the current one.", "text", {}},
    {{u"getcurseqparam0"}, "The parameter the current screen was entered with.", kSequenceParam, {}},
    {{u"getcurseqparam1"}, "Always 0: a screen is entered with one parameter.", kSequenceParam, {}},
    {{u"getprevseqparam0"}, "The parameter the screen before it was entered with.", kSequenceParam, {}},
    {{u"getprevseqparam1"}, "Always 0.", kSequenceParam, {}},
    {{u"getlastselect"}, "The choice the player picked last.", "integer: its number, 1 to 10; 0 when none was shown",
     {}},
    {{u"getdialogresult"}, "The answer to the last `dlg`.",
     "integer: 1 for OK or yes; 0 for cancel or no, and while the dialog is open", {}},
    {{u"getdebugmodeflag"}, "Whether \"setting.ini\" says `DebugModeFlag=1`.", "integer: 1 or 0", {}},
    {{u"getsystemsignature"}, "A check value of the program: the CRC-32 of the picture it carries as its signature.",
     "text: eight upper-case hexadecimal digits; \"00000000\" when it carries none", {}},
    {{u"setgamedatatitle"}, "Sets the title of the play in progress, which each save keeps.", nullptr,
     {{"title", kText, "empty", "shown on the plates of the save and load screens"}}},
    {{u"getgamedatatitle"}, "The title `setgamedatatitle` set.", "text", {}},
    {{u"getreplaymode"}, "Whether the replay room plays the scene that runs.", "integer: 1 while it does, else 0",
     {}},
    {{u"getpassedlabel"}, "Whether the player has passed a replay scene (`rp.set`).", "integer: 1 or 0",
     {{"label", kText, nullptr, "a `Label` of \"data/db_rpmode.txt\""}}},
    {{u"setnameidentifymode"},
     "How a text line of the script (`ルコ「こんにちは」`) names its speaker. A new game starts with mode 2.", nullptr,
     {{"mode", kInt, "0",
       "0: no speaker, the whole line is the message; 1: the text before the first \"「\" or \"（\" is the "
       "speaker, shown as text in the name window; 2: shown as its picture of \"cg/name/\" (no name without one); "
       "3: its picture when there is one, else the text; any other mode: such a line is not shown"}}},
    {{u"dlg"},
     "Opens the user dialog over the game; the story waits until it is answered, and `getdialogresult()` reads "
     "the answer. Play stops the story when one is open already (\"ダイアログは二重に開けません\").",
     nullptr,
     {{"text", kText, "empty", "the question"},
      {"kind", kInt, "1", "2: OK and Cancel; 3: Yes and No; any other number: OK alone"}}},
    {{u"msg"}, "Shows a message without a speaker in the message window; the story waits for its click.", nullptr,
     {{"text", kText, "empty",
       "the message; the message window's inline commands work in it (\"%c\" a click wait, \"%c%p\" a page the "
       "reader turns, \"%r\" a line break, \"%w\" a pause, ruby and colours; [messages and "
       "pages](authoring.md#messages-and-pages))"}}},
    {{u"msgn"}, "Shows a message with a speaker; the story waits for its click.", nullptr,
     {{"name", kText, "empty: no speaker",
       "the speaker, in the name window: its picture of \"cg/name/\" when there is one, else the text"},
      {"text", kText, "empty", "the message, as for `msg`"}}},
    {{u"msg.show"}, "Lets the message window show again after a command hid it.", nullptr, {}},
    {{u"msg.hide"}, "Hides the message window until the next message or `msg.show()`.", nullptr, {}},
    {{u"msg.clear"}, "Empties the message window and the speaker's name.", nullptr, {}},
    {{u"text"},
     "A text block: the lines after it up to `endtext` (text lines, `> text` lines or strings, one a line) are "
     "shown as one message, a line break between each, laid out as written (no line-breaking rules, no "
     "automatic line breaks); the story waits for its click. A command inside the block stops the story "
     "(\"ENDTEXTに到達する前に処理できないトークンがあります[...]\", at the `text` line); without `endtext` the "
     "block takes every line to the end of the script. A save made while it waits stands on the block up to "
     "its `endtext`.",
     nullptr,
     {{"name", kText, "empty: no speaker", "the speaker, as for `msgn`"},
      {"voice", kText, "no voice", "played on voice channel 0 as `vo` plays it"}}},
    // 1000-1099
    {{u"sp.color"}, "Tints a character's stand picture.", nullptr, {kCharacterArg, kTintArg}},
    {{u"sp.alpha"}, "Sets how opaque a character's stand picture is.", nullptr,
     {kCharacterArg, {"alpha", kInt, "255", "0 transparent to 255 opaque"}}},
    {{u"sp.blend"}, "Sets how a character's stand picture is blended with what lies under it.", nullptr,
     {kCharacterArg,
      {"blend", kInt, "2",
       "1 opaque, 2 alpha blending, 3 additive, 4 additive doubled, 5 what lies under it minus the picture, "
       "6 multiply, 7 screen, 8 soft additive, 9 the picture minus what lies under it"}}},
    {{u"sp.lcg"},
     "Shows a picture as a character's stand, cross-fading from what it showed, and places it. A statement "
     "`name(...)` runs `sp.lcg(\"name\", ...)` for a character of an ASCII name.",
     nullptr,
     {kCharacterArg,
      {"picture", kText, "the stand fades out",
       "a picture of the character's `StandPath` (\"normal\" for \"cg/stand/ruko/normal.png\"), with or without "
       "its extension; play stops the story on one it does not find"},
      {"x", kX, "where it stands now", ""},
      {"y", kY, "\"B\"", ""},
      kOrderArg,
      kStandTimeArg,
      kMoveArg,
      kModeArg}},
    {{u"sp.lnc"}, "Shows a key-frame motion of the character's motion project as its stand, and places it.", nullptr,
     {kCharacterArg,
      {"group", kText, "empty", "the motion group of the project named by the character's `NCProjFileName` (in \"gnc/\")"},
      {"motion", kText, "the stand fades out", "the motion of the group"},
      {"x", kNumber, "unchanged", "pixels from the left"},
      {"y", kNumber, "unchanged", "pixels from the top"},
      kOrderArg,
      kStandTimeArg,
      kMoveArg,
      kModeArg}},
    {{u"sp.wa"}, "Waits until a character's stand has finished its moves and cross-fades.", nullptr,
     {kCharacterArg, kHideArg, {"mask", kMask, "15", "taken as given: 0 does not wait at all"}}},
    {{u"sp.shake"}, "Shakes a character's stand.", nullptr,
     {kCharacterArg,
      {"time", kMs, "800", ""},
      {"x", kInt, "0", "the horizontal amplitude in pixels"},
      {"y", kInt, "0", "the vertical amplitude in pixels"}}},
    {{u"sp.shake_end"}, "Stops a character's stand shaking at once.", nullptr, {kCharacterArg}},
    {{u"sp.clearall"}, "Fades every character's stand out.", nullptr, {{"time", kMs, "800", ""}}},
    {{u"stand"},
     "A stand block: the part names on the lines after it up to `endstand` (one a line, each a picture of the "
     "character's `StandPath`) are drawn one over the other in that order as the character's stand, "
     "cross-faded in and placed as by `sp.lcg`. An empty block fades the stand out. A command inside the block "
     "stops the story (\"ENDSTANDに到達する前に処理できないトークンがあります[...]\"), and so does a part that is "
     "no file.",
     nullptr,
     {kCharacterArg, {"x", kX, "where it stands now", ""}, {"y", kY, "\"B\"", ""}, kOrderArg, kStandTimeArg, kMoveArg,
      kModeArg}},
    // 1100-1299
    {{u"bg"},
     "Shows a background picture, changing over a time from the screen as it was; the characters' stands are "
     "cleared unless kept.",
     nullptr,
     {kPictureArg, kChangeTimeArg, kChangeMaskArg, kPictureXArg, kPictureYArg, kTintArg, kKeepStandsArg}},
    {{u"bg.color", u"ev.color"}, "Tints the background layer (background or event picture) at once.", nullptr,
     {kTintArg}},
    {{u"bg.act_move", u"ev.act_move"}, "Moves the background layer, after the moves already under way.", nullptr,
     {{"x", kNumber, "0", "where its left edge goes"},
      {"y", kNumber, "0", "where its top edge goes"},
      {"time", kMs, "0: at once", ""}}},
    {{u"bg.wa", u"ev.wa"}, "Waits until the background layer has finished its moves and cross-fades.", nullptr,
     {kHideArg, kMaskArg}},
    {{u"ev"},
     "Shows an event picture as `bg` shows a background, with its companion picture on the layer above it; "
     "the gallery counts it as seen when \"data/db_cgmode.txt\" lists it.",
     nullptr,
     {kPictureArg, kChangeTimeArg, kChangeMaskArg, kPictureXArg, kPictureYArg, kTintArg, kKeepStandsArg,
      {"companion", kText, "the picture's name followed by \"_w\"",
       "a picture of \"cg/ev/\" shown over it; none when there is no such file"}}},
    // 1300-1399
    {{u"fin"}, "Fades the screen in from black.", nullptr, {{"time", kMs, "1000", "0 at once"}}},
    {{u"fout"}, "Fades the screen out to black.", nullptr, {{"time", kMs, "1000", "0 at once"}}},
    {{u"flash"}, "Flashes the screen in a colour, after a flash under way.", nullptr,
     {{"up", kMs, "1000", "the fade to the full colour"},
      {"down", kMs, "1000", "the fade back"},
      {"colour", kColour, "white", ""}}},
    {{u"flash.wa"}, "Waits until the flashes are over.", nullptr, {kHideArg, kMaskArg}},
    {{u"shake"}, "Shakes the whole scene.", nullptr,
     {{"time", kMs, "800", ""},
      {"x", kInt, "0", "the horizontal amplitude in pixels"},
      {"y", kInt, "0", "the vertical amplitude in pixels"}}},
    {{u"shake.end"}, "Stops the scene shaking at once.", nullptr, {}},
    // 1400-1499
    {{u"mv"}, "Plays a movie over the scene, on the movie layer.", nullptr,
     {{"movie", kText, "the movie layer fades out", "an empty file clears the layer as well"},
      {"time", kMs, "1000", "the fade in (or out)"},
      {"width", kInt, "1024", "in pixels"},
      {"height", kInt, "768", "in pixels"},
      {"loop", kInt, "0", kLoopMeaning},
      {"loop_start", kMs, "0", "where a repeat starts"}}},
    {{u"mv.wa"}, "Waits until the movie ends; an input of the mask stops it early.", nullptr, {kHideArg, kMaskArg}},
    {{u"mv.autostop"}, "Sets the fade with which a movie that has ended leaves the screen.", nullptr,
     {{"time", kMs, "800", ""}}},
    // 1500-1599
    {{u"bgm"}, "Plays music, cross-fading from the music that plays.", nullptr,
     {{"music", kText, "the music stops, fading out over the fade time", ""},
      {"fade", kMs, "0", "the fade-in (or the fade-out when it stops)"},
      {"loop", kInt, "0", kLoopMeaning},
      {"loop_position", kMs, "the `LoopPosTime` of its row of \"data/db_bgmmode.txt\", else 0", "where a repeat starts"},
      {"keep", kFlag, "0", "1 lets the same music play on instead of starting it again"}}},
    {{u"bgm.wa"}, "Waits until the music ends; an input of the mask stops it early.", nullptr, {kHideArg, kMaskArg}},
    {{u"bgv"}, "Plays an ambient sound (a background voice or a noise) on its own channel.", nullptr,
     {{"ambience", kText, "it stops, fading out over the fade time", ""},
      {"fade", kMs, "0", "the fade-in (or the fade-out when it stops)"},
      {"loop", kInt, "0", kLoopMeaning},
      {"loop_position", kMs, "0", "where a repeat starts"}}},
    {{u"bgv.wa"}, "Waits until the ambient sound ends; an input of the mask stops it early.", nullptr,
     {kHideArg, kMaskArg}},
    {{u"se", u"se_0", u"se_1", u"se_2", u"se_3"},
     "Plays a sound effect on channel 0 (`se`, `se_0`), 1, 2 or 3, in place of what plays there.", nullptr,
     {{"sound", kText, "the channel stops, fading out over the fade time", ""},
      {"fade", kMs, "0", "the fade-in (or the fade-out when it stops)"},
      {"loop", kInt, "1", kLoopMeaning},
      {"loop_position", kMs, "0", "where a repeat starts"}}},
    {{u"se.wa"}, "Waits until no sound effect plays; an input of the mask stops them all.", nullptr,
     {kHideArg, kMaskArg}},
    {{u"vo", u"vo_0", u"vo_1", u"vo_2", u"vo_3"},
     "Plays a voice once on channel 0 (`vo`, `vo_0`), 1, 2 or 3, at the voice volume of the character in whose "
     "folder it lies; the back log's next line keeps it.",
     nullptr, {{"voice", kText, "the channel stops at once", ""}}},
    {{u"vo.wa"},
     "Waits until no voice plays (an input of the mask stops them all); the back log's next lines keep no voice.",
     nullptr, {kHideArg, kMaskArg}},
    // 2000-2099
    {{u"sel"},
     "Shows the choices and waits for a pick, which goes where `sel.go` or `sel.gosub` said; then every choice "
     "setting is cleared for the next menu.",
     nullptr, {{"text", kText, "the choice is hidden and cannot be picked", "the text of choice 1, 2, ..."}}, 10},
    {{u"sel.go"},
     "Says where each choice leads: a jump to its label. A label no script declares stops the story "
     "(\"選択肢[n]のラベル[...]は存在しません\").",
     nullptr, {{"label", kLabel, "no label", "where choice 1, 2, ... leads"}}, 10},
    {{u"sel.gosub"},
     "Says where each choice leads: a call of its label, whose `return()` comes back after the `sel`.", nullptr,
     {{"label", kLabel, "no label", "what choice 1, 2, ... calls"}}, 10},
    {{u"sel.visible"}, "Shows or hides choices.", nullptr,
     {{"shown", kFlag, "unchanged (shown)", "0 hides choice 1, 2, ..."}}, 10},
    {{u"sel.enable"}, "Lets choices be picked or not.", nullptr,
     {{"enabled", kFlag, "unchanged (enabled)", "0 shows choice 1, 2, ... but lets no one pick it"}}, 10},
    {{u"sel.cancel"}, "Says which choice a cancel picks.", nullptr,
     {{"choice", kInt, "0: a cancel picks none", "its number, 1 to 10; any other number picks none"}}},
    {{u"sel.hash"}, "Says under which key the player's earlier picks of this menu are kept (shown in another colour).",
     nullptr, {{"key", kText, "the script's name and the line of the `sel`", ""}}},
    // 2100-2199
    {{u"wa.click"}, "Waits for a click.", nullptr, {kHideArg, {"mask", kMask, "15", "a click always ends it"}}},
    {{u"wa.time"}, "Waits for a time; an input of the mask ends it early.", nullptr,
     {{"time", kMs, "0: the next frame", ""}, kHideArg, kMaskArg}},
    {{u"wa.layer"},
     "Waits until every layer of the scene has finished its moves and cross-fades; an input of the mask finishes "
     "them at once.",
     nullptr, {kHideArg, kMaskArg}},
    // 2200-2399
    {{u"rp.set"}, "Marks a replay scene as passed: the replay room offers it.", nullptr,
     {{"label", kText, nullptr, ""}}},
    {{u"rp.unset"}, "Takes a replay scene's mark back.", nullptr,
     {{"label", kText, nullptr, "any label, listed in \"data/db_rpmode.txt\" or not"}}},
    {{u"rp.setall"}, "Marks every scene of \"data/db_rpmode.txt\" as passed.", nullptr, {}},
    {{u"rp.unsetall"}, "Takes every replay scene's mark back.", nullptr, {}},
    {{u"rp.end"}, "In a scene the replay room plays, ends it and goes back to the room; elsewhere nothing.", nullptr,
     {}},
    {{u"cg.set"}, "Marks a picture as seen in the gallery.", nullptr,
     {{"picture", kText, nullptr, "its name as \"data/db_cgmode.txt\" writes it, kept even when the table lacks it"}}},
    {{u"cg.setgroup"}, "Marks every picture of the gallery row that holds a picture as seen.", nullptr,
     {{"picture", kText, nullptr, ""}}},
    {{u"cg.setall"}, "Marks every picture of \"data/db_cgmode.txt\" as seen.", nullptr, {}},
    {{u"cg.unsetall"}, "Takes every gallery picture's mark back.", nullptr, {}},
    // 10000-19999
    {{u"jumptotitle"}, "Goes to the title screen.", nullptr, {}},
    {{u"setextraoption"}, "Sets a bit of the option word kept across plays (in \"permanent.dat\").", nullptr,
     {{"bit", kInt, "0", "0 to 31 (a larger number is taken modulo 32)"}, {"value", kFlag, "0", ""}}},
    {{u"getextraoption"}, "Reads a bit of the option word kept across plays.", "integer: 1 or 0",
     {{"bit", kInt, "0", "as for `setextraoption`"}}},
    // 30000 on
    {{u"bmap_jumptoselect"}, "Goes to the battle-map selection screen.", nullptr, {}},
};

}  // namespace

// count may be null; std::size takes the entry count from the array at compile time.
const GxGameCommandDoc* GxGetGameCommandDocs(size_t* count)
{
    if (count) *count = std::size(kDocs);
    return kDocs;
}

// A linear search over every entry and each of its five word slots; the first entry naming the
// word wins, so "ev.wa" finds the bg.wa entry and "se_2" the se entry.
const GxGameCommandDoc* GxFindGameCommandDoc(std::u16string_view word)
{
    // The null test skips unused word slots, since building a string view from a null pointer for
    // the comparison would be undefined.
    for (const GxGameCommandDoc& d : kDocs)
        for (const char16_t* w : d.words)
            if (w && word == w) return &d;
    // A word that no entry lists gives null, which the caller must check.
    return nullptr;
}
