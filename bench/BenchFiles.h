#pragma once
// What the file benchmarks share: a scratch folder in memory where it can be had, so that the
// disk does not set the pace, and a file's bytes read plainly.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

// A new folder named after `name` in /dev/shm where it can be written, else in /tmp.
inline std::string MakeScratchFolder(const char* name)
{
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/" + name + "-XXXXXX";
    return ::mkdtemp(pattern.data());
}

inline std::vector<std::uint8_t> FileBytes(const std::string& path)
{
    std::vector<std::uint8_t> bytes(std::filesystem::file_size(path));
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        bytes.clear();
    std::fclose(file);
    return bytes;
}
