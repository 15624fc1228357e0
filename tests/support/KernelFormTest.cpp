#include "tests/support/KernelFormTest.h"

namespace {

constexpr KernelForm kForms[] = {
    {"Reference", VectorKernel::Best, true},
    {"Portable", VectorKernel::Portable, false},
    {"Sse2", VectorKernel::Sse2, false},
    {"Avx2", VectorKernel::Avx2, false},
    {"Avx512", VectorKernel::Avx512, false},
};

}  // namespace

std::span<const KernelForm> EveryKernelForm()
{
    return kForms;
}

std::span<const KernelForm> FastKernelForms()
{
    return std::span<const KernelForm>(kForms).subspan(1);
}

void PrintTo(const KernelForm& form, std::ostream* out)
{
    *out << form.name;
}

std::string KernelFormName(const testing::TestParamInfo<KernelForm>& info)
{
    return info.param.name;
}
