// A restore killed before each of its file calls: a whole data file always stands under the
// data file's name, holding the old or the restored data, and the old data is never lost.
#include "app/settings/BackupRestore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void Write(const QString& Name, const QByteArray& Data)
{
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Data);
}

QByteArray Read(const QString& Name)
{
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

}  // namespace

TEST(RestoreKill, EveryMomentLeavesTheOldOrTheRestoredData)
{
    const QByteArray current = "<current data/>", restored = "<restored data/>";
    auto reads = [](const QString& File) { return Read(File).startsWith("<"); };
    bool completed = false;
    for (int killAt = 0; !completed && killAt < 50; ++killAt) {
        SCOPED_TRACE(killAt);
        QTemporaryDir dir;
        const QString data = dir.filePath("ZentavoData.xml");
        Write(data, current);
        // A ".bak" of that name is taken already: the kept copy goes to a free name.
        Write(dir.filePath("ZentavoData.bak"), "<older kept copy/>");
        Write(dir.filePath("ZentavoData-01.bak"), restored);

        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int calls = 0;
            QString error;
            const bool ok = RestoreBackup(data, dir.filePath("ZentavoData-01.bak"), reads, &error, [&] {
                if (calls++ == killAt)
                    ::raise(SIGKILL);
            });
            _exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        completed = WIFEXITED(status);
        if (completed) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(Read(data), restored);
        } else {
            ASSERT_TRUE(WIFSIGNALED(status));
            const QByteArray now = Read(data);
            EXPECT_TRUE(now == current || now == restored) << now.toStdString();
        }
        // The data of before the restore is kept in any case.
        bool currentKept = Read(data) == current;
        for (const QString& name : QDir(dir.path()).entryList({"*.bak"}, QDir::Files))
            currentKept = currentKept || Read(dir.filePath(name)) == current;
        EXPECT_TRUE(currentKept);
        EXPECT_EQ(Read(dir.filePath("ZentavoData.bak")), "<older kept copy/>");
    }
    EXPECT_TRUE(completed) << "the restore never ran to its end";
}
