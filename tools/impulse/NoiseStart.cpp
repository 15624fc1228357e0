#include "tools/impulse/NoiseStart.h"

std::uint64_t Fnv1a64(std::span<const std::uint8_t> bytes, std::uint64_t hash)
{
    constexpr std::uint64_t kPrime = 1099511628211ull;
    for (const std::uint8_t byte : bytes)
        hash = (hash ^ byte) * kPrime;
    return hash;
}

std::uint32_t VariedStart(std::uint32_t seed, std::string_view name)
{
    const std::uint8_t seedBytes[] = {static_cast<std::uint8_t>(seed), static_cast<std::uint8_t>(seed >> 8),
                                      static_cast<std::uint8_t>(seed >> 16), static_cast<std::uint8_t>(seed >> 24)};
    const std::uint64_t hash = Fnv1a64({reinterpret_cast<const std::uint8_t*>(name.data()), name.size()}, Fnv1a64(seedBytes));
    return static_cast<std::uint32_t>(hash >> 32) ^ static_cast<std::uint32_t>(hash);
}
