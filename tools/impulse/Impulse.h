#pragma once
// The whole tool behind main: reads the command line, runs the command, returns the exit status.

int RunImpulse(int argc, char** argv);
