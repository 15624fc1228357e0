#pragma once
// What a path names, read from its text alone: its file name and extension, and the streams
// that "-" and the names of descriptors stand for.

#include <optional>
#include <string>
#include <string_view>

// "-" names standard input or standard output.
constexpr const char* kStandardStream = "-";

// The file's name without its folders; "-" stays "-".
std::string_view FileName(std::string_view path);

// The extension of a path's file name, without its dot: the letters and digits after the last
// dot, or empty where there is none (no dot, a leading dot, or other characters after it).
std::string_view ExtensionOf(std::string_view path);

// The descriptor a name stands for as an output: "-", /dev/stdout, /dev/stderr, /dev/fd/N and
// /proc/self/fd/N; none for any other name.
std::optional<int> OutputDescriptor(const std::string& path);
