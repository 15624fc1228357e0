#pragma once
// Where each file's noise sequence starts. Fixed and documented in --help: a data set made with
// --vary gets the same noise on any machine, in any folder, with any number of jobs.

#include "tools/impulse/PathNames.h"

#include <cstdint>
#include <span>
#include <string_view>

// Where mottlix's own sequence starts.
constexpr std::uint32_t kProgramStart = 1;

// 64-bit FNV-1a of the bytes.
std::uint64_t Fnv1a64(std::span<const std::uint8_t> bytes, std::uint64_t hash = 14695981039346656037ull);

// H(seed, name): 64-bit FNV-1a over the 4 bytes of seed, least significant first, then the
// bytes of name (the file's name as FileName gives it); the two 32-bit halves of the hash
// combined by exclusive or.
std::uint32_t VariedStart(std::uint32_t seed, std::string_view name);
