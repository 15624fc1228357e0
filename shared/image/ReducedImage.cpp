#include "shared/image/ReducedImage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

bool ReduceImage(const CRgbaImage& from, int factor, CRgbaImage& to, ThreadUse threads)
{
    if (!from.m_pData || factor < 1)
        return false;
    const std::int64_t width = (static_cast<std::int64_t>(from.m_nWidth) + factor - 1) / factor;
    const std::int64_t height = (static_cast<std::int64_t>(from.m_nHeight) + factor - 1) / factor;
    if (!to.Create(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)))
        return false;
    const auto sourceWidth = static_cast<std::size_t>(from.m_nWidth);
    const auto rows = static_cast<std::size_t>(height);
    threads.Run(rows, [&](std::size_t row) {
        // Sums of each output pixel's channels over its square.
        std::vector<std::uint64_t> sums(static_cast<std::size_t>(width) * 4, 0);
        const std::size_t y0 = row * static_cast<std::size_t>(factor);
        const std::size_t y1 = std::min(y0 + static_cast<std::size_t>(factor), static_cast<std::size_t>(from.m_nHeight));
        const auto step = static_cast<std::size_t>(factor);
        for (std::size_t y = y0; y < y1; ++y) {
            const std::uint32_t* source = from.m_pData + y * sourceWidth;
            for (std::size_t x0 = 0, out = 0; x0 < sourceWidth; x0 += step, ++out) {
                std::uint64_t* sum = sums.data() + out * 4;
                for (std::size_t x = x0; x < std::min(x0 + step, sourceWidth); ++x) {
                    const std::uint32_t pixel = source[x];
                    sum[0] += pixel & 0xFF;
                    sum[1] += (pixel >> 8) & 0xFF;
                    sum[2] += (pixel >> 16) & 0xFF;
                    sum[3] += pixel >> 24;
                }
            }
        }
        std::uint32_t* target = to.m_pData + row * static_cast<std::size_t>(width);
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
            const std::size_t columns = std::min(static_cast<std::size_t>(factor), sourceWidth - x * static_cast<std::size_t>(factor));
            const std::uint64_t count = columns * (y1 - y0);
            std::uint32_t pixel = 0;
            for (int c = 0; c < 4; ++c)
                pixel |= static_cast<std::uint32_t>((sums[x * 4 + static_cast<std::size_t>(c)] + count / 2) / count) << (8 * c);
            target[x] = pixel;
        }
    });
    return true;
}
