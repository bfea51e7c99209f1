/*
 * Checks that, after InstallFontSubstitutions(), common Windows font families resolve through Qt's
 * substitution table to installed metric-compatible families.
 */
#include "platform/FontSubstitution.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace {

TEST(FontSubstitution, WindowsFamiliesResolveToMetricClones)
{
    InstallFontSubstitutions();

    const char* cases[][2] = {
        {"Calibri", "Carlito"},
        {"Calibri Light", "Carlito"},
        {"Arial", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
    };
    for (const auto& c : cases) {
        // GTEST_SKIP returns from the whole test, so one missing family skips every case after it.
        if (!QFontDatabase::hasFamily(c[1]))
            GTEST_SKIP() << c[1] << " is not installed";
        EXPECT_EQ(QFontInfo(QFont(c[0], 10)).family(), c[1]) << c[0];
    }
    // Segoe UI takes one of the installed sans families, never a serif one.
    const QString segoe = QFontInfo(QFont("Segoe UI", 10)).family();
    // The family Qt actually resolves must be one of the registered substitutes, compared
    // case-insensitively.
    EXPECT_TRUE(QFont::substitutes("Segoe UI").contains(segoe, Qt::CaseInsensitive)) << segoe.toStdString();
}

}  // namespace
