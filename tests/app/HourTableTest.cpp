#include "app/mainwindow/HourTable.h"
#include "grid/ImportTable.h"
#include "controls/QuickHelpBalloon.h"
#include "grid/GridDateTime.h"
#include "grid/GridEditors.h"
#include "platform/core/DateTime.h"
#include "platform/core/FormatSettings.h"

#include "../model/RootFixture.h"
#include "model/CloudSettings.h"
#include "model/Invoices.h"
#include "model/ModelChange.h"
#include "model/Projects.h"
#include "platform/core/Exception.h"
#include "tests/grid/FakeGridDialogs.h"
#include "tests/common/KeyInput.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QClipboard>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>

#include <cmath>
#include <tuple>

namespace {

void KeyText(QWidget* w, const QString& text)
{
    for (QChar ch : text)
        SendKey(w, ch.isDigit() ? Qt::Key_0 + ch.digitValue() : (ch == u':' ? Qt::Key_Colon : Qt::Key_A), Qt::NoModifier,
            QString(ch));
}

class HourTableTest : public RootTest
{
protected:
    void SetUp() override
    {
        RootTest::SetUp();
        project = AddProject("P");
        table = std::make_unique<THourTable>(root);
        table->resize(900, 500);
        table->show();
        table->Ask = [this](const QString& Text) {
            asked << Text;
            return answer;
        };
        table->ShowRefusal = [this](const QString& Text) { refused << Text; };
    }
    void TearDown() override
    {
        table.reset();
        RootTest::TearDown();
    }
    int Col(const QString& Name) { return table->pgHourTable->GetValueIndex(Name); }
    QString Display(TFloatGrid* g, int c, int r)
    {
        QString t;
        g->GetCellDisplayText(c, r, t, true);
        return t;
    }
    // Types Text into a cell and commits it with Enter, as a user does: dates, times and
    // durations digit by digit into the masked editor, other texts into the text editor.
    void TypeInto(int Col, int Row, const QString& Text)
    {
        TFloatGrid* g = table->pgHourTable;
        g->FocusCell(Col, Row);
        SendKey(g, Qt::Key_F2);
        if (g->DateTimeEditor()->isVisible()) {
            QString digits = Text;
            digits.remove(QRegularExpression("[^0-9]"));
            KeyText(g->DateTimeEditor(), digits);
            // The editor writes what it holds when it is left (Enter would move on a row).
            EXPECT_TRUE(g->DateTimeEditor()->isVisible());
            QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
            QApplication::sendEvent(g->DateTimeEditor(), &out);
            EXPECT_FALSE(g->DateTimeEditor()->isVisible());
            return;
        }
        ASSERT_TRUE(g->EditorMode());
        QWidget* editor = g->InplaceEditor();
        ASSERT_NE(editor, nullptr);
        SendKey(editor, Qt::Key_A, Qt::ControlModifier);
        KeyText(editor, Text);
        SendKey(editor, Qt::Key_Return);
    }

    // Opens a cell's editor as a user does: "F2" (also for "paste into the editor") or "double
    // click", with ", Ctrl+A" its text then selected; "key" and "paste" open nothing.
    void OpenEditorBy(const QString& Way, int Col, int Row)
    {
        TFloatGrid* g = table->pgHourTable;
        if (Way.startsWith("F2") || Way == "paste into the editor")
            SendKey(g, Qt::Key_F2);
        else if (Way.startsWith("double click")) {
            const QPoint p = g->CellRect(Col, Row).center();
            QMouseEvent dbl(QEvent::MouseButtonDblClick, p, g->viewport()->mapToGlobal(p), Qt::LeftButton,
                Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(g->viewport(), &dbl);
        }
        if (Way.endsWith("Ctrl+A"))
            SendKey(g->DateTimeEditor(), Qt::Key_A, Qt::ControlModifier);
    }

    TZentavoProject* project = nullptr;
    std::unique_ptr<THourTable> table;
    QStringList asked, refused;
    bool answer = true;
};

// A wide desktop font still shows whole dates, times and durations in the default widths (the
// out date may be folded away on a narrow table).
TEST_F(HourTableTest, DateColumnsFitTheirTextInTheTableFont)
{
    AddEntry(project, clock - 1, 2, "Work", 10);
    TFloatGrid* g = table->pgHourTable;
    QFont wide = g->font();
    wide.setPointSize(20);
    g->setFont(wide);
    table->SetSelectedProject(project);
    for (const char* name : {"StartDate", "StartTime", "EndTime", "Duration"}) {
        const QString shown = Display(g, Col(name), 1);
        ASSERT_FALSE(shown.isEmpty()) << name;
        EXPECT_GT(g->ColWidths(Col(name)), g->fontMetrics().horizontalAdvance(shown)) << name;
    }
}

// "Out date" leaves a narrow table and comes back as wide as "In date", its text whole.
TEST_F(HourTableTest, OutDateComesBackAsWideAsInDate)
{
    AddEntry(project, clock - 1, 2, "Work", 10);
    TFloatGrid* g = table->pgHourTable;
    QFont wide = g->font();
    wide.setPointSize(20);
    g->setFont(wide);
    table->SetSelectedProject(project);
    table->resize(500, 500);
    EXPECT_EQ(g->ColWidths(Col("EndDate")), 0);
    table->resize(1700, 500);  // room for every column at this size, the total whole
    const QString shown = Display(g, Col("EndDate"), 1);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_GT(g->ColWidths(Col("EndDate")), g->fontMetrics().horizontalAdvance(shown));
    EXPECT_EQ(g->ColWidths(Col("EndDate")), g->ColWidths(Col("StartDate")));
}

// Values the cells cannot take leave the activity as it was and say why at the cell.
TEST_F(HourTableTest, RefusedValuesKeepTheActivityAndSayWhy)
{
    TZentavoActivity* a = AddEntry(project, clock - 2 * Hour, 1, "Work", 10);
    table->SetSelectedProject(project);
    TFloatGrid* g = table->pgHourTable;
    QStringList reasons;
    g->OnValueRefused = [&](QObject*, int, int, const QString& Reason) { reasons << Reason; };
    const TDateTime start = a->StartTime();
    const double price = a->Price();
    for (const char* column : {"StartTime", "StartDate"}) {
        g->FocusCell(Col(column), 1);
        SendKey(g, Qt::Key_F2);
        ASSERT_TRUE(g->DateTimeEditor()->isVisible()) << column;
        KeyText(g->DateTimeEditor(), QString(column) == "StartTime" ? "2599" : "02312026");
        SendKey(g->DateTimeEditor(), Qt::Key_Return);
    }
    g->FocusCell(Col("Price"), 1);
    SendKey(g, Qt::Key_F2);
    ASSERT_TRUE(g->EditorMode());
    SendKey(g->InplaceEditor(), Qt::Key_A, Qt::ControlModifier);
    KeyText(g->InplaceEditor(), "abc");
    SendKey(g->InplaceEditor(), Qt::Key_Return);
    EXPECT_EQ(a->StartTime(), start);
    EXPECT_EQ(a->Price(), price);
    EXPECT_EQ(reasons, QStringList({"\"25:99\" is not a valid time.", "\"02/31/2026\" is not a valid date.",
                                    "\"abc\" is not a number."}));
    EXPECT_TRUE(Display(g, Col("Price"), 1).endsWith("10.00")) << Display(g, Col("Price"), 1).toStdString();
    bool balloon = false;
    for (QWidget* w : QApplication::topLevelWidgets())
        balloon |= w->isVisible() && QString(w->metaObject()->className()).contains("Balloon");
    EXPECT_TRUE(balloon);
}

// A price or duration whose total the data file and the cloud cannot carry back is refused at
// the cell; the activity keeps its values and nothing shows "INF".
TEST_F(HourTableTest, PricesAndDurationsKeepTheTotalCarried)
{
    TZentavoActivity* a = AddEntry(project, clock - 200 * Hour, 100, "Work", 10);
    table->SetSelectedProject(project);
    TFloatGrid* g = table->pgHourTable;
    QStringList reasons;
    g->OnValueRefused = [&](QObject*, int, int, const QString& Reason) { reasons << Reason; };
    struct Case {
        const char* typed;
        double price;
        const char* reason;
    } cases[] = {
        {"1E308", 10, "\"1E308\" is too large: the limit is 10000000000000."},
        {"1e12", 10, "The total of this activity would be too large."},
        {"25.5", 25.5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        reasons.clear();
        g->FocusCell(Col("Price"), 1);
        SendKey(g, Qt::Key_F2);
        ASSERT_TRUE(g->EditorMode());
        g->InplaceEditor()->selectAll();
        g->InplaceEditor()->del();
        g->InplaceEditor()->insert(c.typed);
        emit g->InplaceEditor()->textEdited(g->InplaceEditor()->text());
        SendKey(g->InplaceEditor(), Qt::Key_Return);
        EXPECT_EQ(a->Price(), c.price);
        EXPECT_EQ(reasons, QString(c.reason).isEmpty() ? QStringList() : QStringList{c.reason});
        EXPECT_TRUE(std::isfinite(a->Euro()));
        EXPECT_FALSE(Display(g, Col("Total"), 1).contains("INF")) << Display(g, Col("Total"), 1).toStdString();
    }
    // A duration that would take the total beyond what is carried.
    a->SetPrice(9e10);
    table->FillHourTable(project, a);
    reasons.clear();
    const TDateTime end = a->EndTime();
    g->FocusCell(Col("Duration"), 1);
    SendKey(g, Qt::Key_F2);
    ASSERT_TRUE(g->DateTimeEditor()->isVisible());
    KeyText(g->DateTimeEditor(), "200:00");
    SendKey(g->DateTimeEditor(), Qt::Key_Return);
    EXPECT_EQ(a->EndTime(), end);
    EXPECT_EQ(reasons, QStringList{"The total of this activity would be too large."});
}

// Duration texts typed into the duration cell by a first key, F2 or a double click, or pasted
// into the cell or its open editor, under four locales: what the text means is stored and the
// end moves with it, or the reason is shown and the row stays as it was with its cell current.
TEST_F(HourTableTest, DurationTextsStoreWhatTheyMeanOrChangeNothing)
{
    const TFormatSettings before = FormatSettings();
    TZentavoActivity* a = AddEntry(project, clock - 20 * Hour, 7, "Work", 10);
    AddEntry(project, clock - 2 * Hour, 1, "Work", 10);
    TFloatGrid* g = table->pgHourTable;
    TDateTimeInplaceEdit* ed = g->DateTimeEditor();
    const TDateTime start = a->StartTime();
    const double kept = 7;
    struct Case {
        const char* text;
        double hours;        // stored; kept when refused
        const char* reason;  // "" when taken
        bool comma;          // the case holds for decimal-comma locales only (false: for the others)
        bool both;           // the case holds for every locale
    };
    const Case cases[] = {
        {"1,5", 1.5, "", true, false},
        {"1,5", kept, "\"1,5\" is not a valid duration.", false, false},
        {"1.5", 1 + 5 / 60.0, "", false, true},  // the first "." ends the hours, as in "1.30"
        {"90m", 1.5, "", false, true},
        {"2h", 2, "", false, true},
        {"1:30", 1.5, "", false, true},
        {"1000:00", 1000, "", false, true},
        {"1234:56", 1234 + 56 / 60.0, "", false, true},
        {"-1:00", kept, "\"-1:00\" is not a valid duration: a duration cannot be negative.", false, true},
        {"", kept, "No duration was typed.", false, true},
        {"02:00", 2, "", false, true},
        {"0200", 2, "", false, true},
        {"99999999h", kept,
         "\"99999999h\" is not a valid duration: a duration cannot be longer than the 87649440 hours of the calendar.",
         false, true},
        {"1e300", kept,
         "\"1e300\" is not a valid duration: a duration cannot be longer than the 87649440 hours of the calendar.",
         false, true},
    };
    auto press = [&](QChar ch) {
        QWidget* to = ed->isVisible() ? static_cast<QWidget*>(ed) : g;
        if (ch.isDigit())
            SendKey(to, Qt::Key_0 + ch.digitValue(), Qt::NoModifier, QString(ch));
        else if (ch == u':')
            SendKey(to, Qt::Key_Colon, Qt::ShiftModifier, ":");
        else if (ch == u'.' || ch == u',' || ch == u'-')
            SendKey(to, ch == u'.' ? Qt::Key_Period : ch == u',' ? Qt::Key_Comma : Qt::Key_Minus, Qt::NoModifier,
                QString(ch));
        else
            SendKey(to, Qt::Key_A + (ch.unicode() - 'a'), Qt::NoModifier, QString(ch));
    };
    const QStringList ways = {"key", "F2", "F2, Ctrl+A", "double click", "double click, Ctrl+A", "paste",
        "paste into the editor"};
    for (const char* locale : {"en_GB", "en_US", "C", "de_DE"}) {
        SetFormatSettings(TFormatSettings::FromLocale(QLocale(locale)));
        InitGridDateFormats();
        const bool comma = FormatSettings().DecimalSeparator == u',';
        for (const Case& c : cases)
            for (const QString& way : ways) {
                if (!c.both && c.comma != comma)
                    continue;
                const QString text = c.text;
                // Nothing to type as a first key or to paste: an empty clipboard pastes nothing.
                if (text.isEmpty() && (way == "key" || way.startsWith("paste")))
                    continue;
                SCOPED_TRACE(std::string(locale) + ", " + way.toStdString() + ": " + c.text);
                a->SetStartTime(start);
                a->SetEndTime(start + kept * Hour);
                table->FillHourTable(project, a);
                ASSERT_EQ(table->RowActivity(1), a);
                QStringList reasons;
                g->OnValueRefused = [&](QObject*, int, int, const QString& Reason) { reasons << Reason; };
                const int col = Col("Duration");
                g->FocusCell(col, 1);
                OpenEditorBy(way, col, 1);
                if (way != "key" && way != "paste")
                    ASSERT_TRUE(ed->isVisible());
                if (way.startsWith("paste")) {
                    QGuiApplication::clipboard()->setText(text);
                    SendKey(ed->isVisible() ? static_cast<QWidget*>(ed) : g, Qt::Key_V, Qt::ControlModifier);
                } else if (text.isEmpty()) {
                    ed->selectAll();
                    SendKey(ed, Qt::Key_Delete);
                } else
                    for (QChar ch : text)
                        press(ch);
                if (ed->isVisible())
                    SendKey(ed, Qt::Key_Return);
                EXPECT_FALSE(ed->isVisible());
                EXPECT_NEAR(a->Duration() * 24, c.hours, 1e-6);
                EXPECT_EQ(a->StartTime(), start);
                if (QString(c.reason).isEmpty())
                    EXPECT_TRUE(reasons.isEmpty()) << reasons.join("|").toStdString();
                else {
                    EXPECT_EQ(reasons, QStringList{c.reason});
                    EXPECT_EQ(g->Row(), 1) << "a refused value keeps its cell current";
                    EXPECT_NEAR(g->GetValueAsDateTime("Duration", 1) * 24, kept, 1e-6);
                }
                g->OnValueRefused = nullptr;
            }
    }
    SetFormatSettings(before);
    InitGridDateFormats();
}

// The table's own copy of a description with a line break, a Tab, the list separator or quotes
// pastes onto another row whole, the row below as it was and no row added; one line with the
// list separator pasted into a description stays whole with the status as it was; a status or
// task the list does not hold is refused with the row as it was.
TEST_F(HourTableTest, PastedTextsStayInTheCellTheyArePastedInto)
{
    const TFormatSettings before = FormatSettings();
    TZentavoActivity* a = AddEntry(project, clock - 30 * Hour, 1, "Work", 10);
    TZentavoActivity* b = AddEntry(project, clock - 20 * Hour, 1, "Work", 10);
    TZentavoActivity* c = AddEntry(project, clock - 10 * Hour, 1, "Work", 10);
    c->SetDescription("third");
    TFloatGrid* g = table->pgHourTable;
    QStringList reasons;
    g->OnValueRefused = [&](QObject*, int, int, const QString& Reason) { reasons << Reason; };
    const QString status = b->Status(), task = b->TaskName();
    for (const char* locale : {"en_GB", "de_DE"}) {
        SCOPED_TRACE(locale);
        SetFormatSettings(TFormatSettings::FromLocale(QLocale(locale)));
        InitGridDateFormats();
        for (const QString text : {"lf1\r\nlf2", "left\tright", "Smith, John", "Smith; John", "say \"hi\", \"bye\""}) {
            SCOPED_TRACE(text.toStdString());
            a->SetDescription(text);
            b->SetDescription("second");
            table->FillHourTable(project, a);
            g->FocusCell(Col("Description"), table->RowOf(a));
            SendKey(g, Qt::Key_C, Qt::ControlModifier);
            g->FocusCell(Col("Description"), table->RowOf(b));
            SendKey(g, Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(b->Description(), text);
            EXPECT_EQ(c->Description(), "third");
            EXPECT_EQ(project->Activities()->Count(), 3);
            EXPECT_EQ(g->RowCount(), 4);
        }
        const QString line = "Call with Smith" + QString(FormatSettings().ListSeparator) + " John re: census";
        g->FocusCell(Col("Description"), table->RowOf(b));
        QGuiApplication::clipboard()->setText(line);
        SendKey(g, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(b->Description(), line);
        EXPECT_EQ(b->Status(), status);
        EXPECT_EQ(c->Description(), "third");
    }
    EXPECT_TRUE(reasons.isEmpty()) << reasons.join("|").toStdString();
    for (const char* column : {"Status", "Task"}) {
        SCOPED_TRACE(column);
        reasons.clear();
        b->SetModifiedState(msUnchanged);
        g->FocusCell(Col(column), table->RowOf(b));
        QGuiApplication::clipboard()->setText("No such item");
        SendKey(g, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(reasons, QStringList{"\"No such item\" is not in the list."});
        EXPECT_EQ(b->Status(), status);
        EXPECT_EQ(b->TaskName(), task);
        EXPECT_EQ(b->Modified(), msUnchanged);
        EXPECT_EQ(g->GetValueAsString(column, table->RowOf(b)), QString(column) == "Status" ? status : task);
    }
    g->OnValueRefused = nullptr;
    SetFormatSettings(before);
    InitGridDateFormats();
}

// "02:00", "2:30" and "0200" retyped over a duration, a start and an end by every way into the
// cell: what was typed is stored, nothing is written while the editor is open, and the editor
// stays open until Enter.
TEST_F(HourTableTest, RetypedTimesAreStoredAsTyped)
{
    const TDateTime day = std::trunc(clock) - 1;
    TZentavoActivity* a = AddEntry(project, day + 9 * Hour, 3 + 13 / 60.0, "Work", 10);
    TFloatGrid* g = table->pgHourTable;
    TDateTimeInplaceEdit* ed = g->DateTimeEditor();
    const struct
    {
        const char* Column;
        const char* Text;
        double Hours;  // the duration, or the start's or end's time of day
    } cases[] = {
        {"Duration", "02:00", 2}, {"Duration", "2:30", 2.5}, {"Duration", "0200", 2},
        {"StartTime", "02:00", 2}, {"StartTime", "2:30", 2.5}, {"StartTime", "0200", 2},
        {"EndTime", "02:00", 2}, {"EndTime", "2:30", 2.5}, {"EndTime", "0200", 2}, {"EndTime", "21:30", 21.5},
    };
    const QStringList ways = {"key", "F2", "F2, Ctrl+A", "double click", "double click, Ctrl+A", "paste"};
    int writes = 0;
    for (const auto& c : cases)
        for (const QString& way : ways) {
            SCOPED_TRACE(std::string(c.Column) + ", " + way.toStdString() + ": " + c.Text);
            a->SetStartTime(day + 9 * Hour);
            a->SetEndTime(day + 12 * Hour + 13 * Minute);
            table->FillHourTable(project, a);
            const int col = Col(c.Column);
            g->FocusCell(col, 1);
            QStringList reasons;
            g->OnValueRefused = [&](QObject*, int, int, const QString& Reason) { reasons << Reason; };
            const TDateTime start = a->StartTime(), end = a->StoredEndTime();
            OpenEditorBy(way, col, 1);
            if (way == "paste") {
                QGuiApplication::clipboard()->setText(c.Text);
                SendKey(g, Qt::Key_V, Qt::ControlModifier);
            } else
                for (QChar ch : QString(c.Text)) {
                    QWidget* to = ed->isVisible() ? static_cast<QWidget*>(ed) : g;
                    if (ch == u':')
                        SendKey(to, Qt::Key_Colon, Qt::ShiftModifier, ":");
                    else
                        SendKey(to, Qt::Key_0 + ch.digitValue(), Qt::NoModifier, QString(ch));
                    ASSERT_TRUE(ed->isVisible()) << "the editor stays open while the user types";
                    EXPECT_EQ(a->StartTime(), start);
                    EXPECT_EQ(a->StoredEndTime(), end);
                }
            if (ed->isVisible())
                SendKey(ed, Qt::Key_Return);
            EXPECT_FALSE(ed->isVisible());
            EXPECT_TRUE(reasons.isEmpty()) << reasons.join("|").toStdString();
            const QString column = c.Column;
            const double got = column == "Duration" ? a->Duration() * 24
                : column == "StartTime"             ? (a->StartTime() - day) * 24
                                                    : (a->StoredEndTime() - day) * 24;
            EXPECT_NEAR(got, c.Hours, 1e-6);
            ++writes;
            g->OnValueRefused = nullptr;
        }
    EXPECT_EQ(writes, int(std::size(cases) * ways.size()));
}

// A duration, start or end that would take an entry outside the calendar the program reads is
// refused at the cell with the entry as it was, in a project with and without a price; the
// longest entry the calendar holds shows whole in the table, the totals, the label and the
// project's own texts.
TEST_F(HourTableTest, NothingTypedLeavesTheCalendarAndTheLongestEntryShowsWhole)
{
    TZentavoProject* free = AddProject("Free");
    for (TZentavoProject* p : {project, free}) {
        SCOPED_TRACE(p->Name().toStdString());
        TZentavoActivity* a = AddEntry(p, clock - 2 * Hour, 1, "Work", p == free ? 0 : 10);
        table->SetSelectedProject(p);
        TFloatGrid* g = table->pgHourTable;
        QStringList reasons;
        g->OnValueRefused = [&](QObject*, int, int, const QString& Reason) { reasons << Reason; };
        const TDateTime start = a->StartTime(), end = a->StoredEndTime();
        const QString after = "The end of this activity would lie after " + DateTimeToStr("&Date", EncodeDate(9999, 12, 31), false)
                              + ", outside the calendar.";
        const struct
        {
            const char* Column;
            const char* Pasted;
            QString Reason;
        } cases[] = {
            {"Duration", "99999999h",
             "\"99999999h\" is not a valid duration: a duration cannot be longer than the 87649440 hours of the calendar."},
            {"Duration", "1e300",
             "\"1e300\" is not a valid duration: a duration cannot be longer than the 87649440 hours of the calendar."},
            {"Duration", "70000000:00", after},  // a real duration, but not from this start
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Pasted);
            reasons.clear();
            g->FocusCell(Col(c.Column), 1);
            QGuiApplication::clipboard()->setText(c.Pasted);
            SendKey(g, Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(reasons, QStringList{c.Reason});
            EXPECT_EQ(a->StartTime(), start);
            EXPECT_EQ(a->StoredEndTime(), end);
            EXPECT_NEAR(g->GetValueAsDateTime("Duration", 1), 1 * Hour, 1e-9);
        }
        // Typed into the open editor the same.
        reasons.clear();
        g->FocusCell(Col("Duration"), 1);
        SendKey(g, Qt::Key_F2);
        KeyText(g->DateTimeEditor(), "70000000:00");
        SendKey(g->DateTimeEditor(), Qt::Key_Return);
        EXPECT_EQ(reasons, QStringList{after});
        EXPECT_EQ(a->StoredEndTime(), end);
        g->OnValueRefused = nullptr;
    }

    // The longest entry: from now to the last minute of the calendar.
    TZentavoActivity* longest = AddEntry(free, clock, 0, "Work", 0);
    longest->SetEndTime(EncodeDateTime(9999, 12, 31, 23, 59, 0, 0));
    const qint64 minutes = DurationSeconds(longest->Duration()) / 60;
    const QString clockText = QString("%1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QChar('0'));
    ASSERT_GT(minutes / 60, 60000000);
    table->SetSelectedProject(free);
    TFloatGrid* g = table->pgHourTable;
    const int row = table->RowOf(longest);
    EXPECT_EQ(Display(g, Col("Duration"), row), clockText);
    EXPECT_LE(g->fontMetrics().horizontalAdvance(clockText), g->ColWidths(Col("Duration")));
    const qint64 all = DurationSeconds(longest->Duration() + 1 * Hour) / 60;
    const QString allClock = QString("%1:%2").arg(all / 60).arg(all % 60, 2, 10, QChar('0'));
    EXPECT_EQ(Display(table->fgTotals, 1, 2), allClock);
    EXPECT_LE(table->fgTotals->fontMetrics().horizontalAdvance(allClock), table->fgTotals->ColWidths(1));
    EXPECT_LE(table->fgTotals->ColWidths(1) + table->fgTotals->ColWidths(2), table->fgTotals->width());
    EXPECT_EQ(table->lblProjectTime->text(), QString("%1 hours %2 min").arg(all / 60).arg(all % 60));
    EXPECT_EQ(free->GetTotalTimeStr(ptlCompact), allClock);
    EXPECT_EQ(free->GetTotalTimeStr(ptlDefault), QString("%1 h %2 m").arg(all / 60).arg(all % 60));
}

// A new start that moves the row sorts the rows at once: the edited row stays where it was on
// screen with the current cell on it, the refill a second later moves nothing, and the next
// value goes into that row.
TEST_F(HourTableTest, StartEditSortsAtOnceAndKeepsTheRowInPlace)
{
    const TDateTime first = std::trunc(clock) - 1;  // 40 hourly rows from yesterday 00:00
    for (int i = 0; i < 40; ++i)
        AddEntry(project, first + i * Hour, 0.5);
    table->resize(900, 300);
    table->SetSelectedProject(project);
    TFloatGrid* g = table->pgHourTable;
    ASSERT_GE(g->VisibleRowCount(), 4);
    ASSERT_LT(g->VisibleRowCount(), 20);
    g->SetTopRow(10);
    TZentavoActivity* a = table->RowActivity(12);  // 11:00
    g->FocusCell(Col("StartTime"), 12);
    ASSERT_EQ(g->TopRow(), 10);
    TypeInto(Col("StartTime"), 12, "16:30");  // after the 16:00 row
    EXPECT_EQ(a->StartTime(), first + 16.5 * Hour);
    EXPECT_EQ(table->RowOf(a), 17);
    EXPECT_EQ(g->Row(), 17);
    EXPECT_EQ(g->TopRow(), 15);
    for (int i = 0; i < 4; ++i)
        table->tmUpdateTable->Tick();
    EXPECT_EQ(g->Row(), 17);
    EXPECT_EQ(g->TopRow(), 15);
    TypeInto(Col("Description"), g->Row(), "Next");
    EXPECT_EQ(a->Description(), "Next");
}

// The time under the project's name counts whole minutes, seconds dropped, like the other
// duration texts.
TEST_F(HourTableTest, ProjectTimeCountsWholeMinutes)
{
    TZentavoActivity* a = AddEntry(project, clock - 1, 35.0 / 3600);
    table->SetSelectedProject(project);
    EXPECT_EQ(table->lblProjectTime->text(), "0 hours 0 min");
    a->SetEndTime(a->StartTime() + 119.7 / 1440);
    table->FillHourTable(project, a);
    EXPECT_EQ(table->lblProjectTime->text(), "1 hours 59 min");
}

TEST_F(HourTableTest, FillsSortedOpenRowsAndTotals)
{
    AddEntry(project, clock - 1, 2, "Work", 10);          // second
    TZentavoActivity* first = AddEntry(project, clock - 2, 1, "Work", 10);
    TZentavoActivity* closed = AddEntry(project, clock - 3, 4, "Work", 10);
    closed->SetStatusType(ptsClosed);
    EXPECT_THROW(table->FillHourTable(nullptr, nullptr), Exception);

    table->SetSelectedProject(project);
    ASSERT_EQ(table->RowList().size(), 2u);
    EXPECT_EQ(table->RowActivity(1), first);
    EXPECT_EQ(table->pgHourTable->RowCount(), 3);
    EXPECT_EQ(table->pgHourTable->Row(), 2);  // nothing remembered: the last row
    EXPECT_EQ(table->lblProjectTime->text(), "3 hours 0 min");
    TFloatGrid* t = table->fgTotals;
    EXPECT_EQ(t->GetValueAsString("Description", 1), "Budget");
    EXPECT_EQ(t->GetValueAsString("Description", 4), "Overspend");
    EXPECT_NEAR(t->GetValueAsDouble("Total", 2), 30, 1e-6);
    EXPECT_EQ(t->GetValueAsString("Duration", 1), "");

    table->btnShowInactive->click();
    EXPECT_EQ(table->btnShowInactive->text(), "Hide inactive");
    ASSERT_EQ(table->RowList().size(), 3u);
    EXPECT_EQ(table->RowActivity(1), closed);
    // Open totals ignore the closed row; a selection of all three counts it.
    EXPECT_NEAR(table->TableTotals().TotalEuroOpen, 30, 1e-6);
    table->pgHourTable->SetSelection({1, 1, 5, 3});
    table->ShowSelectedTotals();
    EXPECT_EQ(t->GetValueAsString("Description", 0), "(Selection)");
    EXPECT_NEAR(t->GetValueAsDouble("Total", 2), 70, 1e-6);
    table->pgHourTable->SetSelection({1, 2, 5, 2});
    table->ShowSelectedTotals();
    EXPECT_EQ(t->GetValueAsString("Description", 0), "");
}

// The row head is a fixed cell: the mark of an entry the service refused must reach the screen
// there, and only on that entry's row.
TEST_F(HourTableTest, ARefusedEntryIsMarkedInItsRowHead)
{
    AddEntry(project, clock - 3 * Hour, 1);
    TZentavoActivity* refusedEntry = AddEntry(project, clock - 2 * Hour, 1);
    refusedEntry->SetRefused(true);
    table->SetSelectedProject(project);
    TFloatGrid* g = table->pgHourTable;
    ASSERT_EQ(g->RowCount(), 3);
    const int refusedRow = table->RowActivity(1) == refusedEntry ? 1 : 2;
    const QImage shot = g->viewport()->grab().toImage();
    auto headColour = [&](int Row) { return shot.pixelColor(g->CellRect(0, Row).center()); };
    EXPECT_EQ(headColour(refusedRow), ColorToQColor(HourTable::clWarning));
    EXPECT_NE(headColour(3 - refusedRow), ColorToQColor(HourTable::clWarning));
}

TEST_F(HourTableTest, EditingEndTimeStopsTheRunningActivity)
{
    TZentavoActivity* a = AddEntry(project, clock - 2 * Hour, 1);
    root->SetActiveActivity(a);
    table->SetSelectedProject(project);
    ASSERT_EQ(table->RowActivity(1), a);
    TColor color = 0;
    table->pgHourTable->OnGetCellColor(nullptr, Col("Task"), 1, color);
    EXPECT_EQ(color, HourTable::clRunningHere);

    TypeInto(Col("EndTime"), 1, "08:30");
    EXPECT_EQ(root->ActiveActivity(), nullptr);
    EXPECT_NEAR(a->StoredEndTime(), std::trunc(clock) + 8.5 * Hour, 1e-6);
    EXPECT_TRUE(table->Modified || a->Modified() == msModified);
    color = 0;
    table->pgHourTable->OnGetCellColor(nullptr, Col("Task"), 1, color);
    EXPECT_EQ(color, HourTable::clOddRow);
}

TEST_F(HourTableTest, EditsGoThroughTheGridIntoTheModel)
{
    TZentavoActivity* a = AddEntry(project, clock - 1 + 9 * Hour - std::fmod(clock, 1.0), 2);
    table->SetSelectedProject(project);
    TypeInto(Col("Duration"), 1, "03:00");
    EXPECT_NEAR(a->Duration(), 3 * Hour, 1e-6);
    TypeInto(Col("Description"), 1, "Planting");
    EXPECT_EQ(a->Description(), "Planting");
    // A closed invoice refuses edits; the row shows the activity again.
    a->SetInvoiceNumber("INV-1");
    table->InvoiceStateOf = [](const QString&) { return HourTable::TInvoiceState::Paid; };
    TypeInto(Col("Description"), 1, "Changed");
    EXPECT_EQ(a->Description(), "Planting");
    EXPECT_EQ(table->pgHourTable->GetValueAsString("Description", 1), "Planting");
    EXPECT_EQ(refused, QStringList{"The associated invoice is closed. Cannot change activity."});
}

TEST_F(HourTableTest, DeleteAsksTheGuardForEveryRowFirst)
{
    AddEntry(project, clock - 3, 1);
    TZentavoActivity* invoiced = AddEntry(project, clock - 2, 1);
    AddEntry(project, clock - 1, 1);
    invoiced->SetInvoiceNumber("INV-7");
    table->InvoiceStateOf = [](const QString&) { return HourTable::TInvoiceState::Approved; };
    table->SetSelectedProject(project);
    table->pgHourTable->SetSelection({1, 1, table->pgHourTable->ColCount() - 1, 3});
    answer = false;
    table->DeleteActivities();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(project->Activities()->Count(), 3);
    EXPECT_EQ(table->RowList().size(), 3u);

    answer = true;
    table->DeleteActivities();
    EXPECT_EQ(project->Activities()->Count(), 0);
    EXPECT_EQ(table->RowList().size(), 0u);
}

TEST_F(HourTableTest, DeletingTheRunningActivityStopsItFirst)
{
    TZentavoActivity* a = AddEntry(project, clock - Hour, 1);
    root->SetActiveActivity(a);
    table->SetSelectedProject(project);
    table->pgHourTable->SetSelection({1, 1, 3, 1});
    table->DeleteActivities();
    EXPECT_EQ(root->ActiveActivity(), nullptr);
    EXPECT_EQ(project->Activities()->Count(), 0);
}

TEST_F(HourTableTest, PastedZeroStartGivesTodayAtMidnight)
{
    TZentavoActivity* a = AddEntry(project, clock - 2, 1);
    table->SetSelectedProject(project);
    TFloatGrid* g = table->pgHourTable;
    for (const char* name : {"StartDate", "StartTime", "EndDate", "EndTime"})
        g->SetValueAsString(name, 1, QString());
    g->SetValueAsString("Description", 1, "line one\nline two");
    g->DoChangedRange({1, 1, Col("Description"), 1}, csPaste);
    EXPECT_EQ(a->StartTime(), std::trunc(clock));
    EXPECT_EQ(a->StoredEndTime(), std::trunc(clock));
    EXPECT_EQ(a->Description(), "line one\r\nline two");
}

// 1899-12-30 00:00 is what the data file keeps for "no time": an entry stored so shows no times,
// and no cell, typed or pasted, puts a start or end there; the refusal says why.
TEST_F(HourTableTest, TheMomentThatMeansNoTimeIsRefusedInEveryCell)
{
    TZentavoActivity* noStart = AddEntry(project, clock - 3, 1);
    noStart->SetStartTime(0);
    TZentavoActivity* a = AddEntry(project, EncodeDateTime(1899, 12, 30, 9, 0, 0, 0), 2);
    TZentavoActivity* b = AddEntry(project, EncodeDateTime(1899, 12, 29, 23, 0, 0, 0), 1.5);
    TZentavoActivity* c2 = AddEntry(project, EncodeDateTime(1899, 12, 28, 22, 0, 0, 0), 2);  // ends 29/12 00:00
    table->SetSelectedProject(project);
    TFloatGrid* g = table->pgHourTable;
    QStringList reasons;
    g->OnValueRefused = [&](QObject*, int, int, const QString& Reason) { reasons << Reason; };
    const int rowNoStart = table->RowOf(noStart);
    EXPECT_EQ(Display(g, Col("StartDate"), rowNoStart), "");
    EXPECT_EQ(Display(g, Col("StartTime"), rowNoStart), "");
    EXPECT_EQ(Display(g, Col("Duration"), rowNoStart), "00:00");

    const QString why = "cannot be " + DateTimeToStr("Date", 0, false) +
                        " 00:00: the data file keeps that moment for \"no time\".";
    struct Case {
        TZentavoActivity* entry;
        const char* column;
        const char* text;
        const char* what;
    } cases[] = {
        {a, "StartTime", "00:00", "start"},
        {b, "EndTime", "00:00", "end"},
        {c2, "EndDate", nullptr, "end"},  // the day as the table shows it
    };
    for (const auto& c : cases)
        for (const bool paste : {false, true}) {
            const QString text = c.text ? QString(c.text) : DateTimeToStr("Date", 0, false);
            SCOPED_TRACE(std::string(c.column) + " " + text.toStdString() + (paste ? " pasted" : " typed"));
            const TDateTime start = c.entry->StartTime(), end = c.entry->StoredEndTime();
            const int row = table->RowOf(c.entry);
            reasons.clear();
            if (paste) {
                g->FocusCell(Col(c.column), row);
                QGuiApplication::clipboard()->setText(text);
                SendKey(g, Qt::Key_V, Qt::ControlModifier);
            } else
                TypeInto(Col(c.column), row, text);
            EXPECT_EQ(c.entry->StartTime(), start);
            EXPECT_EQ(c.entry->StoredEndTime(), end);
            EXPECT_EQ(reasons, QStringList{QString("The %1 of this activity ").arg(c.what) + why});
            table->FillHourTable(project, c.entry);
        }
    // Without a start, an end or duration would show times that count nothing: it waits for a start.
    const TDateTime endBefore = noStart->StoredEndTime();
    TypeInto(Col("Duration"), table->RowOf(noStart), "02:00");
    g->FocusCell(Col("EndTime"), table->RowOf(noStart));
    QGuiApplication::clipboard()->setText("10:00");
    SendKey(g, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(noStart->StartTime(), 0);
    EXPECT_EQ(noStart->StoredEndTime(), endBefore);
    EXPECT_EQ(reasons.mid(reasons.size() - 2),
              QStringList(2, "This activity has no start time: set its In date and In time first."));
    g->OnValueRefused = nullptr;
}

// Ctrl+C puts on the clipboard what the row shows; that text alone, as another program hands it
// back, pastes onto another row as every value the row showed. A price that is no number is
// refused with the row as it was; the price as "Copy All" writes it reads as shown.
TEST_F(HourTableTest, CopiedRowThroughPlainTextShowsTheSameValues)
{
    const TFormatSettings before = FormatSettings();
    for (const char* locale : {"en_GB", "en_US", "de_DE", "C"}) {
        SCOPED_TRACE(locale);
        SetFormatSettings(TFormatSettings::FromLocale(QLocale(locale)));
        InitGridDateFormats();
        project->Activities()->Clear();
        if (!root->Tasks()->GetByName("Work"))
            root->Tasks()->Add("Work");
        TZentavoActivity* a = AddEntry(project, EncodeDateTime(2026, 3, 7, 8, 0, 0, 0), 1, "Work", 59);
        a->SetDescription("two\r\nlines, \"quoted\"\tand tab");
        TZentavoActivity* b = AddEntry(project, EncodeDateTime(2026, 5, 1, 13, 15, 0, 0), 2.5, "Work", 10);
        table->FillHourTable(project, a);
        TFloatGrid* g = table->pgHourTable;
        QStringList reasons;
        g->OnValueRefused = [&](QObject*, int, int, const QString& Reason) { reasons << Reason; };
        const int ra = table->RowOf(a);
        const int last = Col("Price");
        QStringList shown;
        for (int c = 1; c <= last; ++c)
            shown << Display(g, c, ra);

        g->SetSelection({1, ra, last, ra});
        SendKey(g, Qt::Key_C, Qt::ControlModifier);
        const QString plain = QGuiApplication::clipboard()->text();
        EXPECT_FALSE(plain.contains(QString::number(EncodeDate(2026, 3, 7)))) << plain.toStdString();
        QGuiApplication::clipboard()->setText(plain);  // through a text editor: no private format
        g->SetSelection({1, table->RowOf(b), 1, table->RowOf(b)});
        SendKey(g, Qt::Key_V, Qt::ControlModifier);
        EXPECT_TRUE(reasons.isEmpty()) << reasons.join("|").toStdString();
        const int rb = table->RowOf(b);
        for (int c = 1; c <= last; ++c)
            EXPECT_EQ(Display(g, c, rb), shown[c - 1]) << g->GetSafeValueName(c).toStdString();
        EXPECT_EQ(b->StartTime(), a->StartTime());
        EXPECT_EQ(b->StoredEndTime(), a->StoredEndTime());
        EXPECT_EQ(b->Description(), a->Description());
        EXPECT_EQ(b->Price(), 59);

        // A price that is no number leaves the entry as it was.
        for (const char* text : {"abc", "12,50 x"}) {
            reasons.clear();
            b->SetModifiedState(msUnchanged);
            g->FocusCell(Col("Price"), table->RowOf(b));
            QGuiApplication::clipboard()->setText(text);
            SendKey(g, Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(reasons, QStringList{QString("\"") + text + "\" is not a number."});
            EXPECT_EQ(b->Price(), 59);
            EXPECT_EQ(b->Modified(), msUnchanged);
        }
        g->OnValueRefused = nullptr;
    }
    SetFormatSettings(before);
    InitGridDateFormats();
}

// Every hint of the activity bar carries its balloon's title after the "~".
TEST_F(HourTableTest, ActivityBarHintsCarryTheirTitles)
{
    const struct
    {
        QPushButton* button;
        const char* message;
        const char* title;
    } cases[] = {
        {table->btnAdd, "Activities can be added by this button.", "Add activity"},
        {table->btnClose, "Closes the selected activities by setting the status to closed.", "Close activity"},
        {table->btnCloseAll, "Closes all the open activities by setting the status to closed.", "Close all activities"},
        {table->btnShowInactive, "Toggles between showing or hiding closed activities.", "Show inactive"},
    };
    for (const auto& c : cases) {
        const THintText t = SplitHintText(c.button->toolTip());
        EXPECT_EQ(t.Message, c.message) << c.title;
        EXPECT_TRUE(t.HasHeader) << c.title;
        EXPECT_EQ(t.Header, c.title);
    }
}

// The vertical bar stays on screen: disabled while every row fits, enabled once rows scroll.
TEST_F(HourTableTest, ScrollBarStaysVisibleAndIsDisabledWhileNothingScrolls)
{
    TFloatGrid* g = table->pgHourTable;
    ASSERT_TRUE(g->DisableInactiveScrollbars());
    struct Case
    {
        int rows;
        bool enabled;
    };
    for (const Case c : {Case{0, false}, Case{3, false}, Case{80, true}, Case{1, false}}) {
        TZentavoProject* shown = AddProject(QStringLiteral("Rows %1").arg(c.rows));
        for (int i = 0; i < c.rows; ++i)
            AddEntry(shown, clock - 1 - i, 1, "Work", 10);
        table->SetSelectedProject(shown);
        QApplication::processEvents();
        QScrollBar* bar = g->verticalScrollBar();
        EXPECT_TRUE(bar->isVisible()) << c.rows << " rows";
        EXPECT_EQ(bar->isEnabled(), c.enabled) << c.rows << " rows";
    }
}

// The settings' grid font: name and size, a size of 0 keeping the table's own; rows and the
// default columns fit it.
TEST_F(HourTableTest, GridFontReachesTheTableAndItsRows)
{
    const int savedDefault = TZentavo::DefaultGridFontSize;
    TZentavo::DefaultGridFontSize = 9;
    AddEntry(project, clock - 1, 2, "Work", 10);
    table->SetSelectedProject(project);
    TFloatGrid* g = table->pgHourTable;
    const struct
    {
        const char* name;
        int size;
        int expectedSize;
    } cases[] = {{"Arial", 16, 16}, {"Calibri", 0, 16}, {"Arial", 20, 20}, {"Calibri", 8, 8}};
    for (const auto& c : cases) {
        table->SetGridFont(c.name, c.size);
        EXPECT_EQ(g->font().family(), c.name);
        EXPECT_EQ(g->font().pointSize(), c.expectedSize) << c.name << " " << c.size;
        EXPECT_GE(g->RowHeights(1), QFontMetrics(g->font()).height()) << c.expectedSize << " pt rows hold the text";
        EXPECT_GE(g->RowHeights(1), 18);
        EXPECT_EQ(g->GetValueAsString("Task", 1), "Work") << "the rows stay filled";
        const QFontMetrics fm(g->font());
        EXPECT_GT(g->ColWidths(Col("Task")), fm.horizontalAdvance("Work") + g->RowHeights(1)) << c.expectedSize;
        EXPECT_GT(g->ColWidths(Col("Status")), fm.horizontalAdvance("Status") + 4) << c.expectedSize;
    }
    TZentavo::DefaultGridFontSize = savedDefault;
}

TEST_F(HourTableTest, AddAndCloseButtons)
{
    table->SetSelectedProject(project);
    table->btnAdd->click();
    ASSERT_EQ(project->Activities()->Count(), 1);
    TZentavoActivity* a = project->Activities()->Items(0);
    EXPECT_EQ(a->Description(), "New...");
    EXPECT_EQ(table->pgHourTable->Row(), 1);
    EXPECT_NEAR(a->Duration(), root->DefaultDuration() / 1440.0, 1e-6);
    table->pgHourTable->SetSelection({1, 1, 3, 1});
    table->btnClose->click();
    EXPECT_EQ(a->StatusType(), ptsClosed);
    EXPECT_TRUE(table->RowList().empty());
}

}  // namespace

namespace {

TEST_F(HourTableTest, GuardReadsTheInvoiceList)
{
    EXPECT_EQ(HourTable::InvoiceStateIn(nullptr, ""), HourTable::TInvoiceState::NoNumber);
    EXPECT_EQ(HourTable::InvoiceStateIn(nullptr, "7"), HourTable::TInvoiceState::Missing);
    TZentavoInvoiceList* list = TZentavoInvoiceList::Install(root);
    TZentavoInvoice* inv = list->AddNew("2024-7");
    EXPECT_EQ(HourTable::InvoiceStateIn(list, "2024-8"), HourTable::TInvoiceState::Missing);
    const std::pair<TZentavoInvoiceStatus, HourTable::TInvoiceState> states[] = {
        {isDraft, HourTable::TInvoiceState::Draft},       {isSubmitted, HourTable::TInvoiceState::Submitted},
        {isApproved, HourTable::TInvoiceState::Approved}, {isPaid, HourTable::TInvoiceState::Paid},
        {isRejected, HourTable::TInvoiceState::Rejected}};
    for (const auto& [status, state] : states) {
        inv->SetStatus(status);
        EXPECT_EQ(HourTable::InvoiceStateIn(list, "2024-7"), state);
    }
    // Without a hook the table asks the root's invoices: a paid invoice refuses the edit.
    TZentavoActivity* a = AddEntry(project, clock - 1, 1);
    a->SetInvoiceNumber("2024-7");
    table->SetSelectedProject(project);
    EXPECT_FALSE(table->CanChangeActivity(a, false));
    EXPECT_EQ(refused.size(), 1);
}

}  // namespace

TEST_F(HourTableTest, DeferredRefillsCoalesceAndWaitForAnOpenEditor)
{
    AddEntry(project, clock - 1, 1);
    table->SetSelectedProject(project);
    ASSERT_EQ(table->RowList().size(), 1u);
    TCountingTimer* timer = table->tmUpdateTable;
    auto ticks = [&](int n) {
        for (int i = 0; i < n; ++i)
            timer->Tick();
    };

    // A second request three ticks into the wait starts the count again.
    AddEntry(project, clock - 2, 1);
    table->RefreshTable(false);
    ticks(3);
    table->RefreshTable(false);
    ticks(3);
    EXPECT_EQ(table->RowList().size(), 1u);
    EXPECT_TRUE(timer->Enabled());
    ticks(1);
    EXPECT_EQ(table->RowList().size(), 2u);
    EXPECT_FALSE(timer->Enabled());

    // An open cell editor keeps its text until it closes.
    AddEntry(project, clock - 3, 1);
    TFloatGrid* g = table->pgHourTable;
    g->FocusCell(Col("Description"), 1);
    SendKey(g, Qt::Key_F2);
    ASSERT_TRUE(g->EditorMode());
    table->RefreshTable(false);
    ticks(10);
    EXPECT_EQ(table->RowList().size(), 2u);
    EXPECT_TRUE(timer->Enabled());
    SendKey(g->InplaceEditor(), Qt::Key_Escape);
    ASSERT_FALSE(g->EditorMode());
    ticks(1);
    EXPECT_EQ(table->RowList().size(), 3u);

    // The selection totals come on the first tick after a selection change.
    g->SetSelection({1, 1, 5, 3});
    EXPECT_TRUE(table->tmSelectionChanged->Enabled());
    table->tmSelectionChanged->Tick();
    EXPECT_FALSE(table->tmSelectionChanged->Enabled());
    EXPECT_EQ(table->fgTotals->GetValueAsString("Description", 0), "(Selection)");
}

namespace {

TEST_F(HourTableTest, MakeInvoiceStampsTheSelectedRows)
{
    TZentavoInvoiceList::Install(root);
    TZentavoActivity* a = AddEntry(project, clock - 3, 1);
    TZentavoActivity* b = AddEntry(project, clock - 2, 2);
    TZentavoActivity* c = AddEntry(project, clock - 1, 3);
    table->SetUseInvoices(true);
    table->SetSelectedProject(project);
    EXPECT_FALSE(table->btnMakeInvoice->isHidden());
    EXPECT_TRUE(table->btnMakeInvoice->isEnabled());
    ASSERT_TRUE(table->pgHourTable->GetValueExists("Invoice"));

    TFakeGridDialogs dialogs;
    QStringList seen;
    dialogs.OnExecute = [&](QDialog& d) {
        seen << d.windowTitle();
        return int(QDialog::Accepted);
    };
    QString created;
    table->OnInvoiceCreated = [&](const QString& Number) { created = Number; };
    const int ra = table->RowOf(a), rb = table->RowOf(b);
    table->pgHourTable->SetSelection(TGridRect{1, std::min(ra, rb), 1, std::max(ra, rb)});
    ASSERT_TRUE(table->MakeInvoice());
    EXPECT_EQ(seen, (QStringList{"Create invoice", "Add Invoice..."}));
    EXPECT_FALSE(created.isEmpty());
    EXPECT_EQ(a->InvoiceNumber(), created);
    EXPECT_EQ(b->InvoiceNumber(), created);
    EXPECT_TRUE(c->InvoiceNumber().isEmpty());
    const int col = table->pgHourTable->GetValueIndex("Invoice");
    EXPECT_EQ(table->pgHourTable->Cells(col, table->RowOf(a)), created);

    // Already invoiced rows are refused and nothing changes.
    dialogs.Asked.clear();
    table->pgHourTable->SetSelection(TGridRect{1, 1, 1, table->pgHourTable->RowCount() - 1});
    EXPECT_FALSE(table->MakeInvoice());
    EXPECT_EQ(dialogs.Asked, std::vector<QString>{"Your selection contains activities that are already invoiced."});
    EXPECT_TRUE(c->InvoiceNumber().isEmpty());

    // A project that hides its prices cannot be invoiced.
    project->CloudSettings()->SetPriceOption(poNone);
    table->SetSelectedProject(project);
    EXPECT_FALSE(table->btnMakeInvoice->isEnabled());
    table->SetUseInvoices(false);
    EXPECT_TRUE(table->btnMakeInvoice->isHidden());
    EXPECT_FALSE(table->pgHourTable->GetValueExists("Invoice"));
}

}  // namespace

namespace {

void MouseAt(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), type == QEvent::MouseMove ? Qt::NoButton : button,
                  held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void DragOn(QWidget* w, QPoint from, QPoint to)
{
    MouseAt(w, QEvent::MouseButtonPress, from);
    MouseAt(w, QEvent::MouseMove, (from + to) / 2);
    MouseAt(w, QEvent::MouseMove, to);
    MouseAt(w, QEvent::MouseButtonRelease, to);
}

// A header border dragged with the mouse sizes its column, the width is kept by name and told
// as a change the data file keeps; "Description" takes what is left. A click on a header still
// selects its column.
TEST_F(HourTableTest, HeaderBordersSizeTheirColumnsAndHeadersStillSelect)
{
    AddEntry(project, clock - 2, 1);
    AddEntry(project, clock - 1, 1);
    table->SetSelectedProject(project);
    TFloatGrid* g = table->pgHourTable;
    QWidget* view = g->viewport();
    std::vector<TZentavoModelChange> told;
    auto subscription = ModelNotifier().Subscribe([&](const TZentavoModelChange& c) { told.push_back(c); });

    for (const char* name : {"Status", "Task"}) {
        SCOPED_TRACE(name);
        told.clear();
        const int col = Col(name);
        const int before = g->ColWidths(col);
        const int description = g->ColWidths(Col("Description"));
        const QRect header = g->CellRect(col, 0);
        const QPoint border(header.right() + 1, header.center().y());
        DragOn(view, border, border + QPoint(40, 0));
        EXPECT_EQ(g->ColWidths(col), before + 40);
        EXPECT_EQ(table->ColumnWidths.TryGetValue(name, -1), before + 40);
        EXPECT_EQ(g->ColWidths(Col("Description")), description - 40);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(told[0].LayoutOnly());
    }
    // The widths come back with the next fill.
    table->SetSelectedProject(nullptr);
    table->SetSelectedProject(project);
    EXPECT_EQ(g->ColWidths(Col("Task")), table->ColumnWidths.TryGetValue("Task", -1));
    EXPECT_FALSE(table->RowsStale()) << "a width is no change of the rows";

    const int task = Col("Task");
    MouseAt(view, QEvent::MouseButtonPress, g->CellRect(task, 0).center());
    MouseAt(view, QEvent::MouseButtonRelease, g->CellRect(task, 0).center());
    EXPECT_EQ(g->Selection(), (TGridRect{task, 1, task, 2}));
}

// A drag down the row heads selects the rows it passes, and "Make invoice" offers them all; a
// right click moves the current cell to the row pointed at before the grid's menu opens.
TEST_F(HourTableTest, DragOverRowHeadsSelectsRowsAndARightClickPointsTheMenu)
{
    TZentavoInvoiceList::Install(root);
    for (int i = 6; i >= 1; --i)
        AddEntry(project, clock - i, 1);
    table->SetUseInvoices(true);
    table->SetSelectedProject(project);
    TFloatGrid* g = table->pgHourTable;
    QWidget* view = g->viewport();
    g->SetTopRow(1);
    DragOn(view, g->CellRect(0, 1).center(), g->CellRect(0, 4).center());
    EXPECT_EQ(g->Selection(), (TGridRect{1, 1, g->ColCount() - 1, 4}));

    TFakeGridDialogs dialogs;
    QString offered;
    dialogs.OnExecute = [&](QDialog& d) {
        for (QRadioButton* b : d.findChildren<QRadioButton*>())
            if (b->text().startsWith("Selected activities"))
                offered = b->text();
        return int(QDialog::Rejected);
    };
    table->MakeInvoice();
    EXPECT_EQ(offered, "Selected activities (4 activities)");

    const QPoint cell = g->CellRect(Col("Description"), 6).center();
    MouseAt(view, QEvent::MouseButtonPress, cell, Qt::RightButton);
    MouseAt(view, QEvent::MouseButtonRelease, cell, Qt::RightButton);
    EXPECT_EQ(g->Col(), Col("Description"));
    EXPECT_EQ(g->Row(), 6);
    EXPECT_EQ(g->Selection(), (TGridRect{Col("Description"), 6, Col("Description"), 6}));
}

// "Close" on rows in the middle of a long table leaves the rows where they were; the row that
// took the place of the first closed one is current.
TEST_F(HourTableTest, ClosingRowsInTheMiddleKeepsTheScrollPosition)
{
    for (int i = 60; i >= 1; --i)
        AddEntry(project, clock - i, 1);
    table->SetSelectedProject(project);
    TFloatGrid* g = table->pgHourTable;
    ASSERT_GT(g->RowCount() - 1, g->VisibleRowCount());
    g->SetTopRow(20);
    // Rows 24 to 26 selected by a drag down their heads: the current row is the last.
    g->FocusCell(3, 24);
    g->FocusCell(1, 26, false);
    ASSERT_EQ(g->Selection(), (TGridRect{1, 24, 3, 26}));
    const int top = g->TopRow();
    TZentavoActivity* next = table->RowActivity(27);
    table->btnClose->click();
    EXPECT_EQ(table->RowList().size(), 57u);
    EXPECT_EQ(g->TopRow(), top);
    EXPECT_EQ(table->RowActivity(g->Row()), next);

    // Another project opens at its last rows, as the table always showed a project.
    TZentavoProject* other = AddProject("Other");
    for (int i = 40; i >= 1; --i)
        AddEntry(other, clock - i, 1);
    table->SetSelectedProject(other);
    EXPECT_EQ(g->Row(), 40);
    EXPECT_EQ(g->TopRow(), 41 - g->VisibleRowCount());
}

// Clicks on the heads at the bottom of 187 rows select as before and leave the user there: the
// rows shown and the current row stay.
TEST_F(HourTableTest, HeadClicksAtTheBottomOfALongTableKeepThePlace)
{
    for (int i = 187; i >= 1; --i)
        AddEntry(project, clock - i, 0.5);
    table->SetSelectedProject(project);
    TFloatGrid* g = table->pgHourTable;
    QWidget* view = g->viewport();
    ASSERT_EQ(g->Row(), 187);
    const int top = g->TopRow();
    ASSERT_GT(top, 150);
    const int last = g->ColCount() - 1;
    const int task = Col("Task"), status = Col("Status");
    const int shown = top + 2;
    const struct
    {
        const char* name;
        QPoint at;
        TGridRect selection;
        TGridCoord current;
    } cases[] = {
        {"Task header", g->CellRect(task, 0).center(), {task, 1, task, 187}, {task, 187}},
        {"corner", g->CellRect(0, 0).center(), {1, 1, last, 187}, {task, 187}},
        {"a row head", g->CellRect(0, shown).center(), {1, shown, last, shown}, {task, shown}},
        {"Status header", g->CellRect(status, 0).center(), {status, 1, status, 187}, {status, shown}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::mouseClick(view, Qt::LeftButton, {}, c.at);
        EXPECT_EQ(g->Selection(), c.selection);
        EXPECT_EQ((TGridCoord{g->Col(), g->Row()}), c.current);
        EXPECT_EQ(g->TopRow(), top);
    }
}

// A drag down the row heads past the table's bottom edge scrolls on and selects twice the rows
// the view shows; "Make invoice" offers them all.
TEST_F(HourTableTest, ARowHeadDragPastTheBottomSelectsMoreRowsThanTheViewShows)
{
    TZentavoInvoiceList::Install(root);
    for (int i = 120; i >= 1; --i)
        AddEntry(project, clock - i, 0.5);
    table->SetUseInvoices(true);
    table->SetSelectedProject(project);
    TFloatGrid* g = table->pgHourTable;
    QWidget* view = g->viewport();
    g->SetTopRow(1);
    const int rows = 2 * g->VisibleRowCount();
    const QPoint head = g->CellRect(0, 1).center();
    const QPoint below(head.x(), view->height() + 20);
    QTest::mousePress(view, Qt::LeftButton, {}, head);
    QTest::mouseMove(view, below);
    QTRY_VERIFY_WITH_TIMEOUT(g->Selection().Bottom >= rows, 120000);
    QTest::mouseRelease(view, Qt::LeftButton, {}, below);
    const TGridRect selected = g->Selection();
    EXPECT_EQ(selected.Top, 1);
    EXPECT_EQ(selected.Left, 1);
    EXPECT_EQ(selected.Right, g->ColCount() - 1);
    EXPECT_GT(g->TopRow(), 1);

    TFakeGridDialogs dialogs;
    QString offered;
    dialogs.OnExecute = [&](QDialog& d) {
        for (QRadioButton* b : d.findChildren<QRadioButton*>())
            if (b->text().startsWith("Selected activities"))
                offered = b->text();
        return int(QDialog::Rejected);
    };
    QTest::mouseClick(table->btnMakeInvoice, Qt::LeftButton);
    EXPECT_EQ(offered, QString("Selected activities (%1 activities)").arg(selected.Bottom));
}

// A table filled in a tall window that then shrinks (a stored window larger than the screen)
// still shows its current row, the last one.
TEST_F(HourTableTest, TheCurrentRowStaysInViewWhenTheWindowShrinks)
{
    for (int i = 80; i >= 1; --i)
        AddEntry(project, clock - i, 0.5);
    table->resize(900, 1000);
    QApplication::processEvents();
    table->SetSelectedProject(project);
    TFloatGrid* g = table->pgHourTable;
    ASSERT_EQ(g->Row(), 80);
    for (int height : {700, 400, 250}) {
        table->resize(900, height);
        QApplication::processEvents();
        const QRect row = g->CellRect(g->Col(), g->Row());
        EXPECT_FALSE(row.isEmpty()) << height;
        EXPECT_LE(row.bottom(), g->viewport()->height()) << height;
    }
}

// A click in the last column, then a narrower or maximised window and back: every column fits
// again, so "In date" is in view, with the clicked cell still current.
TEST_F(HourTableTest, ColumnsComeBackIntoViewAfterANarrowOrMaximisedWindow)
{
    TZentavoInvoiceList::Install(root);
    for (int i = 30; i >= 1; --i)
        AddEntry(project, clock - i, 0.5);
    table->SetUseInvoices(true);
    table->resize(1200, 760);
    QApplication::processEvents();
    table->SetSelectedProject(project);
    TFloatGrid* g = table->pgHourTable;
    const int invoice = Col("Invoice"), inDate = Col("StartDate");
    ASSERT_EQ(invoice, g->ColCount() - 1);
    const auto click = [g](int c, int r) {
        const QPoint p = g->CellRect(c, r).center();
        QTest::mousePress(g->viewport(), Qt::LeftButton, Qt::NoModifier, p);
        QTest::mouseRelease(g->viewport(), Qt::LeftButton, Qt::NoModifier, p);
    };
    const auto allFit = [g] {
        int w = 0;
        for (int c = 0; c < g->ColCount(); ++c)
            w += g->ColWidths(c) + g->GridLineWidth();
        return w <= g->viewport()->width();
    };
    for (const char* way : {"800x500", "maximised", "400x300"}) {
        SCOPED_TRACE(way);
        click(invoice, 5);
        ASSERT_EQ(g->Col(), invoice);
        if (QByteArray(way) == "maximised")
            table->showMaximized();
        else {
            const QStringList wh = QString::fromLatin1(way).split('x');
            table->resize(wh[0].toInt(), wh[1].toInt());
        }
        QApplication::processEvents();
        table->showNormal();
        table->resize(1200, 760);
        QApplication::processEvents();
        ASSERT_TRUE(allFit());
        EXPECT_EQ(g->LeftCol(), 1);
        EXPECT_FALSE(g->CellRect(inDate, 5).isEmpty());
        EXPECT_FALSE(g->CellRect(invoice, 5).isEmpty());
        EXPECT_EQ(g->Col(), invoice);
        // Another project keeps them in view too.
        TZentavoProject* other = AddProject(QStringLiteral("Other %1").arg(way));
        AddEntry(other, clock - 1, 1);
        table->SetSelectedProject(other);
        QApplication::processEvents();
        EXPECT_FALSE(g->CellRect(inDate, 1).isEmpty());
        table->SetSelectedProject(project);
        QApplication::processEvents();
    }
}

// "Make invoice" with nothing to invoice says so, as the project menu's does, whether the
// project has no activities or the dialog's choice leaves none.
TEST_F(HourTableTest, MakeInvoiceWithNothingToInvoiceSaysSo)
{
    TZentavoInvoiceList::Install(root);
    table->SetUseInvoices(true);
    TFakeGridDialogs dialogs;
    QStringList seen;
    dialogs.OnExecute = [&](QDialog& d) {
        seen << d.windowTitle();
        // "This project" finds no open activity without an invoice.
        for (QRadioButton* b : d.findChildren<QRadioButton*>())
            if (b->text().startsWith("This project"))
                b->setChecked(true);
        return int(QDialog::Accepted);
    };
    const QString message = "There are no activities to invoice in this project.";

    table->SetSelectedProject(project);
    ASSERT_TRUE(table->btnMakeInvoice->isEnabled());
    QTest::mouseClick(table->btnMakeInvoice, Qt::LeftButton);
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(dialogs.Asked, std::vector<QString>{message});

    TZentavoActivity* a = AddEntry(project, clock - 1, 1);
    a->SetInvoiceNumber("I-9");
    table->SetSelectedProject(project);
    dialogs.Asked.clear();
    QTest::mouseClick(table->btnMakeInvoice, Qt::LeftButton);
    EXPECT_EQ(seen, QStringList{"Create invoice"});
    EXPECT_EQ(dialogs.Asked, std::vector<QString>{message});
    EXPECT_EQ(root->Invoices()->Count(), 0);
}

}  // namespace

// Before 30 December 1899 a moment is stored as the date minus the time: the table counts,
// sorts, colours and edits it as the moment it names, and an edit of another column leaves it.
TEST_F(HourTableTest, EntriesBefore1900CountAndEditAsTheCalendarSays)
{
    root->SetKeepDuration(false);
    const struct
    {
        TDateTime Start, End;
        const char* Duration;
    } cases[] = {
        {EncodeDateTime(1, 1, 2, 10, 0, 0, 0), EncodeDateTime(1, 1, 2, 11, 0, 0, 0), "01:00"},
        {EncodeDateTime(1850, 1, 1, 23, 30, 0, 0), EncodeDateTime(1850, 1, 2, 0, 30, 0, 0), "01:00"},
        {EncodeDateTime(1899, 12, 29, 23, 0, 0, 0), EncodeDateTime(1899, 12, 30, 1, 0, 0, 0), "02:00"},
    };
    // Added latest first: the table sorts them by the calendar.
    std::vector<TZentavoActivity*> entries;
    for (int i = int(std::size(cases)) - 1; i >= 0; --i) {
        TZentavoActivity* a = AddEntry(project, cases[i].Start, 1, "Work", 10);
        a->SetEndTime(cases[i].End);
        entries.insert(entries.begin(), a);
    }
    table->SetSelectedProject(project);
    TFloatGrid* g = table->pgHourTable;
    EXPECT_EQ(table->lblProjectTime->text(), "4 hours 0 min");
    EXPECT_NEAR(table->TableTotals().TotalEuroOpen, 40, 1e-6);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const int row = i + 1;
        SCOPED_TRACE(row);
        ASSERT_EQ(table->RowActivity(row), entries[size_t(i)]);
        EXPECT_EQ(Display(g, Col("Duration"), row), cases[i].Duration);
        EXPECT_EQ(Display(g, Col("StartTime"), row), DateTimeToStr("Time", cases[i].Start, false));
        EXPECT_EQ(Display(g, Col("EndDate"), row), DateTimeToStr("Date", cases[i].End, false));
        HourTable::TRowFacts facts = HourTable::RowFactsOf(*entries[size_t(i)], row, false);
        EXPECT_NE(HourTable::CellColor(facts, "EndTime", clock), HourTable::clWarning) << "no end before its start";
    }
    QStringList reasons;
    g->OnValueRefused = [&](QObject*, int, int, const QString& Reason) { reasons << Reason; };
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(i);
        TZentavoActivity* a = entries[size_t(i)];
        const auto rowOf = [&] {
            for (int r = 1; r < g->RowCount(); ++r)
                if (table->RowActivity(r) == a)
                    return r;
            return -1;
        };
        ASSERT_GT(rowOf(), 0);
        int y, m, d, h, n, s, ms;
        DecodeDate(cases[i].Start, y, m, d);
        // A new time of day keeps the day; a new day keeps the time.
        TypeInto(Col("StartTime"), rowOf(), "1030");
        EXPECT_NEAR(a->StartTime(), EncodeDateTime(y, m, d, 10, 30, 0, 0), 1e-9);
        EXPECT_EQ(a->StoredEndTime(), cases[i].End);
        TypeInto(Col("StartDate"), rowOf(), "01011850");
        EXPECT_NEAR(a->StartTime(), EncodeDateTime(1850, 1, 1, 10, 30, 0, 0), 1e-9);
        DecodeDateTime(a->StartTime(), y, m, d, h, n, s, ms);
        EXPECT_EQ(std::tie(y, m, d, h, n), std::make_tuple(1850, 1, 1, 10, 30));
        a->SetStartTime(cases[i].Start);
        table->FillHourTable(project, a);
        // Another column, typed or pasted over the row, leaves the moments alone.
        const int r2 = rowOf();
        ASSERT_GT(r2, 0);
        g->FocusCell(Col("Description"), r2);
        QGuiApplication::clipboard()->setText("pasted");
        SendKey(g, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(a->Description(), "pasted");
        EXPECT_EQ(a->StartTime(), cases[i].Start);
        EXPECT_EQ(a->StoredEndTime(), cases[i].End);
        TypeInto(Col("Description"), r2, "typed");
        EXPECT_EQ(a->Description(), "typed");
        EXPECT_EQ(a->StartTime(), cases[i].Start);
        EXPECT_EQ(a->StoredEndTime(), cases[i].End);
    }
    EXPECT_TRUE(reasons.isEmpty()) << reasons.join("|").toStdString();

    // The cloud cannot hold a time before 1970: in a cloud project such a date is refused, typed
    // or pasted, with the entry as it was.
    project->SetdbID(77);
    project->SetCloudOptions(coOwner);
    TZentavoActivity* a = AddEntry(project, EncodeDateTime(1990, 5, 2, 9, 0, 0, 0), 1, "Work", 10);
    table->FillHourTable(project, a);
    const int row = table->RowOf(a);
    const TDateTime start = a->StartTime(), end = a->StoredEndTime();
    const QString refusal = "The start of this activity would lie before " + DateTimeToStr("&Date", CloudEarliestMoment, false)
                            + ", which the cloud cannot hold.";
    TypeInto(Col("StartDate"), row, "01011969");
    QGuiApplication::clipboard()->setText(DateTimeToStr("&Date", EncodeDate(1850, 1, 1), false));
    g->FocusCell(Col("StartDate"), row);
    SendKey(g, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(reasons, QStringList({refusal, refusal}));
    EXPECT_EQ(a->StartTime(), start);
    EXPECT_EQ(a->StoredEndTime(), end);
    TypeInto(Col("StartDate"), row, "01011970");
    EXPECT_EQ(a->StartTime(), EncodeDateTime(1970, 1, 1, 9, 0, 0, 0));
    EXPECT_EQ(reasons.size(), 2);
}

// What an entry is, to the second: what the table's export, copy and import must carry.
QStringList Facts(const TZentavoActivity* a)
{
    return {QString::number(WholeSeconds(a->StartTime())), QString::number(WholeSeconds(a->StoredEndTime())),
            a->Description(), a->TaskName(), a->Status(), QString::number(a->Price(), 'g', 15),
            QString::number(a->Euro(), 'f', 2)};
}

std::vector<QStringList> FactsOf(const std::vector<TZentavoActivity*>& Entries)
{
    std::vector<QStringList> facts;
    for (const TZentavoActivity* a : Entries)
        facts.push_back(Facts(a));
    return facts;
}

// The table's own "Export Data" read back with "Import Data": into an empty project the same
// entries, to the second and the cent; into a project with rows the same entries again, added
// after the rows there, which stay as they were.
TEST_F(HourTableTest, TheOwnExportImportsBackAsNewEntriesToTheSecond)
{
    const TFormatSettings before = FormatSettings();
    const QString file = QDir::temp().filePath(QString("hourtable-export-%1.csv").arg(QCoreApplication::applicationPid()));
    if (!root->Tasks()->GetByName("Work"))
        root->Tasks()->Add("Work");
    TZentavoProject* empty = AddProject("Empty");
    for (const char* locale : {"en_GB", "de_DE"}) {
        SCOPED_TRACE(locale);
        SetFormatSettings(TFormatSettings::FromLocale(QLocale(locale)));
        InitGridDateFormats();
        project->Activities()->Clear();
        empty->Activities()->Clear();
        const TDateTime day = EncodeDate(2026, 3, 7);
        const QString open = root->Statuses()->GetDefaultStatusName(ptsOpen);
        TZentavoActivity* a = AddEntry(project, day + EncodeTime(6, 39, 10, 0), 0, "Work", 59.25);
        a->SetEndTime(day + EncodeTime(10, 55, 40, 0));  // 04:16:30
        a->SetDescription("two\nlines, \"quoted\"; and more");
        TZentavoActivity* b = AddEntry(project, day + 1 + EncodeTime(13, 15, 0, 0), 2.5, "Work", 10);
        b->SetDescription(QString());
        TZentavoActivity* c = AddEntry(project, day + 2 + EncodeTime(9, 0, 0, 500), 0, "Work", 12.5);
        c->SetEndTime(day + 2 + EncodeTime(9, 1, 30, 0));
        c->SetDescription("a;b,c");
        for (TZentavoActivity* e : {a, b, c})
            e->TrySetStatus(open);
        table->SetSelectedProject(project);
        const std::vector<TZentavoActivity*> original = table->RowList();
        const std::vector<QStringList> facts = FactsOf(original);

        TFakeGridDialogs dialogs;
        dialogs.FileName = file;
        dialogs.FilterIndex = 0;
        table->pgHourTable->GridMenuAction("export");
        dialogs.OnExecute = [&](QDialog& d) {
            auto& form = static_cast<TImportTableForm&>(d);
            EXPECT_TRUE(form.LoadFile(file));
            return int(QDialog::Accepted);
        };
        QStringList reasons;
        table->pgHourTable->OnValueRefused = [&](QObject*, int, int, const QString& Reason) { reasons << Reason; };

        table->SetSelectedProject(empty);
        table->pgHourTable->GridMenuAction("import");
        EXPECT_EQ(FactsOf(table->RowList()), facts);

        table->SetSelectedProject(project);
        table->pgHourTable->GridMenuAction("import");
        ASSERT_EQ(table->RowList().size(), 2 * original.size());
        for (size_t i = 0; i < original.size(); ++i)
            EXPECT_EQ(Facts(original[i]), facts[i]);
        // Each entry twice: the original and its copy.
        std::vector<QStringList> all = FactsOf(table->RowList());
        std::vector<QStringList> twice = facts;
        twice.insert(twice.end(), facts.begin(), facts.end());
        std::sort(all.begin(), all.end());
        std::sort(twice.begin(), twice.end());
        EXPECT_EQ(all, twice);
        table->pgHourTable->OnValueRefused = nullptr;
        EXPECT_TRUE(reasons.isEmpty()) << reasons.join("|").toStdString();
        EXPECT_TRUE(asked.isEmpty()) << asked.join("|").toStdString();
        EXPECT_TRUE(dialogs.Asked.size() == 1) << dialogs.Asked.size();  // the export's file dialog
    }
    QFile::remove(file);
    SetFormatSettings(before);
    InitGridDateFormats();
}

// A record's empty value, the last of its line included, is an empty cell: the entry takes
// what an empty cell means, not what a new row holds.
TEST_F(HourTableTest, AnImportedEmptyValueIsEmpty)
{
    table->SetSelectedProject(project);
    const QString day = DateTimeToStr("&Date", EncodeDate(2025, 12, 10), false);
    const QStringList lines{"\tIn date\tIn time\tOut date\tOut time\tDescription",
                            "\t" + day + "\t08:00\t" + day + "\t09:30\t", "", "\t" + day + "\t10:00\t\t\tLast"};
    TFakeGridDialogs dialogs;
    dialogs.OnExecute = [](QDialog&) { return int(QDialog::Accepted); };
    table->pgHourTable->ImportData(&lines);
    ASSERT_EQ(table->RowList().size(), 2u);
    const TZentavoActivity* first = table->RowActivity(1);
    EXPECT_EQ(first->StartTime(), EncodeDateTime(2025, 12, 10, 8, 0, 0, 0));
    EXPECT_NEAR(first->StoredEndTime(), EncodeDateTime(2025, 12, 10, 9, 30, 0, 0), 1e-9);
    EXPECT_EQ(first->Description(), "");
    // No end: the entry ends where it starts.
    const TZentavoActivity* second = table->RowActivity(2);
    EXPECT_EQ(second->Description(), "Last");
    EXPECT_EQ(second->StoredEndTime(), second->StartTime());
}

// "Copy All" (its header row and the fixed first column) through a text editor into an empty
// project: its columns go by the header, so the same entries come back.
TEST_F(HourTableTest, CopyAllPastesIntoAnEmptyProjectByItsHeader)
{
    if (!root->Tasks()->GetByName("Work"))
        root->Tasks()->Add("Work");
    AddEntry(project, EncodeDateTime(2026, 1, 5, 8, 0, 0, 0), 1.25, "Work", 59)->SetDescription("Design, part \"one\"");
    AddEntry(project, EncodeDateTime(2026, 1, 6, 9, 15, 0, 0), 4, "Work", 10)->SetDescription("Review");
    table->SetSelectedProject(project);
    const std::vector<QStringList> facts = FactsOf(table->RowList());
    table->pgHourTable->GridMenuAction("copyalltoclipboard");
    const QString text = QGuiApplication::clipboard()->text();
    ASSERT_TRUE(text.startsWith("\tIn date\t")) << text.toStdString();
    QGuiApplication::clipboard()->setText(text);  // plain text only

    TZentavoProject* other = AddProject("Other");
    table->SetSelectedProject(other);
    QStringList reasons;
    table->pgHourTable->OnValueRefused = [&](QObject*, int, int, const QString& Reason) { reasons << Reason; };
    SendKey(table->pgHourTable, Qt::Key_V, Qt::ControlModifier);
    table->pgHourTable->OnValueRefused = nullptr;
    EXPECT_TRUE(reasons.isEmpty()) << reasons.join("|").toStdString();
    EXPECT_EQ(FactsOf(table->RowList()), facts);
}

// A click below the last row makes the place after it current: a paste there adds one entry per
// line and writes over none.
TEST_F(HourTableTest, AClickBelowTheLastRowPastesNewEntries)
{
    TZentavoActivity* first = AddEntry(project, clock - 2, 1, "Work", 10);
    TZentavoActivity* second = AddEntry(project, clock - 1, 1, "Work", 10);
    first->SetDescription("First");
    second->SetDescription("Second");
    table->SetSelectedProject(project);
    TFloatGrid* g = table->pgHourTable;
    g->FocusCell(Col("Description"), 1);
    const QRect last = g->CellRect(Col("Description"), 2);
    const QPoint below(last.center().x(), last.bottom() + last.height());
    QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, below);
    EXPECT_TRUE(g->AfterLastRow());
    TFakeGridDialogs dialogs;
    QGuiApplication::clipboard()->setText("A\nB\nC\nD\n");
    // Ctrl goes down first, on its own.
    SendKey(g, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(g->AfterLastRow());
    SendKey(g, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(dialogs.Asked.empty());
    EXPECT_TRUE(asked.isEmpty());
    ASSERT_EQ(table->RowList().size(), 6u);
    EXPECT_EQ(first->Description(), "First");
    EXPECT_EQ(second->Description(), "Second");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(table->RowActivity(3 + i)->Description(), QString(QChar('A' + i)));

    // A key that is no paste goes back to the last row; typing there starts a new entry.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, below + QPoint(0, 4 * last.height()));
    EXPECT_TRUE(g->AfterLastRow());
    SendKey(g, Qt::Key_Delete);
    EXPECT_FALSE(g->AfterLastRow());
    EXPECT_EQ(table->RowList().size(), 6u);
    EXPECT_EQ(table->RowActivity(6)->Description(), "D");
}

// Lines that reach rows below the selected cells write over them only when the user says so,
// and the running entry's times change only when the user says so too.
TEST_F(HourTableTest, APasteBeyondTheSelectionAsksAndSoDoesTheRunningEntry)
{
    const TDateTime day = std::trunc(clock);
    TZentavoActivity* done = AddEntry(project, day + 6 * Hour, 1, "Work", 10);
    TZentavoActivity* running = AddEntry(project, day + 8 * Hour, 0.5, "Work", 10);
    done->SetDescription("Done");
    running->SetDescription("Running");
    root->SetActiveActivity(running);
    table->SetSelectedProject(project);
    ASSERT_EQ(table->RowActivity(2), running);
    TFloatGrid* g = table->pgHourTable;
    const TDateTime runningStart = running->StartTime();
    TFakeGridDialogs dialogs;

    g->FocusCell(Col("Description"), 1);
    QGuiApplication::clipboard()->setText("X\nY");
    dialogs.Answer = TGridDialogs::gaNo;
    SendKey(g, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(dialogs.Asked.size(), 1u);
    EXPECT_TRUE(dialogs.Asked[0].contains("write over 1 rows")) << dialogs.Asked[0].toStdString();
    EXPECT_EQ(done->Description(), "Done");
    EXPECT_EQ(running->Description(), "Running");

    // The selection holds both rows: nothing to ask about the rows.
    dialogs.Asked.clear();
    g->SetSelection({Col("StartTime"), 1, Col("StartTime"), 2});
    QGuiApplication::clipboard()->setText("05:00\n07:30");
    answer = false;
    SendKey(g, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(dialogs.Asked.empty());
    EXPECT_EQ(asked, QStringList{HourTable::RunningRewriteQuestion()});
    EXPECT_NEAR(done->StartTime(), day + 5 * Hour, 1e-9);
    EXPECT_EQ(running->StartTime(), runningStart);
    EXPECT_EQ(root->ActiveActivity(), running);
    EXPECT_EQ(Display(g, Col("StartTime"), table->RowOf(running)), "08:00");

    asked.clear();
    answer = true;
    g->SetSelection({Col("StartTime"), 1, Col("StartTime"), 2});
    SendKey(g, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(asked, QStringList{HourTable::RunningRewriteQuestion()});
    EXPECT_NEAR(running->StartTime(), day + 7.5 * Hour, 1e-9);
}

// With seconds shown, a time shows at the whole second its duration counts from.
TEST_F(HourTableTest, ShownSecondsAgreeWithTheDuration)
{
    const bool seconds = GridIncludeSeconds;
    GridIncludeSeconds = true;
    const TDateTime day = EncodeDate(2026, 2, 3);
    TZentavoActivity* a = AddEntry(project, day + EncodeTime(10, 0, 0, 500), 0, "Work", 60);
    a->SetEndTime(day + EncodeTime(11, 0, 0, 0));
    TZentavoActivity* b = AddEntry(project, day + EncodeTime(22, 0, 0, 0), 0, "Work", 60);
    b->SetEndTime(day + EncodeTime(23, 59, 59, 600));
    table->SetSelectedProject(project);
    TFloatGrid* g = table->pgHourTable;
    const int ra = table->RowOf(a), rb = table->RowOf(b);
    EXPECT_EQ(Display(g, Col("StartTime"), ra), "10:00:01");
    EXPECT_EQ(Display(g, Col("EndTime"), ra), "11:00:00");
    EXPECT_EQ(Display(g, Col("Duration"), ra), "00:59:59");
    EXPECT_EQ(Display(g, Col("EndDate"), rb), DateTimeToStr("&Date", day + 1, true));
    EXPECT_EQ(Display(g, Col("EndTime"), rb), "00:00:00");
    EXPECT_EQ(Display(g, Col("Duration"), rb), "02:00:00");
    GridIncludeSeconds = seconds;
}

// A paste of many lines below the last row: each line becomes an entry, the other views hear of
// it once, and a cancel keeps the entries written so far whole.
TEST_F(HourTableTest, ALongPasteAddsEntriesAndTellsTheViewsOnce)
{
    TCancellingGridDialogs dialogs;
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QString("Note %1\n").arg(i);
    for (const int cancelAt : {-1, 50}) {
        SCOPED_TRACE(cancelAt);
        project->Activities()->Clear();
        for (int i = 0; i < 3; ++i)
            AddEntry(project, clock - 3 + i, 1, "Work", 10);
        table->SetSelectedProject(project);
        TFloatGrid* g = table->pgHourTable;
        g->SetBulkStepMs(cancelAt < 0 ? 100 : 0);  // with a cancel: a step after every row
        dialogs.CancelAt = cancelAt;
        dialogs.Steps = 0;
        int floating = 0;
        table->OnRefreshFloating = [&](bool) { ++floating; };
        int told = 0;
        bool keepNow = false;
        auto subscription = ModelNotifier().Subscribe([&](const TZentavoModelChange& c) {
            ++told;
            keepNow = c.KeepNow;
        });
        g->SetSelection({Col("Description"), 3, Col("Description"), 3});
        g->PasteText(text);
        subscription.Reset();
        const int lines = cancelAt < 0 ? 300 : 50;
        EXPECT_EQ(told, 1);
        // Kept at once, also after a cancel: the data file saves it without the usual pause.
        EXPECT_TRUE(keepNow);
        EXPECT_EQ(floating, 1);
        ASSERT_EQ(project->Activities()->Count(), 2 + lines);
        // Each entry whole: its own line, the price its task goes for.
        for (int i = 0; i < lines; ++i) {
            const TZentavoActivity* a = table->RowActivity(3 + i);
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->Description(), QString("Note %1").arg(i));
            EXPECT_EQ(a->TaskName(), "Work");
            EXPECT_DOUBLE_EQ(a->Price(), 10);
        }
        EXPECT_EQ(g->RowCount(), 3 + lines);
    }
}

// The per-row total widens for the largest amount, as the duration does for the longest entry.
TEST_F(HourTableTest, TotalColumnShowsTheLargestAmountWhole)
{
    AddEntry(project, clock - 1, 1, "Work", 10);
    TZentavoActivity* large = AddEntry(project, clock - 2, 9999, "Work", 4215041.25);
    table->SetSelectedProject(project);
    TFloatGrid* g = table->pgHourTable;
    int row = 1;
    while (table->RowActivity(row) != large)
        ++row;
    const QString text = Display(g, Col("Total"), row);
    EXPECT_TRUE(text.contains("42,146,197,458") || text.contains("42146197458")) << text.toStdString();
    EXPECT_GT(g->ColWidths(Col("Total")), g->fontMetrics().horizontalAdvance(text));
}
