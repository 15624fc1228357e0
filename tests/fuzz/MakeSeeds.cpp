// Writes a fuzzer's seed corpus into a folder.

#include "tests/fuzz/SeedCorpus.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    const std::string format = argc == 3 ? argv[1] : "";
    if (format == "bmp")
        WriteSeedCorpus(argv[2]);
    else if (format == "png")
        WritePngSeedCorpus(argv[2]);
    else if (format == "pnm")
        WritePnmSeedCorpus(argv[2]);
    else if (!WriteLibrarySeedCorpus(format, argv[2])) {
        std::fprintf(stderr, "usage: make_fuzz_seeds bmp|png|pnm|jpeg|tiff|webp FOLDER\n");
        return 2;
    }
    return 0;
}
