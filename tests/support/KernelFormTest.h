#pragma once
// Every form of an image operation as a test parameter: the plain form the fast one is checked
// against, and each vector kernel. A kernel the processor lacks is skipped, not failed.

#include "shared/image/VectorKernel.h"

#include <gtest/gtest.h>

#include <ostream>
#include <span>
#include <string>

struct KernelForm
{
    const char* name;
    VectorKernel kernel;  // unused by the plain form
    bool reference;       // the plain form
};

// The plain form, then the portable, SSE2, AVX2 and AVX-512 kernels.
std::span<const KernelForm> EveryKernelForm();
// The kernels alone.
std::span<const KernelForm> FastKernelForms();

void PrintTo(const KernelForm& form, std::ostream* out);
// The form's name as the case's.
std::string KernelFormName(const testing::TestParamInfo<KernelForm>& info);

// The cases of an operation over its forms; `Available` says which kernels the processor runs.
template <bool (*Available)(VectorKernel)>
class KernelFormTest : public testing::TestWithParam<KernelForm>
{
protected:
    void SetUp() override
    {
        const KernelForm& form = this->GetParam();
        if (!form.reference && !Available(form.kernel))
            GTEST_SKIP() << form.name << " is not available on this processor";
    }
};
