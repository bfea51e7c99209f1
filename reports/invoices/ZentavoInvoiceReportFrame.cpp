/*
 * Builds the invoice report page: a left column with a client check list and collapsible status,
 * text, date and age filters, and a scrolling area that holds four heading-and-grid sections
 * filled from a TInvoiceOverview. A change to any filter control restarts a counting timer. When
 * the timer fires, BuildOverview reads the controls into a TInvoiceReportFilter, rebuilds the
 * overview, refills and stacks the visible sections, and stores the filter back into the invoice
 * list's settings. fUpdating and signal blockers keep control updates made by the code from
 * restarting the timer. Exports and the HTML view write the headings and grids collected in
 * fObjects, so they contain only what the last build showed.
 */
#include "reports/invoices/ZentavoInvoiceReportFrame.h"

#include "reports/invoices/FilterPanel.h"

#include "controls/CheckComboBox.h"
#include "controls/CheckListRows.h"
#include "controls/DTPEx.h"
#include "controls/paint/DPIScaling.h"
#include "grid/GridDialogs.h"
#include "model/Clients.h"
#include "model/Invoices.h"
#include "model/Zentavo.h"
#include "model/ZentavoFolders.h"
#include "platform/core/DateTime.h"
#include "platform/core/CountingTimer.h"
#include "platform/core/Exception.h"
#include "platform/core/MathUtil.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Colour of the fixed header row of all four grids, handed to SetFixedColor.
constexpr TColor GradientColor = 0xA6A6B9;
// Marks a client row as a deleted client that invoices keep (its number may be a live one's).
constexpr int DeletedClientRole = Qt::UserRole + 1;
// Object names of the four grids, indexed the same way as Headings, Tables and fOverview.Tables.
const char* const TableNames[4] = {"fgInvoicesOpen", "fgInvoicesDraft", "fgInvoicesPaid", "fgInvoicesRejected"};

// Makes a coloured strip with a horizontal layout and DPI-scaled margins; callers add their
// buttons through bar->layout().
QFrame* Bar(QWidget* Parent, TColor Color)
{
    auto* bar = new QFrame(Parent);
    // Without auto fill the palette's Window colour set below would not be painted.
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, ColorToQColor(Color));
    bar->setPalette(pal);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(ScaleDPI(8), ScaleDPI(6), ScaleDPI(8), ScaleDPI(6));
    return bar;
}

// Only changes the palette; the widget paints it only when autoFillBackground is on, as pnlReport
// sets just before calling this.
void SetBackground(QWidget* Widget, const QColor& Color)
{
    QPalette pal = Widget->palette();
    pal.setColor(QPalette::Window, Color);
    Widget->setPalette(pal);
}

}  // namespace

// Lays out both columns, creates the four sections hidden and wires every filter control to
// cbFilterChanged and the client list to clbClientsClickCheck; nothing is filled until Initialize
// runs.
TInvoiceReportFrame::TInvoiceReportFrame(QWidget* Parent) : QFrame(Parent)
{
    setObjectName(QStringLiteral("InvoiceReportFrame"));
    const TZentavo* root = GetZentavo();
    auto* main = new QHBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    // Left column: clients and the collapsible filters.
    auto* left = new QWidget(this);
    // Fixed width, so all extra width goes to the report area, which is added with stretch 1.
    left->setFixedWidth(ScaleDPI(240));
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(ScaleDPI(8), ScaleDPI(8), ScaleDPI(8), 0);
    auto* header = new QLabel(QStringLiteral("Report filters"), left);
    QFont hf = header->font();
    hf.setPointSize(12);
    hf.setBold(true);
    header->setFont(hf);
    inner->addWidget(header);
    inner->addWidget(new QLabel(QStringLiteral("Clients"), left));
    clbClients = new QListWidget(left);
    clbClients->setObjectName(QStringLiteral("clbClients"));
    QFont cf = clbClients->font();
    cf.setPointSize(9);
    clbClients->setFont(cf);
    clbClients->setUniformItemSizes(true);
    // itemChanged fires for every change of item data, not only for check toggles, so Initialize
    // blocks the list's signals while it adds rows.
    connect(clbClients, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { clbClientsClickCheck(item); });
    inner->addWidget(clbClients, 1);

    pnlFilters = new TFilterPanel(left);
    // Reset clears the stored filter and reloads the controls from it (see FilterLabelClick).
    pnlFilters->OnReset = [this] { FilterLabelClick(); };
    // The panel's parts are exposed under these member names.
    pnlFilterHeader = pnlFilters->Header;
    btnFilterToggle = pnlFilters->Toggle;
    FilterLabel = pnlFilters->Label;
    pnlFilterBody = pnlFilters->Body;
    auto* body = new QVBoxLayout(pnlFilterBody);
    body->setContentsMargins(0, 0, 0, 0);
    body->addWidget(new QLabel(QStringLiteral("Filter on status"), pnlFilterBody));
    clbFilterStatus = new TCheckComboBox(pnlFilterBody);
    clbFilterStatus->setObjectName(QStringLiteral("clbFilterStatus"));
    clbFilterStatus->SetItems({QStringLiteral("Draft"), QStringLiteral("Submitted"), QStringLiteral("Approved"),
                               QStringLiteral("Paid"), QStringLiteral("Rejected")});
    clbFilterStatus->OnChange = [this](QObject*) { cbFilterChanged(); };
    body->addWidget(clbFilterStatus);
    body->addWidget(new QLabel(QStringLiteral("Filter on text"), pnlFilterBody));
    edFilterText = new QLineEdit(pnlFilterBody);
    edFilterText->setObjectName(QStringLiteral("edFilterText"));
    edFilterText->setPlaceholderText(QStringLiteral("Enter search text..."));
    // textEdited fires only for typing, so setText in SetFilterControls does not restart the
    // timer.
    connect(edFilterText, &QLineEdit::textEdited, this, [this] { cbFilterChanged(); });
    body->addWidget(edFilterText);
    // Captures body by reference; the lambda is called only inside the constructor, while body is
    // alive.
    auto picker = [&](const QString& caption, const QString& name) {
        body->addWidget(new QLabel(caption, pnlFilterBody));
        auto* p = new TDateTimePickerEx(pnlFilterBody);
        p->setObjectName(name);
        p->SetShowCheckbox(true);
        p->OnChange = [this](QWidget*) { cbFilterChanged(); };
        body->addWidget(p);
        return p;
    };
    dtFrom = picker(QStringLiteral("From date"), QStringLiteral("dtFrom"));
    dtToDate = picker(QStringLiteral("To date"), QStringLiteral("dtToDate"));
    cbFilterOlderYear = new QCheckBox(QStringLiteral("Hide invoices older than one year"), pnlFilterBody);
    cbFilterOlderYear->setObjectName(QStringLiteral("cbFilterOlderYear"));
    // clicked, unlike toggled, is not raised by setChecked, so only user clicks restart the timer.
    connect(cbFilterOlderYear, &QCheckBox::clicked, this, [this] { cbFilterChanged(); });
    body->addWidget(cbFilterOlderYear);
    inner->addWidget(pnlFilters);
    inner->addSpacing(ScaleDPI(8));
    leftLayout->addLayout(inner, 1);

    QFrame* leftBar = Bar(left, 0x55585C);
    btnCloseReport = new QPushButton(QStringLiteral("Close report"), leftBar);
    btnCloseReport->setObjectName(QStringLiteral("JvTransparentButton2"));
    connect(btnCloseReport, &QPushButton::clicked, this, [this] { JvTransparentButton2Click(); });
    leftBar->layout()->addWidget(btnCloseReport);
    leftLayout->addWidget(leftBar);
    main->addWidget(left);

    // Report area: four sections over a bottom bar.
    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    ScrollBox1 = new QScrollArea(right);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    // The report widget keeps the size BuildOverview gives it, and the scroll area scrolls over
    // that size.
    ScrollBox1->setWidgetResizable(false);
    pnlReport = new QWidget;
    pnlReport->setAutoFillBackground(true);
    SetBackground(pnlReport, Qt::white);
    ScrollBox1->setWidget(pnlReport);
    rightLayout->addWidget(ScrollBox1, 1);

    // A grid font size of zero or less keeps the font's default point size.
    QFont gridFont(root->GridFontName());
    if (root->GridFontSize() > 0)
        gridFont.setPointSize(root->GridFontSize());
    const QStringList headers = InvoiceOverviewHeaders();
    const QStringList formats = InvoiceOverviewFormats(root->CurrencyGridFormat());
    const std::vector<int> widths = InvoiceOverviewWidths();
    // Section i consists of Headings[i], Tables[i], TableNames[i] and fOverview.Tables[i].
    for (int i = 0; i < 4; ++i)
    {
        auto* heading = new TReportLabel(pnlReport);
        heading->Tag = 1;
        QFont f(QStringLiteral("Segoe UI"));
        f.setPointSize(12);
        heading->setFont(f);
        // Hidden until FillInvoiceTable finds its table visible.
        heading->hide();
        Headings[i] = heading;
        auto* grid = new TFloatGridEx(pnlReport);
        grid->setObjectName(QLatin1String(TableNames[i]));
        grid->hide();
        grid->setFont(gridFont);
        grid->SetFixedCols(0);
        // One fixed row holds the column headers, so data rows start at row 1, matching
        // FillInvoiceTable's r + 1 and GetCellFormat's Row - 1.
        grid->SetFixedRows(1);
        grid->SetDefaultRowHeight(18);
        grid->SetMayEdit(false);
        grid->SetMayAddDelRows(false);
        grid->SetMayAddDelCols(false);
        // Auto sizing with no scroll bars makes each grid as large as its contents; BuildOverview
        // reads those sizes to stack the sections.
        grid->SetAutoSizeWidth(true);
        grid->SetAutoSizeHeight(true);
        grid->SetDefaultDateTimeFormat(QStringLiteral("dd-mm-yyyy"));
        grid->SetDrawingStyle(gdsGradient);
        grid->SetFixedColor(ColorToQColor(GradientColor));
        grid->SetScrollBars(ssNone);
        grid->setFrameShape(QFrame::NoFrame);
        grid->SetColCount(int(headers.size()));
        // A placeholder count: FillInvoiceTable sets the real count, the header plus one row per
        // overview row.
        grid->SetRowCount(2);
        grid->SetColumnHeaders(headers);
        grid->SetValueNames(InvoiceOverviewValueNames());
        grid->SetFormats(formats);
        for (int c = 0; c < int(widths.size()); ++c)
            grid->SetColWidths(c, widths[size_t(c)]);
        grid->Loaded();
        // Both callbacks go to the frame, which finds the section by comparing the sender with
        // Tables.
        grid->OnGetCellColor = [this](QObject* s, int c, int r, TColor& color) { GetCellColor(s, c, r, color); };
        grid->OnGetCellFormat = [this](QObject* s, int c, int r, QString& f, TGridStrings*&, bool&) {
            GetCellFormat(s, c, r, f);
        };
        Tables[i] = grid;
    }

    QFrame* rightBar = Bar(right, 0x3D3D4D);
    rightBar->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding));
    btnHTML = new QPushButton(QStringLiteral("HTML"), rightBar);
    btnHTML->setObjectName(QStringLiteral("btnHTML"));
    connect(btnHTML, &QPushButton::clicked, this, [this] { btnHTMLClick(); });
    btnExport = new QPushButton(QStringLiteral("Export"), rightBar);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });
    rightBar->layout()->addWidget(btnHTML);
    rightBar->layout()->addWidget(btnExport);
    rightLayout->addWidget(rightBar);
    main->addWidget(right, 1);

    // Rebuilds 200 ms after the last change: 50 ms ticks, acting at the fourth.
    tmUpdate = new TCountingTimer(50, 4, [this] { tmUpdateTimer(); }, this);
    // Passes the path to BrowseURLOrTell by default; tests can replace it.
    OnOpenFile = [this](const QString& FileName) { return BrowseURLOrTell(this, FileName, false); };
}

TInvoiceReportFrame::~TInvoiceReportFrame() = default;

void TInvoiceReportFrame::Initialize()
{
    // The guard keeps fUpdating true for the whole method, including the build, and restores the
    // old value on every exit.
    QScopedValueRollback<bool> guard(fUpdating, true);
    {
        // Without the blocker each added row would raise itemChanged and call
        // clbClientsClickCheck.
        const QSignalBlocker block(clbClients);
        clbClients->clear();
        // Row 0 is "[Select all]"; CurrentFilter starts at row 1, so it is never taken as a
        // client. Row 1, "[No client]", carries an empty number so invoices without a client can
        // be chosen.
        AddCheckRow(clbClients, QStringLiteral("[Select all]"), true);
        AddCheckRow(clbClients, QStringLiteral("[No client]"), true, QString());
        const TZentavoClientList* clients = GetZentavo()->Clients();
        for (int i = 0; i < clients->Count(); ++i)
            AddCheckRow(clbClients, clients->Items(i)->DisplayText(), true, clients->Items(i)->Number());
        // Then the deleted clients that invoices keep, each once, as the invoices name them.
        QSet<QString> kept;
        // The set adds each deleted client only once: three invoices of the same deleted client
        // give a single row.
        for (const TZentavoInvoice* invoice : *GetZentavo()->Invoices()) {
            if (!invoice->ClientDeleted() || kept.contains(invoice->ClientNumber()))
                continue;
            kept.insert(invoice->ClientNumber());
            // The text comes from the invoice's persistent copy of the client, in the client
            // list's display mode, so it reads like the live rows.
            const QString text = invoice->PersistentClient()->DisplayText(clients->DisplayMode());
            // The role sends this number to DeletedClientNumbers rather than ClientNumbers, so a
            // number that a live client now uses is kept apart.
            AddCheckRow(clbClients, text + QStringLiteral(" (deleted)"), true, invoice->ClientNumber())
                ->setData(DeletedClientRole, true);
        }
        // Every row gets the same height, 15 scaled pixels plus 2, which suits
        // setUniformItemSizes.
        for (int i = 0; i < clbClients->count(); ++i)
            clbClients->item(i)->setSizeHint(QSize(0, ScaleDPI(15) + 2));
    }
    // The stored filter is shown first, so the first build already uses it.
    LoadReportFilterSettings();
    BuildOverview();
}

// Writes every filter control from Filter without triggering a rebuild. It sets fUpdating, blocks
// the signals of four controls and detaches the status box's OnChange callback while the checks
// are set.
void TInvoiceReportFrame::SetFilterControls(const TInvoiceReportFilter& Filter)
{
    QScopedValueRollback<bool> guard(fUpdating, true);
    const QSignalBlocker b1(edFilterText), b2(cbFilterOlderYear), b3(dtFrom), b4(dtToDate);
    // The callback is saved, cleared for the loop and put back afterwards, so setting the checks
    // raises no change.
    const auto onChange = clbFilterStatus->OnChange;
    clbFilterStatus->OnChange = nullptr;
    for (int i = 0; i < clbFilterStatus->Count(); ++i)
        clbFilterStatus->SetChecked(i, (Filter.StatusMask & (1 << i)) != 0);
    clbFilterStatus->OnChange = onChange;
    edFilterText->setText(Filter.Text);
    dtFrom->SetDateTime(Filter.From);
    dtFrom->SetChecked(Filter.FromChecked);
    dtToDate->SetDateTime(Filter.To);
    dtToDate->SetChecked(Filter.ToChecked);
    cbFilterOlderYear->setChecked(Filter.HideOlderThanYear);
}

// Reads the invoice list's stored filter string into the controls. ApplyFilterState and
// FilterLabelClick store an empty string when there is no filter.
void TInvoiceReportFrame::LoadReportFilterSettings()
{
    SetFilterControls(TInvoiceReportFilter::FromSettings(GetZentavo()->Invoices()->ReportFilterSettings(), Now()));
}

TInvoiceReportFilter TInvoiceReportFrame::CurrentFilter() const
{
    TInvoiceReportFilter f;
    bool all = true;
    // Starts at 1 to skip "[Select all]". Any unchecked row makes HasClientFilter true; with every
    // row checked the number sets are still filled, but HasClientFilter stays false.
    for (int i = 1; i < clbClients->count(); ++i)
    {
        const QListWidgetItem* item = clbClients->item(i);
        if (item->checkState() == Qt::Checked)
            (item->data(DeletedClientRole).toBool() ? f.DeletedClientNumbers : f.ClientNumbers)
                .insert(item->data(Qt::UserRole).toString());
        else
            all = false;
    }
    f.HasClientFilter = !all;
    f.StatusMask = 0;
    for (int i = 0; i < clbFilterStatus->Count(); ++i)
        if (clbFilterStatus->Checked(i))
            f.StatusMask |= 1 << i;
    f.Text = edFilterText->text();
    f.FromChecked = dtFrom->Checked();
    // Trunc drops the time, so the filter compares whole days.
    f.From = Trunc(dtFrom->DateTime());
    f.ToChecked = dtToDate->Checked();
    f.To = Trunc(dtToDate->DateTime());
    f.HideOlderThanYear = cbFilterOlderYear->isChecked();
    return f;
}

void TInvoiceReportFrame::BuildOverview()
{
    // FillInvoiceTable appends each visible section, so the list is cleared before the loop
    // refills it.
    fObjects.clear();
    const TInvoiceReportFilter filter = CurrentFilter();
    fOverview.Build(*GetZentavo()->Invoices(), filter, Now());
    int top = ScaleDPI(10);
    int width = 0;
    for (int i = 0; i < 4; ++i)
    {
        // Runs for every index, including hidden tables, so a section that the new filter empties
        // is hidden as well.
        FillInvoiceTable(i);
        if (!fOverview.Tables[i].Visible())
            continue;
        Headings[i]->move(ScaleDPI(10), top);
        top += Headings[i]->height() + ScaleDPI(2);
        Tables[i]->move(ScaleDPI(10), top);
        // Each section ends 5 pixels plus 10 scaled pixels below its grid. Where ScaleDPI(n) is n,
        // a 20-pixel heading and a 100-pixel grid starting at 10 put the grid at 32 and the next
        // section at 147.
        top += Tables[i]->height() + 5 + ScaleDPI(10);
        width = std::max(width, Tables[i]->x() + Tables[i]->width());
    }
    // Becomes the scroll extent; with no visible table it is 10 by 10 scaled pixels.
    pnlReport->resize(width + ScaleDPI(10), top);
    // Runs after the build, so the stored settings and the panel's active mark match what is
    // shown.
    ApplyFilterState(filter);
}

// Copies one overview table into its grid and shows it, or hides the heading and grid when the
// table is not visible; visible sections are appended to fObjects in index order.
void TInvoiceReportFrame::FillInvoiceTable(int Index)
{
    const TInvoiceOverviewTable& table = fOverview.Tables[Index];
    TFloatGridEx* grid = Tables[Index];
    QLabel* heading = Headings[Index];
    if (!table.Visible())
    {
        heading->hide();
        grid->hide();
        return;
    }
    heading->setText(table.Heading);
    heading->adjustSize();
    grid->BeginUpdate();
    // One extra row for the fixed header row.
    grid->SetRowCount(int(table.Rows.size()) + 1);
    grid->WriteHeaders();
    for (int r = 0; r < int(table.Rows.size()); ++r)
    {
        const auto& row = table.Rows[size_t(r)];
        for (int c = 0; c < int(row.Cells.size()); ++c)
            grid->SetCells(c, r + 1, row.Cells[c]);
        // Separator rows are 3 pixels high; GetCellFormat also gives them the "$" format.
        grid->SetRowHeights(r + 1, row.Kind == TInvoiceOverviewTable::rkSeparator ? 3 : grid->DefaultRowHeight());
    }
    grid->EndUpdate();
    // Resizes the auto-sizing grid after the bulk update, so BuildOverview reads its new height.
    grid->UpdateSize();
    heading->show();
    grid->show();
    // Heading before grid: exports write the objects in this order.
    fObjects.push_back(heading);
    fObjects.push_back(grid);
}

void TInvoiceReportFrame::ApplyFilterState(const TInvoiceReportFilter& Filter)
{
    TZentavoInvoiceList* invoices = GetZentavo()->Invoices();
    // An inactive filter stores an empty string, so the next LoadReportFilterSettings starts from
    // FromSettings' default.
    if (Filter.IsActive())
    {
        pnlFilters->SetActive(true);
        invoices->SetReportFilterSettings(Filter.SettingsString());
    }
    else
    {
        pnlFilters->SetActive(false);
        invoices->SetReportFilterSettings(QString());
    }
}

void TInvoiceReportFrame::clbClientsClickCheck(QListWidgetItem* Item)
{
    // Ignores item changes that Initialize or SetFilterControls make.
    if (fUpdating)
        return;
    // The item goes to HandleSelectAllChange before the rebuild is scheduled; each further click
    // restarts the timer and delays the rebuild.
    HandleSelectAllChange(clbClients, Item);
    tmUpdate->Start();
}

void TInvoiceReportFrame::cbFilterChanged()
{
    if (!fUpdating)
        tmUpdate->Start();
}

// Runs when tmUpdate reaches its count.
void TInvoiceReportFrame::tmUpdateTimer()
{
    BuildOverview();
}

void TInvoiceReportFrame::FilterLabelClick()
{
    // The rebuild happens later on the timer, after the controls below have been reset, and it
    // then stores the reset filter. The client checks are left as they are.
    tmUpdate->Start();
    GetZentavo()->Invoices()->SetReportFilterSettings(QString());
    LoadReportFilterSettings();
}

void TInvoiceReportFrame::btnFilterToggleClick()
{
    pnlFilters->SetExpanded(!pnlFilters->Expanded());
}

// Returns the name actually written. Exceptions from writing reach the caller; btnExportClick
// catches Exception.
QString TInvoiceReportFrame::ExportTo(QString FileName, int FilterIndex)
{
    static const char* const extensions[3] = {".csv", ".txt", ".html"};
    // An index out of range is clamped: 5 becomes 2 (HTML) and -1 becomes 0 (CSV).
    FilterIndex = std::clamp(FilterIndex, 0, 2);
    // Only a name without a suffix gets the format's extension: "report" with index 1 becomes
    // "report.txt". A name with any suffix is kept as given.
    if (QFileInfo(FileName).suffix().isEmpty())
        FileName += QLatin1String(extensions[FilterIndex]);
    std::unique_ptr<TExportFileDocument> document;
    if (FilterIndex == 0)
        document = std::make_unique<TCSVDocument>();
    else if (FilterIndex == 1)
        document = std::make_unique<TCSVDocument>(QStringLiteral("\t"));
    else
        document = std::make_unique<THTMLDocument>();
    // Writes fObjects, the sections shown by the last BuildOverview.
    document->Execute(fObjects);
    document->SaveToFile(FileName);
    return FileName;
}

void TInvoiceReportFrame::btnHTMLClick()
{
    // Always writes export.html in the data folder.
    const QString fileName = QDir(GetDataFolder()).filePath(QStringLiteral("export.html"));
    try
    {
        THTMLDocument document;
        document.Execute(fObjects);
        document.SaveToFile(fileName);  // replaces an old one atomically
    }
    catch (const Exception& e)
    {
        // On failure the message is shown and nothing is opened.
        GridDialogs().ShowMessage(this, e.Message());
        return;
    }
    if (OnOpenFile)
        OnOpenFile(QLatin1Char('"') + fileName + QLatin1Char('"'));
}

void TInvoiceReportFrame::btnExportClick()
{
    QString fileName;
    int filterIndex = 0;
    const QStringList filters = {QStringLiteral("Comma separated values (*.csv)"),
                                 QStringLiteral("Tab separated values (*.txt)"), QStringLiteral("HTML (*.html)")};
    // Returns false when the dialog is cancelled; filterIndex is the chosen filter's position,
    // which ExportTo maps to a format.
    if (!GridDialogs().SaveFileName(this, QStringLiteral("Export..."), filters, fileName, filterIndex))
        return;
    try
    {
        ExportTo(fileName, filterIndex);
    }
    catch (const Exception& e)
    {
        GridDialogs().ShowMessage(this, e.Message());
    }
}

void TInvoiceReportFrame::JvTransparentButton2Click()
{
    // The invoices page sets OnClose to show its main area again.
    hide();
    if (OnClose)
        OnClose();
}

void TInvoiceReportFrame::GetCellColor(QObject* Sender, int, int Row, TColor& CellColor)
{
    // Only the section whose grid sent the request decides the colour; the current colour is
    // passed in as its default.
    for (int i = 0; i < 4; ++i)
        if (Sender == Tables[i])
            CellColor = InvoiceOverviewCellColor(fOverview.Tables[i], Row, CellColor);
}

void TInvoiceReportFrame::GetCellFormat(QObject* Sender, int, int Row, QString& FormatString)
{
    // The range check skips the header row 0 and rows beyond the overview's rows; only separator
    // rows get the "$" format.
    for (int i = 0; i < 4; ++i)
        if (Sender == Tables[i] && Row >= 1 && Row <= int(fOverview.Tables[i].Rows.size())
            && fOverview.Tables[i].Rows[size_t(Row - 1)].Kind == TInvoiceOverviewTable::rkSeparator)
            FormatString = QStringLiteral("$");
}

