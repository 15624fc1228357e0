#pragma once
// Which vector kernel a pixel loop runs: the image operations each carry a plain C++ kernel,
// an SSE2 one (the x86-64 baseline) and, on x86-64, an AVX2 one built as a file of its own.

enum class VectorKernel
{
    Best,      // the widest the processor has
    Portable,  // plain C++
    Sse2,
    Avx2,
};

// The kernel that runs when `requested` is asked for: never one the processor lacks, nor AVX2
// where the library has none built (avx2Built false); those fall back to a narrower one.
VectorKernel ResolveKernel(VectorKernel requested, bool avx2Built);

// Whether `kernel` runs as asked, without falling back. Best always does.
bool KernelAvailable(VectorKernel kernel, bool avx2Built);
