#pragma once
// What one program shows: the per-program half of the window tests, which both programs share.

#include "platform/core/WinTypes.h"

#include <string>
#include <vector>

struct ProgramExpectations
{
    std::string title;                        // window title before any load
    std::vector<std::string> menu;            // "popup/item", "popup/-" for a separator
    std::vector<UINT> toolBar;                // button ids left to right, 0 for the gap
    std::vector<std::string> tooltips;        // per button, gaps skipped
    std::vector<std::string> prompts;         // per button, gaps skipped
    UINT imageCommand;                        // Filter or Corruption
    std::string saveSuffix;                   // follows the file title in Save's default name
    std::string aboutCaption;
    std::vector<std::string> aboutTexts;      // the static texts, template order
};

// The program under test, defined by each program's test executable.
const ProgramExpectations& Expected();
// Gives the images the program shows and saves pixels, as a load does.
void GiveImagePixels();
