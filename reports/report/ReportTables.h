#pragma once

#include "grid/GridCellText.h"
#include "model/ReportItems.h"
#include "platform/Colors.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TZentavo;
class TZentavoProject;
class TTreeFilerNode;

// What a report is built from: the report page fills it from its controls, tests directly.
struct TReportOptions
{
    TZentavoPeriodType PeriodType = ptpNone;
    bool ShowTimeColumns = true;   // "Show in and out time columns"
    bool ShowPrices = true;        // "Show prices"
    bool ShowDecimalTimes = false; // "Show decimal times"
    bool ShowUserNames = false;    // "Show user names", present and checked
    bool ShowBudgets = false;      // "Show budgets", present and checked
    TZentavoFilter Filter;         // as the page's FillFilter fills it
    std::vector<TZentavoProject*> Projects;  // the counted projects, in list order
};

// The columns of a report table: header, value name, format and width at 96 PPI.
struct TReportColumns
{
    QStringList Headers;
    QStringList ValueNames;
    QStringList Formats;
    std::vector<int> Widths;

    int Count() const { return int(Headers.size()); }
    // -1 when the table has no such column.
    int IndexOf(const QString& ValueName) const { return int(ValueNames.indexOf(ValueName)); }
};

// The template table's nine columns; Price and Total take the currency format.
TReportColumns ReportTemplateColumns(const QString& CurrencyFormat);
// Reshapes the columns by the options: the in and out columns become one "Date" column, the
// user column goes without user names, Price and Total go without prices, and the duration
// format follows the decimal resolution with decimal times.
void SetupReportColumns(TReportColumns& Columns, const TReportOptions& Options, int DecimalResolution);

enum TReportTableKind : int { rtOverview, rtDetail, rtTimeline, rtBudget };
enum TReportRowKind : int { rrData, rrSeparator, rrFooter };

struct TReportRow
{
    TReportRowKind Kind = rrData;
    const TZentavoActivity* Activity = nullptr;  // Details and Timeline rows
    bool NotApplicable = false;  // the project hides prices: Price and Total show "n.a."
    QStringList Cells;           // stored texts, one per column, as the grid keeps them
};

// One report table: its context for the exports, columns and rows (the header row not
// included: Rows[0] is grid row 1).
struct TReportTable
{
    TReportTableKind Kind = rtOverview;
    QString Title;
    QString Period;
    int PeriodNumber = 0;
    QString Client;
    QString Contact;
    bool IsBudget = false;
    TReportColumns Columns;
    std::vector<TReportRow> Rows;
    double FooterDuration = 0;  // days
    double FooterAmount = 0;

    int RowCount() const { return int(Rows.size()) + 1; }  // with the header row
    // Grid coordinates (row 0 the header).
    QString CellText(int Col, int Row) const;
    // The format of a cell after the report's own rules (pgHourTableGetCellFormat), from the
    // column's format or from Base.
    QString CellFormat(int Col, int Row) const;
    QString CellFormat(int Col, int Row, const QString& Base) const;
    // The text the table control shows for the cell (with its format when known).
    QString DisplayText(int Col, int Row) const;
    QString DisplayText(int Col, int Row, QString Format) const;
    const TReportRow* RowAt(int Row) const;
};

// A heading of a report; Tag 1 a part heading, 2 a period or budget heading.
struct TReportHeading
{
    QString Text;
    int Tag = 1;
    QString FontName;
    int PointSize = 12;
    bool Bold = false;
    TColor Color = 0x353535;
    bool ScaledGap = true;  // the gap below is scaled to the DPI (not after "Time report")
};

// A report as data: headings and tables in screen order.
struct TReportContent
{
    struct TEntry
    {
        std::unique_ptr<TReportHeading> Heading;
        std::unique_ptr<TReportTable> Table;
    };
    std::vector<TEntry> Entries;
};

// The three report parts; each appends its headings and tables.
class TReportBuilder
{
public:
    TReportBuilder(const TZentavo& Root, const TReportOptions& Options);

    void BuildOverviews(TReportContent& Content);
    void BuildDetails(TReportContent& Content);
    void BuildTimeline(TReportContent& Content);

    const TReportColumns& TemplateColumns() const { return fTemplate; }

private:
    std::unique_ptr<TReportTable> NewTable(TReportTableKind Kind, const TReportColumns& Base) const;
    void FinishTable(TReportContent& Content, std::unique_ptr<TReportTable>& Table) const;
    TReportRow& AddRow(TReportTable& Table) const;
    void SetDuration(TReportTable& Table, TReportRow& Row, double Days) const;
    void SetNumber(TReportTable& Table, TReportRow& Row, const QString& Name, double Value) const;
    void SetDate(TReportTable& Table, TReportRow& Row, const QString& Name, double Value) const;
    void SetText(TReportTable& Table, TReportRow& Row, const QString& Name, const QString& Value) const;
    QString FooterLabelColumn(TReportTableKind Kind) const;
    // A Details or Timeline row of the activity; answers its amount (0 without prices).
    double AddActivityRow(TReportTable& Table, const TZentavoActivity& Activity, bool Priced, const QString& Task,
                          const QString& Description) const;
    void AddHeading(TReportContent& Content, const QString& Text, int Tag, const QString& Font, bool Bold,
                    bool ScaledGap = true) const;
    void CollectActivities(const std::vector<TZentavoProject*>& Projects, TZentavoActivityList& List) const;

    const TZentavo& fRoot;
    const TReportOptions& fOptions;
    TReportColumns fTemplate;
};

// Cell colours of the report tables (TColor); Default when a rule leaves the cell alone.
TColor ReportOverviewCellColor(const TReportTable& Table, int Col, int Row, TColor Default);
TColor ReportHourCellColor(const TReportTable& Table, int Col, int Row, TColor Default);

// Writes the report into a render-data tree (the node's children are replaced).
void FillReportRenderData(const TReportContent& Content, TTreeFilerNode* Node);

// Stable sort by start time.
void SortByStartTime(std::vector<const TZentavoActivity*>& Activities);
