#pragma once
// The impulse tool run as a child process on files made in a folder of the test's own, and what
// the tests of its results share: pictures to work on, reading back what the tool wrote, and the
// operations as the libraries do them.

#include "shared/image/RgbaImage.h"
#include "shared/image/SampleView.h"
#include "tests/support/TestFiles.h"
#include "tools/impulse/ImageFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <sys/resource.h>

struct Outcome
{
    int status = -1;
    std::string out;
    std::string err;
};

// Where the child's standard streams lead: a file (or device) by path, or a terminal of its own.
struct Streams
{
    std::string in = "/dev/null";
    std::string out;  // empty: a file whose text becomes Outcome::out
    bool appendOut = false;  // out opened to append, as `>> out` does
    bool inTerminal = false;
    bool outTerminal = false;
    bool errTerminal = false;
    bool errClosed = false;   // as `2>&-` leaves it
    rlim_t fileSizeLimit = RLIM_INFINITY;  // as `ulimit -f` sets it
};

Streams InFrom(const std::string& path);
Streams OutTo(const std::string& path);
// A terminal on standard input (0), output (1) or error (2).
Streams TerminalOn(int fd);

// The built tool, run to its end with these arguments, its standard output and error kept in
// `dir` unless the streams say otherwise.
Outcome RunTool(const TempDir& dir, const std::vector<std::string>& args, const Streams& streams = {});

// The red "F" on blue with every third pixel from a random picture: something to filter.
void SaveNoisyF(const TempDir& dir, const std::string& name, std::int32_t width, std::int32_t height);

class ImpulseTool : public testing::Test
{
protected:
    Outcome Run(const std::vector<std::string>& args, const Streams& streams = {}) { return RunTool(dir, args, streams); }
    // The command with its options, then in.bmp and out.bmp of the test's folder.
    Outcome RunOnFiles(const std::string& command, const std::vector<std::string>& options);
    std::string Path(const std::string& name) const { return dir.Path(name); }
    void Load(CRgbaImage& image, const std::string& name);

    TempDir dir;
};

// What a file holds, read as the tool reads it.
void ReadBack(const std::string& path, Picture& picture);

void SavePng(const CRgbaImage& image, bool withAlpha, const std::string& path);
// A PNG of the picture's layout: grey or colour, with or without alpha, 8 or 16 bits.
void SaveSamples(const SampleView& view, const std::string& path);

// The operation as the libraries do it, on a picture read from `path`: the result in
// `picture`, in the record or as samples, wherever the picture was read into.
enum class Op { Filter2, Corrupt30x2 };
void Expected(Op op, const std::string& path, std::uint32_t noiseStart, Picture& picture);

// Both pictures of one layout (channels, depth, alpha) with the same colour samples, and the
// same alpha too when asked.
testing::AssertionResult SameSamples(const Picture& a, const Picture& b, bool alphaToo);

bool IsPng(const std::string& path);
