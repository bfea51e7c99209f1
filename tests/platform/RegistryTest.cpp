/*
 * Tests TRegistry and the Reg* helpers against a registry kept in an ini file. Values are written
 * through one instance and read back through a second. The test points TRegistry at a file in a
 * temporary folder and sets the earlier file name again at the end.
 */
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

TEST(Registry, ValuesByKeyPathAndName)
{
    QTemporaryDir dir;
    const QString saved = TRegistry::FileName();
    TRegistry::SetFileName(dir.filePath("Registry.ini"));

    TRegistry r;
    EXPECT_FALSE(r.OpenKey("Software\\Velqor\\Zentavo", false));  // nothing there yet
    ASSERT_TRUE(r.OpenKey("Software\\Velqor\\Zentavo", true));
    EXPECT_FALSE(r.ValueExists("AddProject"));
    EXPECT_EQ(r.ReadString("AddProject", "dflt"), "dflt");
    // The backslash, semicolon and equals sign must come back unchanged from the ini storage.
    r.WriteString("AddProject", "a\\b; c=d");
    r.WriteInteger("InvoiceType", 3);
    r.WriteBool("USAddress", true);
    r.CloseKey();

    TRegistry again;
    ASSERT_TRUE(again.OpenKey("Software\\Velqor\\Zentavo", false));
    EXPECT_EQ(again.ReadString("AddProject"), "a\\b; c=d");
    EXPECT_EQ(again.ReadInteger("InvoiceType"), 3);
    EXPECT_TRUE(again.ReadBool("USAddress"));
    EXPECT_EQ(again.ReadInteger("AddProject", -1), -1);  // not a number
    EXPECT_TRUE(again.DeleteValue("USAddress"));
    EXPECT_FALSE(again.ValueExists("USAddress"));
    EXPECT_FALSE(again.DeleteValue("USAddress"));

    // Keys are separate: the parent key has no values of its own.
    EXPECT_FALSE(RegValueExists("Software\\Velqor", "AddProject"));
    // An empty string is still a stored value: it exists and reads back empty rather than as the
    // default.
    RegWriteString("Software\\VelqorMultiMedia", "Language", "");
    EXPECT_TRUE(RegValueExists("Software\\VelqorMultiMedia", "Language"));
    EXPECT_EQ(RegReadString("Software\\VelqorMultiMedia", "Language", "x"), "");
    // A key that does not exist yields the default.
    EXPECT_TRUE(RegReadBool("Software\\Velqor\\Nothing", "ZentavoWebView", true));

    TRegistry::SetFileName(saved);
}
