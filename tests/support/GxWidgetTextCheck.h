// The texts written as literals into widgets whose size the game's tables fix: the choices of
// `sel` in the scripts, laid out in the choice button (the UI module "btn_select0"), and the
// captions of the UI layout table's text buttons, each at its font's size as play lays it out.
// The layout stays as the tables make it; the author is told.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class GxGamePackageFolder;
class GxMoa;

// One text that runs out of its widget: a script's (its name) or a table's (its file) line, from
// 0, and what to tell.
struct GxWidgetTextFinding
{
    std::u16string script;
    std::string file;
    int32_t line = 0;
    std::string message;
};

// The literal choices of the scripts and the captions of the layout table that do not fit their
// widget: laid out at the widget's client width, their lines reach below it. Each says the
// widget, its width and the width the text needs on one line. None without the folder.
std::vector<GxWidgetTextFinding> GxCheckWidgetTexts(const GxMoa& program, const std::vector<std::u16string>& scripts,
                                                    const GxGamePackageFolder* folder);

// The lines of a UTF-8 text file of the game folder as play's file layer holds it (loose or in a
// pack); none when it does not read.
std::vector<std::u16string> GxGameFolderLines(std::u16string_view path);
