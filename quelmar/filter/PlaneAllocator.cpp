#include "quelmar/filter/PlaneAllocator.h"

#include <limits>
#include <new>

void* CPlaneAllocator::Allocate(std::uint64_t bytes)
{
    if (bytes > std::numeric_limits<std::uint32_t>::max())
        return nullptr;
    return ::operator new(static_cast<std::size_t>(bytes), std::nothrow);
}

void CPlaneAllocator::Free(void* block)
{
    ::operator delete(block);
}

CPlaneAllocator& CPlaneAllocator::Default()
{
    static CPlaneAllocator allocator;
    return allocator;
}
