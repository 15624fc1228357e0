#pragma once
// The corruption over vector lanes, written once over a small set of 32-bit lane operations so
// that each instruction set instantiates it in its own translation unit. Every lane runs its
// own copy of the generator, jumped ahead so that lane i of the pair of vectors draws the value
// for pixel i of each block.
//
// Included only by the kernel sources. Everything here has internal linkage, so a kernel built
// for a wider instruction set can never stand in for a narrower one at link time.

#include "mottlix/noise/NoiseGenerator.h"
#include "mottlix/noise/NoiseRuns.h"

#include <cstddef>
#include <cstdint>

namespace {

// r / 100 and r / 500 for every r from 0 to 32767 as a 16-bit high multiply and a shift, so
// that the remainder tests need no division.
constexpr std::uint32_t kHundredMultiplier = 5243;  // (r * 5243) >> 19 == r / 100
constexpr int kHundredShift = 3;                    // after the high 16 bits
constexpr std::uint32_t kFiveHundredMultiplier = 33555;  // (r * 33555) >> 24 == r / 500
constexpr int kFiveHundredShift = 8;

constexpr bool DividesExactly(std::uint32_t multiplier, int shift, std::uint32_t divisor)
{
    for (std::uint32_t r = 0; r <= 0x7FFF; ++r) {
        if (((r * multiplier) >> (16 + shift)) != r / divisor)
            return false;
    }
    return true;
}
static_assert(DividesExactly(kHundredMultiplier, kHundredShift, 100));
static_assert(DividesExactly(kFiveHundredMultiplier, kFiveHundredShift, 500));

// The pixels for one vector of generator states. r mod 100 < level picks noise; r mod 1000 < 500
// is the same as r / 500 being even, which picks black.
template <class Ops>
inline typename Ops::Vector NoiseVector(typename Ops::Vector source, typename Ops::Vector state,
                                        typename Ops::Vector levelHigh)
{
    // r is bits 16..30 of the state: it stays in the high half of its lane, with a zero low
    // half, so that the 16-bit multiplies below work on r alone and leave the low halves zero.
    const auto r = Ops::And(state, Ops::Set(0x7FFF0000u));
    const auto hundreds = Ops::template ShiftRight16<kHundredShift>(Ops::MulHigh16(r, Ops::Set(kHundredMultiplier << 16)));
    const auto remainder = Ops::Sub(r, Ops::MulLow16(hundreds, Ops::Set(100u << 16)));
    const auto replace = Ops::Greater(levelHigh, remainder);
    // Bit kFiveHundredShift of the high half's product is the lowest bit of r / 500: move it to
    // the sign and spread it over the lane.
    const auto fiveHundreds = Ops::MulHigh16(r, Ops::Set(kFiveHundredMultiplier << 16));
    const auto odd = Ops::template ShiftRightSigned<31>(Ops::template ShiftLeft<15 - kFiveHundredShift>(fiveHundreds));
    const auto noise = Ops::Or(Ops::Set(kBlackPixel), Ops::And(odd, Ops::Set(kWhitePixel & 0x00FFFFFFu)));
    return Ops::Select(replace, noise, source);
}

template <class Ops>
std::size_t CorruptRunWith(const std::uint32_t* source, std::uint32_t* shown, std::size_t count,
                           std::int32_t level, std::uint32_t state)
{
    // Four vectors per block, so that four generator steps (a long multiply each) are in
    // flight at once.
    constexpr std::size_t vectors = 4;
    constexpr std::size_t lanes = Ops::kLanes;
    constexpr std::size_t block = vectors * lanes;
    if (count < block)
        return 0;
    std::uint32_t first[block];
    for (std::size_t i = 0; i < block; ++i) {
        state = state * CNoiseGenerator::kMultiplier + CNoiseGenerator::kIncrement;
        first[i] = state;
    }
    typename Ops::Vector states[vectors];
    for (std::size_t v = 0; v < vectors; ++v)
        states[v] = Ops::Load(first + v * lanes);
    constexpr CNoiseGenerator::Jump jump = CNoiseGenerator::JumpOf(block);
    const auto jumpA = Ops::Set(jump.a);
    const auto jumpC = Ops::Set(jump.c);
    const auto levels = Ops::Set(static_cast<std::uint32_t>(level) << 16);
    std::size_t done = 0;
    for (; done + block <= count; done += block) {
        for (std::size_t v = 0; v < vectors; ++v) {
            const std::size_t at = done + v * lanes;
            Ops::Store(shown + at, NoiseVector<Ops>(Ops::Load(source + at), states[v], levels));
            states[v] = Ops::Add(Ops::Mul(states[v], jumpA), jumpC);
        }
    }
    return done;
}

}  // namespace
