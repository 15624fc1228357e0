#pragma once
// compare: the measures of one picture against another on standard output and, with --diff,
// the picture of their difference.

#include "tools/impulse/CommandLine.h"
#include "tools/impulse/ExitStatus.h"

#include <ostream>

// The measures go to `out`, what went wrong to `err`.
ExitStatus RunCompare(const Request& request, std::ostream& out, std::ostream& err);
