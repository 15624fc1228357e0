#pragma once
// The AVX-512 intrinsics, for the kernel files built for AVX-512. GCC 12's header builds its
// unmasked shifts and shuffles on a deliberately undefined vector, which -Wmaybe-uninitialized
// takes for a fault of the caller's; the warning is kept for everything else.

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
