/*
 * Checks the text table: PresetTexts loads one built-in entry, ParseTexts overlays texts from
 * "id=text" lines and leaves the remembered lines as they are, SetTexts replaces both, and
 * FinalizeTexts writes an empty language to the registry file and empties the texts.
 */
#include "app/datafile/TextTable.h"

#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

TEST(TextTable, PresetAndParsing)
{
    PresetTexts();
    EXPECT_EQ(GetText(40626), "&OK");
    EXPECT_EQ(GetText(41153), "");
    EXPECT_EQ(TextTable::Lines(), QStringList{"40626=&OK"});

    // Only the first "=" splits a line, so id 12 gets "a=b". Lines with no equals sign, a
    // non-numeric prefix, a negative id or an id above 100000 are skipped.
    ParseTexts({"12=a=b", "no equals", "x1=bad prefix", "-3=negative", "100001=too high", "100000=last",
                "0="});
    EXPECT_EQ(GetText(12), "a=b");
    EXPECT_EQ(GetText(100000), "last");
    EXPECT_EQ(GetText(0), "");
    EXPECT_EQ(GetText(100001), "");
    EXPECT_EQ(GetText(-3), "");
    EXPECT_EQ(GetText(40626), "&OK");  // not named: kept
    // ParseTexts does not change the remembered lines; SetTexts does.
    EXPECT_EQ(TextTable::Lines(), QStringList{"40626=&OK"});
    SetTexts({"40626=&Fine"});
    EXPECT_EQ(GetText(40626), "&Fine");
    EXPECT_EQ(GetText(12), "a=b");
}

TEST(TextTable, FinalizeWritesTheEmptyLanguage)
{
    QTemporaryDir dir;
    const QString saved = TRegistry::FileName();
    // The registry is pointed at a temporary file so the write lands there. The file name is
    // restored and the preset texts reloaded at the end, so later tests see the usual table.
    TRegistry::SetFileName(dir.filePath("Registry.ini"));
    RegWriteString("Software\\VelqorMultiMedia", "Language", "DE");
    TextTable::FinalizeTexts();
    EXPECT_TRUE(RegValueExists("Software\\VelqorMultiMedia", "Language"));
    EXPECT_EQ(RegReadString("Software\\VelqorMultiMedia", "Language", "x"), "");
    EXPECT_EQ(GetText(40626), "");
    TRegistry::SetFileName(saved);
    PresetTexts();
}
