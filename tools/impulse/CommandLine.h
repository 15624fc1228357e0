#pragma once
// What the user asked for, read from the command line by a table of named options.

#include "quelmar/filter/FilterMethod.h"
#include "tools/impulse/ImageFiles.h"
#include "tools/impulse/PictureFit.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

enum class Command { Filter, Corrupt, Compare };

struct Request
{
    Command command = Command::Filter;
    std::int32_t passes = 1;
    FilterMethod method = FilterMethod::Multilevel;
    std::optional<std::int32_t> level;
    std::int32_t repeat = 1;
    std::optional<std::uint32_t> seed;
    bool vary = false;
    std::optional<std::string> outputDir;
    bool inPlace = false;
    std::optional<std::string> listFile;
    bool nulSeparated = false;
    std::optional<ImageFormat> format;
    unsigned jobs = 0;  // 0: one per processor
    bool quiet = false;
    std::uint64_t maxPixels = kDefaultMaxPixels;  // 0: no limit
    Conversions conversions;
    bool json = false;               // compare: one JSON object
    std::optional<std::string> diff;  // compare: where the difference picture goes
    std::vector<std::string> paths;

    // Many files: into a folder or each over itself, rather than IN OUT.
    bool Batch() const { return outputDir.has_value() || inPlace; }
};

struct Parsed
{
    enum class Action { Run, Help, Version, Usage } action = Action::Run;
    Request request;
    std::string problem;  // Usage: what is wrong, in one line
};

// args[0] is the program's name.
Parsed ParseCommandLine(std::span<const char* const> args);

// The text of --help.
const char* HelpText();
