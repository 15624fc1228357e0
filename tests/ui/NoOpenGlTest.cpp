// Started where the system has no OpenGL: no pixel format can be set for the view, so the
// frame's creation fails, InitInstance returns false and no window is left.

#include "platform/ui/CWinApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

TEST(NoPixelFormat, InitInstanceFailsWithoutAWindow)
{
    ASSERT_STRNE(qgetenv("QT_XCB_GL_INTEGRATION").constData(), "");
    EXPECT_FALSE(AfxGetApp()->InitInstance());
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(widget->isVisible()) << widget->metaObject()->className();
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}
