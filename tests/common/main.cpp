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
#include <memory>

#if ZENTAVO_TEST_APP == 2
// A test program may bring its own application object (the program's, with its event handling).
__attribute__((weak)) QApplication* CreateTestApplication(int& argc, char** argv);
#endif

int main(int argc, char** argv)
{
    // Test discovery runs this binary during the build, often without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
#if ZENTAVO_TEST_APP == 2
    if (CreateTestApplication) {
        std::unique_ptr<QApplication> app(CreateTestApplication(argc, argv));
        return RUN_ALL_TESTS();
    }
#endif
    TestApp app(argc, argv);
    return RUN_ALL_TESTS();
}
