/*
 * Checks the integer list, the case-blind string-to-integer list and the file listing helpers. In
 * sorted mode IndexOf gives the first of equal values and in unsorted mode the last. The listing
 * tests fill a temporary folder and compare the names found by mask and attribute filter.
 */
#include "model/VelqorLists.h"
#include "model/VelqorUtils.h"

#include "platform/core/Exception.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Only Add and AddIntegers keep the order. Insert and SetItem write in place, and the next Add
// sorts everything, turning 9,1,3,3,-2 plus 4 into -2,1,3,3,4,9.
TEST(IntegerList, SortedMode)
{
    TIntegerList list(true);
    list.AddIntegers({5, 1, 3}, false);
    EXPECT_EQ(list.Items(), (QList<int>{1, 3, 5}));
    EXPECT_EQ(list.IndexOf(3), 1);
    list.Add(3);
    EXPECT_EQ(list.Items(), (QList<int>{1, 3, 3, 5}));
    EXPECT_EQ(list.IndexOf(3), 1);  // the lowest
    EXPECT_EQ(list.IndexOf(4), -1);
    EXPECT_TRUE(list.Contains(5));

    // Insert and writes ignore the order; the next Add sorts the whole list anew.
    list.Insert(0, 9);
    list.SetItem(4, -2);
    EXPECT_EQ(list.Items(), (QList<int>{9, 1, 3, 3, -2}));
    list.Add(4);
    EXPECT_EQ(list.Items(), (QList<int>{-2, 1, 3, 3, 4, 9}));
    list.Add(0);
    EXPECT_EQ(list.Items(), (QList<int>{-2, 0, 1, 3, 3, 4, 9}));
}

TEST(IntegerList, UnsortedModeAndSwitching)
{
    TIntegerList list;
    // Text is split on commas with optional spaces. The true flag replaces the content, which is
    // why the later empty text leaves 0 items.
    list.AddIntegers(QStringLiteral("7, 2,7"), true);
    EXPECT_EQ(list.Items(), (QList<int>{7, 2, 7}));
    EXPECT_EQ(list.IndexOf(7), 2);  // the last
    list.SetSorted(true);
    EXPECT_EQ(list.Items(), (QList<int>{2, 7, 7}));
    EXPECT_EQ(list.IndexOf(7), 1);
    list.SetSorted(false);
    list.Add(1);
    EXPECT_EQ(list.Items(), (QList<int>{2, 7, 7, 1}));

    TIntegerList other;
    other.AddIntegers(list, false);
    // Appending a list to itself doubles it: 4 items from list, then 8.
    other.AddIntegers(other, false);
    EXPECT_EQ(other.Count(), 8);
    other.AddIntegers(QString(), true);
    EXPECT_EQ(other.Count(), 0);

    // Index 4 is one past the last of four items, and Insert at 6 is beyond the end.
    EXPECT_THROW(list.Item(4), EListError);
    EXPECT_THROW(list.Insert(6, 0), EListError);
    EXPECT_THROW(list.AddIntegers(QStringLiteral("1,x"), false), EConvertError);
    EXPECT_EQ(list.Count(), 4);  // a bad text adds nothing
}

TEST(StringIntList, NamesIgnoreCase)
{
    // SetByName overwrites the value of a name held in any case, while Add leaves a held name and
    // its value alone. Sorting puts Date at index 0.
    TStringIntList list = TStringIntList::CreateSorted();
    list.SetByName("Width", 80);
    list.SetByName("WIDTH", 120);
    list.SetByName("Date", 60);
    list.Add("date", 5);  // held already: kept
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.ByName("width"), 120);
    EXPECT_EQ(list.ByName("Task"), -1);
    // A missing name gives -1 from ByName but the supplied default from TryGetValue.
    EXPECT_EQ(list.TryGetValue("Task", 33), 33);
    EXPECT_EQ(list.Strings(0), "Date");
    EXPECT_EQ(list.ByIndex(0), 60);
    list.SetByIndex(1, 7);
    EXPECT_EQ(list.ByName("Width"), 7);
    EXPECT_THROW(list.ByIndex(2), EListError);
}

TEST(ListFiles, MasksAndAttributes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"ZentavoData-00.bak", "zentavodata-01.BAK", "ZentavoData.xml", ".hidden.bak", "a[1].bak"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir("old.bak"));

    QStringList list{"stale"};
    // Masks match without case, and the stale entry is replaced rather than appended to.
    EXPECT_TRUE(ListFiles(dir.path(), "zentavodata-??.bak", faArchive, false, true, list));
    EXPECT_EQ(list, (QStringList{"ZentavoData-00.bak", "zentavodata-01.BAK"}));

    // The fourth argument set true gives full paths. The order ignores case, so a[1] comes before
    // ZentavoData.
    EXPECT_TRUE(ListFiles(dir.path(), "*.bak", faArchive, true, true, list));
    EXPECT_EQ(list, (QStringList{dir.path() + "/a[1].bak", dir.path() + "/ZentavoData-00.bak",
                                 dir.path() + "/zentavodata-01.BAK"}));

    // faArchive left out the hidden file and the folder; faAnyFile includes both.
    EXPECT_TRUE(ListFiles(dir.path(), "*.bak", faAnyFile, false, true, list));
    EXPECT_EQ(list.size(), 5);  // with the hidden file and the folder

    list = {"stale"};
    // No match returns false and empties the list. A missing folder also returns false but leaves
    // the list as it was.
    EXPECT_FALSE(ListFiles(dir.path(), "*.csv", faAnyFile, false, true, list));
    EXPECT_TRUE(list.isEmpty());
    list = {"kept"};
    EXPECT_FALSE(ListFiles(dir.path() + "/missing", "*", faAnyFile, false, false, list));
    EXPECT_EQ(list, QStringList{"kept"});
}

// '*.*' matches a name with no dot, '?' takes exactly one character so 'a?b' misses 'ab', and
// 'a*b' needs the name to end in b.
TEST(ListFiles, MaskMatching)
{
    struct Case
    {
        const char* name;
        const char* mask;
        bool match;
    } cases[] = {
        {"Report.PDF", "*.pdf", true}, {"report.pdf", "r?port.*", true}, {"README", "*.*", true},
        {"README", "readme.*", true},  {"a.b.c", "*.c", true},           {"abc", "a*b", false},
        {"aXbYb", "a*b", true},        {"ab", "a?b", false},             {"", "*", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesFileMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}
