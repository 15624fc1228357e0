#pragma once
// Where the filter gets its working memory. A request that cannot be met, including one whose
// byte count does not fit in 32 bits, yields null, never an exception. Tests derive from it to
// refuse chosen requests or to watch the order and size of the requests.

#include <cstdint>

class CPlaneAllocator
{
public:
    virtual ~CPlaneAllocator() = default;

    virtual void* Allocate(std::uint64_t bytes);
    virtual void Free(void* block);

    // The allocator that the filter uses unless it is given another.
    static CPlaneAllocator& Default();
};
