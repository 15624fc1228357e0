#pragma once
// The memory that the pictures of the files in flight may take together. A file asks for what
// its picture will need before any pixel memory is taken: more than the whole budget is refused
// at once; less waits while other files hold the rest, so the outcome never depends on -j.

#include <condition_variable>
#include <cstdint>
#include <mutex>

class CMemoryBudget
{
public:
    // What this process may still take: the least of the system's available memory, the free
    // part of each control group's limit above it, and the address-space limit's free part.
    static std::uint64_t Available();

    explicit CMemoryBudget(std::uint64_t total) : m_nTotal(total) {}
    CMemoryBudget(const CMemoryBudget&) = delete;
    CMemoryBudget& operator=(const CMemoryBudget&) = delete;

    std::uint64_t Total() const { return m_nTotal; }
    // False when `bytes` exceed the whole budget; otherwise waits until they are free and takes them.
    bool Take(std::uint64_t bytes);
    void Give(std::uint64_t bytes);

private:
    const std::uint64_t m_nTotal;
    std::uint64_t m_nTaken = 0;
    std::mutex m_mutex;
    std::condition_variable m_freed;
};

// Bytes taken from a budget for as long as it lives.
class CMemoryLease
{
public:
    CMemoryLease() = default;
    CMemoryLease(CMemoryBudget* budget, std::uint64_t bytes) : m_pBudget(budget), m_nBytes(bytes) {}
    CMemoryLease(CMemoryLease&& other) noexcept : m_pBudget(other.m_pBudget), m_nBytes(other.m_nBytes) { other.m_pBudget = nullptr; }
    CMemoryLease& operator=(CMemoryLease&& other) noexcept
    {
        if (this != &other) {
            Release();
            m_pBudget = other.m_pBudget;
            m_nBytes = other.m_nBytes;
            other.m_pBudget = nullptr;
        }
        return *this;
    }
    ~CMemoryLease() { Release(); }

private:
    void Release()
    {
        if (m_pBudget != nullptr)
            m_pBudget->Give(m_nBytes);
        m_pBudget = nullptr;
    }

    CMemoryBudget* m_pBudget = nullptr;
    std::uint64_t m_nBytes = 0;
};
