// The lock file one living program holds at a time: starts that meet at the same moment, and
// starts that a kill ends anywhere in taking, holding or releasing it.
#include "../common/EndedProcess.h"
#include "../common/ScratchMount.h"
#include "platform/SingleInstance.h"
#include "platform/core/LockFile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include "platform/core/SafeFile.h"

#include <QElapsedTimer>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace {

const char* ChildVariable = "ZENTAVO_LOCK_CHILD";  // the lock file the child takes
const char* KindVariable = "ZENTAVO_LOCK_CHILD_KIND";  // "lock" or "single-instance"
const char* KillVariable = "ZENTAVO_LOCK_KILL_AT";
const char* PauseVariable = "ZENTAVO_LOCK_PAUSE_AT";  // a step at which the child lingers
const char* GoVariable = "ZENTAVO_LOCK_GO";    // a file whose appearance starts the take
const char* EndVariable = "ZENTAVO_LOCK_END";  // a file whose appearance ends the hold
// "<step>:<nth>:<name>,...": at the nth time it reaches step, the child makes "at-<name>" in the
// folder SignalsVariable names and goes on once "go-<name>" is there.
const char* HoldsVariable = "ZENTAVO_LOCK_HOLDS";
const char* SignalsVariable = "ZENTAVO_LOCK_SIGNALS";
// A user the child becomes before it starts (the parent runs as root).
const char* UserVariable = "ZENTAVO_LOCK_CHILD_USER";

int gKillAt = 0;
int gPauseAt = 0;
constexpr int LookStep = TLockFile::LookStep;

struct THold
{
    int Step = 0, Nth = 0, Seen = 0;
    QString Name;
};
std::vector<THold> gHolds;
QString gSignals;

QByteArray LockLines(qint64 Pid, const QByteArray& Program, const QByteArray& Rest = {})
{
    return QByteArray::number(Pid) + '\n' + Program + '\n' + QSysInfo::machineHostName().toUtf8() + '\n' + Rest;
}

bool WriteFile(const QString& FileName, const QByteArray& Contents)
{
    QFile f(FileName);
    return f.open(QIODevice::WriteOnly) && f.write(Contents) == Contents.size();
}

QStringList Entries(const QString& Folder)
{
    QStringList names = QDir(Folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeAll(QStringLiteral("go"));
    names.removeAll(QStringLiteral("end"));
    return names;
}

std::unique_ptr<QProcess> StartChild(const QMap<QString, QString>& Variables)
{
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = Variables.begin(); it != Variables.end(); ++it)
        env.insert(it.key(), it.value());
    child->setProcessEnvironment(env);
    child->setProcessChannelMode(QProcess::SeparateChannels);
    child->start(QCoreApplication::applicationFilePath(), {"--gtest_filter=LockFileChild.TakesTheLockAndHoldsIt"});
    return child;
}

// Waits until File is there; false when Child ended before or the generous deadline passed.
bool WaitForFile(const QString& File, QProcess& Child)
{
    QDeadlineTimer deadline(120000);
    while (!QFileInfo::exists(File)) {
        if (deadline.hasExpired() || Child.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(2);
    }
    return true;
}

// The line "result <result> <holder's process id>" of a child; empty until it has taken its turn.
QByteArray ResultLine(QProcess& Child, QByteArray& Output)
{
    Output += Child.readAllStandardOutput();
    for (const QByteArray& line : Output.split('\n'))
        if (line.startsWith("result "))
            return line;
    return {};
}

}  // namespace

// The child of the tests below; does nothing in a normal run.
TEST(LockFileChild, TakesTheLockAndHoldsIt)
{
    const QString name = qEnvironmentVariable(ChildVariable);
    if (name.isEmpty())
        GTEST_SKIP() << "runs only as a child of the lock tests";
    gKillAt = qEnvironmentVariableIntValue(KillVariable);
    gPauseAt = qEnvironmentVariableIntValue(PauseVariable);
    gSignals = qEnvironmentVariable(SignalsVariable);
    if (const QByteArray user = qgetenv(UserVariable); !user.isEmpty()) {
        const struct passwd* entry = ::getpwnam(user.constData());
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(::setgid(entry->pw_gid), 0);
        ASSERT_EQ(::setuid(entry->pw_uid), 0);
    }
    for (const QString& hold : qEnvironmentVariable(HoldsVariable).split(',', Qt::SkipEmptyParts)) {
        const QStringList parts = hold.split(':');
        ASSERT_EQ(parts.size(), 3) << hold.toStdString();
        gHolds.push_back({parts[0].toInt(), parts[1].toInt(), 0, parts[2]});
    }
    TLockFile::StepHook = [](int Step) {
        if (Step == gKillAt)
            ::raise(SIGKILL);
        // Once: long enough for every start to have looked before any goes on.
        if (Step == gPauseAt && std::exchange(gPauseAt, 0))
            QThread::msleep(500);
        for (THold& hold : gHolds)
            if (hold.Step == Step && ++hold.Seen == hold.Nth) {
                WriteFile(gSignals + "/at-" + hold.Name, "at");
                while (!QFileInfo::exists(gSignals + "/go-" + hold.Name))
                    QThread::usleep(200);
            }
    };
    const QString go = qEnvironmentVariable(GoVariable);
    while (!go.isEmpty() && !QFileInfo::exists(go))
        QThread::usleep(200);
    int result = 0;
    qint64 holder = 0;
    std::unique_ptr<TLockFile> lock;
    std::unique_ptr<TSingleInstance> instance;
    if (qEnvironmentVariable(KindVariable) == QLatin1String("single-instance")) {
        const QFileInfo info(name);
        instance = std::make_unique<TSingleInstance>(info.completeBaseName(), info.path());
        // One that runs without the lock (its holder never answered) holds nothing.
        result = instance->OtherInstanceRunning({}) || !instance->HoldsLock() ? TLockFile::lrHeld : TLockFile::lrLocked;
    } else {
        lock = std::make_unique<TLockFile>(name);
        result = lock->TryLock(120000);
        if (lock->Holder())
            holder = lock->Holder()->Pid;
    }
    std::printf("result %d %lld\n", result, holder);
    std::fflush(stdout);
    const QString end = qEnvironmentVariable(EndVariable);
    while (!end.isEmpty() && !QFileInfo::exists(end))
        QThread::msleep(5);
}

// Several starts at the same moment on one folder whose lock no living program holds: exactly
// one takes it, and the others are told it holds the lock. Each lingers after looking at the lock,
// so that all of them find it free before any takes it over.
TEST(LockFile, OfSimultaneousStartsOnAStaleLockExactlyOneTakesIt)
{
    const struct {
        const char* name;
        QByteArray contents;
    } stale[] = {
        {"a process that has ended", LockLines(EndedPid(), "Zentavo")},
        {"empty, as a kill at its write leaves it", {}},
        {"a process of an earlier boot", LockLines(1, "Zentavo", QSysInfo::machineUniqueId() + "\nan-earlier-boot\n")},
    };
    constexpr int Starts = 5;
    constexpr int Rounds = 3;
    for (const auto& kind : stale) {
        for (int round = 0; round < Rounds; ++round) {
            SCOPED_TRACE(kind.name);
            SCOPED_TRACE(round);
            QTemporaryDir dir;
            const QString name = dir.filePath("ZentavoData.lock");
            ASSERT_TRUE(WriteFile(name, kind.contents));
            std::vector<std::unique_ptr<QProcess>> children;
            for (int i = 0; i < Starts; ++i) {
                children.push_back(StartChild({{ChildVariable, name},
                                               {PauseVariable, QString::number(LookStep)},
                                               {GoVariable, dir.filePath("go")},
                                               {EndVariable, dir.filePath("end")}}));
                ASSERT_TRUE(children.back()->waitForStarted(60000));
            }
            ASSERT_TRUE(WriteFile(dir.filePath("go"), "go"));
            std::vector<QByteArray> outputs(Starts), results(Starts);
            QDeadlineTimer deadline(180000);
            for (int i = 0; i < Starts; ++i)
                while (results[i].isEmpty() && !deadline.hasExpired() && children[i]->state() == QProcess::Running) {
                    children[i]->waitForReadyRead(50);
                    results[i] = ResultLine(*children[i], outputs[i]);
                }
            qint64 winner = 0;
            int taken = 0;
            for (int i = 0; i < Starts; ++i)
                ASSERT_FALSE(results[i].isEmpty()) << outputs[i].toStdString() << children[i]->readAllStandardError().toStdString();
            for (int i = 0; i < Starts; ++i)
                if (results[i].split(' ').value(1) == QByteArray::number(TLockFile::lrLocked)) {
                    ++taken;
                    winner = children[i]->processId();
                }
            EXPECT_EQ(taken, 1);
            for (int i = 0; i < Starts; ++i) {
                if (children[i]->processId() != winner) {
                    EXPECT_EQ(results[i], "result " + QByteArray::number(TLockFile::lrHeld) + ' ' + QByteArray::number(winner));
                }
            }
            ASSERT_TRUE(WriteFile(dir.filePath("end"), "end"));
            for (auto& child : children) {
                EXPECT_TRUE(child->waitForFinished(60000));
                EXPECT_EQ(child->exitCode(), 0) << child->readAllStandardError().toStdString();
            }
            EXPECT_EQ(Entries(dir.path()), QStringList()) << "the lock released and no temporary left";
        }
    }
}

// A start killed after any file call of taking, holding or releasing the lock, over no lock or
// over a stale one: the next start takes it, and once it is released nothing is left.
TEST(LockFile, AStartKilledAtAnyStepKeepsNoOneOut)
{
    const struct {
        const char* name;
        QByteArray kind;
        bool stale;
    } starts[] = {
        {"the lock on a free folder", "lock", false},
        {"the lock over a stale one", "lock", true},
        {"the single-instance guard", "single-instance", false},
        {"the single-instance guard over a stale lock", "single-instance", true},
    };
    for (const auto& start : starts) {
        for (int step = 1; step <= TLockFile::StepCount; ++step) {
            SCOPED_TRACE(start.name);
            SCOPED_TRACE(step);
            QTemporaryDir dir;
            const QString name = dir.filePath("ZTAVMapping.lock");
            if (start.stale) {
                ASSERT_TRUE(WriteFile(name, LockLines(EndedPid(), "Zentavo")));
            }
            // The hold ends at once: the release's steps are reached too.
            ASSERT_TRUE(WriteFile(dir.filePath("end"), "end"));
            auto child = StartChild({{ChildVariable, name},
                                     {KindVariable, QString::fromLatin1(start.kind)},
                                     {KillVariable, QString::number(step)},
                                     {EndVariable, dir.filePath("end")}});
            ASSERT_TRUE(child->waitForFinished(120000));
            // A fresh lock is published by a no-replace rename; a stale one is looked at and
            // replaced by a rename; a lone start never finds the folder busy.
            const bool reached = step != TLockFile::BusyStep
                                 && (start.stale ? step != 5 : step != 7 && step != TLockFile::LookStep && step != TLockFile::OpenStep);
            EXPECT_EQ(child->exitStatus() == QProcess::CrashExit, reached) << child->readAll().toStdString();

            TLockFile next(name);
            EXPECT_EQ(next.TryLock(), TLockFile::lrLocked);
            next.Release();
            QStringList left = Entries(dir.path());
            left.removeAll(QStringLiteral("ZTAVMapping.socket"));
            EXPECT_EQ(left, QStringList());
        }
    }
}

namespace {

struct TChildResult
{
    QByteArray Line, Output;
};

// Collects the result lines of Children.
std::vector<TChildResult> Results(std::vector<std::unique_ptr<QProcess>>& Children)
{
    std::vector<TChildResult> results(Children.size());
    QDeadlineTimer deadline(180000);
    for (size_t i = 0; i < Children.size(); ++i)
        while (results[i].Line.isEmpty() && !deadline.hasExpired()) {
            const bool running = Children[i]->state() != QProcess::NotRunning;
            Children[i]->waitForReadyRead(50);
            results[i].Line = ResultLine(*Children[i], results[i].Output);
            if (!running)
                break;
        }
    return results;
}

bool Took(const TChildResult& Result)
{
    return Result.Line.split(' ').value(1) == QByteArray::number(TLockFile::lrLocked);
}

}  // namespace

// A start B that has found a stale lock free takes its turn while A, which took the lock over
// meanwhile, lets it go, and a third start C comes at that moment: B replaces only the file it
// judged, so of B and C exactly one holds the lock, for the data folder's lock and for the
// single-instance guard alike. B is held up right after it opened the lock for its second look,
// during its turn and before its flock on the file tells whether the file is held. The same holds
// where B and C are another user in a shared folder they may write to but not list (so not open).
TEST(LockFile, ATakeOverReplacesOnlyTheFileItJudged)
{
  for (const bool unlistable : {false, true}) {
    if (unlistable && ::geteuid() != 0) {
        std::printf("skipped: starts in a folder they cannot list run as another user (root only)\n");
        continue;
    }
    SCOPED_TRACE(unlistable ? "in a folder the starts cannot list" : "in a folder of their own");
    for (const QString kind : {"lock", "single-instance"}) {
        SCOPED_TRACE(kind.toStdString());
        QTemporaryDir dir, signalDir;
        if (unlistable) {
            // Others may make files there and pass through, but not read the folder.
            ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0733), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(signalDir.path()).constData(), 0777), 0);
        }
        const QString name = dir.filePath(kind == "lock" ? "ZentavoData.lock" : "ZTAVMapping.lock");
        const auto signal = [&](const QString& Name) { return signalDir.filePath(Name); };
        ASSERT_TRUE(WriteFile(name, LockLines(EndedPid(), "Zentavo")));
        const QMap<QString, QString> common{{ChildVariable, name},
                                            {KindVariable, kind},
                                            {SignalsVariable, signalDir.path()},
                                            {EndVariable, dir.filePath("end")},
                                            {UserVariable, unlistable ? QStringLiteral("nobody") : QString()}};
        std::vector<std::unique_ptr<QProcess>> children;
        QMap<QString, QString> b = common;
        b.insert(HoldsVariable, QStringLiteral("%1:1:judged,%2:2:opened").arg(TLockFile::LookStep).arg(TLockFile::OpenStep));
        children.push_back(StartChild(b));
        ASSERT_TRUE(WaitForFile(signal("at-judged"), *children[0])) << children[0]->readAllStandardError().toStdString();

        // A takes the stale lock over while B waits, and lets it go while B looks at it.
        TLockFile a(name);
        ASSERT_EQ(a.TryLock(), TLockFile::lrLocked);
        ASSERT_TRUE(WriteFile(signal("go-judged"), "go"));
        ASSERT_TRUE(WaitForFile(signal("at-opened"), *children[0])) << children[0]->readAllStandardError().toStdString();
        a.Release();

        // C makes a fresh lock now, unless it must wait for B's turn on the folder.
        ASSERT_TRUE(WriteFile(signal("go-busy"), "go"));
        QMap<QString, QString> c = common;
        c.insert(HoldsVariable, QStringLiteral("%1:1:busy").arg(TLockFile::BusyStep));
        children.push_back(StartChild(c));
        QByteArray cOutput;
        QDeadlineTimer deadline(120000);
        while (!QFileInfo::exists(signal("at-busy")) && ResultLine(*children[1], cOutput).isEmpty() && !deadline.hasExpired()
               && children[1]->state() != QProcess::NotRunning)
            children[1]->waitForReadyRead(20);
        ASSERT_TRUE(WriteFile(signal("go-opened"), "go"));

        std::vector<TChildResult> results = Results(children);
        results[1].Output.prepend(cOutput);
        if (results[1].Line.isEmpty())
            results[1].Line = ResultLine(*children[1], results[1].Output);
        for (size_t i = 0; i < results.size(); ++i)
            ASSERT_FALSE(results[i].Line.isEmpty()) << results[i].Output.toStdString() << children[i]->readAllStandardError().toStdString();
        const int holders = int(Took(results[0])) + int(Took(results[1]));
        EXPECT_EQ(holders, 1) << results[0].Line.toStdString() << " / " << results[1].Line.toStdString();
        // The file at the lock's name is the holder's.
        for (size_t i = 0; i < results.size(); ++i)
            if (Took(results[i])) {
                QFile lock(name);
                ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
                EXPECT_TRUE(lock.readAll().startsWith(QByteArray::number(children[i]->processId()) + '\n'));
            }
        ASSERT_TRUE(WriteFile(dir.filePath("end"), "end"));
        for (auto& child : children) {
            EXPECT_TRUE(child->waitForFinished(60000));
            EXPECT_EQ(child->exitCode(), 0) << child->readAllStandardError().toStdString();
        }
    }
  }
}

// On a medium too full for a lock file's contents, simultaneous starts: the lock is made empty
// and held by its flock, so exactly one start holds it, the others are told it is held (by no
// one they can name), and so is a start once there is room again.
TEST(LockFile, OnAFullMediumExactlyOneStartHoldsIt)
{
    for (const QString kind : {"lock", "single-instance"}) {
        SCOPED_TRACE(kind.toStdString());
        QTemporaryDir dir;
        const QString folder = dir.filePath("medium");
        ASSERT_TRUE(QDir().mkpath(folder));
        TScratchMount mount;
        if (!mount.Mount(folder, "256k"))
            GTEST_SKIP() << "a full medium needs a file system of its own (root)";
        ASSERT_TRUE(mount.Fill());
        const QString name = QDir(folder).filePath("ZTAVMapping.lock");
        constexpr int Starts = 4;
        std::vector<std::unique_ptr<QProcess>> children;
        for (int i = 0; i < Starts; ++i) {
            children.push_back(StartChild({{ChildVariable, name},
                                           {KindVariable, kind},
                                           {GoVariable, dir.filePath("go")},
                                           {EndVariable, dir.filePath("end")}}));
            ASSERT_TRUE(children.back()->waitForStarted(60000));
        }
        ASSERT_TRUE(WriteFile(dir.filePath("go"), "go"));
        const std::vector<TChildResult> results = Results(children);
        int taken = 0;
        for (int i = 0; i < Starts; ++i) {
            ASSERT_FALSE(results[i].Line.isEmpty()) << results[i].Output.toStdString() << children[i]->readAllStandardError().toStdString();
            if (Took(results[i]))
                ++taken;
            else
                EXPECT_EQ(results[i].Line, "result " + QByteArray::number(TLockFile::lrHeld) + " 0");
        }
        EXPECT_EQ(taken, 1);
        EXPECT_EQ(QFileInfo(name).size(), 0) << "held by its flock alone";

        ASSERT_TRUE(QFile::remove(QDir(folder).filePath("filler")));
        TLockFile later(name);
        EXPECT_EQ(later.TryLock(), TLockFile::lrHeld);
        ASSERT_TRUE(WriteFile(dir.filePath("end"), "end"));
        for (auto& child : children) {
            EXPECT_TRUE(child->waitForFinished(60000));
            EXPECT_EQ(child->exitCode(), 0) << child->readAllStandardError().toStdString();
        }
        QStringList left = Entries(folder);
        left.removeAll(QStringLiteral("ZTAVMapping.socket"));
        EXPECT_EQ(left, QStringList()) << "released, and no temporary left";
    }
}

namespace {

bool UnderTheNfsRule()
{
    return qEnvironmentVariableIsSet("ZENTAVO_NFS_RULE");
}

// A process that opens File for reading and writing, flocks it and holds it until it is ended.
struct THeldElsewhere
{
    pid_t Pid = -1;
    explicit THeldElsewhere(const QString& File)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        Pid = ::fork();
        if (Pid == 0) {
            ::close(ready[0]);
            const int fd = ::open(QFile::encodeName(File).constData(), O_RDWR | O_CLOEXEC);
            const char answer = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            if (::write(ready[1], &answer, 1) != 1)
                ::_exit(3);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char answer = 0;
        while (::read(ready[0], &answer, 1) < 0 && errno == EINTR) {
        }
        ::close(ready[0]);
        if (answer != 'y')
            End();
    }
    ~THeldElsewhere() { End(); }
    void End()
    {
        if (Pid <= 0)
            return;
        ::kill(Pid, SIGKILL);
        while (::waitpid(Pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        Pid = -1;
    }
};

QString UserName(uid_t Uid)
{
    const passwd* user = ::getpwuid(Uid);
    return user ? QString::fromLocal8Bit(user->pw_name) : QString("user %1").arg(Uid);
}

}  // namespace

// The run under the NFS rule has it in force: an exclusive flock needs a descriptor open for
// writing, and each open of a file holds its own lock.
TEST(NfsRule, AnExclusiveFlockNeedsADescriptorOpenForWriting)
{
    if (!UnderTheNfsRule())
        GTEST_SKIP() << "runs under the NFS rule only";
    QTemporaryDir dir;
    const QByteArray file = QFile::encodeName(dir.filePath("f"));
    ASSERT_TRUE(WriteFile(dir.filePath("f"), "x"));
    const int reading = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
    const int writing = ::open(file.constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(reading, 0);
    ASSERT_GE(writing, 0);
    EXPECT_NE(::flock(reading, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(::flock(writing, LOCK_EX | LOCK_NB), 0);
    EXPECT_NE(::flock(reading, LOCK_SH | LOCK_NB), 0) << "another open of the file is another holder";
    EXPECT_EQ(errno, EWOULDBLOCK);
    ::close(reading);
    const int again = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
    EXPECT_NE(::flock(again, LOCK_SH | LOCK_NB), 0) << "closing another descriptor released nothing";
    ::close(again);
    ::close(writing);
}

// The turn file is made with its mode whatever the umask: from the moment it is there the
// folder's other users can open it for writing and flock it, and one that a killed start left
// keeps no one out. Another user's start runs as nobody in a folder that keeps each user's files
// to them (root only); elsewhere the next start is this user's.
TEST(LockFile, TheTurnFileIsEveryUsersWhateverTheUmask)
{
    const bool root = ::geteuid() == 0;
    QTemporaryDir dir;
    if (root)
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 01733), 0);
    const QString name = dir.filePath("ZentavoData.lock");
    const QByteArray turn = QFile::encodeName(name + ".turn");
    const mode_t umask = ::umask(077);
    // Seen from inside the turn: the file at the turn's name has its mode.
    static mode_t seen = 0;
    static QByteArray seenPath;
    seenPath = turn;
    seen = 0;
    TLockFile::StepHook = [](int Step) {
        struct stat info;
        if (Step == TLockFile::TurnNamedStep && ::stat(seenPath.constData(), &info) == 0)
            seen = info.st_mode & 07777;
    };
    {
        TLockFile lock(name);
        EXPECT_EQ(lock.TryLock(), TLockFile::lrLocked);
    }
    TLockFile::StepHook = nullptr;
    EXPECT_EQ(seen, mode_t(0666));
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(turn))) << "the turn file goes at the end of the turn";

    // A start killed holding its turn leaves the turn file behind.
    ASSERT_TRUE(WriteFile(dir.filePath("end"), "end"));
    auto killed = StartChild({{ChildVariable, name},
                              {KillVariable, QString::number(TLockFile::TurnNamedStep)},
                              {EndVariable, dir.filePath("end")}});
    ASSERT_TRUE(killed->waitForFinished(120000));
    ::umask(umask);
    EXPECT_EQ(killed->exitStatus(), QProcess::CrashExit);
    struct stat left;
    ASSERT_EQ(::stat(turn.constData(), &left), 0) << "the killed start's turn file is there";
    EXPECT_EQ(left.st_mode & 07777, mode_t(0666));

    auto next = StartChild({{ChildVariable, name},
                            {UserVariable, root ? QStringLiteral("nobody") : QString()},
                            {EndVariable, dir.filePath("end")}});
    QByteArray output;
    ASSERT_TRUE(next->waitForFinished(120000));
    EXPECT_EQ(ResultLine(*next, output), "result " + QByteArray::number(TLockFile::lrLocked) + " 0")
        << output.toStdString() << next->readAllStandardError().toStdString();
    // What the killed start left that another user may not remove in this folder goes with the
    // next start of its own user.
    TLockFile own(name);
    EXPECT_EQ(own.TryLock(), TLockFile::lrLocked);
    own.Release();
    EXPECT_EQ(Entries(dir.path()), QStringList()) << "released, and nothing left";
}

// A turn file that another program holds: the start waits its time, then names the turn file's
// owner and what holds it (a program this machine's lock table names, or none where the lock
// comes from elsewhere, as under the NFS rule).
TEST(LockFile, ATurnHeldByAnotherProgramIsToldWithWhatHoldsIt)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("ZentavoData.lock");
    ASSERT_TRUE(WriteFile(name + ".turn", {}));
    ASSERT_EQ(::chmod(QFile::encodeName(name + ".turn").constData(), 0666), 0);
    THeldElsewhere holder(name + ".turn");
    ASSERT_GT(holder.Pid, 0);
    TLockFile lock(name);
    EXPECT_EQ(lock.TryLock(1500), TLockFile::lrFailed);
    EXPECT_EQ(lock.Problem(), TLockFile::lpTurnHeld);
    EXPECT_EQ(lock.Owner(), UserName(::geteuid()));
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15);
    EXPECT_EQ(lock.Reason(), UnderTheNfsRule() ? QStringLiteral("a program this machine cannot name (one on another machine, "
                                                                "where the folder is shared over a network)")
                                               : QStringLiteral("%1 (process %2) of %3").arg(program).arg(holder.Pid).arg(UserName(::geteuid())));
    holder.End();
    EXPECT_EQ(lock.TryLock(), TLockFile::lrLocked) << "its holder gone, the turn is had";
}

// Something other than a file at the turn file's place is refused at once, named for what it is,
// and left as it is, as is whatever a link there points to.
TEST(LockFile, NoFileAtTheTurnsPlaceIsRefusedAtOnceAndLeftAlone)
{
    const struct {
        const char* name;
        std::function<bool(const QByteArray& Turn, const QByteArray& Target)> make;
        QString reason;
    } cases[] = {
        {"a FIFO", [](const QByteArray& Turn, const QByteArray&) { return ::mkfifo(Turn.constData(), 0666) == 0; },
         "it is a FIFO (a named pipe), not a file"},
        {"a folder", [](const QByteArray& Turn, const QByteArray&) { return ::mkdir(Turn.constData(), 0777) == 0; }, ErrnoText(EISDIR)},
        {"a link to a file", [](const QByteArray& Turn, const QByteArray& Target) { return ::symlink(Target.constData(), Turn.constData()) == 0; },
         "it is a symbolic link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir, outside;
        const QString name = dir.filePath("ZentavoData.lock");
        const QString target = outside.filePath("precious");
        ASSERT_TRUE(WriteFile(target, "precious"));
        ASSERT_TRUE(c.make(QFile::encodeName(name + ".turn"), QFile::encodeName(target)));
        TLockFile lock(name);
        QElapsedTimer took;
        took.start();
        EXPECT_EQ(lock.TryLock(), TLockFile::lrFailed);
        EXPECT_LT(took.elapsed(), 5000) << "refused at once, not after the wait";
        EXPECT_EQ(lock.Problem(), TLockFile::lpTurn);
        EXPECT_EQ(lock.Reason(), c.reason);
        EXPECT_EQ(lock.Owner(), UserName(::geteuid()));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{"ZentavoData.lock.turn"});
        QFile precious(target);
        ASSERT_TRUE(precious.open(QIODevice::ReadOnly));
        EXPECT_EQ(precious.readAll(), "precious");
    }
}
