// The data folder's lock as a crash, a power cut or a failed copy leaves it, and the start-up that
// meets it.
#include "../common/EndedProcess.h"
#include "ProgramProcess.h"
#include "RecordingUI.h"
#include "ScratchFolders.h"

#include "app/datafile/DataFile.h"
#include "app/datafile/DataFolderLock.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "platform/core/SafeFile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray Read(const QString& FileName)
{
    QFile f(FileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray LockLines(qint64 Pid, const QString& Program, const QByteArray& Rest = {})
{
    return QByteArray::number(Pid) + '\n' + Program.toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n' + Rest;
}

void WriteLock(const QString& Folder, const QByteArray& Contents)
{
    QFile f(TDataFolderLock::LockFileName(Folder));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Contents);
}

// A living process started from Program (a copy of sleep under that name).
struct TLivingProgram
{
    QProcess Process;
    TLivingProgram(const QString& Folder, const QString& Program)
    {
        const QString file = QDir(Folder).filePath(Program);
        EXPECT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), file));
        Process.start(file, {QStringLiteral("60")});
        EXPECT_TRUE(Process.waitForStarted());
    }
    ~TLivingProgram()
    {
        Process.kill();
        Process.waitForFinished();
    }
    qint64 Pid() const { return Process.processId(); }
};

// A process of another user, which this one cannot inspect; 0 when there is none.
qint64 OtherUsersProcess()
{
    const uint self = ::geteuid();
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && pid > 1 && QFileInfo("/proc/" + entry).ownerId() != self)
            return pid;
    }
    return 0;
}

// Runs Work in a forked child as another user (nobody) and returns what it tells; none where no
// other user can be had (this process is not root).
std::optional<QString> AsAnotherUser(const std::function<QString()>& Work)
{
    if (::geteuid() != 0)
        return std::nullopt;
    int pipe[2];
    if (::pipe(pipe) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const QByteArray text = Work().toUtf8();
        const bool written = ::write(pipe[1], text.constData(), size_t(text.size())) == text.size();
        ::_exit(written ? 0 : 3);
    }
    ::close(pipe[1]);
    QByteArray text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) != 0;)
        if (n > 0)
            text.append(buffer, int(n));
        else if (errno != EINTR)
            break;
    ::close(pipe[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other user's start ran";
    return QString::fromUtf8(text);
}

QString UserName(uid_t Uid)
{
    const passwd* user = ::getpwuid(Uid);
    return user ? QString::fromLocal8Bit(user->pw_name) : QString("user %1").arg(Uid);
}

TEST(DataFolderLock, ALockThatNamesNoLivingProgramIsTakenOver)
{
    QTemporaryDir programs;
    TLivingProgram other(programs.path(), QStringLiteral("other-program"));
    // A program of this kind that works in another folder: it holds no flock on this lock.
    TLivingProgram zentavo(programs.path(), QStringLiteral("Zentavo"));
    const qint64 otherUser = OtherUsersProcess();
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QByteArray machine = QSysInfo::machineUniqueId();
    const struct {
        const char* name;
        QByteArray contents;
    } cases[] = {
        {"empty, as a kill between creating and writing leaves it", {}},
        {"half-written: the host cut off", QByteArray::number(qint64(other.Pid())) + "\nZentavo\nhost-cut-o"},
        {"half-written: only a part of the process id", "12"},
        {"not a lock at all", QByteArray("\x01\x02 binary\n\n\n\n", 11)},
        {"a process that has ended", LockLines(EndedPid(), QStringLiteral("Zentavo"))},
        {"its process id now runs another program", LockLines(other.Pid(), QStringLiteral("Zentavo"))},
        {"a living process of an earlier boot",
         LockLines(other.Pid(), QStringLiteral("other-program"), machine + "\nboot-before-the-power-cut\n")},
        {"this process's own leftover", LockLines(QCoreApplication::applicationPid(), self)},
        {"a living unrelated process named as Zentavo", LockLines(other.Pid(), QStringLiteral("Zentavo"))},
        {"process 1", LockLines(1, QStringLiteral("Zentavo"))},
        {"a living Zentavo that works elsewhere", LockLines(zentavo.Pid(), programs.filePath("Zentavo"),
                                                            machine + '\n' + QSysInfo::bootUniqueId() + '\n')},
        {"another user's process", otherUser ? LockLines(otherUser, QStringLiteral("Zentavo")) : QByteArray("skip")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.contents == "skip")
            continue;  // no process of another user runs here
        QTemporaryDir dir;
        WriteLock(dir.path(), c.contents);
        // With the temporaries that starts killed while taking it left.
        ASSERT_TRUE(WriteText(TDataFolderLock::LockFileName(dir.path()) + ".Xy12ab", {}));
        ASSERT_TRUE(WriteText(TDataFolderLock::LockFileName(dir.path()) + ".write-test", "Zentavo"));
        TDataFolderLock lock;
        ASSERT_TRUE(lock.Lock(dir.path())) << lock.Error().toStdString();
        EXPECT_TRUE(lock.Locked());
        EXPECT_EQ(Read(TDataFolderLock::LockFileName(dir.path())), TDataFolderLock::OwnContents());
        // Taken: a second lock of this process counts it as held.
        TDataFolderLock second;
        EXPECT_FALSE(second.Lock(dir.path()));
        lock.Release();
        EXPECT_FALSE(QFileInfo::exists(TDataFolderLock::LockFileName(dir.path())));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0) << "no side files left";
    }
}

// Only a living program keeps the user out (it holds the lock's flock; of another machine the
// lock's contents tell), and the message names the program the lock names, and its machine.
TEST(DataFolderLock, ALivingOtherProgramKeepsTheUserOutAndIsNamed)
{
    const QString host = QSysInfo::machineHostName();
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const qint64 pid = QCoreApplication::applicationPid();
    const struct {
        const char* name;
        QByteArray contents;  // held by a flock of its own; empty: taken by another lock of this process
        bool flocked;
        QString error;  // with @ for the folder
    } cases[] = {
        {"another lock of a living program", {}, true,
         QStringLiteral("The data folder \"@\" is in use by %1 (process %2) on %3.").arg(self).arg(pid).arg(host)},
        {"a holder that names its program", LockLines(4242, QStringLiteral("/opt/other/other-program")), true,
         QStringLiteral("The data folder \"@\" is in use by other-program (process 4242) on %1.").arg(host)},
        {"a holder that names no program", LockLines(4242, QString()), true,
         QStringLiteral("The data folder \"@\" is in use by process 4242 on %1.").arg(host)},
        {"a holder whose lock cannot be read", "junk", true,
         QStringLiteral("The data folder \"@\" is in use by another program: its lock file \"@/ZentavoData.lock\" is held but "
                        "names no program.")},
        // Whether it lives cannot be told from here: it counts.
        {"another machine", "4242\nZentavo\nbuild-server-7\nother-machine-id\nother-boot\n", false,
         QStringLiteral("The data folder \"@\" is in use by Zentavo (process 4242) on build-server-7.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        TDataFolderLock first;
        int held = -1;
        if (c.contents.isEmpty()) {
            ASSERT_TRUE(first.Lock(dir.path()));
        } else {
            WriteLock(dir.path(), c.contents);
            if (c.flocked) {
                // A holder opens it for writing, as an exclusive flock on NFS needs.
                held = ::open(QFile::encodeName(TDataFolderLock::LockFileName(dir.path())).constData(), O_RDWR | O_CLOEXEC);
                ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
            }
        }
        const QByteArray before = Read(TDataFolderLock::LockFileName(dir.path()));
        TDataFolderLock lock;
        EXPECT_FALSE(lock.Lock(dir.path()));
        EXPECT_FALSE(lock.Locked());
        EXPECT_EQ(lock.Error(), QString(c.error).replace('@', dir.path()));
        EXPECT_EQ(Read(TDataFolderLock::LockFileName(dir.path())), before) << "another's lock is left alone";
        if (held >= 0)
            ::close(held);
    }
}

// A lock file the start may not read counts as held, whether or not its holder lives, and one
// that is not a program's lock or not the start's to replace keeps it out too: the start holds
// nothing, the file stays, and the message names the lock file, whose it is and why. Another
// user's start is a forked child as nobody (root only); elsewhere an unreadable lock is one this
// user may not read either.
TEST(DataFolderLock, ALockThatCannotBeReadOrReplacedKeepsTheStartOutAndIsNamed)
{
    const bool root = ::geteuid() == 0;
    const QString me = UserName(::geteuid());
    const struct {
        const char* name;
        bool held;            // a living start of this user holds it
        mode_t lockMode;      // 0: a folder stands in its place
        mode_t folderMode;
        bool anotherUser;     // the refused start is another user's
        QString error;        // @ for the folder
    } cases[] = {
        {"a held lock made unreadable", true, root ? 0600u : 0000u, 0777, root,
         "The data folder \"@\" may be in use: its lock file \"@/ZentavoData.lock\", owned by " + me + ", cannot be read ("
             + ErrnoText(EACCES) + ")."},
        {"an ended start's lock the start may not read", false, root ? 0600u : 0000u, 0777, root,
         "The data folder \"@\" may be in use: its lock file \"@/ZentavoData.lock\", owned by " + me + ", cannot be read ("
             + ErrnoText(EACCES) + ")."},
        {"an ended start's lock in a folder that keeps each user's files to them", false, 0644, 01777, true,
         "Zentavo cannot lock the data folder \"@\": its lock file \"@/ZentavoData.lock\", owned by " + me
             + ", cannot be replaced (" + ErrnoText(EPERM) + ")."},
        {"a folder in its place", false, 0, 0777, false,
         "Zentavo cannot lock the data folder \"@\": its lock file \"@/ZentavoData.lock\", owned by " + me
             + ", cannot be replaced (" + ErrnoText(EISDIR) + ")."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.anotherUser && !root)
            continue;  // no second user can be had
        QTemporaryDir dir;
        ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                          | QFileDevice::ReadOther | QFileDevice::ExeOther));
        const QString folder = dir.filePath("shared");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folderMode), 0);
        const QString name = TDataFolderLock::LockFileName(folder);
        TDataFolderLock holder;
        if (c.held) {
            ASSERT_TRUE(holder.Lock(folder));
        } else if (c.lockMode != 0) {
            WriteLock(folder, LockLines(EndedPid(), QStringLiteral("Zentavo")));
        } else {
            ASSERT_TRUE(QDir().mkpath(name));
        }
        if (c.lockMode != 0)
            ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), c.lockMode), 0);
        struct stat before;
        ASSERT_EQ(::lstat(QFile::encodeName(name).constData(), &before), 0);

        const auto start = [&folder] {
            TDataFolderLock lock;
            const bool locked = lock.Lock(folder);
            return locked || lock.Locked() ? QStringLiteral("locked") : lock.Error();
        };
        const QString error = c.anotherUser ? AsAnotherUser(start).value_or(QString()) : start();
        EXPECT_EQ(error, QString(c.error).replace('@', folder));
        struct stat after;
        ASSERT_EQ(::lstat(QFile::encodeName(name).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the lock file stays";
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (c.held)
            EXPECT_TRUE(holder.Locked());
        QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_EQ(left, QStringList{"ZentavoData.lock"}) << "no temporary left";
        holder.Release();
        if (c.lockMode != 0)
            ::chmod(QFile::encodeName(name).constData(), 0644);
    }
}

// Two users share a data folder: a start whose user could not replace the data file as a save
// must (another user's file in a folder that keeps each user's files to them, or a file it may
// not write) is refused before anything is done there, told which file, whose it is and why, and
// leaves the folder as it found it. The other user's start is a forked child as nobody (root only).
TEST(DataFolderLock, AStartThatCouldNotSaveOverAnotherUsersDataFileIsToldAtOnce)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a second user can be had by root only";
    const struct {
        const char* name;
        mode_t folderMode;
        bool othersFile;  // the data file is nobody's own
        QString error;    // @ for the folder; empty: the start locks the folder
    } cases[] = {
        {"root's data file in a sticky shared folder", 01733, false,
         "Zentavo cannot work in the data folder \"@\": its file \"@/ZentavoData.xml\", owned by root, cannot be replaced by "
         "nobody (" + ErrnoText(EPERM) + "), so no change could be saved there. Ask root to make the file yours, or choose a data "
         "folder of your own."},
        {"root's data file it may not write in a shared folder", 0777, false,
         "Zentavo cannot work in the data folder \"@\": its file \"@/ZentavoData.xml\", owned by root, cannot be replaced by "
         "nobody (" + ErrnoText(EACCES) + "), so no change could be saved there. Ask root to make the file yours, or choose a data "
         "folder of your own."},
        {"its own data file in a sticky shared folder", 01733, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString folder = dir.filePath("shared");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folderMode), 0);
        const QString data = QDir(folder).filePath("ZentavoData.xml");
        ASSERT_TRUE(WriteText(data, "<Root><Projects/></Root>"));
        if (c.othersFile)
            ASSERT_EQ(::chown(QFile::encodeName(data).constData(), 65534, 65534), 0);
        struct stat before;
        ASSERT_EQ(::stat(QFile::encodeName(data).constData(), &before), 0);

        const QString told = AsAnotherUser([&folder] {
                                 TDataFolderLock lock;
                                 return lock.Lock(folder) ? QString() : lock.Error();
                             }).value_or(QStringLiteral("no answer"));
        EXPECT_EQ(told, QString(c.error).replace('@', folder));
        struct stat after;
        ASSERT_EQ(::stat(QFile::encodeName(data).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the data file stays";
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(Read(data), "<Root><Projects/></Root>");
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{"ZentavoData.xml"})
            << "nothing left behind";
    }
}

// On a full medium the folder is locked still: its lock file is made without contents and held
// by its flock, so a second start is told the folder is in use, and so is one once there is room
// again. With no room even for the lock file the start is refused and told why: it does not run
// unlocked.
TEST(DataFolderLock, OnAFullMediumOneStartHoldsTheFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("medium");
    ASSERT_TRUE(QDir().mkpath(folder));
    TScratchMount mount;
    if (!mount.Mount(folder, "256k", "nr_inodes=16"))
        GTEST_SKIP() << "a full medium needs a file system of its own (root)";
    ASSERT_TRUE(mount.Fill());
    const QString inUse = "The data folder \"" + folder + "\" is in use by another program: its lock file \""
                          + TDataFolderLock::LockFileName(folder) + "\" is held but names no program";
    const QString full = inUse + ", as the medium it is on is full.";
    TDataFolderLock first;
    ASSERT_TRUE(first.Lock(folder)) << first.Error().toStdString();
    EXPECT_TRUE(first.Locked());
    EXPECT_EQ(first.UnlockedReason(), QString());
    TDataFolderLock second;
    EXPECT_FALSE(second.Lock(folder));
    EXPECT_FALSE(second.Locked());
    EXPECT_EQ(second.Error(), full);
    ASSERT_TRUE(QFile::remove(QDir(folder).filePath("filler")));
    TDataFolderLock third;
    EXPECT_FALSE(third.Lock(folder));
    EXPECT_EQ(third.Error(), inUse + ".");
    first.Release();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList()) << "released, and no temporary left";

    // No file can be made there any more.
    for (int i = 0; QFile(QDir(folder).filePath(QString("f%1").arg(i))).open(QIODevice::WriteOnly); ++i)
        ASSERT_LT(i, 64);
    TDataFolderLock none;
    EXPECT_FALSE(none.Lock(folder));
    EXPECT_FALSE(none.Locked());
    EXPECT_EQ(none.Error(), "Zentavo cannot lock the data folder \"" + folder + "\": its lock file \""
                                + TDataFolderLock::LockFileName(folder) + "\" cannot be made (" + ErrnoText(ENOSPC) + ").");
}

// A lock that could not be removed (its folder was read-only when it was released) is this
// process's leftover: the next lock here takes it over, and no other start is kept out by it.
TEST(DataFolderLock, AReleaseThatCouldNotRemoveTheFileLeavesNoOneOut)
{
    QTemporaryDir dir;
    TDataFolderLock lock;
    ASSERT_TRUE(lock.Lock(dir.path()));
    // As a release on a read-only folder leaves it: the file without its holder.
    const QString name = TDataFolderLock::LockFileName(dir.path());
    const QByteArray left = Read(name);
    lock.Release();
    WriteLock(dir.path(), left);
    TDataFolderLock retry;
    EXPECT_TRUE(retry.Lock(dir.path())) << retry.Error().toStdString();
    EXPECT_TRUE(retry.Locked());
}

// The program itself, started on a data folder whose lock a crash left behind: it opens with its
// data, holds the folder while it runs and lets it go when it ends.
TEST(DataFolderLock, AStartAfterACrashOpensWithItsData)
{
    const QString built = QString(ZENTAVO_BUILD_DIR) + "/bin/";
    if (!QFileInfo::exists(built + "Zentavo"))
        GTEST_SKIP() << "the program is not built";
    for (const QByteArray& leftover : {QByteArray(), QByteArray("31337\nZent")}) {
        SCOPED_TRACE(leftover.isEmpty() ? "empty lock" : "half-written lock");
        QTemporaryDir dir;
        const QString folder = dir.filePath("program");
        const QString data = folder + "/Data";
        ASSERT_TRUE(QDir().mkpath(data));
        for (const QString file : {"Zentavo", "Zentavo.icl"}) {
            const QByteArray from = QFile::encodeName(built + file), to = QFile::encodeName(folder + "/" + file);
            if (::link(from.constData(), to.constData()) != 0) {
                ASSERT_TRUE(QFile::copy(built + file, folder + "/" + file)) << file.toStdString();
            }
        }
        // No test reaches the internet: an empty "UpdateURL" turns the update check off.
        ASSERT_TRUE(WriteText(data + "/settings.xml",
                              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Settings>\n<UpdateURL></UpdateURL>\n</Settings>\n"));
        {
            FreeZentavo();
            GetZentavo()->Projects()->Add()->SetName(QStringLiteral("Kept through the crash"));
            TRecordingUI ui;
            TZentavoDataFile file(ui);
            file.DataFolder = data;
            file.ProgramVersion = ZENTAVO_VERSION;
            file.WriteRoot = [](TTreeFilerNode& Root) { GetZentavo()->WriteToFiler(&Root); };
            ASSERT_TRUE(file.Save(psmSilent));
            FreeZentavo();
        }
        ASSERT_TRUE(WriteText(TDataFolderLock::LockFileName(data), leftover));

        QProcess program;
        QProcessEnvironment env = ScratchHome(dir.path());
        env.insert("ZENTAVO_STARTUP_PROBE", "1");
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(folder + "/Zentavo", {});
        ASSERT_TRUE(program.waitForStarted(30000));
        QByteArray output;
        QDeadlineTimer deadline(120000);
        while (program.state() == QProcess::Running && !deadline.hasExpired()
               && !output.contains("startup probe: main window ready")) {
            program.waitForReadyRead(50);
            output += program.readAll();
        }
        ASSERT_TRUE(output.contains("startup probe: main window ready")) << output.toStdString();
        EXPECT_TRUE(Read(TDataFolderLock::LockFileName(data)).startsWith(QByteArray::number(program.processId()) + '\n'))
            << "the program holds its folder";
        ::kill(pid_t(program.processId()), SIGTERM);
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
        EXPECT_FALSE(QFileInfo::exists(TDataFolderLock::LockFileName(data))) << "released at the end";
        EXPECT_TRUE(Read(data + "/ZentavoData.xml").contains("Kept through the crash"));
    }
}

}  // namespace
