// Writes a fuzzer's seed corpus into a folder.

#include "tests/fuzz/SeedCorpus.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    const std::string format = argc == 3 ? argv[1] : "";
    if (format != "bmp" && format != "png") {
        std::fprintf(stderr, "usage: make_fuzz_seeds bmp|png FOLDER\n");
        return 2;
    }
    if (format == "bmp")
        WriteSeedCorpus(argv[2]);
    else
        WritePngSeedCorpus(argv[2]);
    return 0;
}
