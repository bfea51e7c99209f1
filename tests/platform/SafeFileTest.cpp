/*
 * Tests the SafeFile helpers in a temporary folder: renames that never overwrite, atomic writes
 * and copies, deleting a file that may be missing, reads capped at a size, and folder creation.
 * Put and Get write and read whole files with QFile. A failing call is expected to fill its
 * optional error string.
 */
#include "platform/core/SafeFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>

namespace {

// ASSERT_TRUE in a helper leaves only the helper, so the test goes on after a failed open.
void Put(const QString& FileName, const QByteArray& Data)
{
    QFile f(FileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Data);
}

QByteArray Get(const QString& FileName)
{
    QFile f(FileName);
    // The <missing> marker makes a comparison fail rather than match an empty file.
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
    // b exists, so the rename fails and both files keep their contents.
    EXPECT_FALSE(RenameNoReplace(a, b, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(Get(a), "first");
    EXPECT_EQ(Get(b), "second");

    EXPECT_TRUE(RenameNoReplace(a, c));
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_EQ(Get(c), "first");

    // A missing source fails and creates nothing under the target name.
    EXPECT_FALSE(RenameNoReplace(dir.filePath("missing"), dir.filePath("d")));
    EXPECT_FALSE(QFile::exists(dir.filePath("d")));
}

TEST(SafeFile, AtomicWriteReplacesWholeOrNothing)
{
    QTemporaryDir dir;
    const QString f = dir.filePath("data.xml");
    // The second write replaces existing contents. Afterwards the folder must hold only data.xml,
    // so no temporary file may be left.
    ASSERT_TRUE(WriteFileAtomic(f, "old"));
    ASSERT_TRUE(WriteFileAtomic(f, "new contents"));
    EXPECT_EQ(Get(f), "new contents");
    // No temporary files stay behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"data.xml"});

    // A folder that cannot exist: the write fails and says why.
    Put(dir.filePath("plain"), "x");
    QString error;
    // plain is a file, so plain/data.xml has no folder to go into.
    EXPECT_FALSE(WriteFileAtomic(dir.filePath("plain/data.xml"), "y", &error));
    EXPECT_FALSE(error.isEmpty());

    ASSERT_TRUE(CopyFileAtomic(f, dir.filePath("copy.bak")));
    EXPECT_EQ(Get(dir.filePath("copy.bak")), "new contents");
    // A failed copy leaves the earlier copy.bak as it was.
    EXPECT_FALSE(CopyFileAtomic(dir.filePath("missing"), dir.filePath("copy.bak")));
    EXPECT_EQ(Get(dir.filePath("copy.bak")), "new contents");
}

TEST(SafeFile, DeleteFileIfExists)
{
    QTemporaryDir dir;
    Put(dir.filePath("a"), "x");
    EXPECT_TRUE(DeleteFileIfExists(dir.filePath("a")));
    EXPECT_FALSE(QFile::exists(dir.filePath("a")));
    // A name that does not exist counts as success.
    EXPECT_TRUE(DeleteFileIfExists(dir.filePath("never")));
    // A non-empty folder under the name cannot be removed as a file.
    QDir(dir.path()).mkpath("busy/inner");
    EXPECT_FALSE(DeleteFileIfExists(dir.filePath("busy")));
}

TEST(SafeFile, ReadFileBoundedStopsAtTheLimit)
{
    QTemporaryDir dir;
    const QString small = dir.filePath("small"), exact = dir.filePath("exact"), over = dir.filePath("over");
    Put(small, "abc");
    Put(exact, QByteArray(100, 'x'));
    Put(over, QByteArray(101, 'x'));
    // A size of -1 means any size above 10. /dev/zero never ends and must be stopped at the limit.
    // The limit is inclusive: exact, with 100 bytes, reads, while over, with 101, is too large.
    const struct {
        QString file;
        qint64 limit;
        TBoundedRead result;
        qsizetype size;
    } cases[] = {
        {small, 100, brRead, 3},
        {exact, 100, brRead, 100},
        {over, 100, brTooLarge, 0},
        {dir.filePath("missing"), 100, brCannotOpen, 0},
        {dir.path(), 100, brCannotOpen, 0},
        {QStringLiteral("/dev/null"), 100, brRead, 0},
        // No size reported, yet read to the end or stopped at the limit.
        {QStringLiteral("/proc/self/maps"), 1 << 24, brRead, -1},
        {QStringLiteral("/proc/self/maps"), 10, brTooLarge, 0},
        {QStringLiteral("/dev/zero"), 1 << 20, brTooLarge, 0},
    };
    for (const auto& c : cases) {
        // data starts non-empty so the sizes show that every call replaces it, and failures leave
        // it empty.
        QByteArray data("old");
        QString error;
        EXPECT_EQ(ReadFileBounded(c.file, c.limit, data, &error), c.result) << qPrintable(c.file);
        if (c.size >= 0)
            EXPECT_EQ(data.size(), c.size) << qPrintable(c.file);
        else
            EXPECT_GT(data.size(), 10) << qPrintable(c.file);
        // error must be set exactly when the result is not brRead.
        EXPECT_EQ(error.isEmpty(), c.result == brRead) << qPrintable(c.file);
    }
    QByteArray data;
    // A limit equal to the size still reads, and the error pointer may be left out.
    ASSERT_EQ(ReadFileBounded(small, 3, data), brRead);
    EXPECT_EQ(data, "abc");
}

// A folder with its missing parents; what stands in the way is told in the system's words.
TEST(SafeFile, MakeFolderTellsWhyItCannot)
{
    QTemporaryDir dir;
    QString error;
    // The missing parents a and b are made along with c.
    EXPECT_TRUE(MakeFolder(dir.filePath("a/b/c"), &error));
    EXPECT_TRUE(QFileInfo(dir.filePath("a/b/c")).isDir());
    EXPECT_TRUE(MakeFolder(dir.filePath("a/b/c"), &error)) << "an existing folder is fine";
    Put(dir.filePath("file"), "x");
    // A file in the way, whether under the name itself or as a parent, gives the system text for
    // ENOTDIR.
    EXPECT_FALSE(MakeFolder(dir.filePath("file"), &error));
    EXPECT_EQ(error, ErrnoText(ENOTDIR));
    EXPECT_FALSE(MakeFolder(dir.filePath("file/below"), &error));
    EXPECT_EQ(error, ErrnoText(ENOTDIR));
}
