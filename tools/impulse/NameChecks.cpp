#include "tools/impulse/NameChecks.h"

#include "tools/impulse/PathNames.h"

#include <optional>

#include <unistd.h>

std::string TerminalProblem(const std::string& in, const std::string& out)
{
    if (in == kStandardStream && ::isatty(STDIN_FILENO) == 1)
        return "will not read an image from a terminal: pipe one in, or name a file";
    if (const std::optional<int> fd = out.empty() ? std::nullopt : OutputDescriptor(out); fd && ::isatty(*fd) == 1)
        return "will not write an image to a terminal: redirect standard output (> FILE), or name a file";
    return "";
}

std::string FormatProblem(const Request& request, const std::string& out)
{
    // Writing one format under another's name would mislead whatever reads the file next.
    if (request.format || OutputDescriptor(out) || FormatFromName(out))
        return "";
    std::string problem = ShownName(out);
    problem.append(": .").append(ExtensionOf(out)).append(" names no format impulse writes (").append(FormatNames());
    return problem.append("); --format chooses one");
}
