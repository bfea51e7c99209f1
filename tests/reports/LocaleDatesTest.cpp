// One date through what the user reads, under the conventions installed from the locale: the
// tables' date cells, their exports, the date pickers and the printed short date agree on the
// order of day, month and year. Fixed patterns (invoice data, report tables) stay as they are.

#include "controls/DTPEx.h"
#include "grid/FloatGrid.h"
#include "grid/GridDateTime.h"
#include "platform/core/DateText.h"
#include "platform/core/DateTime.h"
#include "platform/core/FormatSettings.h"
#include "reports/export/ZentavoExportHTML.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

struct TLocaleCase
{
    QLocale Locale;
    const char* Table;    // a date cell of a table, and its CSV and HTML export
    const char* Picker;   // a date picker (four-digit years, as the tables)
    const char* Printed;  // the short date of the invoice page's header
};

class LocaleDatesTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        SetFormatSettings(TFormatSettings::Invariant());
        InitGridDateFormats();
    }
};

TEST_F(LocaleDatesTest, OneDateReadsTheSameEverywhere)
{
    const TLocaleCase cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "13/12/2026", "13/12/2026", "13/12/2026"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "12/13/2026", "12/13/2026", "12/13/26"},
        {QLocale(QLocale::German, QLocale::Germany), "13.12.2026", "13.12.2026", "13.12.26"},
        {QLocale::c(), "13-12-2026", "13-12-2026", "13-12-2026"},
    };
    const TDateTime date = EncodeDateTime(2026, 12, 13, 5, 28, 48, 0);
    for (const TLocaleCase& c : cases) {
        SCOPED_TRACE(c.Locale.name().toStdString());
        SetFormatSettings(TFormatSettings::FromLocale(c.Locale));
        InitGridDateFormats();

        TFloatGrid grid;
        grid.SetColCount(2);
        grid.SetRowCount(2);
        grid.SetFormats(TGridStrings{"$", "&Date"});
        grid.SetColumnHeaders(TGridStrings{"Description", "In date"});
        grid.SetFormatType(ftColumn);
        grid.Loaded();
        grid.SetCells(0, 1, QStringLiteral("Work"));
        grid.SetCell(1, 1, date);
        QString shown;
        grid.GetCellDisplayText(1, 1, shown, true);
        EXPECT_EQ(shown, c.Table);

        TCSVDocument csv;
        csv.Execute({&grid});
        EXPECT_TRUE(csv.Lines().join('\n').contains(QLatin1String(c.Table))) << csv.Lines().join('\n').toStdString();
        THTMLDocument html;
        html.Execute({&grid});
        EXPECT_TRUE(html.GetText().contains(QLatin1String(c.Table)));

        TDateTimePickerEx picker;
        picker.SetKind(TDateTimePickerEx::dtkDate);
        picker.SetFormatString(TDateTimePickerEx::ShortDateFormat());
        picker.SetDateTime(date);
        EXPECT_EQ(picker.text(), c.Picker);

        EXPECT_EQ(DateToStr(date), c.Printed);
        // Each text reads back as the same day.
        TDateTime back = 0;
        EXPECT_TRUE(TryStrToDate(c.Table, back, GridDateFormats(false)));
        EXPECT_EQ(back, EncodeDate(2026, 12, 13));
        EXPECT_TRUE(TryStrToDate(c.Picker, back));
        EXPECT_EQ(back, EncodeDate(2026, 12, 13));
    }
}

}  // namespace
