#include "platform/SingleInstance.h"
#include "platform/core/LockFile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QThread>

#include <thread>

namespace {

const char* ChildFolderVariable = "ZENTAVO_SINGLE_INSTANCE_CHILD";

}  // namespace

TEST(SingleInstance, MessageLayout)
{
    EXPECT_EQ(TSingleInstance::JoinParameters({"  -a", "b c", ""}), "-a b c");
    EXPECT_EQ(TSingleInstance::JoinParameters({}), "");

    const QByteArray m = TSingleInstance::BuildMessage(0x01020304, QString::fromUtf8("x \u00e9"));
    ASSERT_EQ(m.size(), 8200);
    EXPECT_EQ(m.left(12), QByteArray("\x04\x03\x02\x01\x01\x00\x00\x00x\x00 \x00", 12));
    quint32 sender = 0;
    QString text;
    ASSERT_TRUE(TSingleInstance::ParseMessage(m, sender, text));
    EXPECT_EQ(sender, 0x01020304u);
    EXPECT_EQ(text, QString::fromUtf8("x \u00e9"));

    // A command line too long for the area is cut, and the terminating zero always fits.
    const QByteArray big = TSingleInstance::BuildMessage(1, QString(5000, QLatin1Char('z')));
    ASSERT_EQ(big.size(), 8200);
    EXPECT_EQ(big.right(2), QByteArray(2, '\0'));
    ASSERT_TRUE(TSingleInstance::ParseMessage(big, sender, text));
    EXPECT_EQ(text.size(), 4095);

    EXPECT_FALSE(TSingleInstance::ParseMessage(m.left(100), sender, text));
    QByteArray wrongMark = m;
    wrongMark[4] = 2;
    EXPECT_FALSE(TSingleInstance::ParseMessage(wrongMark, sender, text));
    QByteArray unterminated(8200, 'a');
    unterminated[4] = 1;
    unterminated[5] = unterminated[6] = unterminated[7] = 0;
    EXPECT_FALSE(TSingleInstance::ParseMessage(unterminated, sender, text));
}

// A lock no living instance holds (a crash at its one write leaves it empty) never ends a start
// silently: the start runs, holds the lock and listens.
TEST(SingleInstance, ALockNoLivingInstanceHoldsIsTakenOver)
{
    const struct {
        const char* name;
        QByteArray contents;
    } cases[] = {
        {"empty", {}},
        {"cut off", "21474"},
        // A pid far above any the kernel hands out.
        {"a process that has ended", "2147483600\nZentavo\n" + QSysInfo::machineHostName().toUtf8() + "\n"},
        {"process 1, which does not hold it", "1\nZentavo\n" + QSysInfo::machineHostName().toUtf8() + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        TSingleInstance first("ZTAVMapping", dir.path());
        {
            QFile f(first.LockFileName());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.contents);
        }
        EXPECT_FALSE(first.OtherInstanceRunning({}));
        EXPECT_TRUE(first.HoldsLock());
        EXPECT_TRUE(first.IsListening());
    }
}

// A start that finds the lock held but no instance answering runs itself: once the holder has
// ended it holds the lock; while a holder that never answers lives, it runs without. A channel
// that takes the message without answering (a program that hangs or is being ended) is no
// instance to hand over to.
TEST(SingleInstance, AStartThatFindsNoInstanceToHandOverToRuns)
{
    for (const bool silentChannel : {false, true})
    for (const bool holderEnds : {true, false}) {
        SCOPED_TRACE(holderEnds ? "the holder ends meanwhile" : "the holder never answers");
        SCOPED_TRACE(silentChannel ? "its channel takes the message" : "no channel");
        QTemporaryDir dir;
        TSingleInstance start("ZTAVMapping", dir.path());
        auto holder = std::make_unique<TLockFile>(start.LockFileName());
        ASSERT_EQ(holder->TryLock(), TLockFile::lrLocked);
        QLocalServer channel;
        if (silentChannel)
            ASSERT_TRUE(channel.listen(start.ServerName()));
        std::thread ender;
        if (holderEnds)
            ender = std::thread([&holder] {
                QThread::msleep(300);
                holder->Release();
            });
        EXPECT_FALSE(start.OtherInstanceRunning({}));
        if (ender.joinable())
            ender.join();
        EXPECT_EQ(start.HoldsLock(), holderEnds);
        EXPECT_EQ(start.IsListening(), holderEnds);
    }
}

// The second process of the hand-off test; does nothing in a normal run.
TEST(SingleInstanceChild, HandsOffAndReportsAnotherInstance)
{
    const QString folder = qEnvironmentVariable(ChildFolderVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the second process of the hand-off test";
    TSingleInstance second("ZTAVMapping", folder);
    EXPECT_TRUE(second.OtherInstanceRunning({"--open", "file name.xml"}));
    EXPECT_FALSE(second.IsListening());
}

TEST(SingleInstance, SecondProcessHandsOffAndQuits)
{
    QTemporaryDir dir;
    auto first = std::make_unique<TSingleInstance>("ZTAVMapping", dir.path());
    ASSERT_FALSE(first->OtherInstanceRunning({}));
    QStringList received;
    first->OnHandOff = [&](const QString& commandLine) { received << commandLine; };

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(ChildFolderVariable, dir.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=SingleInstanceChild.HandsOffAndReportsAnotherInstance"});
    ASSERT_TRUE(child.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    while ((child.state() != QProcess::NotRunning || received.isEmpty()) && timer.elapsed() < 60000)
    {
        child.waitForFinished(10);
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(child.state(), QProcess::NotRunning);
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    EXPECT_EQ(received, QStringList{"--open file name.xml"});

    // Once the first instance is gone, the next start runs on its own.
    first.reset();
    TSingleInstance next("ZTAVMapping", dir.path());
    EXPECT_FALSE(next.OtherInstanceRunning({}));
}
