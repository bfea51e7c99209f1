#include <gtest/gtest.h>

#include <QtGlobal>
#if ZENTAVO_TEST_APP == 2
#include <QApplication>
using TestApp = QApplication;
#elif ZENTAVO_TEST_APP == 1
#include <QGuiApplication>
using TestApp = QGuiApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

#include <clocale>

int main(int argc, char** argv)
{
    // Test discovery runs this binary during the build, often without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    TestApp app(argc, argv);
    return RUN_ALL_TESTS();
}
