#pragma once
// Which vector kernel a pixel loop runs: the image operations each carry a plain C++ kernel,
// an SSE2 one (the x86-64 baseline) and, on x86-64, an AVX2 one built as a file of its own;
// an operation that gains from it has an AVX-512 one too.

enum class VectorKernel
{
    Best,      // the widest the processor has
    Portable,  // plain C++
    Sse2,
    Avx2,
    Avx512,    // with the byte and word instructions
};

// The kernel that runs when `requested` is asked for: never one the processor lacks, nor one
// the library has none of (avx2Built, avx512Built false); those fall back to a narrower one.
VectorKernel ResolveKernel(VectorKernel requested, bool avx2Built, bool avx512Built = false);

// Whether `kernel` runs as asked, without falling back. Best always does.
bool KernelAvailable(VectorKernel kernel, bool avx2Built, bool avx512Built = false);
