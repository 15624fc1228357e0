#pragma once
// A picture reduced by a whole factor for the view: each pixel the mean, channel by channel,
// of a square of factor x factor pixels of the source (the last row and column of squares may be
// cut short: the mean of those that are there). A mean, not a pick, so that black and white
// noise shows as the grey it averages to rather than as a pattern.

#include "shared/image/RgbaImage.h"
#include "shared/parallel/ThreadUse.h"

// `to` becomes the reduction of `from`; false, `to` empty, when its memory cannot be had or
// `from` is empty.
bool ReduceImage(const CRgbaImage& from, int factor, CRgbaImage& to, ThreadUse threads = {});
