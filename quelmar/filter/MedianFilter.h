#pragma once
// The filter program's image operation: one pass of a 3x3 plus-and-diagonal median filter over
// red, green and blue, in place. Alpha is never touched.
//
// `FilterImage` is the fast form: whole rows at a time through branch-free min/max networks on
// the packed pixels. The plain form (`FilterImageReference` and the four routines under it) is
// kept as the definition the fast form is checked against; both give the same pixels and the
// same result for every image.

#include "quelmar/filter/PlaneAllocator.h"
#include "shared/image/RgbaImage.h"
#include "shared/image/VectorKernel.h"
#include "shared/parallel/ThreadUse.h"

#include <cstdint>

// Which row kernel the fast form runs (see VectorKernel.h).
using FilterKernel = VectorKernel;

bool FilterKernelAvailable(FilterKernel kernel);

// One pass. False only when the working memory cannot be had; the image is then untouched.
// The one-argument form is the programs': a picture of a few megapixels or more is done in
// bands on the shared pool's threads (ThreadUse::ForPicture), and the call returns when all
// are done. Every pixel comes out the same for any number of threads.
bool FilterImage(CRgbaImage& image);
bool FilterImage(CRgbaImage& image, FilterKernel kernel, CPlaneAllocator& allocator = CPlaneAllocator::Default(),
                 ThreadUse threads = {});

// The plain form, step by step. A padded plane that cannot be had leaves its channel as it was.
bool FilterImageReference(CRgbaImage& image, CPlaneAllocator& allocator = CPlaneAllocator::Default());

// The element of rank n/2 in ascending order, by a partial selection sort that reorders
// `values`. n >= 1.
std::int16_t SelectMedian(std::int16_t* values, int n);
// Filters a w x h plane in place through an edge-replicated padded copy.
void FilterPlane(std::int16_t* plane, int w, int h, CPlaneAllocator& allocator = CPlaneAllocator::Default());
// The 3x3 pass over a padded plane of W x H values into an output plane of (W-2) x (H-2).
void FilterPaddedPlane(std::int16_t* out, const std::int16_t* padded, int W, int H);
// Byte k (0 red, 1 green, 2 blue) of every pixel takes the plane's value.
void StoreChannel(CRgbaImage& image, const std::int16_t* plane, int k);
