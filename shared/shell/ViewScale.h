#pragma once
// How large the view shows its picture: enlarged by a whole factor (each image pixel a square of
// that many device pixels) or reduced by one (each device pixel the mean of a square of image
// pixels). 1:1 is both factors 1.

#include <cstdint>

class CViewScale
{
public:
    CViewScale() = default;
    static CViewScale Enlarged(int factor);
    static CViewScale Reduced(int factor);

    int Enlargement() const { return m_enlarge; }
    int Reduction() const { return m_reduce; }
    bool IsActualSize() const { return m_enlarge == 1 && m_reduce == 1; }
    double Factor() const { return static_cast<double>(m_enlarge) / m_reduce; }

    // The next step up or down the steps 1/16, 1/8, 1/4, 1/2, 1, 2, 3, 4, 6, 8, 12, 16, 24, 32
    // from here (which need not be a step itself); itself at either end.
    CViewScale Larger() const;
    CViewScale Smaller() const;

    // The scale that shows the whole of an image of imageWidth x imageHeight in a client area of
    // clientWidth x clientHeight: the largest whole enlargement that fits when the image is
    // smaller, else 1:1 when it fits, else the smallest reduction that fits.
    static CViewScale Fit(std::int64_t clientWidth, std::int64_t clientHeight, std::int64_t imageWidth, std::int64_t imageHeight);

    // An image length in device pixels at this scale: a reduced image's last, partial square is
    // a device pixel of its own.
    std::int64_t Scaled(std::int64_t length) const;

    bool operator==(const CViewScale&) const = default;

private:
    CViewScale(int enlarge, int reduce) : m_enlarge(enlarge), m_reduce(reduce) {}

    int m_enlarge = 1;
    int m_reduce = 1;
};
