/*
 * Shows a report as a vertical stack of heading labels and table grids inside a scroll area. A
 * hidden template grid holds the nine template columns, the font and the cell handlers. BuildPart
 * refreshes that template, lets a TReportBuilder append headings and tables to fContent, and
 * PlaceEntries turns only the new entries into widgets placed below the earlier ones, moving
 * fPanelPositionTop down. fTables maps each placed grid to its table so the colour and format
 * handlers can reach the data, and ClearReport removes all widgets and content so the next report
 * starts at the top.
 */
#include "reports/report/ZentavoReportFrame.h"

#include "controls/paint/DPIScaling.h"
#include "model/Zentavo.h"
#include "platform/Colors.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/NumberText.h"

#include <QFontMetrics>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr TColor GradientColor = 0xA6A6B9;
constexpr TColor HeadingColor = 0x353535;
constexpr int TemplateLeft = 10;

// Widens the columns whose texts would be cut (large totals, long names). Only the widest
// candidates are formatted and measured: the header, the footers and the rows with the longest
// stored text of the column.
void FitColumns(TFloatGridEx* Grid, const TReportTable& Table)
{
    QFont bold = Grid->font();
    bold.setBold(true);  // footers are bold; measuring every candidate bold keeps a margin
    const QFontMetrics fm(bold);
    // Two cell margins of 3 px plus 6 px of slack, all scaled to the DPI.
    const int padding = ScaleDPI(3) * 2 + ScaleDPI(6);
    // Caps the formatting work per column; footer rows are always measured and do not stop at this
    // cap.
    constexpr int MaxMeasured = 8;
    // The stored text of an amount has no trailing zeros ("10000" shows as "€ 10000.00", wider
    // than "1961.25"): numbers are compared by their whole digits.
    const auto widthKey = [](const QString& Text) -> qsizetype {
        // "10000" has no separator and keys as 5, while "1961.25" keys as 4, so the amount that
        // displays wider ranks longer; a text that is not a number keys by its full length.
        double v = 0;
        if (!TryStrToFloat(Text, v))
            return Text.size();
        const qsizetype point = Text.indexOf(FormatSettings().DecimalSeparator);
        return point < 0 ? Text.size() : point;
    };
    for (int c = 0; c < Grid->ColCount() && c < Table.Columns.Count(); ++c)
    {
        // The longest key over all rows of the column sets the bar for candidates.
        qsizetype longest = 0;
        for (const TReportRow& row : Table.Rows)
            if (c < row.Cells.size())
                longest = std::max(longest, widthKey(row.Cells[c]));
        int need = fm.horizontalAdvance(Grid->Cells(c, 0));
        int measured = 0;
        QString text;
        for (int r = 1; r < Table.RowCount(); ++r)
        {
            const TReportRow& row = Table.Rows[size_t(r - 1)];
            const qsizetype length = c < row.Cells.size() ? widthKey(row.Cells[c]) : 0;
            // With longest 5, rows keyed 4 or 5 are measured until eight have been, while empty
            // cells are skipped unless they are in footer rows.
            const bool candidate = row.Kind == rrFooter || (length > 0 && length + 1 >= longest && measured < MaxMeasured);
            if (!candidate)
                continue;
            ++measured;
            // Measures the formatted text the grid shows (currency, times), not the stored one.
            Grid->GetCellDisplayText(c, r, text, true);
            need = std::max(need, fm.horizontalAdvance(text));
        }
        need += padding;
        // Only widens, and columns with no width are left hidden.
        if (Grid->ColWidths(c) > 0 && need > Grid->ColWidths(c))
            Grid->SetColWidths(c, need);
    }
}

}  // namespace

TReportFrame::TReportFrame(QWidget* Parent) : QFrame(Parent)
{
    setObjectName(QStringLiteral("ReportFrame"));
    // Each model change is passed to ModelChange while the subscription is held.
    fSubscription = ModelNotifier().Subscribe([this](const TZentavoModelChange& Change) { ModelChange(Change); });
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    // The panel keeps the size PlaceEntries gives it, so the area scrolls over the whole stack.
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setBackgroundRole(QPalette::Base);
    Panel1 = new QWidget;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAutoFillBackground(true);
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::Window, Qt::white);
    Panel1->setPalette(pal);
    ScrollBox1->setWidget(Panel1);

    // The template is never shown; each report table copies its position, events and properties
    // from it.
    pgHourTable = new TFloatGrid(Panel1);
    pgHourTable->setObjectName(QStringLiteral("pgHourTable"));
    pgHourTable->hide();
    pgHourTable->move(ScaleDPI(TemplateLeft), 0);
    pgHourTable->SetFixedCols(0);
    pgHourTable->SetFixedRows(1);
    pgHourTable->SetDefaultRowHeight(20);
    pgHourTable->SetMayEdit(false);
    pgHourTable->SetMayAddDelRows(false);
    pgHourTable->SetMayAddDelCols(false);
    pgHourTable->SetAutoSizeWidth(true);
    pgHourTable->SetAutoSizeHeight(true);
    pgHourTable->SetDefaultDateTimeFormat(QStringLiteral("dd-mm-yy hh:nn:ss"));
    pgHourTable->SetDrawingStyle(gdsGradient);
    pgHourTable->SetFixedColor(ColorToQColor(GradientColor));
    pgHourTable->SetScrollBars(ssNone);
    pgHourTable->setFrameShape(QFrame::NoFrame);
    // On the template itself these handlers change nothing: it is never put in fTables, so the
    // lookup finds no table.
    pgHourTable->OnGetCellColor = [this](QObject* s, int c, int r, TColor& color) {
        pgHourTableGetCellColor(s, c, r, color);
    };
    pgHourTable->OnGetCellFormat = [this](QObject* s, int c, int r, QString& f, TGridStrings*& st, bool& e) {
        pgHourTableGetCellFormat(s, c, r, f, st, e);
    };
    // The template must be set up before CreatePage runs.
    PrepareTemplate();
    CreatePage();
}

TReportFrame::~TReportFrame() = default;

void TReportFrame::PrepareTemplate()
{
    const TZentavo* root = GetZentavo();
    // Rebuilt on each call so a part follows the current currency format and grid font.
    const TReportColumns columns = ReportTemplateColumns(root->CurrencyGridFormat());
    pgHourTable->SetColCount(columns.Count());
    // The header row plus one data row.
    pgHourTable->SetRowCount(2);
    pgHourTable->SetColumnHeaders(columns.Headers);
    pgHourTable->SetValueNames(columns.ValueNames);
    pgHourTable->SetFormats(columns.Formats);
    for (int c = 0; c < columns.Count(); ++c)
        pgHourTable->SetColWidths(c, columns.Widths[size_t(c)]);
    QFont font(root->GridFontName());
    if (root->GridFontSize() > 0)  // 0 until the program has chosen its default size
        font.setPointSize(root->GridFontSize());
    pgHourTable->setFont(font);
    pgHourTable->Loaded();
}

void TReportFrame::ClearReport()
{
    // Deleting the widgets leaves the fTables keys dangling, so the map is cleared as well.
    for (QObject* object : fObjects)
        delete object;
    fObjects.clear();
    fTables.clear();
    fContent.Entries.clear();
    fPanelPositionTop = 0;
}

void TReportFrame::SetupTable(TFloatGridEx* Grid)
{
    // The grid's current columns are read back, reshaped by the options and written again; widths
    // are read first because merging the in and out columns lowers the count.
    TReportColumns columns;
    columns.Headers = Grid->ColumnHeaders().ToStringList();
    columns.ValueNames = Grid->ValueNames().ToStringList();
    columns.Formats = Grid->Formats().ToStringList();
    for (int c = 0; c < Grid->ColCount(); ++c)
        columns.Widths.push_back(Grid->ColWidths(c));
    SetupReportColumns(columns, Options, GetZentavo()->DecimalResolution());
    Grid->SetColCount(columns.Count());
    Grid->SetColumnHeaders(columns.Headers);
    Grid->SetValueNames(columns.ValueNames);
    Grid->SetFormats(columns.Formats);
    for (int c = 0; c < columns.Count(); ++c)
        Grid->SetColWidths(c, columns.Widths[size_t(c)]);
}

TReportLabel* TReportFrame::PlaceHeading(const TReportHeading& Heading)
{
    auto* label = new TReportLabel(Heading.Text, Panel1);
    label->Tag = Heading.Tag;
    QFont font(Heading.FontName);
    font.setPointSize(Heading.PointSize);
    font.setBold(Heading.Bold);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, ColorToQColor(Heading.Color));
    label->setPalette(pal);
    label->move(ScaleDPI(TemplateLeft), fPanelPositionTop);
    label->adjustSize();
    label->show();
    // The gap below is 2 px, scaled unless the heading asks for an unscaled one.
    fPanelPositionTop += label->height() + (Heading.ScaledGap ? ScaleDPI(2) : 2);
    return label;
}

TFloatGridEx* TReportFrame::PlaceTable(const TReportTable& Table)
{
    auto* grid = new TFloatGridEx(Panel1);
    grid->BeginUpdate();
    // Font, style, colour and date format are set again after copying.
    pgHourTable->Replicate(grid, {roPosition, roEvents, roProperties});
    grid->setFont(pgHourTable->font());
    grid->setFrameShape(QFrame::NoFrame);
    grid->SetDrawingStyle(gdsGradient);
    grid->SetFixedColor(ColorToQColor(GradientColor));
    grid->SetScrollBars(ssNone);
    grid->SetDefaultDateTimeFormat(pgHourTable->DefaultDateTimeFormat());
    // Overview tables get no selection shading and their own colour handler.
    grid->SetSelectionLumaOffset(Table.Kind == rtOverview ? 0 : -20);
    if (Table.Kind == rtOverview)
        grid->OnGetCellColor = [this](QObject* s, int c, int r, TColor& color) { pgReportGetCellColor(s, c, r, color); };
    grid->Title = Table.Title;
    grid->Period = Table.Period;
    grid->IsBudget = Table.IsBudget;
    grid->Client = Table.Client;
    grid->Contact = Table.Contact;
    // Registered before the cells are written so the colour and format handlers find the table
    // while drawing.
    fTables.insert(grid, &Table);

    // The headers each part changes, then the options' reshaping.
    TReportColumns headers = ReportTemplateColumns(GetZentavo()->CurrencyGridFormat());
    // Renamed before SetupTable so the new headers move with their columns when the options merge
    // or drop columns.
    if (Table.Kind == rtOverview)
    {
        headers.Headers[3] = QStringLiteral("Project");
        headers.Headers[4] = QStringLiteral("Status");
    }
    else if (Table.Kind == rtTimeline)
        headers.Headers[2] = QStringLiteral("Project");
    grid->SetColumnHeaders(headers.Headers);
    SetupTable(grid);
    // Column formats the table changed itself (the budget table blanks a column).
    grid->SetFormats(Table.Columns.Formats);

    const int rows = Table.RowCount();
    grid->SetRowCount(rows);
    grid->WriteHeaders();
    // Separator rows are 3 px high, scaled except in overview tables.
    const bool scaled = Table.Kind != rtOverview;
    for (int r = 1; r < rows; ++r)
    {
        // Grid row r maps to Rows[r - 1]; each row must hold a cell for every column.
        const TReportRow& row = *Table.RowAt(r);
        for (int c = 0; c < Table.Columns.Count(); ++c)
            grid->SetCells(c, r, row.Cells[c]);
        if (row.Activity)
            grid->SetCellIDP(0, r, const_cast<TZentavoActivity*>(row.Activity));
        if (row.NotApplicable)
            grid->SetCellID(1, r, -2);
        grid->SetRowHeights(r, row.Kind == rrSeparator ? (scaled ? ScaleDPI(3) : 3) : grid->DefaultRowHeight());
    }
    FitColumns(grid, Table);
    // The whole table fits the report area as shown: the description gives up the room the
    // figures need, so that "Total" is not left beyond the right edge.
    const int description = grid->GetSafeValueIndex(QStringLiteral("Description"));
    // The viewport width only means something once the scroll box is shown.
    if (description >= 0 && grid->ColWidths(description) > 0 && ScrollBox1->isVisible())
    {
        const QScrollBar* bar = ScrollBox1->verticalScrollBar();
        // If the vertical bar is not yet visible its width is still held back, since the growing
        // stack may bring it in.
        const int available = ScrollBox1->viewport()->width() - pgHourTable->x() - ScaleDPI(TemplateLeft) -
                              (bar->isVisible() ? 0 : bar->sizeHint().width());
        int total = 0;
        for (int c = 0; c < grid->ColCount(); ++c)
            total += std::max(0, grid->ColWidths(c)) + grid->GridLineWidth();
        const int excess = total - available;
        // With 900 px available and 1000 px of columns, a 300 px description drops to 200 px,
        // never below 120 scaled px.
        if (excess > 0)
            grid->SetColWidths(description, std::max(ScaleDPI(120), grid->ColWidths(description) - excess));
    }
    grid->move(pgHourTable->x(), fPanelPositionTop);
    grid->EndUpdate();
    grid->UpdateSize();
    grid->show();
    // The next entry starts 10 scaled px below the table.
    fPanelPositionTop += grid->height() + ScaleDPI(10);
    return grid;
}

void TReportFrame::PlaceEntries(size_t First)
{
    // Starting at First lets a part be appended without rebuilding the widgets already placed.
    for (size_t i = First; i < fContent.Entries.size(); ++i)
    {
        const TReportContent::TEntry& e = fContent.Entries[i];
        if (e.Heading)
            fObjects.push_back(PlaceHeading(*e.Heading));
        else
            fObjects.push_back(PlaceTable(*e.Table));
    }
    // The scroll box shows the whole stack.
    int width = 0;
    for (QObject* object : fObjects)
        if (auto* w = qobject_cast<QWidget*>(object))
            width = std::max(width, w->x() + w->width());
    // Sized to the widest widget plus the left margin and to the stack's height plus a bottom
    // margin.
    Panel1->resize(width + ScaleDPI(TemplateLeft), fPanelPositionTop + ScaleDPI(10));
}

void TReportFrame::BuildPart(void (TReportBuilder::*Part)(TReportContent&))
{
    DisplayUsers = Options.ShowUserNames;
    PrepareTemplate();
    // The index is taken before the builder appends, so only this part's entries are placed.
    const size_t first = fContent.Entries.size();
    TReportBuilder builder(*GetZentavo(), Options);
    (builder.*Part)(fContent);
    PlaceEntries(first);
}

void TReportFrame::UpdateOverViews()
{
    BuildPart(&TReportBuilder::BuildOverviews);
}

void TReportFrame::UpdateDetails()
{
    BuildPart(&TReportBuilder::BuildDetails);
}

void TReportFrame::UpdateChrono()
{
    BuildPart(&TReportBuilder::BuildTimeline);
}

void TReportFrame::FillRenderData(TTreeFilerNode* Node)
{
    FillReportRenderData(fContent, Node);
}

void TReportFrame::pgHourTableGetCellColor(QObject* Sender, int Col, int Row, TColor& CellColor)
{
    // Senders not in fTables leave the colour as the grid chose it.
    if (const TReportTable* t = fTables.value(Sender, nullptr))
        CellColor = ReportHourCellColor(*t, Col, Row, CellColor);
}

void TReportFrame::pgReportGetCellColor(QObject* Sender, int Col, int Row, TColor& CellColor)
{
    if (const TReportTable* t = fTables.value(Sender, nullptr))
        CellColor = ReportOverviewCellColor(*t, Col, Row, CellColor);
}

void TReportFrame::pgHourTableGetCellFormat(QObject* Sender, int Col, int Row, QString& FormatString, TGridStrings*&,
                                            bool&)
{
    if (const TReportTable* t = fTables.value(Sender, nullptr))
        FormatString = t->CellFormat(Col, Row, FormatString);
}
