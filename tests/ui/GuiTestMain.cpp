// The main of the window tests: a real QApplication and the layer's start-up, as the
// programs' entry prepares them, then the tests. Listing the tests needs no display.

#include "platform/ui/CWinApp.h"

#include <gtest/gtest.h>

#include <QApplication>


int main(int argc, char* argv[])
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    QApplication application(argc, argv);
    if (!AfxWinInit())
        return 1;
    const int result = RUN_ALL_TESTS();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
