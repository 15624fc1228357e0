#pragma once
// What one program shows beyond its resource data: the per-program half of the window tests,
// which both programs share. The menu, prompt and dialog words are compared against the
// program's resources, which ResourcesTest holds word for word.

#include "platform/core/WinTypes.h"

#include <string>

struct ProgramExpectations
{
    std::string title;       // window title before any load
    UINT imageCommand;       // Filter or Corruption
    std::string saveSuffix;  // follows the file title in Save's default name
};

// The program under test, defined by each program's test executable.
const ProgramExpectations& Expected();
// Gives the images the program shows and saves pixels, as a load does.
void GiveImagePixels();
