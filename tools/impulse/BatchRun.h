#pragma once
// filter and corrupt over one file (IN OUT) or many (-o DIR, --in-place): which output each
// input gets, which start its noise has, and the work itself, file by file on the scheduler.

#include "tools/impulse/CommandLine.h"
#include "tools/impulse/ExitStatus.h"
#include "tools/impulse/FileList.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

struct FileTask
{
    std::string input;
    std::string output;               // "-": standard output
    ImageFormat format = ImageFormat::Bmp;
    std::uint32_t noiseStart = 1;
    std::optional<Failure> refusal;   // refused before any work, e.g. two inputs for one output
};

// The tasks for every input, in the order given. Inputs are the request's paths, then the
// list's; an entry refused by the list stays refused.
std::vector<FileTask> PlanTasks(const Request& request, const std::vector<ListEntry>& inputs);

// The output's name under -o: the input's file name, its extension replaced when a format is
// forced.
std::string OutputName(const std::string& input, const std::optional<ImageFormat>& format);

// The refusal of an output whose name has an extension that names no format the tool writes.
Failure UnknownFormat(const std::string& output);

// Runs filter or corrupt as asked, telling failures on `err`; returns the exit status.
ExitStatus RunBatch(const Request& request, std::ostream& err);
