/*
 * Jumps the generator ahead by many steps at once, and holds the program's single generator.
 */
#include "mottlix/noise/NoiseGenerator.h"

void CNoiseGenerator::Skip(std::uint64_t steps)
{
    const Jump jump = JumpOf(steps);
    m_nState = m_nState * jump.a + jump.c;
}

CNoiseGenerator& CNoiseGenerator::Program()
{
    static CNoiseGenerator generator;
    return generator;
}
