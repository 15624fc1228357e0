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

// The forms of one operation's kernel as the library was built with them: the plain one always,
// the others where their files were built (null where not; the SSE2 one may be missing where the
// processor family has none).
template <class Fn>
struct KernelForms
{
    Fn portable;
    Fn sse2 = nullptr;
    Fn avx2 = nullptr;
    Fn avx512 = nullptr;

    // The form that runs when `requested` is asked for (ResolveKernel).
    Fn For(VectorKernel requested) const
    {
        switch (ResolveKernel(requested, avx2 != nullptr, avx512 != nullptr)) {
        case VectorKernel::Avx512:
            return avx512;
        case VectorKernel::Avx2:
            return avx2;
        case VectorKernel::Sse2:
            return sse2 != nullptr ? sse2 : portable;
        default:
            return portable;
        }
    }
    // Whether `kernel` runs as asked (KernelAvailable).
    bool Available(VectorKernel kernel) const { return KernelAvailable(kernel, avx2 != nullptr, avx512 != nullptr); }
};
