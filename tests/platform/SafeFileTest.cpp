#include "platform/core/SafeFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

void Put(const QString& FileName, const QByteArray& Data)
{
    QFile f(FileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Data);
}

QByteArray Get(const QString& FileName)
{
    QFile f(FileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace

TEST(SafeFile, RenameNoReplaceMovesOnlyToAFreeName)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a"), b = dir.filePath("b"), c = dir.filePath("c");
    Put(a, "first");
    Put(b, "second");
    QString error;
    EXPECT_FALSE(RenameNoReplace(a, b, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(Get(a), "first");
    EXPECT_EQ(Get(b), "second");

    EXPECT_TRUE(RenameNoReplace(a, c));
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_EQ(Get(c), "first");

    EXPECT_FALSE(RenameNoReplace(dir.filePath("missing"), dir.filePath("d")));
    EXPECT_FALSE(QFile::exists(dir.filePath("d")));
}

TEST(SafeFile, AtomicWriteReplacesWholeOrNothing)
{
    QTemporaryDir dir;
    const QString f = dir.filePath("data.xml");
    ASSERT_TRUE(WriteFileAtomic(f, "old"));
    ASSERT_TRUE(WriteFileAtomic(f, "new contents"));
    EXPECT_EQ(Get(f), "new contents");
    // No temporary files stay behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"data.xml"});

    // A folder that cannot exist: the write fails and says why.
    Put(dir.filePath("plain"), "x");
    QString error;
    EXPECT_FALSE(WriteFileAtomic(dir.filePath("plain/data.xml"), "y", &error));
    EXPECT_FALSE(error.isEmpty());

    ASSERT_TRUE(CopyFileAtomic(f, dir.filePath("copy.bak")));
    EXPECT_EQ(Get(dir.filePath("copy.bak")), "new contents");
    EXPECT_FALSE(CopyFileAtomic(dir.filePath("missing"), dir.filePath("copy.bak")));
    EXPECT_EQ(Get(dir.filePath("copy.bak")), "new contents");
}

TEST(SafeFile, DeleteFileIfExists)
{
    QTemporaryDir dir;
    Put(dir.filePath("a"), "x");
    EXPECT_TRUE(DeleteFileIfExists(dir.filePath("a")));
    EXPECT_FALSE(QFile::exists(dir.filePath("a")));
    EXPECT_TRUE(DeleteFileIfExists(dir.filePath("never")));
    // A non-empty folder under the name cannot be removed as a file.
    QDir(dir.path()).mkpath("busy/inner");
    EXPECT_FALSE(DeleteFileIfExists(dir.filePath("busy")));
}
