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

#include <QDir>
#include <QFile>

#include <chrono>
#include <clocale>
#include <memory>
#include <thread>

namespace {

// The threads of this process except D-Bus's connection thread, which lives until the end.
int EndingThreadCount()
{
    int count = 0;
    for (const QString& t : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    {
        QFile name(QStringLiteral("/proc/self/task/%1/comm").arg(t));
        if (!name.open(QIODevice::ReadOnly) || name.readAll().trimmed() != "QDBusConnection")
            ++count;
    }
    return count;
}

// The leak check at exit stops every thread and can itself crash on one that is ending at that
// moment, as the painter's pool threads do once the application is gone. Let the ending ones end;
// a thread that stays (no drop for a second) is left to the check.
int AfterThreadsEnded(int Result)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    int count = EndingThreadCount();
    auto lastDrop = Clock::now();
    while (count > 1 && Clock::now() < deadline && Clock::now() - lastDrop < std::chrono::seconds(1))
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const int now = EndingThreadCount();
        if (now < count)
            lastDrop = Clock::now();
        count = now;
    }
    return Result;
}

}  // namespace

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
        int result = 0;
        {
            std::unique_ptr<QApplication> app(CreateTestApplication(argc, argv));
            result = RUN_ALL_TESTS();
        }
        return AfterThreadsEnded(result);
    }
#endif
    int result = 0;
    {
        TestApp app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    return AfterThreadsEnded(result);
}
