#pragma once
// The noise program's pseudo-random sequence: the C runtime's `rand` of the original platform,
// supplied here because the C library on Linux computes another sequence. The program's state
// starts at 1 and is never seeded or reset; the batch tool starts generators of its own at a
// state the user chooses.

#include <cstdint>

class CNoiseGenerator
{
public:
    static constexpr std::uint32_t kMultiplier = 214013;
    static constexpr std::uint32_t kIncrement = 2531011;

    // What `steps` steps do to the state: state * a + c, modulo 2^32.
    struct Jump
    {
        std::uint32_t a;
        std::uint32_t c;
    };
    static constexpr Jump JumpOf(std::uint64_t steps)
    {
        // The step is affine, so k steps are one affine map, built by repeated squaring.
        Jump total{1, 0};
        Jump power{kMultiplier, kIncrement};
        for (; steps != 0; steps >>= 1) {
            if (steps & 1)
                total = {power.a * total.a, power.a * total.c + power.c};
            power = {power.a * power.a, power.a * power.c + power.c};
        }
        return total;
    }

    CNoiseGenerator() = default;
    explicit CNoiseGenerator(std::uint32_t state) : m_nState(state) {}

    // One step, then the value drawn from the new state: 0 to 32767.
    int Next()
    {
        m_nState = m_nState * kMultiplier + kIncrement;
        return static_cast<int>((m_nState >> 16) & 0x7FFF);
    }
    // As many steps as `steps` calls of Next, at once.
    void Skip(std::uint64_t steps);
    std::uint32_t GetState() const { return m_nState; }

    // The program's one generator, alive for the whole process. Copies and fresh instances
    // (which start at 1 too) serve tests and comparisons; only this one serves the program.
    static CNoiseGenerator& Program();

private:
    std::uint32_t m_nState = 1;
};
