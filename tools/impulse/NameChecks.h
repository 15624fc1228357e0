#pragma once
// What is wrong with the names a command is given, found before any work: each a wrong usage,
// told in one line; empty where nothing is.

#include "tools/impulse/CommandLine.h"

#include <string>

// A picture never comes from or goes to a terminal: that is a forgotten redirection. `in` is
// the input that may be standard input, `out` the output (empty: none).
std::string TerminalProblem(const std::string& in, const std::string& out);

// The problem with writing OUT in the format its name says, when it names none.
std::string FormatProblem(const Request& request, const std::string& out);
