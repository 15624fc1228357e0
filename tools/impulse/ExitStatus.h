#pragma once
// The tool's exit statuses, as --help and the manual page state them.

enum class ExitStatus
{
    Success = 0,     // every file done
    Failure = 1,     // a file refused or not written, standard output not written, images not comparable
    WrongUsage = 2,  // told in one line, with the hint
};
