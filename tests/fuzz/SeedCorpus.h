#pragma once
// The fuzzer's seed corpus: valid files of both row orders and odd paddings, and one of each
// kind of refused file, all made with the tests' own builder.

#include <string>

void WriteSeedCorpus(const std::string& folder);
