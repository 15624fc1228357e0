#include "shared/shell/ViewScale.h"

#include <algorithm>
#include <array>

namespace {

// Reductions first (as negative numbers: -16 is 1/16), then enlargements.
constexpr std::array<int, 14> kSteps{-16, -8, -4, -2, 1, 2, 3, 4, 6, 8, 12, 16, 24, 32};

CViewScale FromStep(int step)
{
    return step < 0 ? CViewScale::Reduced(-step) : CViewScale::Enlarged(step);
}

}  // namespace

CViewScale CViewScale::Enlarged(int factor)
{
    return CViewScale(std::max(1, factor), 1);
}

CViewScale CViewScale::Reduced(int factor)
{
    return CViewScale(1, std::max(1, factor));
}

CViewScale CViewScale::Larger() const
{
    for (const int step : kSteps)
        if (FromStep(step).Factor() > Factor())
            return FromStep(step);
    return *this;
}

CViewScale CViewScale::Smaller() const
{
    for (auto step = kSteps.rbegin(); step != kSteps.rend(); ++step)
        if (FromStep(*step).Factor() < Factor())
            return FromStep(*step);
    return *this;
}

CViewScale CViewScale::Fit(std::int64_t clientWidth, std::int64_t clientHeight, std::int64_t imageWidth, std::int64_t imageHeight)
{
    if (clientWidth <= 0 || clientHeight <= 0 || imageWidth <= 0 || imageHeight <= 0)
        return CViewScale();
    if (imageWidth <= clientWidth && imageHeight <= clientHeight) {
        const std::int64_t factor = std::min(clientWidth / imageWidth, clientHeight / imageHeight);
        return Enlarged(static_cast<int>(std::min<std::int64_t>(factor, kSteps.back())));
    }
    // The smallest whole reduction whose rounded-up size fits.
    const std::int64_t across = (imageWidth + clientWidth - 1) / clientWidth;
    const std::int64_t down = (imageHeight + clientHeight - 1) / clientHeight;
    return Reduced(static_cast<int>(std::min<std::int64_t>(std::max(across, down), 1 << 20)));
}

std::int64_t CViewScale::Scaled(std::int64_t length) const
{
    return m_reduce > 1 ? (length + m_reduce - 1) / m_reduce : length * m_enlarge;
}
