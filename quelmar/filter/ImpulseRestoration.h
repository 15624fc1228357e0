#pragma once
// A detection-based restoration for impulse noise, beside the programs' multilevel median: it
// changes only the samples it takes for impulses and holds from light noise to 95 %.
//
// Each colour channel on its own (so it serves whole black or white pixels and salt and pepper
// per channel alike), at the samples' depth; alpha is never touched.
//
// 1. Detection (see ImpulseRegions.h): candidates at 0 or at the depth's largest value that
//    belong to no region of samples near the same extreme, a region being seeded where samples
//    near the extreme crowd a window more than random impulses of the estimated density do.
// 2. First estimate: the mean of the noise-free samples in the smallest square window, 3x3
//    and growing to 25x25, that holds any, as the adaptive weighted mean filters do (Zhang and
//    Li, "A new adaptive weighted mean filter for removing salt-and-pepper noise", IEEE Signal
//    Processing Letters 21(10), 2014; Erkan, Gökrem, Enginoğlu, "Different applied median
//    filter in salt and pepper noise", Computers & Electrical Engineering 70, 2018).
// 3. Refinement, of the impulses alone, once: an edge-weighted cubic estimate along the row and
//    along the column from the first estimates around, each clamped between its two nearest
//    values so that it never overshoots.
//
// Every step reads only the previous step's values, so the result does not depend on the order
// of the work.

#include "shared/image/SampleView.h"
#include "shared/image/VectorKernel.h"
#include "shared/parallel/ThreadUse.h"

#include <cstdint>

// How the work is shared out; the samples come out the same for any choice.
struct RestorationWork
{
    VectorKernel kernel = VectorKernel::Best;
    ThreadUse threads;  // the caller's thread alone unless a pool is given
    // How many rows a task: each colour channel is worked in bands of them.
    std::int32_t rows = 64;
};

// In place. False, the picture untouched, when the view is not valid or the working memory
// cannot be had.
bool RestoreImpulses(const SampleView& image);
// The same, worked as `work` says: the programs' choice is the widest kernel and every thread of
// the shared pool for a large picture.
bool RestoreImpulses(const SampleView& image, const RestorationWork& work);
