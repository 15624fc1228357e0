#pragma once
// The whole tool behind main: reads the command line, runs the command, returns the exit status.

#include "tools/impulse/ExitStatus.h"

#include <ostream>
#include <span>

// args[0] is the program's name. Text goes to `out` and `err`; a picture written to standard
// output goes to descriptor 1.
ExitStatus RunImpulse(std::span<const char* const> args, std::ostream& out, std::ostream& err);

// The same on the process's standard streams, as main runs it.
int RunImpulse(int argc, char** argv);
