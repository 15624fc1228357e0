// Writes the fuzzer's seed corpus into a folder.

#include "tests/fuzz/SeedCorpus.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_bmp_seeds FOLDER\n");
        return 2;
    }
    WriteSeedCorpus(argv[1]);
    return 0;
}
