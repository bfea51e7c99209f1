/*
 * Builds a report as an ordered list of headings and tables, then writes it into a tree of render
 * data. TReportBuilder's Build methods collect filtered activities from the chosen projects and
 * start a new table whenever the period changes. FinishTable closes each table with a separator
 * and a footer of summed hours and amounts. Every table copies a template column set trimmed by
 * the report options, and its cells hold raw numbers or text; TReportTable resolves each cell's
 * format by row kind, and DisplayText turns it into text. FillReportRenderData walks the content
 * in order and caches repeated cell texts.
 */
#include "reports/report/ReportTables.h"

#include "grid/GridDateTime.h"
#include "model/Clients.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "platform/core/DateTime.h"
#include "platform/core/DateText.h"
#include "platform/core/Format.h"
#include "platform/core/NumberText.h"
#include "storage/TreeFiler.h"

#include <algorithm>
#include <cmath>

namespace {

// Columns are found by these value names rather than by position, because the options remove
// columns.
const QString StartTimeName = QStringLiteral("StartTime");
const QString EndTimeName = QStringLiteral("EndTime");
const QString TaskName = QStringLiteral("Task");
const QString DescriptionName = QStringLiteral("Description");
const QString StatusName = QStringLiteral("Status");
const QString UserName = QStringLiteral("User");
const QString DurationName = QStringLiteral("Duration");
const QString PriceName = QStringLiteral("Price");
const QString TotalName = QStringLiteral("Total");

// A budget amount or hour count below this counts as zero.
constexpr double Tiny = 1e-9;

// Removes index i from all four parallel lists so they stay the same length. An index of -1 from a
// failed IndexOf is ignored.
void RemoveColumn(TReportColumns& c, int i)
{
    if (i < 0 || i >= c.Count())
        return;
    c.Headers.removeAt(i);
    c.ValueNames.removeAt(i);
    c.Formats.removeAt(i);
    c.Widths.erase(c.Widths.begin() + i);
}

bool IsStandardOrFixed(TZentavoTaskType t)
{
    return t == ttStandard || t == ttFixPrice;
}

// Only the poPrice option counts as priced; rows of other projects show n.a. in the price columns.
bool Priced(const TZentavoProject* Project)
{
    return Project->CloudSettings()->PriceOption() == poPrice;
}

QString ClientText(const TZentavoProject* Project)
{
    const TZentavoClient* client = Project->Client();
    return client ? client->DisplayText() : QString();
}

// Texts of "&Date" and "&DateTime" cells built from a text per day and per minute (per second
// with seconds shown): a report lists many activities per day. Values within a few
// milliseconds of a boundary are formatted in full, so rounding can never pick another day.
class TDateTextCache
{
public:
    // False when the cell is not a plain day count in range: the caller formats it itself.
    bool Text(const QString& Format, const QString& Raw, QString& Out)
    {
        double v = 0;
        // An empty text, a non-number, a value below 1 or a value outside the calendar range is
        // left to the caller.
        if (Raw.isEmpty() || !TryStrToFloat(Raw, v) || !(v >= 1 && IsCalendarDateTime(v)))
            return false;
        // The value is in days. Rounding to milliseconds first makes day and time of day exact
        // integers. With minutes shown, 45000.5 days plus 30 seconds gives day 45000, msOfDay
        // 43230000 and slot 720.
        const qint64 ms = std::llround(v * 86400000.0);
        const qint64 day = ms / 86400000;
        const qint64 msOfDay = ms % 86400000;
        const qint64 unit = GridIncludeSeconds ? 1000 : 60000;
        // This includes values exactly on a boundary: 12:00:00.000 leaves a remainder of 0, so it
        // is formatted in full.
        if (msOfDay % unit < 5 || msOfDay % unit > unit - 5)
            return false;
        const TFormatSettings& fs = GridDateFormats(GridIncludeSeconds);
        // The first value seen for a day formats the date, and later values of that day reuse that
        // text.
        auto date = fDays.constFind(day);
        if (date == fDays.constEnd())
            date = fDays.insert(day, FormatDateTime(fs.ShortDateFormat, v, fs));
        // "&DateTime" contains "Time" and adds the time part; "&Date" stops here.
        if (!Format.contains(QLatin1String("time"), Qt::CaseInsensitive))
        {
            Out = *date;
            return true;
        }
        // The slot is the minute (or second) of the day and is keyed without the day, since the
        // time text does not depend on the date.
        const qint64 slot = msOfDay / unit;
        auto time = fTimes.constFind(slot);
        if (time == fTimes.constEnd())
            time = fTimes.insert(slot, FormatDateTime(fs.ShortTimeFormat, v, fs));
        Out = *date + QLatin1Char(' ') + *time;
        return true;
    }

private:
    QHash<qint64, QString> fDays;
    QHash<qint64, QString> fTimes;
};

// The period heading of Overviews and Details; with budgets shown it tells which pass it heads.
QString PeriodHeading(const QString& Period, bool BudgetPass, bool BudgetsShown)
{
    // Gives "Period: X - Budget" on the budget pass, "Period: X - Hours" on the hours pass when
    // budgets are shown, and "Period: X" otherwise.
    QString text = QStringLiteral("Period: ") + Period;
    if (BudgetPass)
        text += QStringLiteral(" - Budget");
    else if (BudgetsShown)
        text += QStringLiteral(" - Hours");
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Columns

TReportColumns ReportTemplateColumns(const QString& CurrencyFormat)
{
    // Nine columns in a fixed order that the builders rely on: they rename Headers[2], [3] and [4]
    // by position before SetupReportColumns trims the set. "$" marks plain text, and the price
    // columns take the currency format.
    TReportColumns c;
    c.Headers = {QStringLiteral("In time"), QStringLiteral("Out time"), QStringLiteral("Task"),
                 QStringLiteral("Description"), QStringLiteral("Status"), QStringLiteral("User"),
                 QStringLiteral("Hours"), QStringLiteral("Price"), QStringLiteral("Total")};
    c.ValueNames = {StartTimeName, EndTimeName, TaskName, DescriptionName, StatusName,
                    UserName, DurationName, PriceName, TotalName};
    c.Formats = {QStringLiteral("&DateTime"), QStringLiteral("&DateTime"), QStringLiteral("$"), QStringLiteral("$"),
                 QStringLiteral("$"), QStringLiteral("$"), QStringLiteral("&Duration"), CurrencyFormat, CurrencyFormat};
    c.Widths = {130, 130, 110, 270, 85, 85, 75, 75, 75};
    return c;
}

void SetupReportColumns(TReportColumns& Columns, const TReportOptions& Options, int DecimalResolution)
{
    TReportColumns& c = Columns;
    // Headers, formats and widths drop their first entry while ValueNames drops EndTime, so
    // StartTime stays first, under the relabelled "Date" header.
    if (!Options.ShowTimeColumns && c.Count() > 1)
    {
        // The first column shows the start as a date; each column takes the width of the next.
        c.Headers.removeFirst();
        c.Headers[0] = QStringLiteral("Date");
        c.Formats.removeFirst();
        c.Formats[0] = QStringLiteral("&Date");
        c.ValueNames.removeAll(EndTimeName);
        c.Widths.erase(c.Widths.begin());
    }
    if (!Options.ShowUserNames)
        RemoveColumn(c, c.IndexOf(UserName));
    // Price and Total are the last two template columns, so dropping the last two removes them.
    if (!Options.ShowPrices && c.Count() >= 2)
    {
        RemoveColumn(c, c.Count() - 1);
        RemoveColumn(c, c.Count() - 1);
    }
    const int d = c.IndexOf(DurationName);
    if (d >= 0)
    {
        // Decimal times hold hours (SetDuration multiplies by 24). A resolution of 2 gives "0.00",
        // and a resolution outside 0..4 keeps the current format.
        if (!Options.ShowDecimalTimes)
            c.Formats[d] = QStringLiteral("&Duration");
        else
        {
            static const char* const patterns[] = {"0", "0.0", "0.00", "0.000", "0.0000"};
            if (DecimalResolution >= 0 && DecimalResolution <= 4)
                c.Formats[d] = QString::fromLatin1(patterns[DecimalResolution]);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Tables

const TReportRow* TReportTable::RowAt(int Row) const
{
    // Rows are 1-based because row 0 is the header. Row 0 or a row out of range gives null.
    return Row >= 1 && Row <= int(Rows.size()) ? &Rows[size_t(Row - 1)] : nullptr;
}

QString TReportTable::CellText(int Col, int Row) const
{
    if (Col < 0 || Col >= Columns.Count())
        return QString();
    // Row 0 gives the header. A row with fewer cells than columns gives empty text for the missing
    // ones.
    if (Row == 0)
        return Columns.Headers[Col];
    const TReportRow* r = RowAt(Row);
    return r && Col < r->Cells.size() ? r->Cells[Col] : QString();
}

QString TReportTable::CellFormat(int Col, int Row) const
{
    // A column out of range falls back to "0.00".
    return CellFormat(Col, Row, Col >= 0 && Col < Columns.Count() ? Columns.Formats[Col] : QStringLiteral("0.00"));
}

QString TReportTable::CellFormat(int Col, int Row, const QString& base) const
{
    const TReportRow* r = RowAt(Row);
    // The header row and rows out of range keep base.
    if (!r || Col < 0 || Col >= Columns.Count())
        return base;
    // Separators show as plain, empty text.
    if (r->Kind == rrSeparator)
        return QStringLiteral("$");
    const QString& name = Columns.ValueNames[Col];
    // Footers and every row of a budget table format only Duration and Total. Label cells such as
    // "Total:" show as plain text.
    if (r->Kind == rrFooter || IsBudget)
        return name == DurationName || name == TotalName ? base : QStringLiteral("$");
    // Rows of unpriced projects show the constant n.a. in Price and Total, over the zeros stored
    // there.
    if (r->NotApplicable && (name == PriceName || name == TotalName))
        return QStringLiteral("_n.a.");
    return base;
}

QString TReportTable::DisplayText(int Col, int Row) const
{
    // The header row is returned as stored, never formatted.
    if (Row == 0)
        return CellText(Col, 0);
    return DisplayText(Col, Row, CellFormat(Col, Row));
}

QString TReportTable::DisplayText(int Col, int Row, QString format) const
{
    // Plain text and constant text cells, the most common ones, need no parsing.
    if (format == QLatin1String("$"))
        return CellText(Col, Row);
    // A leading "_" without ";" is constant text: "_n.a." shows "n.a.", and a bare "_" shows
    // nothing, which blanks every cell of a column given that format.
    if (format.startsWith(QLatin1Char('_')) && !format.contains(QLatin1Char(';')))
        return format.mid(1);
    QString suffix;
    // Everything from the first ";" on goes to CellDisplayText as the suffix, and the rest as the
    // format.
    const int semi = format.indexOf(QLatin1Char(';'));
    if (semi >= 0)
    {
        suffix = format.mid(semi);
        format.truncate(semi);
    }
    static const TCellTextContext context{nullptr, QStringLiteral("dd-mm-yy hh:nn:ss"), false, {}};
    return CellDisplayText(CellText(Col, Row), format, suffix, context);
}

TColor ReportOverviewCellColor(const TReportTable& Table, int, int Row, TColor Default)
{
    // Rows are banded by parity: footers and odd rows share one colour, even rows another, and
    // separators have their own. The column is not used, and rows outside the table keep Default.
    const TReportRow* r = Table.RowAt(Row);
    if (!r)
        return Default;
    if (r->Kind == rrSeparator)
        return 0xC0C0C0;
    if (r->Kind == rrFooter || Row % 2 == 1)
        return 0xFFFFFF;
    return 0xF4F4F4;
}

TColor ReportHourCellColor(const TReportTable& Table, int, int Row, TColor Default)
{
    // Works like the overview colours, except that budget tables keep Default and activity rows
    // are tinted by their state.
    const TReportRow* r = Table.RowAt(Row);
    if (!r)
        return Default;
    if (r->Kind == rrSeparator)
        return 0xC0C0C0;
    if (r->Kind == rrFooter)
        return 0xFFFFFF;
    if (Table.IsBudget)
        return Default;
    const bool odd = Row % 2 == 1;
    TColor color = odd ? 0xFFFFFF : 0xF4F4F4;
    if (const TZentavoActivity* a = r->Activity)
    {
        // Closed activities get their own banded pair. For the others, an active or remote state
        // tints the row, and a budget task overrides that because it is checked last.
        if (a->StatusType() == ptsClosed)
            color = odd ? 0xD4D4D4 : 0xDFDFDF;
        else
        {
            const TZentavoActiveState state = a->ActiveState();
            if (state == asActive)
                color = 0x42E2EC;
            else if (state == asRemote)
                color = 0xA2F0F5;
            if (a->TaskType() == ttBudget)
                color = odd ? 0xFFD0D0 : 0xFFDADA;
        }
    }
    return color;
}

// ---------------------------------------------------------------------------------------------
// Builder

void SortByStartTime(std::vector<const TZentavoActivity*>& Activities)
{
    // stable_sort keeps activities with equal start times in the order they were collected,
    // project by project.
    std::stable_sort(Activities.begin(), Activities.end(),
                     [](const TZentavoActivity* a, const TZentavoActivity* b) { return DateTimeBefore(a->StartTime(), b->StartTime()); });
}

// The template's price columns take the root's currency format, and every table starts from a copy
// of the template.
TReportBuilder::TReportBuilder(const TZentavo& Root, const TReportOptions& Options)
    : fRoot(Root), fOptions(Options), fTemplate(ReportTemplateColumns(Root.CurrencyGridFormat()))
{
}

std::unique_ptr<TReportTable> TReportBuilder::NewTable(TReportTableKind Kind, const TReportColumns& Base) const
{
    // Base already carries any header renames, and the options then trim it, so all tables of one
    // kind in a build share the same columns.
    auto t = std::make_unique<TReportTable>();
    t->Kind = Kind;
    t->IsBudget = Kind == rtBudget;
    t->Columns = Base;
    SetupReportColumns(t->Columns, fOptions, fRoot.DecimalResolution());
    return t;
}

TReportRow& TReportBuilder::AddRow(TReportTable& Table) const
{
    Table.Rows.emplace_back();
    TReportRow& row = Table.Rows.back();
    // Every row, separators included, gets one empty cell per column, so the setters can write any
    // column they find.
    row.Cells.resize(Table.Columns.Count());
    return row;
}

void TReportBuilder::SetText(TReportTable& Table, TReportRow& Row, const QString& Name, const QString& Value) const
{
    // A value for a column that the options removed is dropped silently.
    const int c = Table.Columns.IndexOf(Name);
    if (c >= 0)
        Row.Cells[c] = Value;
}

void TReportBuilder::SetNumber(TReportTable& Table, TReportRow& Row, const QString& Name, double Value) const
{
    const int c = Table.Columns.IndexOf(Name);
    if (c >= 0)
        Row.Cells[c] = GridNumberText(Value);
}

void TReportBuilder::SetDate(TReportTable& Table, TReportRow& Row, const QString& Name, double Value) const
{
    // A date is stored as its day number; the column's "&Date" or "&DateTime" format turns it into
    // text later.
    SetNumber(Table, Row, Name, Value);
}

void TReportBuilder::SetDuration(TReportTable& Table, TReportRow& Row, double Days) const
{
    // Decimal times are hours, so 0.5 day is stored as 12; otherwise days are stored, for the
    // "&Duration" format.
    SetNumber(Table, Row, DurationName, fOptions.ShowDecimalTimes ? Days * 24 : Days);
}

QString TReportBuilder::FooterLabelColumn(TReportTableKind Kind) const
{
    // Details and timeline tables put the label under User when users are shown; the overview, and
    // tables without users, put it under Status.
    if (Kind != rtOverview && fOptions.ShowUserNames)
        return UserName;
    return StatusName;
}

void TReportBuilder::FinishTable(TReportContent& Content, std::unique_ptr<TReportTable>& Table) const
{
    // A null table (none started yet) adds nothing. Moving Table into Content leaves it null, so a
    // repeated call is harmless; the build loops call this at each period change and once after
    // the loop.
    if (!Table)
        return;
    TReportTable& t = *Table;
    // Separator and footer always come last, and FillReportRenderData counts on them being the
    // final two rows.
    AddRow(t).Kind = rrSeparator;
    TReportRow& footer = AddRow(t);
    footer.Kind = rrFooter;
    SetText(t, footer, FooterLabelColumn(t.Kind), QStringLiteral("Total:"));
    SetDuration(t, footer, t.FooterDuration);
    SetNumber(t, footer, TotalName, t.FooterAmount);
    Content.Entries.push_back({nullptr, std::move(Table)});
}

void TReportBuilder::AddHeading(TReportContent& Content, const QString& Text, int Tag, const QString& Font, bool Bold,
                                bool ScaledGap) const
{
    auto h = std::make_unique<TReportHeading>();
    h->Text = Text;
    h->Tag = Tag;
    h->FontName = Font;
    // Top-level headings (tag 1) are 18 points and the rest 12; FillReportRenderData writes
    // SubHeader only below 12.
    h->PointSize = Tag == 1 ? 18 : 12;
    h->Bold = Bold;
    h->ScaledGap = ScaledGap;
    Content.Entries.push_back({std::move(h), nullptr});
}

void TReportBuilder::CollectActivities(const std::vector<TZentavoProject*>& Projects, TZentavoActivityList& List) const
{
    // Works on a copy of the options' filter, widened to standard, fixed-price and budget tasks.
    // Every project's matches are appended to the one List.
    TZentavoFilter filter = fOptions.Filter;
    filter.SetTaskTypes({ttStandard, ttFixPrice, ttBudget});
    for (TZentavoProject* p : Projects)
        p->GetFilteredList(&filter, &List);
}

void TReportBuilder::BuildOverviews(TReportContent& Content)
{
    const QString font = QStringLiteral("Segoe UI");
    TZentavoReportItemList items(fOptions.PeriodType, MakeKeyOptions(false, fOptions.ShowUserNames));
    TZentavoFilter filter = fOptions.Filter;
    // Budget tasks are collected only when budgets are shown.
    if (fOptions.ShowBudgets)
        filter.SetTaskTypes({ttStandard, ttFixPrice, ttBudget});
    else
        filter.SetTaskTypes({ttStandard, ttFixPrice});
    TZentavoActivityList activities;
    for (TZentavoProject* p : fOptions.Projects)
        p->GetFilteredList(&filter, &activities);
    items.AddActivities(activities);

    AddHeading(Content, QStringLiteral("Overview"), 1, font, true);

    TReportColumns base = fTemplate;
    // In the overview the Description column carries the project (with its client) and is headed
    // "Project".
    base.Headers[3] = QStringLiteral("Project");
    base.Headers[4] = QStringLiteral("Status");

    const bool budgets = fOptions.ShowBudgets;
    // With budgets shown, pass 0 lists budget items and pass 1 the rest; without budgets only pass
    // 1 runs.
    for (int pass = budgets ? 0 : 1; pass < 2; ++pass)
    {
        const bool budgetPass = pass == 0;
        // Each pass gets its own tables, so budget and hour rows never share one.
        std::unique_ptr<TReportTable> table;
        for (int i = 0; i < items.Count(); ++i)
        {
            const TZentavoReportItem* item = items[i];
            if ((item->TaskType() == ttBudget) != budgetPass)
                continue;
            // A new table starts on the first item of a pass and whenever the period number
            // changes, so a period that returns after another one gets a second table.
            if (!table || item->Period() != table->PeriodNumber)
            {
                FinishTable(Content, table);
                const QString period = item->PeriodLongStr();
                if (fOptions.PeriodType != ptpNone)
                    AddHeading(Content, PeriodHeading(period, budgetPass, budgets), 2, font, true);
                table = NewTable(rtOverview, base);
                table->Title = budgetPass ? QStringLiteral("Overview - Budgets")
                                          : (budgets ? QStringLiteral("Overview - Hours") : QStringLiteral("Overview"));
                table->Period = fOptions.PeriodType != ptpNone ? period : QString();
                table->PeriodNumber = item->Period();
            }
            TReportTable& t = *table;
            TReportRow& row = AddRow(t);
            SetDate(t, row, StartTimeName, item->StartTime());
            SetDate(t, row, EndTimeName, item->EndTime());
            QString project = item->ProjectName();
            // A project Alpha with a client shows as "Alpha (" followed by the client's display
            // text and ")".
            if (item->Project() && item->Project()->Client())
                project += QStringLiteral(" (") + ClientText(item->Project()) + QStringLiteral(")");
            SetText(t, row, DescriptionName, project);
            SetText(t, row, TaskName, item->Task());
            SetText(t, row, StatusName, item->Status());
            if (fOptions.ShowUserNames)
                SetText(t, row, UserName, item->User());
            SetDuration(t, row, item->Duration());
            SetNumber(t, row, PriceName, item->Price());
            SetNumber(t, row, TotalName, item->Total());
            // Only standard and fixed-price items add to the footer, so the footers of a budget
            // pass stay at zero.
            if (IsStandardOrFixed(item->TaskType()))
            {
                t.FooterAmount += item->Total();
                t.FooterDuration += item->Duration();
            }
            // Rows of unpriced projects show n.a. in Price and Total.
            if (item->Project() && !Priced(item->Project()))
                row.NotApplicable = true;
        }
        FinishTable(Content, table);
    }
}

void TReportBuilder::BuildDetails(TReportContent& Content)
{
    const QString bold = QStringLiteral("Segoe UI");
    const QString light = QStringLiteral("Segoe UI Light");
    const bool budgets = fOptions.ShowBudgets;
    // For each project in turn, this adds a heading, then one table per period for each pass over
    // its activities sorted by start time, then a budget summary when the project has budget hours
    // or an amount.
    for (TZentavoProject* project : fOptions.Projects)
    {
        const bool priced = Priced(project);
        TZentavoActivityList list;
        CollectActivities({project}, list);
        std::vector<const TZentavoActivity*> activities(list.begin(), list.end());
        SortByStartTime(activities);

        const TZentavoClient* client = project->Client();
        QString heading = QStringLiteral("Project ") + project->Name();
        if (client)
            heading += QStringLiteral(" - Client ") + client->DisplayText();
        AddHeading(Content, heading, 1, bold, true);

        // Totals for the budget summary, reset for each project.
        double budgetHours = 0, budgetAmount = 0, spentHours = 0, spentAmount = 0;
        for (int pass = budgets ? 0 : 1; pass < 2; ++pass)
        {
            const bool budgetPass = pass == 0;
            std::unique_ptr<TReportTable> table;
            for (const TZentavoActivity* a : activities)
            {
                const bool isBudget = a->TaskType() == ttBudget;
                // Budget activities are summed in the hours pass, which always runs, so they count
                // once whether budgets are listed or not. Their amounts count only for priced
                // projects.
                if (!budgetPass && isBudget)
                {
                    budgetHours += a->Duration();
                    if (priced)
                        budgetAmount += a->Euro();
                    continue;
                }
                if (budgetPass && !isBudget)
                    continue;
                const int period = a->GetPeriod(fOptions.PeriodType);
                if (!table || period != table->PeriodNumber)
                {
                    FinishTable(Content, table);
                    const QString periodText =
                        fOptions.PeriodType != ptpNone ? PeriodToStr(period, fOptions.PeriodType, true) : QString();
                    if (fOptions.PeriodType != ptpNone)
                        AddHeading(Content, PeriodHeading(periodText, budgetPass, budgets), 2, light, false);
                    table = NewTable(rtDetail, fTemplate);
                    table->Title = project->Name();
                    table->Period = periodText;
                    table->PeriodNumber = period;
                    table->Client = client ? client->Name() : QString();
                    table->Contact = client ? client->Contact() : QString();
                }
                TReportTable& t = *table;
                // Footers sum every listed row, including budget rows in the budget pass; the
                // spent totals take only the hours pass.
                const double amount = AddActivityRow(t, *a, priced, a->TaskName(), a->Description());
                t.FooterDuration += a->Duration();
                t.FooterAmount += amount;
                if (!budgetPass)
                {
                    spentHours += a->Duration();
                    spentAmount += amount;
                }
            }
            FinishTable(Content, table);
        }

        if (budgetHours > 0 || budgetAmount > 0)
        {
            AddHeading(Content, QStringLiteral("Budget:"), 2, light, false);
            auto table = NewTable(rtBudget, fTemplate);
            TReportTable& t = *table;
            t.Title = project->Name();
            t.Client = client ? client->Name() : QString();
            t.Contact = client ? client->Contact() : QString();
            const QString label = FooterLabelColumn(rtBudget);
            TReportRow& budget = AddRow(t);
            SetText(t, budget, label, QStringLiteral("Budget"));
            SetDuration(t, budget, budgetHours);
            SetNumber(t, budget, TotalName, budgetAmount);
            TReportRow& spend = AddRow(t);
            SetText(t, spend, label, QStringLiteral("Spend"));
            SetDuration(t, spend, spentHours);
            SetNumber(t, spend, TotalName, spentAmount);
            // The summary has four rows: Budget, Spend, a separator and the difference as footer.
            AddRow(t).Kind = rrSeparator;
            TReportRow& diff = AddRow(t);
            diff.Kind = rrFooter;
            const int totalCol = t.Columns.IndexOf(TotalName);
            const int durationCol = t.Columns.IndexOf(DurationName);
            // Without a budget amount, only hours are compared and Total is blanked. Setting its
            // format to "_" empties every cell of that column, because budget tables format
            // Duration and Total by the column's format.
            if (budgetAmount < Tiny)
            {
                if (totalCol >= 0)
                    t.Columns.Formats[totalCol] = QStringLiteral("_");
                const bool over = spentHours >= budgetHours;
                SetText(t, diff, label, over ? QStringLiteral("Overspend") : QStringLiteral("Underspend"));
                SetDuration(t, diff, over ? spentHours - budgetHours : budgetHours - spentHours);
            }
            else if (budgetHours < Tiny)
            {
                // Without budget hours, only amounts are compared and the Duration column is
                // blanked in the same way.
                if (durationCol >= 0)
                    t.Columns.Formats[durationCol] = QStringLiteral("_");
                const bool over = spentAmount >= budgetAmount;
                SetText(t, diff, label, over ? QStringLiteral("Overspend") : QStringLiteral("Underspend"));
                SetNumber(t, diff, TotalName, over ? spentAmount - budgetAmount : budgetAmount - spentAmount);
            }
            else if (budgetAmount <= spentAmount)
            {
                // When both exist, the amount decides the label and both differences follow it.
                // Equal amounts show an Overspend of zero.
                SetText(t, diff, label, QStringLiteral("Overspend"));
                SetNumber(t, diff, TotalName, spentAmount - budgetAmount);
                SetDuration(t, diff, spentHours - budgetHours);
            }
            else
            {
                // Budget 10 h and 1000, spent 12 h and 900 gives Underspend 100 with a duration of
                // 10 - 12 = -2 h.
                SetText(t, diff, label, QStringLiteral("Underspend"));
                SetNumber(t, diff, TotalName, budgetAmount - spentAmount);
                SetDuration(t, diff, budgetHours - spentHours);
            }
            Content.Entries.push_back({nullptr, std::move(table)});
        }
    }
}

double TReportBuilder::AddActivityRow(TReportTable& Table, const TZentavoActivity& Activity, bool Priced,
                                      const QString& Task, const QString& Description) const
{
    TReportTable& t = Table;
    const TZentavoActivity* a = &Activity;
    // Fills one activity row and returns the amount it shows, which the callers add to footers.
    // row.Activity lets ReportHourCellColor tint the row.
    TReportRow& row = AddRow(t);
    row.Activity = a;
    SetDate(t, row, StartTimeName, a->StartTime());
    SetDate(t, row, EndTimeName, a->EndTime());
    SetDuration(t, row, a->Duration());
    SetText(t, row, TaskName, Task);
    SetText(t, row, DescriptionName, Description);
    SetText(t, row, StatusName, a->Status());
    // Without prices the row shows "n.a." over zero values.
    const double amount = Priced ? a->Euro() : 0;
    row.NotApplicable = !Priced;
    SetNumber(t, row, PriceName, Priced ? a->Price() : 0);
    SetNumber(t, row, TotalName, amount);
    if (fOptions.ShowUserNames)
        SetText(t, row, UserName, a->UserName());
    return amount;
}

void TReportBuilder::BuildTimeline(TReportContent& Content)
{
    const QString light = QStringLiteral("Segoe UI Light");
    // Merges all projects' activities into one list sorted by start and splits it into tables by
    // period. The Task column is headed Project and holds the project name, and the description is
    // followed by the task in parentheses.
    TZentavoActivityList list;
    CollectActivities(fOptions.Projects, list);
    std::vector<const TZentavoActivity*> activities(list.begin(), list.end());
    SortByStartTime(activities);

    AddHeading(Content, QStringLiteral("Time report"), 1, QStringLiteral("Segoe UI"), true, false);
    // Table titles take the latest period heading, or "Time report" when no period type is set.
    QString lastHeading = QStringLiteral("Time report");

    TReportColumns base = fTemplate;
    base.Headers[2] = QStringLiteral("Project");
    std::unique_ptr<TReportTable> table;
    for (const TZentavoActivity* a : activities)
    {
        const TZentavoProject* project = a->Project();
        const bool priced = Priced(project);
        // Budget activities are listed only when budgets are shown.
        if (a->TaskType() == ttBudget && !fOptions.ShowBudgets)
            continue;
        const int period = a->GetPeriod(fOptions.PeriodType);
        if (!table || period != table->PeriodNumber)
        {
            FinishTable(Content, table);
            const QString periodText =
                fOptions.PeriodType != ptpNone ? PeriodToStr(period, fOptions.PeriodType, true) : QString();
            if (fOptions.PeriodType != ptpNone)
            {
                lastHeading = QStringLiteral("Period: ") + periodText;
                AddHeading(Content, lastHeading, 2, light, false);
            }
            table = NewTable(rtTimeline, base);
            table->Title = lastHeading;
            table->Period = periodText;
            table->PeriodNumber = period;
        }
        TReportTable& t = *table;
        const double amount = AddActivityRow(t, *a, priced, project->Name(),
                                             Format(QStringLiteral("%s (%s)"), {a->Description(), a->TaskName()}));
        // Budget rows, when listed, do not add to the footer.
        if (IsStandardOrFixed(a->TaskType()))
        {
            t.FooterDuration += a->Duration();
            t.FooterAmount += amount;
        }
    }
    FinishTable(Content, table);
}

// ---------------------------------------------------------------------------------------------
// Render data

void FillReportRenderData(const TReportContent& Content, TTreeFilerNode* Node)
{
    // Each content entry becomes Items[i]: a heading writes its type and label, and a table writes
    // its columns, data rows and total row. The date cache lives for the whole call, so all tables
    // share it.
    Node->RemoveChilds();
    // Columns with these value names get Mode 1 and the others 0. Names are matched between bars,
    // so "Total" does not match inside a longer name.
    static const QString modes = QStringLiteral("|StartTime|EndTime|Duration|Price|Total|");
    TDateTextCache dates;
    for (size_t i = 0; i < Content.Entries.size(); ++i)
    {
        const TReportContent::TEntry& e = Content.Entries[i];
        TTreeFilerNode* item = Node->AddUnChecked(QStringLiteral("Items"), int(i));
        if (e.Heading)
        {
            item->WriteString(QStringLiteral("ItemType"),
                              e.Heading->PointSize < 12 ? QStringLiteral("SubHeader") : QStringLiteral("Header"));
            item->WriteString(QStringLiteral("Label"), e.Heading->Text);
            continue;
        }
        const TReportTable& t = *e.Table;
        item->WriteString(QStringLiteral("ItemType"), QStringLiteral("Table"));
        double sum = 0;
        for (int w : t.Columns.Widths)
            sum += w;
        const int cols = t.Columns.Count();
        for (int j = 0; j < cols; ++j)
        {
            TTreeFilerNode* column = item->AddUnChecked(QStringLiteral("Column"), j);
            const QString& name = t.Columns.ValueNames[j];
            column->WriteString(QStringLiteral("Name"), name);
            column->WriteString(QStringLiteral("Title"), t.Columns.Headers[j]);
            // Widths are written as fractions of the table's total: widths 130, 110 and 270 give
            // 130/510, about 0.255, for the first. A zero total gives 0.
            column->WriteDouble(QStringLiteral("Width"), sum > 0 ? t.Columns.Widths[size_t(j)] / sum : 0);
            column->WriteInteger(QStringLiteral("Mode"),
                                 modes.contains(QLatin1Char('|') + name + QLatin1Char('|')) ? 1 : 0);
        }
        QStringList cellNames;
        // Cell names are built once per table, not once per row.
        for (int j = 0; j < cols; ++j)
            cellNames << Format(QStringLiteral("Cell[%d]"), {j});
        // Data rows are 1 .. row count - 3: the separator and the footer follow them.
        // Numbers, durations and amounts repeat a lot: their texts are made once per table.
        QHash<QString, QString> texts;
        auto text = [&](int j, int r) {
            const QString format = t.CellFormat(j, r);
            // "&Date" and "&DateTime" cells go through the shared cache and fall back to full
            // formatting.
            if (format.startsWith(QLatin1String("&Date")))
            {
                QString out;
                return dates.Text(format, t.CellText(j, r), out) ? out : t.DisplayText(j, r, format);
            }
            // Plain and constant-text cells need no parsing, so they are not cached.
            if (format == QLatin1String("$") ||
                format.startsWith(QLatin1Char('_')))
                return t.DisplayText(j, r, format);
            // Character 1 separates the format from the raw text, so format "0.0" with "12" and
            // format "0.01" with "2" don't share a key.
            const QString key = format + QChar(1) + t.CellText(j, r);
            auto it = texts.constFind(key);
            if (it == texts.constEnd())
                it = texts.insert(key, t.DisplayText(j, r, format));
            return *it;
        };
        const int rowCount = t.RowCount();
        for (int r = 1; r <= rowCount - 3; ++r)
        {
            // Rows are numbered from zero in the tree. The separator at rowCount - 2 is never
            // written.
            TTreeFilerNode* row = item->AddUnChecked(QStringLiteral("Row"), r - 1);
            for (int j = 0; j < cols; ++j)
                row->AddUnChecked(cellNames[j])->SetAsString(text(j, r));
        }
        // The footer at rowCount - 1 is formatted directly, without the cache.
        if (rowCount >= 2)
        {
            TTreeFilerNode* total = item->AddUnChecked(QStringLiteral("TotalRow"));
            for (int j = 0; j < cols; ++j)
                total->AddUnChecked(cellNames[j])->SetAsString(t.DisplayText(j, rowCount - 1));
        }
    }
}
