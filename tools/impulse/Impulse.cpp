#include "tools/impulse/Impulse.h"

#include "tools/impulse/BatchReport.h"
#include "tools/impulse/BatchRun.h"
#include "tools/impulse/CommandLine.h"
#include "tools/impulse/Compare.h"
#include "tools/impulse/NameChecks.h"

#include <iostream>
#include <string>
#include <vector>

ExitStatus RunImpulse(std::span<const char* const> args, std::ostream& out, std::ostream& err)
{
    const Parsed parsed = ParseCommandLine(args);
    switch (parsed.action) {
    case Parsed::Action::Help:
        return PrintAll(out, err, HelpText());
    case Parsed::Action::Version:
        return PrintAll(out, err, std::string("impulse ").append(PROJECT_VERSION).append(1, '\n'));
    case Parsed::Action::Usage:
        return TellUsage(err, parsed.problem);
    case Parsed::Action::Run:
        break;
    }
    const Request& request = parsed.request;
    if (request.command == Command::Compare)
        return RunCompare(request, out, err);
    if (!request.Batch()) {
        const std::string& output = request.paths[1];
        std::string problem = TerminalProblem(request.paths[0], output);
        if (problem.empty())
            problem = FormatProblem(request, output);
        if (!problem.empty())
            return TellUsage(err, problem);
    }
    return RunBatch(request, err);
}

int RunImpulse(int argc, char** argv)
{
    const std::vector<const char*> args(argv, argv + argc);
    return static_cast<int>(RunImpulse(args, std::cout, std::cerr));
}
