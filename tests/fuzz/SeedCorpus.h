#pragma once
// The fuzzers' seed corpora. BMP: valid files of both row orders and odd paddings, and one of
// each kind of refused file, made with the tests' own builder. PNG: each colour type, plain and
// interlaced, with tRNS, and a truncated file, made through libspng's encoder.

#include <string>

void WriteSeedCorpus(const std::string& folder);
void WritePngSeedCorpus(const std::string& folder);
// PNM: one file of each form, the plain ones with comments, PAM with alpha, and a file of two
// pictures.
void WritePnmSeedCorpus(const std::string& folder);
// JPEG, TIFF and WebP ("jpeg", "tiff", "webp"): every layout the codec writes, at a few small
// sizes, with metadata, and each truncated; false for another format.
bool WriteLibrarySeedCorpus(const std::string& format, const std::string& folder);
