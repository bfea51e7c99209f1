// The program killed at random moments while it makes changes: what the next start reads.
#include "ProgramProcess.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <csignal>
#include <sys/types.h>

namespace {

long long SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The child's lines until it ends or the deadline passes.
QStringList ReadLines(QProcess& Child, const std::function<bool(const QStringList&)>& Enough, int TimeoutMs)
{
    QStringList lines;
    QByteArray pending;
    const long long end = SteadyMs() + TimeoutMs;
    while (SteadyMs() < end) {
        Child.waitForReadyRead(20);
        pending += Child.readAllStandardOutput();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            lines << QString::fromUtf8(pending.left(nl));
            pending.remove(0, nl + 1);
        }
        if (Enough(lines) || (Child.state() == QProcess::NotRunning && Child.bytesAvailable() == 0))
            break;
    }
    return lines;
}

struct TListing
{
    bool Loaded = false;
    QStringList Projects;
    QString Running;
};

// The next start: what it reads.
TListing List(const QString& Root)
{
    QProcess child;
    child.start(ZENTAVO_SAVE_CHILD, {"list", Root});
    EXPECT_TRUE(child.waitForFinished(120000));
    TListing listing;
    for (const QString& line : QString::fromUtf8(child.readAllStandardOutput()).split('\n')) {
        if (line.startsWith("LOADED "))
            listing.Loaded = line.endsWith('1');
        else if (line.startsWith("P "))
            listing.Projects << line.mid(2);
        else if (line.startsWith("R "))
            listing.Running = line.mid(2);
    }
    return listing;
}

constexpr int DelayMs = 300;
constexpr int MaxDelayMs = 1000;
// One save's duration, with room for a loaded machine and the sanitizers.
constexpr int SaveAllowanceMs = 2500;

}  // namespace

TEST(SaveKill, ChangesOlderThanTheDelayAndOneSaveSurviveAKill)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    QSet<QString> kept;  // every project a start has read so far
    QRandomGenerator random(4242);
    int number = 0;
    int checked = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        child.start(ZENTAVO_SAVE_CHILD, {"run", root, QString::number(number), QString::number(DelayMs),
                                         QString::number(MaxDelayMs)});
        ASSERT_TRUE(child.waitForStarted());
        QStringList lines = ReadLines(child, [](const QStringList& l) { return l.contains("READY"); }, 120000);
        ASSERT_TRUE(lines.contains("READY")) << child.readAllStandardError().toStdString();
        // Killed at any moment: before a save, while one writes, between two; every other run
        // lasts long enough for its first changes to be owed to the disk.
        const int runMs = round % 2 ? random.bounded(200, 3000) : random.bounded(4000, 7000);
        lines += ReadLines(child, [](const QStringList&) { return false; }, runMs);
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished();
        lines += ReadLines(child, [](const QStringList&) { return false; }, 200);

        const TListing next = List(root);
        ASSERT_TRUE(next.Loaded) << "the next start found no data file";
        const QSet<QString> read(next.Projects.begin(), next.Projects.end());
        EXPECT_EQ(next.Projects.count("Demo Project"), 1) << "no second first run";
        for (const QString& name : kept)
            EXPECT_TRUE(read.contains(name)) << "lost what an earlier start read: " << name.toStdString();
        // What a save the child told of before it died holds is owed to the next start: how soon a
        // save comes after a change is the save timer's own test, and a busy machine may take long.
        int saved = 0;
        for (const QString& line : lines) {
            const QStringList f = line.split(' ');
            if (f.size() == 2 && f[0] == "S")
                saved = std::max(saved, f[1].toInt());
        }
        int lastTimer = 0;
        for (const QString& line : lines) {
            const QStringList f = line.split(' ');
            if (f.size() == 3 && f[0] == "C") {
                number = std::max(number, f[1].toInt());
                if (f[1].toInt() <= saved) {
                    ++checked;
                    EXPECT_TRUE(read.contains("K" + f[1])) << "change " << f[1].toStdString() << " lost";
                    lastTimer = f[1].toInt() % 5 == 0 ? f[1].toInt() : lastTimer;
                }
            }
        }
        // The running timer started before that is on disk (or one started after it).
        if (lastTimer > 0) {
            ASSERT_TRUE(next.Running.startsWith("D")) << "no running activity after the kill";
            EXPECT_GE(next.Running.mid(1).toInt(), lastTimer);
        }
        kept = read;
    }
    // The random moments left changes old enough to be checked.
    EXPECT_GT(checked, 0);
}

TEST(SaveKill, TheFirstStartsFileIsThereBeforeAnyUserAction)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess child;
    // No change is ever made: only the first start's own save can put a file there.
    child.start(ZENTAVO_SAVE_CHILD, {"run", dir.path(), "0", "600000", "600000"});
    ASSERT_TRUE(child.waitForStarted());
    const QStringList lines = ReadLines(child, [](const QStringList& l) { return l.contains("READY"); }, 120000);
    ASSERT_TRUE(lines.contains("READY"));
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished();

    const TListing next = List(dir.path());
    EXPECT_TRUE(next.Loaded);
    EXPECT_EQ(next.Projects.count("Demo Project"), 1);
}

// The data folder stops taking saves (its medium is gone) and the session ends with SIGTERM: the
// failing save was told, the data goes aside, and the next start in that folder offers it.
TEST(SaveKill, ASigtermAfterFailingSavesLeavesTheDataWhereTheNextStartFindsIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    QProcess child;
    child.start(ZENTAVO_SAVE_CHILD, {"run", root, "0", QString::number(DelayMs), QString::number(MaxDelayMs)});
    ASSERT_TRUE(child.waitForStarted());
    QStringList lines = ReadLines(child, [](const QStringList& l) { return l.contains("READY"); }, 120000);
    ASSERT_TRUE(lines.contains("READY")) << child.readAllStandardError().toStdString();
    lines += ReadLines(child, [](const QStringList&) { return false; }, 1000);
    // The folder goes; a regular file stands in its place, which no one can write into.
    const QString data = root + "/data";
    ASSERT_TRUE(QDir().rename(data, root + "/data-away"));
    {
        QFile stand(data);
        ASSERT_TRUE(stand.open(QIODevice::WriteOnly));
    }
    lines += ReadLines(child, [](const QStringList&) { return false; }, 2 * MaxDelayMs + SaveAllowanceMs);
    // A busy machine may not have tried a save yet: wait until one has failed and told so.
    const QByteArray failed = "message: File did not save. Cannot write \""
                              + QDir(data).filePath("ZentavoData.recovery").toUtf8() + "\": ";
    QByteArray told;
    for (const long long until = SteadyMs() + 120000; SteadyMs() < until && !told.contains(failed);) {
        lines += ReadLines(child, [](const QStringList&) { return false; }, 100);
        told += child.readAllStandardError();
    }
    // Every change told so far is in the model when the signal is handled.
    int lastBefore = 0;
    for (const QString& line : lines) {
        const QStringList f = line.split(' ');
        if (f.size() == 3 && f[0] == "C")
            lastBefore = std::max(lastBefore, f[1].toInt());
    }
    ::kill(pid_t(child.processId()), SIGTERM);
    // The child's event loop runs on after its close-save: its end is the kill.
    const long long end = SteadyMs() + 120000;
    auto kept = [&] {
        for (QDirIterator it(root, {"ZentavoData.xml"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            if (it.next().contains("/Unsaved/"))
                return true;
        return false;
    };
    while (SteadyMs() < end && !kept())
        ReadLines(child, [](const QStringList&) { return false; }, 100);
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished();
    const QString errors = QString::fromUtf8(told + child.readAllStandardError());
    ASSERT_TRUE(kept()) << errors.toStdString();
    EXPECT_TRUE(errors.contains("message: File did not save. Cannot write \"" + QDir(data).filePath("ZentavoData.recovery") + "\": "))
        << "the failing save was told with its file";

    QFile::remove(data);
    ASSERT_TRUE(QDir().rename(root + "/data-away", data));
    const TListing next = List(root);
    ASSERT_TRUE(next.Loaded);
    // Every change made before the folder went is there, and those made after it too.
    ASSERT_GT(lastBefore, 0);
    for (int n = 1; n <= lastBefore; ++n)
        EXPECT_TRUE(next.Projects.contains(QStringLiteral("K%1").arg(n))) << n;
}
