#pragma once
// Allocation for picture-sized buffers. Large blocks are aligned to 2 MiB and, where the
// system offers it, backed by huge pages: a 4000 x 3000 picture otherwise costs tens of
// thousands of page faults, more than reading or converting its pixels. Never throws: a
// failure is a null result.

#include <cstddef>
#include <memory>

void* AllocateLarge(std::size_t bytes);
void FreeLarge(void* block);

struct LargeDeleter
{
    void operator()(void* block) const { FreeLarge(block); }
};

template <class T>
using LargeArray = std::unique_ptr<T[], LargeDeleter>;

template <class T>
LargeArray<T> AllocateLargeArray(std::size_t count)
{
    if (count > static_cast<std::size_t>(-1) / 2 / sizeof(T))
        return nullptr;
    return LargeArray<T>(static_cast<T*>(AllocateLarge(count * sizeof(T))));
}
