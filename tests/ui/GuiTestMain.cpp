// The main of the window tests: the process, a real QApplication and the layer's start-up,
// as the programs' entry prepares them, then the tests. Listing the tests needs no display.

#include "platform/core/ProcessStart.h"
#include "platform/ui/CWinApp.h"

#include <gtest/gtest.h>

#include <QApplication>

#if defined(__SANITIZE_ADDRESS__)
#include <cstring>
#include <dlfcn.h>
#include <link.h>

namespace {

// Mesa unloads its driver when the last GL context goes; LeakSanitizer then no longer sees
// the blocks the driver's own globals still hold and reports them as leaks. Pinning the
// loaded driver keeps those globals in view, so every real leak is still reported.
void PinGlDrivers()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "_dri.so") != nullptr)
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

}  // namespace
#endif

int main(int argc, char* argv[])
{
    PrepareProcess();
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    QApplication application(argc, argv);
    if (!AfxWinInit())
        return 1;
    const int result = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
    PinGlDrivers();
#endif
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
