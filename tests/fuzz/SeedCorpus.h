#pragma once
// The fuzzers' seed corpora. BMP: valid files of both row orders and odd paddings, and one of
// each kind of refused file, made with the tests' own builder. PNG: each colour type, plain and
// interlaced, with tRNS, and a truncated file, made through libspng's encoder.

#include <string>

void WriteSeedCorpus(const std::string& folder);
void WritePngSeedCorpus(const std::string& folder);
