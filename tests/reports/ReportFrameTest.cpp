/*
 * Checks that the report frame's widgets match the render tree it fills for printing, and that
 * detail tables carry their project's context. The first test builds all three report parts twice,
 * without and with seconds. Each time it walks the frame's objects in order against the "Items[i]"
 * nodes: labels against "Label", and grid data rows and the total row against their "Cell[c]"
 * texts. The second test builds only the details and reads titles, client data, cell ids, colours
 * and formats from the tables of the fixture's projects.
 */
#include "ReportFixture.h"

#include "controls/paint/DPIScaling.h"
#include "reports/report/ZentavoReportFrame.h"
#include "storage/TreeFiler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollArea>

namespace {

using ReportFrameTest = ReportFixture;

// Each added time lands in a different spot of a display with or without seconds.
TEST_F(ReportFrameTest, TablesShowTheRenderDataTexts)
{
    // Times off the minute, two on one day, one a moment before midnight.
    Add(docs, EncodeDateTime(2024, 11, 12, 13, 7, 31, 250), 0.25, QStringLiteral("Work"), 20);
    Add(docs, EncodeDateTime(2024, 11, 12, 16, 59, 2, 0), 1.75, QStringLiteral("Work"), 20);
    // Starting at 23:59:59.999, half an hour ends on 14 November, so this entry spans midnight.
    Add(docs, EncodeDateTime(2024, 11, 13, 23, 59, 59, 999), 0.5, QStringLiteral("Work"), 20);
    options.PeriodType = ptMonth;
    options.ShowBudgets = true;
    TReportFrame frame;
    for (bool seconds : {false, true})
    {
        SCOPED_TRACE(seconds ? "with seconds" : "without seconds");
        GridIncludeSeconds = seconds;
        // The frame is reused, so ClearReport runs first; otherwise the widgets of the first pass
        // would stay in the object list.
        frame.ClearReport();
        frame.Options = options;
        frame.UpdateOverViews();
        frame.UpdateDetails();
        frame.UpdateChrono();
        // There is one widget per content entry, so index i addresses the widget, its content
        // entry and its "Items[i]" node.
        ASSERT_EQ(frame.Objects().size(), frame.Content().Entries.size());

        TTreeFilerNode node;
        frame.FillRenderData(&node);
        int tables = 0;
        int lastBottom = -1;
        for (size_t i = 0; i < frame.Objects().size(); ++i)
        {
            auto* widget = qobject_cast<QWidget*>(frame.Objects()[i]);
            ASSERT_TRUE(widget);
            // lastBottom starts at -1 so the first widget may sit at y 0.
            EXPECT_GT(widget->y(), lastBottom);  // stacked without overlap
            lastBottom = widget->y() + widget->height() - 1;
            TTreeFilerNode* item = node.FindNode(QStringLiteral("Items[%1]").arg(i));
            ASSERT_TRUE(item);
            if (auto* label = qobject_cast<TReportLabel*>(widget))
            {
                EXPECT_EQ(item->ReadString("Label", ""), label->text());
                EXPECT_EQ(label->Tag, frame.Content().Entries[i].Heading->Tag);
                continue;
            }
            auto* grid = qobject_cast<TFloatGridEx*>(widget);
            ASSERT_TRUE(grid);
            ++tables;
            EXPECT_FALSE(grid->isHidden());
            // Grid rows 1 to RowCount-3 are the data rows and map to "Row[r-1]"; the last row is
            // the total, and the row above it is the thin row whose height is checked below.
            for (int r = 1; r <= grid->RowCount() - 3; ++r)
            {
                TTreeFilerNode* row = item->FindNode(QStringLiteral("Row[%1]").arg(r - 1));
                ASSERT_TRUE(row);
                for (int c = 0; c < grid->ColCount(); ++c)
                    EXPECT_EQ(grid->GetCellDisplay(c, r), row->ReadString(QStringLiteral("Cell[%1]").arg(c), "?"))
                        << grid->Title.toStdString() << " " << r << "," << c;
            }
            TTreeFilerNode* total = item->FindNode("TotalRow");
            for (int c = 0; c < grid->ColCount(); ++c)
                EXPECT_EQ(grid->GetCellDisplay(c, grid->RowCount() - 1), total->ReadString(QStringLiteral("Cell[%1]").arg(c), "?"));
            // The thin row above the total is 3 pixels in overview tables and ScaleDPI(3) in all
            // other tables.
            EXPECT_EQ(grid->RowHeights(grid->RowCount() - 2), grid->Title.startsWith("Overview") ? 3 : ScaleDPI(3));
        }
        // With the month period and budgets shown, the three report parts make at least eight
        // tables.
        EXPECT_GE(tables, 8);
        // The panel must reach at least the position where the next object would be placed.
        EXPECT_GE(frame.Panel1->height(), frame.PanelPositionTop());
    }

    frame.ClearReport();
    EXPECT_TRUE(frame.Objects().empty());
    EXPECT_EQ(frame.PanelPositionTop(), 0);
    // ClearReport removes the built objects but keeps one grid on the panel.
    EXPECT_EQ(frame.Panel1->findChildren<TFloatGrid*>().size(), 1);  // the template stays
}

TEST_F(ReportFrameTest, TableContextColoursAndMarks)
{
    TReportFrame frame;
    frame.Options = options;
    frame.UpdateDetails();
    // Headings: Web, its table, "Budget:", the budget table, App, Docs...
    auto* web = qobject_cast<TFloatGridEx*>(frame.Objects()[1]);
    ASSERT_TRUE(web);
    EXPECT_EQ(web->Title, "Web");
    EXPECT_EQ(web->Client, "ACME");
    EXPECT_EQ(web->Contact, "Jo");
    EXPECT_EQ(web->SelectionLumaOffset(), -20);
    EXPECT_EQ(web->GetCellIDP(0, 1), frame.TableOf(web)->Rows[0].Activity);
    // The colour starts at 7, so the check shows that DoGetCellColor replaced it for row 2.
    TColor color = 7;
    web->DoGetCellColor(0, 2, color);
    EXPECT_EQ(color, 0xF4F4F4u);
    // Web's hours add up to 1.5 + 2 + 1 = 4.5 against a 10 hour budget.
    auto* budget = qobject_cast<TFloatGridEx*>(frame.Objects()[3]);
    ASSERT_TRUE(budget && budget->IsBudget);
    EXPECT_EQ(budget->GetCellDisplay(4, 4), "Underspend");
    auto* app = qobject_cast<TFloatGridEx*>(frame.Objects()[5]);
    ASSERT_TRUE(app);
    // App was given price option none in the fixture; its column 7 reads "n.a." with the format
    // "_n.a.".
    EXPECT_EQ(app->GetCellID(1, 1), -2);
    EXPECT_EQ(app->GetCellDisplay(7, 1), "n.a.");
    EXPECT_EQ(app->GetFormat(7, 1), "_n.a.");
    EXPECT_EQ(qobject_cast<TReportLabel*>(frame.Objects()[0])->font().pointSize(), 18);

    // A picture of the report for a look by eye.
    if (qEnvironmentVariableIsSet("ZENTAVO_REPORT_PICTURE"))
    {
        // Runs only when the environment variable is set; the window is shown, events run for
        // three seconds, and the grab is saved to the file that the variable names.
        frame.resize(1100, 950);
        frame.show();
        QElapsedTimer shown;
        shown.start();
        // Events are processed in slices of at most 50 ms until the three seconds are up.
        while (shown.elapsed() < 3000)  // long enough for a screenshot of the display
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        frame.grab().save(qEnvironmentVariable("ZENTAVO_REPORT_PICTURE"));
    }
}

}  // namespace
