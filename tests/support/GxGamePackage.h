// The game's script package from a folder of scripts in the test syntax of GxMoaPackageBuilder:
// what the package writer tool does, shared with the tests that check it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GxMoaPackageBuilder;
class GxSystemConfig;

// Gives the builder every game command word, each at an index of its band (the first word of
// a band gets the band's first index, the next one the following index, ...), and "endtext" and
// "endstand" at the first indices from 300 that no band covers (the blocks look for the names
// only; a call of them reaches no command).
void GxAddGameBuiltins(GxMoaPackageBuilder& builder);
// The indices GxAddGameBuiltins gives "endtext" and "endstand" (the stand block looks for its
// end by name too).
int GxEndTextBuiltinIndex();
int GxEndStandBuiltinIndex();

// The game folder as play finds it, for the checks of the layer commands' characters and
// pictures: the file layer confined to the folder with the packs the program opens there
// ("system.chs" and those of "system/sysconf.ini"), and the character table read by the game's
// own reader. Opening it changes the process's file layer and the game's global character
// table: it is for a program of its own (the package writer tool), not for a test's process.
class GxGamePackageFolder
{
public:
    explicit GxGamePackageFolder(const std::string& gameFolder);
    ~GxGamePackageFolder();
    GxGamePackageFolder(const GxGamePackageFolder&) = delete;
    GxGamePackageFolder& operator=(const GxGamePackageFolder&) = delete;

    // The character table's path in the folder, and why it did not read ("is missing"); empty
    // when play reads it (the rows play leaves out are among the table lines below).
    const std::string& TablePath() const { return m_TablePath; }
    const std::string& TableFault() const { return m_TableFault; }
    // What play's table reader said of the game's tables, one line each: a table it refuses as a
    // whole is an error, a row or cell it leaves out or reads as empty a warning.
    struct TableLine
    {
        bool error;
        std::string text;
    };
    const std::vector<TableLine>& TableLines() const { return m_TableLines; }
    // Each label a data table names (a row's text in a column named "Label"), where the line that
    // set the row last is written: the table's file (its path in the folder) and the line from 1.
    // The replay table's labels start replayed scenes, the battle map's buttons' (the layout rows
    // of its screen) the story after it.
    struct TableLabel
    {
        std::string file;
        int32_t line;
        int32_t id;
        bool replay;
        std::u16string label;
        bool battleMap = false;
    };
    const std::vector<TableLabel>& TableLabels() const { return m_TableLabels; }
    // The folder's settings as play reads them ("system/sysconf.ini", "setting.ini"): its folders
    // and the switches that make a missing file stop the story.
    const GxSystemConfig& Settings() const { return *m_Settings; }

private:
    std::string m_TablePath;
    std::string m_TableFault;
    std::vector<TableLine> m_TableLines;
    std::vector<TableLabel> m_TableLabels;
    std::unique_ptr<GxSystemConfig> m_Settings;
};

// Every regular file under "<gameFolder>/scripts/" (in name order, sub-folders included) becomes
// the script named by its path below "scripts/" ("main.txt", "ev/a.txt"), UTF-8 with an optional
// signature; the package goes to "<gameFolder>/bincode/moacode.mwb". A file that is not UTF-8 is an
// error at its first line that is not, and nothing else in it is checked (its labels still count, a
// UTF-16 file's read as UTF-16).
// Beyond what the builder refuses, a statement line whose "(" or "[" does not close on it, a jump,
// call or choice whose literal label no script declares (with the label of another case, or the
// script that declares a local one), a statement that starts with a dotted word whose operation
// after the "." no layer has, and a stand block that holds a token other than a picture's name
// before its "endstand" (each stops the story) are errors.
// With the folder opened (GxGamePackageFolder) and its character table read, what a layer
// command reaches is checked as play finds it, and what would stop the story is an error: a
// statement's first word that names no command and no character of the table (the game runs it
// as that character's layer operation), a sprite command's character written as a string or a
// number that the table does not hold, and a character's picture written so (sp.lcg, a stand
// block's part) that no file of the game folder or its packs is. Without the folder, or when its
// table does not read (the report says so once, where a line first needs it), a statement's
// first word that names no command is a warning: one without a "." (it runs as a character's
// picture), and one of a command family ("sp.", "bg.", "wa.", ...) that names no command of it
// (it runs on a layer of that name). The report gets one line for each, as
// "<file>:<line from 1>: error: ..." or "...: warning: ...", a file's lines in order, and one for a
// file that cannot be read or written. False on any error; nothing is written then, and a package
// already there stays as it was (a package past play's bound, kGxBoundScriptPackageBytes, is such
// an error).
//
// Every statement is compiled as play compiles it, line by line in the order the run loop takes
// them (a word that names nothing, an operator without its term, a control word play does not
// run: errors in words, with play's own); each command's arguments are held against what the
// command needs before it acts (GxFindCommandNeeds); the text and stand blocks are read as play
// reads them: a block without its end word is an error at the line that opens it, a part or line
// written as a bare word or a number, or a command inside the block before its end word, at that
// line. With the folder, every name a command is given as a literal (a number by its text) is
// looked up as play looks it up (GxLookUpCommandName): one play stops on is an error, one it goes
// on without a warning naming the file. An argument that names a label or a name written as a
// bare word no line assigns reads as empty: an error where play stops on that (jump, call, the
// argument a command needs), else a warning. A text line that surely was meant as a command (a
// character's name of the table followed by "." or "(", or blanks and a command word) and a line
// that starts with an ASCII word and "「" (a statement; an error when it does not compile) are
// warnings. The story's ways through the scripts (GxFindFlowFaults) give the findings of a jump
// into a block that ends in return(), of exit() and of a script's end. With the folder, a label
// play starts the story at by its name that no script declares (CheckStoryLabels) is an error
// where a player can reach it (MAIN, LABEL_NAME_EXTRA, a battle-map button once a script opens the
// battle map, a replayed scene once a script marks it), else a warning, at the table's file and
// line. A jump() or call() without a label is an error; a line that starts with ASCII and runs
// into Japanese, a text in curly quotes, a variable no line assigns in any condition (IF, ELSE IF,
// WHILE, jumpif, callif, returnif), sel() without item texts, a "%p" with no "%c" before it
// (across a text block's lines too) and text or a wait before the first fin() on the story's way
// from MAIN are warnings where play runs them without a word (a finding of such a line says how
// play read it). A line the syntax refuses is told, and the other lines of its file are checked
// with it left out, its labels counted. A label or variable spelt nearly as one that exists is
// named ("did you mean").
bool GxWriteGamePackage(const std::string& gameFolder, std::string& report, const GxGamePackageFolder* folder = nullptr);
