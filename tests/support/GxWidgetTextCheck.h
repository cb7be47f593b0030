// The texts a script writes as literals into widgets whose size the game's tables fix: the
// choices of `sel`, laid out in the choice button (the UI module "btn_select0") at its font's
// size as play lays them out. The layout stays as the tables make it; the author is told.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class GxGamePackageFolder;
class GxMoaScript;

// One text that runs out of its widget: the script's line (from 0) and what to tell.
struct GxWidgetTextFinding
{
    int32_t line = 0;
    std::string message;
};

// The literal choices of the script that do not fit the choice button: laid out at the button's
// client width, their lines reach below the button. Each says the widget, its width and the width
// the text needs on one line. None without the folder or without the button in its tables.
std::vector<GxWidgetTextFinding> GxCheckWidgetTexts(const GxMoaScript& script, const GxGamePackageFolder* folder);
