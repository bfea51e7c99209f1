/*
 * THourTable shows one project's activities in a float grid, one row per activity, with a button
 * bar and a collapsible totals grid below it. FillHourTable builds pgHourTableList from the
 * project, so that grid row r shows list entry r - 1, and WriteRow copies each activity into its
 * cells. Edits come back through HourTableChanged for one cell and through HourTableChangedRange
 * and StoreRow for ranges. Each is checked by the invoice guard and the calendar rules and then
 * written into the activity, after which the row is rewritten from it. Model notifications reach
 * ModelChanged: changes that free objects empty the rows through DropRows, and RebuildIfStale
 * fills them again later, while other changes ask RefreshTable for a refill, either at once or
 * through a counting timer. Totals are summed from the row list by UpdateTotals and shown by
 * FillTotalsRows, and LayoutColumns gives the description column whatever width the other columns
 * leave, sizing the totals grid to match.
 */
#include "app/mainwindow/HourTable.h"

#include "app/projects/ProjectPanelRules.h"
#include "grid/GridDialogs.h"

#include "controls/paint/DPIScaling.h"
#include "model/CloudSettings.h"
#include "model/Projects.h"
#include "model/ZentavoHelpers.h"
#include "model/Zentavo.h"
#include "platform/Colors.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/core/NumberText.h"
#include "reports/invoices/ZentavoCreateInvoice.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace HourTable;

namespace {

// Value names of the hour grid's columns. Cells are read and written by these names, so the
// accessors keep working when the optional User and Invoice columns change the column count.
const QString kStartDate = QStringLiteral("StartDate");
const QString kStartTime = QStringLiteral("StartTime");
const QString kEndDate = QStringLiteral("EndDate");
const QString kEndTime = QStringLiteral("EndTime");
const QString kDuration = QStringLiteral("Duration");
const QString kDescription = QStringLiteral("Description");
const QString kStatus = QStringLiteral("Status");
const QString kTask = QStringLiteral("Task");
const QString kPrice = QStringLiteral("Price");
const QString kTotal = QStringLiteral("Total");
const QString kUser = QStringLiteral("User");
const QString kInvoice = QStringLiteral("Invoice");

// The columns whose change alters an activity's moments; HourTableChangedRange checks a range
// against these before asking about a running entry.
const QString kTimeColumns[] = {kStartDate, kStartTime, kEndDate, kEndTime, kDuration};

// Unscaled height of the open totals panel; SetTotalsCollapsed shrinks the panel to the collapse
// button's height instead.
constexpr int TotalsOpenHeight = 117;
// The grid's own row height, kept while the font fits in it.
constexpr int TableRowHeight = 18;

// The grid format of money cells, taken from the model's currency setting; Price uses it as it is
// and Total with an "r" in front.
QString RowCurrencyFormat(TZentavo* Root) { return Root->CurrencyGridFormat(); }

}  // namespace

// Builds the grid, the button bar and the totals panel, routes the grid's hooks to the methods
// below, lays out the columns of no project and subscribes to model changes.
THourTable::THourTable(TZentavo* Root, QWidget* Parent) : QWidget(Parent), fRoot(Root)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(ScaleDPI(4));

    // Column 0 and row 0 are fixed heads: row r, counted from 1, shows pgHourTableList[r - 1].
    pgHourTable = new TFloatGrid(this);
    pgHourTable->setObjectName(QStringLiteral("pgHourTable"));
    pgHourTable->SetFixedCols(1);
    pgHourTable->SetFixedRows(1);
    // The grid adds and removes no rows itself: HourTableModify sends its insert and delete keys
    // to AddActivity and DeleteActivities.
    pgHourTable->SetMayAddDelRows(false);
    // Heads select their column or row; a header border sizes its column.
    pgHourTable->SetOptions(pgHourTable->Options() + TGridOptions{goFixedColClick, goFixedRowClick, goColSizing});
    // A bar with nothing to scroll stays in place, disabled, so the columns never jump.
    pgHourTable->SetDisableInactiveScrollbars(true);
    layout->addWidget(pgHourTable, 1);

    auto* buttons = new QHBoxLayout();
    btnAdd = new QPushButton(QStringLiteral("Add"), this);
    btnAdd->setToolTip(QStringLiteral("Activities can be added by this button.~Add activity"));
    btnDelete = new QPushButton(QStringLiteral("Delete"), this);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setToolTip(QStringLiteral("Closes the selected activities by setting the status to closed.~Close activity"));
    btnCloseAll = new QPushButton(QStringLiteral("Close all"), this);
    btnCloseAll->setToolTip(
        QStringLiteral("Closes all the open activities by setting the status to closed.~Close all activities"));
    btnShowInactive = new QPushButton(QStringLiteral("Show inactive"), this);
    btnShowInactive->setCheckable(true);
    btnShowInactive->setToolTip(QStringLiteral("Toggles between showing or hiding closed activities.~Show inactive"));
    lblProjectTime = new QLabel(this);
    lblProjectTime->setObjectName(QStringLiteral("lblProjectTime"));
    btnMakeInvoice = new QPushButton(QStringLiteral("Make invoice"), this);
    btnMakeInvoice->setObjectName(QStringLiteral("btnMakeInvoice"));
    // Hidden until invoices are in use; UpdateMakeInvoice sets whether it is visible and enabled.
    btnMakeInvoice->hide();
    for (QPushButton* b : {btnAdd, btnDelete, btnClose, btnCloseAll, btnShowInactive})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(btnMakeInvoice);
    buttons->addWidget(lblProjectTime);
    layout->addLayout(buttons);
    // Kept so that ReplaceActivityBar can insert a frame right after the bar and hide the bar's
    // widgets.
    pnlActivityBar = buttons;

    CreateTotals();
    layout->addWidget(pnlTotals);

    connect(btnAdd, &QPushButton::clicked, this, [this] { AddActivity(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteActivities(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { CloseActivities(); });
    connect(btnCloseAll, &QPushButton::clicked, this, [this] { CloseAllActivities(); });
    connect(btnShowInactive, &QPushButton::clicked, this, [this] { ToggleShowInactive(); });
    connect(btnMakeInvoice, &QPushButton::clicked, this, [this] { MakeInvoice(); });

    // The refill comes on the fourth tick, about a second after the last request.
    tmUpdateTable = new TCountingTimer(250, 4, [this] { RefreshTable(true); }, this);
    // An open cell editor keeps its text: the refill waits until it closes.
    tmUpdateTable->SetHold([this] { return pgHourTable->AnyEditorOpen() || pgHourTable->BulkChangePending(); });
    // Selection totals are recounted through this timer rather than on every selection change;
    // ShowSelectedTotals stops it again when it runs.
    tmSelectionChanged = new TCountingTimer(250, 1, [this] { ShowSelectedTotals(); }, this);

    // Single-cell edits arrive here. Range edits such as a paste arrive through OnChangedRange,
    // which sets Handled once it has stored the rows itself.
    pgHourTable->OnChanged = [this](QObject*) { HourTableChanged(); };
    pgHourTable->OnChangedRange = [this](QObject*, const TGridRect& Range, TFloatGridChangedState, bool& Handled) {
        HourTableChangedRange(Range, Handled);
    };
    pgHourTable->OnGetCellFormat = [this](QObject*, int Col, int Row, QString& Format, TGridStrings*& Strings,
                                          bool& Enabled) { HourTableGetCellFormat(Col, Row, Format, Strings, Enabled); };
    pgHourTable->OnGetCellColor = [this](QObject*, int Col, int Row, TColor& Color) {
        HourTableGetCellColor(Col, Row, Color);
    };
    // Only the end columns of a closed entry get this hint, built from its stored end and clock
    // shift; an empty note leaves the hint unchanged.
    pgHourTable->OnGridCellHint = [this](QObject*, int Col, int Row, QString& Hint) {
        const QString name = ColumnName(Col);
        if (name != kEndTime && name != kEndDate)
            return;
        const TZentavoActivity* a = RowActivity(Row);
        if (a && a->ActiveState() == asInactive) {
            const QString note = ClockChangeNote(a->StoredEndTime(), a->ClockShift());
            if (!note.isEmpty())
                Hint = QStringLiteral("!") + note + QStringLiteral("~Clock change");
        }
    };
    pgHourTable->OnDrawCell = [this](QPainter& Canvas, int Row, int Col, const QRect& Rect, TGridDrawState, bool,
                                     bool& DefaultDraw) { HourTableDrawCell(Canvas, Row, Col, Rect, DefaultDraw); };
    // Clicks on the fixed heads and on the grid's cell buttons share one handler, which ignores
    // the buttons of data cells.
    pgHourTable->OnFixedCellClick = [this](QObject*, int Col, int Row) { HourTableButtonClick(Col, Row); };
    pgHourTable->OnButtonClick = [this](QObject*, int Col, int Row) { HourTableButtonClick(Col, Row); };
    pgHourTable->OnModify = [this](QObject*, int, int, TGridModifyOption Option, bool& DefaultAction) {
        HourTableModify(Option, DefaultAction);
    };
    pgHourTable->OnColumnSized = [this](QObject*, int Index) { HourTableColumnSized(Index); };
    pgHourTable->OnSelectionChanged = [this](QObject*) { tmSelectionChanged->Start(); };

    // The first layout is that of no project: no User column, and an Invoice column only while
    // invoices are in use.
    InitializeHourTable(nullptr);

    // From here on, every model change reaches ModelChanged until the destructor resets the
    // subscription.
    fModelSubscription = ModelNotifier().Subscribe([this](const TZentavoModelChange& Change) { ModelChanged(Change); });
    // A paint of stale rows makes sure their rebuild is on its way.
    pgHourTable->viewport()->installEventFilter(this);
    fgTotals->viewport()->installEventFilter(this);
}

THourTable::~THourTable()
{
    // Unsubscribed first, so that no model change reaches a table that is being destroyed.
    fModelSubscription.Reset();
    // The grids outlive nothing they call back into.
    pgHourTable->OnChanged = nullptr;
    pgHourTable->OnChangedRange = nullptr;
    pgHourTable->OnSelectionChanged = nullptr;
}

// Sorts changes into two kinds. Changes that free model objects may leave row pointers dangling,
// so the rows are dropped; other changes at most schedule a refill. A csProject change with
// caReplacing and no Project counts as a replacement of every project: the shown project's name is
// kept so that RebuildIfStale can find its new copy.
void THourTable::ModelChanged(const TZentavoModelChange& Change)
{
    if (!Change.Frees()) {
        // The end of a replacement: a rebuild put off while it ran is asked for again.
        if (fStale && Change.Subject == csRoot)
            DropRows();
        // Values changed elsewhere (a price change, an invoice, a sync) show once the edits
        // settle; an open cell editor holds the refill until it closes.
        else if (fProject && !fStale && ShowsChange(Change))
            RefreshTable(false);
        return;
    }
    // With no project shown there are no row pointers to lose. A root change still goes through
    // DropRows, so that a name kept from an earlier replacement is looked up again.
    if (!fProject) {
        if (Change.Subject == csRoot)
            DropRows();
        return;
    }
    // The whole model, or every project, may go: the shown one is looked up again by its name.
    const bool replaced = Change.Subject == csRoot
                          || (Change.Subject == csProject && Change.Action == caReplacing && !Change.Project);
    const bool projectGoes = replaced || (Change.Subject == csProject && Change.Object == fProject);
    // Anything freed of the shown project (its entries above all) makes the rows let go; what
    // goes elsewhere (another project's entries, a task, a client) the rows do not point at.
    if (!projectGoes && Change.Project != fProject)
        return;
    // The rows go first. When the project itself goes, the table also forgets fRowsOf, so the next
    // fill does not reuse the old scroll position.
    DropRows();
    if (projectGoes) {
        if (replaced)
            fReplacedProjectName = fProject->Name();
        fProject = nullptr;
        fRowsOf = nullptr;
    }
}

// Decides which changes that free nothing concern the rows on screen: an activity of the shown
// project, the shown project itself, or any list item or settings change, because names and
// settings show in the cells.
bool THourTable::ShowsChange(const TZentavoModelChange& Change) const
{
    switch (Change.Subject) {
    case csActivity:
        return Change.Project == fProject;
    case csProject:
        return Change.Object == fProject;
    case csListItem:  // tasks, statuses and invoices name what the rows show
    case csSettings:
        return true;
    default:
        return false;
    }
}

// Empties the row list at once, so that no cell code reads a pointer that may be freed, and marks
// the table stale; fRebuild.Post asks for the rebuild that runs later.
void THourTable::DropRows()
{
    pgHourTableList.clear();
    fStale = true;
    fRebuild.Post();
}

void THourTable::RebuildIfStale()
{
    // While the model is replaced nothing of it is read; the end of the replacement is told.
    if (!fStale || ModelNotifier().Muted())
        return;
    // Cleared before the refill, so a change that frees rows during FillHourTable marks the table
    // stale again.
    fStale = false;
    // An open editor's row may show another activity after the refill: its text is dropped
    // while no row has an activity.
    if (pgHourTable->EditorMode())
        pgHourTable->SetEditorMode(false);
    // GetByName may find no project of that name, which leaves the table empty through
    // SetSelectedProject(nullptr).
    if (!fProject && !fReplacedProjectName.isEmpty())
        fProject = fRoot->Projects()->GetByName(fReplacedProjectName);
    fReplacedProjectName.clear();
    // Forgetting the cached name makes UpdateTaskList read the project's task names again, since
    // the tasks may have been replaced along with the project.
    fProjectTaskListName.clear();
    if (fProject)
        FillHourTable(fProject, nullptr);
    else
        SetSelectedProject(nullptr);
}

bool THourTable::eventFilter(QObject* Watched, QEvent* Event)
{
    // A paint may come in the middle of the change that freed the rows (a handler repainting at
    // once), when the model still lists what is about to go: the stale rows paint their texts
    // only, and the rebuild runs from the event loop once the change is over.
    if (Event->type() == QEvent::Paint && fStale && !fRebuild.Pending() &&
        (Watched == pgHourTable->viewport() || Watched == fgTotals->viewport()))
        DropRows();
    return QWidget::eventFilter(Watched, Event);
}

// Builds the totals panel: a collapse arrow over a read-only grid of 4 columns and 5 rows. Row 0
// is the header, rows 1 and 2 are budget and spent, row 3 is a thin separator, row 4 is the
// result, and column 3 is a filler that LayoutColumns widens.
void THourTable::CreateTotals()
{
    pnlTotals = new QWidget(this);
    auto* v = new QVBoxLayout(pnlTotals);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    btnTotalsCollapse = new QToolButton(pnlTotals);
    btnTotalsCollapse->setAutoRaise(true);
    btnTotalsCollapse->setArrowType(Qt::DownArrow);
    btnTotalsCollapse->setFixedHeight(ScaleDPI(12));
    connect(btnTotalsCollapse, &QToolButton::clicked, this, [this] { SetTotalsCollapsed(!fTotalsCollapsed); });
    v->addWidget(btnTotalsCollapse, 0, Qt::AlignHCenter);

    fgTotals = new TFloatGrid(pnlTotals);
    fgTotals->setObjectName(QStringLiteral("fgTotals"));
    fgTotals->SetColCount(4);
    fgTotals->SetRowCount(5);
    fgTotals->SetFixedCols(0);
    fgTotals->SetFixedRows(1);
    // The column formats are text, duration, a placeholder currency that TotalsGetCellFormat swaps
    // for the model's currency, and text.
    fgTotals->SetFormats(TGridStrings{"$", "&duration", QStringLiteral("r€ 0.00"), "$"});
    fgTotals->SetValueNames(TGridStrings{"Description", "Duration", "Total", ""});
    fgTotals->SetColumnHeaders(TGridStrings{"", "Duration", "Total", ""});
    fgTotals->SetFixedHeight(ScaleDPI(22));
    const int heights[] = {22, 22, 22, 3, 22};
    for (int r = 0; r < 5; ++r)
        fgTotals->SetRowHeights(r, ScaleDPI(heights[r]));
    const int widths[] = {100, 75, 75, 0};
    for (int c = 0; c < 4; ++c)
        fgTotals->SetColWidths(c, ScaleDPI(widths[c]));
    fgTotals->SetMayEdit(false);
    fgTotals->SetColor(ColorToQColor(0x00FAFAFA));
    fgTotals->SetFixedColor(ColorToQColor(0x00F4F4F4));
    fgTotals->SetDrawingStyle(gdsGradient);
    // Sized to its cells (LayoutColumns), so it never scrolls.
    fgTotals->SetScrollBars(ssNone);
    fgTotals->setFrameShape(QFrame::NoFrame);
    fgTotals->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    fgTotals->OnGetCellFormat = [this](QObject*, int Col, int Row, QString& Format, TGridStrings*&, bool&) {
        TotalsGetCellFormat(Col, Row, Format);
    };
    fgTotals->OnGetCellColor = [this](QObject*, int, int Row, TColor& Color) { TotalsGetCellColor(Row, Color); };
    // Keeps the grid at its origin: once it has scrolled both down and right, it goes back to row
    // 0, column 0, with the handler detached so the reset does not call it again.
    fgTotals->OnTopLeftChanged = [this](QObject*) {
        if (fgTotals->TopRow() > 0 && fgTotals->LeftCol() > 0) {
            auto handler = std::move(fgTotals->OnTopLeftChanged);
            fgTotals->OnTopLeftChanged = nullptr;
            fgTotals->SetTopRow(0);
            fgTotals->SetLeftCol(0);
            fgTotals->OnTopLeftChanged = std::move(handler);
        }
    };
    fgTotals->Loaded();
    v->addWidget(fgTotals, 0, Qt::AlignLeft);
    pnlTotals->setFixedHeight(ScaleDPI(TotalsOpenHeight));
}

// The panel's fixed height follows the state, so the collapsed totals give their room to the hour
// grid, which has the layout's stretch.
void THourTable::SetTotalsCollapsed(bool Value)
{
    fTotalsCollapsed = Value;
    btnTotalsCollapse->setArrowType(Value ? Qt::UpArrow : Qt::DownArrow);
    fgTotals->setVisible(!Value);
    pnlTotals->setFixedHeight(Value ? btnTotalsCollapse->height() : ScaleDPI(TotalsOpenHeight));
}

// Only a real change rebuilds the columns, which adds or removes the Invoice column; the invoice
// button is updated either way.
void THourTable::SetUseInvoices(bool Value)
{
    const bool changed = Value != fUseInvoices;
    fUseInvoices = Value;
    if (changed)
    {
        if (fProject)
            FillHourTable(fProject, nullptr);
        else
            InitializeHourTable(nullptr);
    }
    UpdateMakeInvoice();
}

// A size of zero or less keeps the current point size, and an unchanged font returns before
// anything is rebuilt. Rows are the font's height plus 2 but never below 18: a font 20 pixels high
// gives rows of 22, while one 12 pixels high keeps rows of 18.
void THourTable::SetGridFont(const QString& Name, int PointSize)
{
    QFont f = pgHourTable->font();
    f.setFamily(Name);
    if (PointSize > 0)
        f.setPointSize(PointSize);
    if (f == pgHourTable->font())
        return;
    pgHourTable->setFont(f);
    pgHourTable->SetDefaultRowHeight(std::max(TableRowHeight, QFontMetrics(f).height() + 2));
    // Filled again: the date and time columns are sized to the font's widest texts.
    SetSelectedProject(fProject);
}

void THourTable::UpdateMakeInvoice()
{
    // Visible whenever invoices are in use, and enabled only when the shown project can be
    // invoiced.
    btnMakeInvoice->setVisible(fUseInvoices);
    btnMakeInvoice->setEnabled(fProject && fProject->IsInvoiceable());
}

// Returns false when there is no project, the project cannot be invoiced, the model has no invoice
// list, or MakeInvoiceFrom declines.
bool THourTable::MakeInvoice()
{
    if (!fProject || !fProject->IsInvoiceable() || !fRoot->Invoices())
        return false;
    TZentavoActivityList list;
    const TGridRect s = pgHourTable->Selection();
    // A selection that still touches the header row (Top or Bottom of 0) counts as none, and every
    // listed activity is invoiced.
    if (s.Top <= 0 || s.Bottom <= 0)
    {
        for (TZentavoActivity* a : pgHourTableList)
            list.Add(a);
    }
    else
        for (int r : SelectedActivityRows())
            list.Add(RowActivity(r));
    QString number;
    if (!MakeInvoiceFrom(fRoot, list, true, window(), number))
        return false;
    // The immediate refill shows what MakeInvoiceFrom changed in the activities; only then are the
    // floating window and the caller told.
    Modified = true;
    RefreshTable(true);
    if (OnRefreshFloating)
        OnRefreshFloating(false);
    if (OnInvoiceCreated)
        OnInvoiceCreated(number);
    return true;
}

// With a project, the table is filled from it. With none, the rows and fRowsOf are cleared, the
// columns of no project are built, only the header row stays and the totals show zero.
void THourTable::SetSelectedProject(TZentavoProject* Project)
{
    fProject = Project;
    UpdateMakeInvoice();
    if (Project)
        FillHourTable(Project, nullptr);
    else {
        pgHourTableList.clear();
        fRowsOf = nullptr;
        InitializeHourTable(nullptr);
        pgHourTable->SetRowCount(1);
        fTotals = {};
        UpdateTotals();
    }
}

// Column 0, the row head, has no name; every other column gives its value name.
QString THourTable::ColumnName(int Col) { return Col > 0 ? pgHourTable->GetSafeValueName(Col) : QString(); }

TZentavoActivity* THourTable::RowActivity(int Row) const
{
    // Row r maps to list index r - 1, and the header or a row past the list gives null. With 3
    // activities, rows 1 to 3 map and row 4 gives null.
    return Row >= 1 && Row <= int(pgHourTableList.size()) ? pgHourTableList[size_t(Row - 1)] : nullptr;
}

// Linear search for the grid row that shows Activity; gives -1 when it is not listed, for example
// when it is filtered out or the rows were dropped.
int THourTable::RowOf(const TZentavoActivity* Activity) const
{
    for (size_t i = 0; i < pgHourTableList.size(); ++i)
        if (pgHourTableList[i] == Activity)
            return int(i) + 1;
    return -1;
}

// The project's task with the activity's task name decides. An activity whose task name the
// project no longer lists falls back to the task type stored in the activity.
bool THourTable::IsBudgetTask(const TZentavoActivity* Activity) const
{
    const TZentavoTask* task = Activity->Project()->Tasks()->GetByName(Activity->TaskName());
    return task ? task->TaskType() == ttBudget : Activity->TaskType() == ttBudget;
}

int THourTable::MinimumTextWidth(const QString& Format) const
{
    // Only date, time and duration formats begin with "&"; text, list and money formats have no
    // minimum width.
    if (!Format.startsWith(QLatin1Char('&')))
        return 0;
    const QString code = Format.mid(1);
    const bool duration = code.contains(QLatin1String("duration"), Qt::CaseInsensitive);
    // Two-digit days, months and hours: the widest texts the formats give.
    const TDateTime sample = duration ? 99 * OneHour + 59 * OneMinute + 59 * OneSecond : EncodeDateTime(2026, 12, 28, 23, 58, 58, 0);
    return TextWidth(Format, sample);
}

// Formats the value with the grid's own date and time routine, without the leading "&" and with or
// without seconds as the grid shows them, then adds 10 scaled pixels. An empty text needs no
// width.
int THourTable::TextWidth(const QString& Format, TDateTime Value) const
{
    const QString text = TFloatGrid::DateTimeToStr(Format.mid(1), Value, GridIncludeSeconds);
    return text.isEmpty() ? 0 : pgHourTable->fontMetrics().horizontalAdvance(text) + ScaleDPI(10);
}

// Default widths grow with fonts larger than the default size and never shrink: at twice the
// default point size the factor is 2, and at or below it the factor is 1.
double THourTable::FontWidthScale() const
{
    const int base = TZentavo::DefaultGridFontSize;
    const double size = pgHourTable->font().pointSizeF();
    return base > 0 && size > base ? size / base : 1.0;
}

// Rebuilds the columns for Project, or for no project: eleven base columns, then User for a
// project whose database id is positive, then Invoice while invoices are in use. The five lists
// run in parallel, index by index, so a column added to one must be added to every one.
void THourTable::InitializeHourTable(TZentavoProject* Project)
{
    const bool hasUser = Project && Project->dbID() > 0;
    const bool hasInvoice = fUseInvoices;
    const QString currency = RowCurrencyFormat(fRoot);
    QStringList names{QString(), kStartDate, kStartTime, kEndDate, kEndTime, kDuration, kDescription, kStatus,
                      kTask, kPrice, kTotal};
    QStringList headers{QString(), "In date", "In time", "Out date", "Out time", "Duration", "Description",
                        "Status", "Task", "Price", "Total"};
    QStringList formats{QString(), "&Date", "&Time", "&Date", "&Time", "&Duration", "$", "lookuplist string",
                        "lookuplist string", currency, "r" + currency};
    QStringList hints{
        QString(), QString(),
        "Sets the start time of the activity. When the start time is changed, the end time is changed accordingly.~StartTime",
        QString(), QString(),
        "Sets the duration of the activity. When the duration is changed, the end time is changed accordingly.~Duration",
        QString(),
        "Sets the activity status. When a status is closed, the acticity will be hidden. You can add extra status "
        "types in the configuration~Status",
        "Sets the activity task. This activity task defines the price and can also be used for filtering in reports. "
        "You can add extra tasks in the configuration~Activity",
        "Sets the price per hour. The price is also used for consequent activities with the same activity task. You "
        "can define a default activity price in the configuration.~Price",
        "Returns the total price of this activity, which is the result of the duraction x price.~Total"};
    // Column 0 is as wide as a row is high, the square head in which HourTableDrawCell paints the
    // running icon.
    QList<int> widths{pgHourTable->DefaultRowHeight(), 75, 60, 75, 60, 75, 100, 75, 75, 75, 75};
    if (hasUser) {
        names << kUser;
        headers << "User";
        formats << "r$";
        hints << QString();
        widths << 75;
    }
    if (hasInvoice) {
        names << kInvoice;
        headers << "Invoice";
        formats << "r$";
        hints << QString();
        widths << 100;
    }

    pgHourTable->BeginUpdate();
    pgHourTable->SetColCount(int(names.size()));
    pgHourTable->SetFormats(TGridStrings(formats));
    pgHourTable->SetValueNames(TGridStrings(names));
    pgHourTable->SetColumnHeaders(TGridStrings(headers));
    pgHourTable->SetValueHints(TGridStrings(hints));
    for (int c = 0; c < names.size(); ++c) {
        // Stored widths are pixels as the user left them; defaults are scaled, grow with a larger
        // grid font, and are wide enough for a date or time in the table's own font, which on
        // this desktop may be wider than planned.
        int w = c > 0 ? std::max(int(std::lround(ScaleDPI(widths[c]) * FontWidthScale())), MinimumTextWidth(formats[c]))
                      : widths[c];
        // Description takes no stored width, since LayoutColumns gives it what the others leave.
        // Any other column with a stored width, for example a Task width of 140 left by the user,
        // uses that width in place of the default.
        if (c > 0 && names[c] != kDescription)
            w = ColumnWidths.TryGetValue(names[c], w);
        pgHourTable->SetColWidths(c, w);
    }
    pgHourTable->Loaded();
    pgHourTable->EndUpdate();

    // The lookup lists are rebuilt along with the columns: the Status list holds every status of
    // the model. The Task column uses the project's own list from UpdateTaskList instead.
    fStatusList.Clear();
    for (int i = 0; i < fRoot->Statuses()->Count(); ++i)
        fStatusList.Add(fRoot->Statuses()->GetStatus(i)->Name());
    fTaskList.Clear();
    for (int i = 0; i < fRoot->Tasks()->Count(); ++i)
        fTaskList.Add(fRoot->Tasks()->Items(i)->Name());
    UpdateTaskList();
    // Runs last, after every width is set, so the description fills exactly what remains.
    LayoutColumns();
}

void THourTable::ForgetProjectTaskList()
{
    // Makes the next UpdateTaskList read the shown project's task names again.
    fProjectTaskList.Clear();
    fProjectTaskListName.clear();
}

// Caches the shown project's task names under the project's name. The cache is reused only while
// the name matches and the list is not empty, so a project with no tasks is read again on every
// call.
void THourTable::UpdateTaskList()
{
    if (!fProject) {
        fProjectTaskList.Clear();
        fProjectTaskListName.clear();
        return;
    }
    if (fProjectTaskListName == fProject->Name() && !fProjectTaskList.IsEmpty())
        return;
    QStringList names;
    fProject->GetTaskList(names);
    fProjectTaskList = TGridStrings(names);
    fProjectTaskListName = fProject->Name();
}

// Writes every column of Row from a. Cell ids carry the activity's active state in column 1 and
// its id hash in column 2.
void THourTable::WriteRow(int Row, TZentavoActivity* a)
{
    TFloatGrid* g = pgHourTable;
    g->SetCellID(1, Row, int(a->ActiveState()));
    g->SetCellID(2, Row, int(a->IDHash()));
    const TDateTime start = a->StartTime();
    const TDateTime end = a->EndTime();
    // The day each reads as and its time of day, which compose back to the stored moment.
    // A stored 0 is no time: its cells stay empty, as the duration counts nothing for it.
    auto writeMoment = [&](const QString& DateName, const QString& TimeName, TDateTime Moment) {
        if (Moment == 0) {
            g->SetValueAsString(DateName, Row, QString());
            g->SetValueAsString(TimeName, Row, QString());
            return;
        }
        TDateTime day = 0, time = 0;
        SplitDateTime(Moment, day, time);
        // A time shows at its whole second: one that reads as the next midnight shows that day.
        TDateTime shownDay = 0, shownTime = 0;
        SplitDateTime(RoundToWholeSecond(Moment), shownDay, shownTime);
        // A rounding that stays within the day keeps the unrounded time. A moment of 23:59:59.7
        // rounds to midnight of the next day, so the row shows that day at 00:00:00 rather than
        // the old day at 23:59:59.
        if (shownDay != day) {
            day = shownDay;
            time = shownTime;
        }
        g->SetValueAsDateTime(DateName, Row, day);
        g->SetValueAsDateTime(TimeName, Row, time);
    };
    writeMoment(kStartDate, kStartTime, start);
    writeMoment(kEndDate, kEndTime, end);
    g->SetValueAsDateTime(kDuration, Row, a->Duration());
    g->SetValueAsString(kTask, Row, a->TaskName());
    g->SetValueAsString(kDescription, Row, EditorDescription(a->Description()));
    g->SetValueAsString(kStatus, Row, a->Status());
    g->SetValueAsDouble(kPrice, Row, a->DisplayPrice());
    g->SetValueAsDouble(kTotal, Row, a->DisplayEuro());
    // User and Invoice exist only in some column sets, so they are written only when present.
    if (g->GetValueExists(kUser))
        g->SetValueAsString(kUser, Row, a->UserName());
    if (g->GetValueExists(kInvoice))
        g->SetValueAsString(kInvoice, Row, a->InvoiceNumber());
}

// Rebuilds every row for Project. The list holds the project's undeleted activities; for personal
// and restricted users, or while inactive ones are hidden, it holds only open ones. It is stably
// sorted by start, so equal starts keep the model's order. It then widens columns, restores the
// scroll position and cursor, and shows the totals.
void THourTable::FillHourTable(TZentavoProject* Project, TZentavoActivity* SelectActivity)
{
    // Emptying the table goes through SetSelectedProject(nullptr); this method needs a project.
    if (!Project)
        throw Exception(QStringLiteral("Must assign project"));
    // A refill of the rows on screen keeps the current row where it was on screen, found again
    // by its identifier (a short hash of it may be shared by another row); when that row's
    // activity left the table (closed, moved), the rows stay where they were. Rows of another
    // project name nothing here, even where an imported copy shares their identifiers.
    bool keepID = false;
    qint64 currentID = 0;
    int screenOffset = -1;
    int keptTop = -1;
    int keptRow = -1;
    // The old top row and selection top are kept only when the same project's rows are being
    // refilled. They are used when the current activity is not found again.
    if (pgHourTable->Row() > 0 && Project == fRowsOf && pgHourTable->RowCount() > 1) {
        keptTop = pgHourTable->TopRow();
        keptRow = pgHourTable->Selection().Top;
    }
    if (pgHourTable->Row() > 0 && Project == fProject) {
        // Only an activity that still belongs to Project is looked for again by its identifier.
        if (TZentavoActivity* current = RowActivity(pgHourTable->Row()); current && current->Project() == Project) {
            currentID = current->ID();
            keepID = true;
            screenOffset = pgHourTable->Row() - pgHourTable->TopRow();
        }
    }
    // While fFilling is set, the grid's change hooks treat the writes of the fill as no edits.
    fFilling = true;
    if (Project != fProject)
        fProjectTaskListName.clear();
    fProject = Project;
    InitializeHourTable(Project);
    // Cached for StoreRow's range checks; they change with the column set, so they are read again
    // after every rebuild of the columns.
    idxEndDate = pgHourTable->GetSafeValueIndex(kEndDate);
    idxEndTime = pgHourTable->GetSafeValueIndex(kEndTime);
    idxDuration = pgHourTable->GetSafeValueIndex(kDuration);
    Modified = false;
    pgHourTableList.clear();

    const TZentavoUserType ut = Project->UserType();
    const bool openOnly = ut == utPersonal || ut == utRestricted || !btnShowInactive->isChecked();
    for (TZentavoActivity* a : *Project->Activities())
        if (!a->Deleted() && (!openOnly || a->StatusType() == ptsOpen))
            pgHourTableList.push_back(a);
    std::stable_sort(pgHourTableList.begin(), pgHourTableList.end(),
                     [](const TZentavoActivity* x, const TZentavoActivity* y) { return DateTimeBefore(x->StartTime(), y->StartTime()); });

    pgHourTable->BeginUpdate();
    pgHourTable->SetRowCount(int(pgHourTableList.size()) + 1);
    // Values are stored by the column formats; the per-cell display formats are not asked for
    // each of the many writes.
    struct TDetach
    {
        TFloatGrid* g;
        TGridGetCellFormatEvent handler;
        ~TDetach() { g->OnGetCellFormat = std::move(handler); }
    };
    // TDetach puts the format hook back when it is reset below, and also if a write throws, so the
    // grid never keeps a null hook.
    std::optional<TDetach> detach(std::in_place, pgHourTable, std::move(pgHourTable->OnGetCellFormat));
    pgHourTable->OnGetCellFormat = nullptr;
    fTotals = {};
    int selectRow = -1;
    TDateTime longest = 0;
    int largestRow = -1;
    double largest = -1;
    for (size_t i = 0; i < pgHourTableList.size(); ++i) {
        TZentavoActivity* a = pgHourTableList[i];
        const int r = int(i) + 1;
        // The first row that is either SelectActivity or has the kept identifier becomes the
        // cursor row.
        if (selectRow < 0 && ((SelectActivity && a == SelectActivity) || (keepID && a->ID() == currentID)))
            selectRow = r;
        WriteRow(r, a);
        fTotals.Add(*a);
        longest = std::max(longest, a->Duration());
        // The row with the largest amount, by absolute value, sizes the Total column: -1200.00
        // wins over 800.00.
        if (const double amount = std::fabs(a->DisplayEuro()); amount > largest) {
            largest = amount;
            largestRow = r;
        }
    }
    detach.reset();
    pgHourTable->EndUpdate();
    pgHourTable->ClearUpdate();
    // The longest duration shows whole, however many hours it has.
    if (const int need = TextWidth(QStringLiteral("&Duration"), longest); idxDuration > 0 && pgHourTable->ColWidths(idxDuration) < need) {
        pgHourTable->SetColWidths(idxDuration, need);
        LayoutColumns();
    }
    // So does the largest amount.
    if (const int idxTotal = pgHourTable->GetSafeValueIndex(kTotal); idxTotal > 0 && largestRow > 0) {
        const QString text = pgHourTable->GetCellDisplay(idxTotal, largestRow);
        const int need = pgHourTable->fontMetrics().horizontalAdvance(text) + ScaleDPI(10);
        if (pgHourTable->ColWidths(idxTotal) < need) {
            pgHourTable->SetColWidths(idxTotal, need);
            LayoutColumns();
        }
    }

    // For example, with rows = 51 and 20 visible rows, lastTop is 31. A found row 40 that stood 5
    // below the top would go to top 35, clamped to 31. Without a found row the old top stays and
    // the cursor goes to the old selection row, clamped to 1..50; otherwise the table scrolls to
    // its end.
    const int rows = pgHourTable->RowCount();
    const int lastTop = std::max(1, rows - pgHourTable->VisibleRowCount());
    if (screenOffset >= 0 && selectRow > 0 && selectRow < rows)
        pgHourTable->SetTopRow(std::clamp(selectRow - screenOffset, 1, lastTop));
    else if (keptTop > 0 && rows > 1) {
        pgHourTable->SetTopRow(std::clamp(keptTop, 1, lastTop));
        // The row that took the place of the selection's first row.
        if (selectRow < 0 || selectRow >= rows)
            selectRow = std::clamp(keptRow, 1, rows - 1);
    } else if (rows > 2)
        pgHourTable->SetTopRow(lastTop);
    // When no row was chosen, the cursor goes to the last row, which has the latest start. With
    // only the header row, selectRow becomes 0 and nothing is focused.
    if (selectRow < 0 || selectRow >= rows)
        selectRow = rows - 1;
    if (selectRow >= 1)
        pgHourTable->FocusCell(std::max(1, pgHourTable->Col()), selectRow);
    // Names the project whose rows are now on screen, so the next refill knows whether the kept
    // position applies.
    fRowsOf = Project;
    fFilling = false;

    ShowProjectTime(FormatDuration(false, false, fTotals.TotalHours));
    ShowTableTotals();
    // Without the right to modify rows, Delete is enabled only while HasLocalRefused reports
    // entries for the project.
    if (!MayModifyRows())
        btnDelete->setEnabled(HasLocalRefused(Project));
    if (OnCloudStatus)
        OnCloudStatus();
    pgHourTable->InvalidateGrid();
}

// True refills at once, keeps the current row's activity selected and stops any pending timed
// refill. False only starts the counting timer, whose hold waits while an editor is open.
void THourTable::RefreshTable(bool NowRefill)
{
    if (NowRefill) {
        tmUpdateTable->Stop();
        if (fProject)
            FillHourTable(fProject, RowActivity(pgHourTable->Row()));
        return;
    }
    tmUpdateTable->Start();
}

void THourTable::CommitOpenEditor()
{
    // The text editor writes its cell when it closes; the date editors when they lose the focus.
    if (pgHourTable->EditorMode())
        pgHourTable->SetEditorMode(false);
    if (pgHourTable->AnyEditorOpen())
        pgHourTable->setFocus(Qt::OtherFocusReason);
}

void THourTable::RepaintRunningCell()
{
    // Nothing repaints while a text editor is open. Otherwise the loop searches from the bottom
    // and repaints only the head of the last running row.
    if (pgHourTable->EditorMode())
        return;
    for (size_t i = pgHourTableList.size(); i-- > 0;)
        if (pgHourTableList[i]->ActiveState() == asActive) {
            pgHourTable->InvalidateCell(0, int(i) + 1);
            return;
        }
}

// The totals follow at once; the row is rewritten only while no editor is open, so a value still
// being typed is not overwritten.
void THourTable::RecountTotals(int Row)
{
    UpdateTotals();
    if (!pgHourTable->AnyEditorOpen())
        if (TZentavoActivity* a = RowActivity(Row))
            WriteRow(Row, a);
}

void THourTable::RefreshActivityRow(TZentavoActivity* Activity)
{
    const int row = RowOf(Activity);
    // An activity that is not listed, such as a hidden closed one, only makes the totals recount.
    if (row > 0)
        RecountTotals(row);
    else
        UpdateTotals();
}

// Finds the invoice state of the activity's number, or NoNumber when it has none, through the
// InvoiceStateOf hook when one is set. The guard then decides from that state, the project's cloud
// use, owner or moderator rights, and whether this is a delete. It may ask the user or show a
// refusal.
bool THourTable::CanChangeActivity(TZentavoActivity* Activity, bool Deleting)
{
    TInvoiceState state = TInvoiceState::NoNumber;
    if (!Activity->InvoiceNumber().isEmpty())
        state = InvoiceStateOf ? InvoiceStateOf(Activity->InvoiceNumber())
                               : InvoiceStateIn(fRoot->Invoices(), Activity->InvoiceNumber());
    TZentavoProject* p = Activity->Project();
    const TGuardDecision d =
        InvoiceGuardDecision(state, p->Cloud(), p->IsProjectOwner() || p->IsProjectModerator(), Deleting);
    auto ask = [this](const QString& Text) { return AskUser(Text); };
    auto refuse = [this](const QString& Text) { TellRefusal(Text); };
    return RunInvoiceGuard(d, ask, refuse);
}

// Tests replace the dialog through ShowRefusal; without the hook, the grid's warning dialog shows.
void THourTable::TellRefusal(const QString& Text)
{
    if (ShowRefusal)
        ShowRefusal(Text);
    else
        GridDialogs().ShowWarning(this, Text);
}

// Without the Ask hook, the grid's yes/no dialog decides, and every answer other than gaNo counts
// as yes.
bool THourTable::AskUser(const QString& Text)
{
    if (Ask)
        return Ask(Text);
    return GridDialogs().AskYesNo(this, Text) != TGridDialogs::gaNo;
}

TDateTime THourTable::RowStart(int Row)
{
    // Combines the row's date cell and time cell into one moment, the reverse of WriteRow's split.
    return ComposeDateTime(pgHourTable->GetValueAsDateTime(kStartDate, Row), pgHourTable->GetValueAsDateTime(kStartTime, Row));
}

TDateTime THourTable::RowEnd(int Row)
{
    return ComposeDateTime(pgHourTable->GetValueAsDateTime(kEndDate, Row), pgHourTable->GetValueAsDateTime(kEndTime, Row));
}

void THourTable::StopRunning(TZentavoActivity* Activity)
{
    // Only the running activity is stopped, by clearing the model's active activity; any other
    // activity is left as it is.
    if (Activity->ActiveState() == asActive)
        fRoot->SetActiveActivity(nullptr);
}

// Handles one edited cell. It checks in turn the invoice guard, the amount limit, a missing start
// and the calendar, and on each refusal rewrites the row from the activity. It then stores the
// value, and after that refills, resorts or rewrites the row.
void THourTable::HourTableChanged()
{
    if (fFilling)
        return;
    LastEditTick = GetTickCount64();
    Modified = true;
    const int row = pgHourTable->ChangedRow();
    const int col = pgHourTable->ChangedCol();
    TZentavoActivity* a = RowActivity(row);
    if (!a || !fProject)
        return;
    const QString name = ColumnName(col);
    // A status edit skips the invoice guard; every other column goes through it.
    if (name != kStatus && !CanChangeActivity(a, false)) {
        WriteRow(row, a);
        pgHourTable->ClearUpdate();
        return;
    }
    // A price or duration whose amount the data file and the cloud cannot carry back is refused.
    if (name == kPrice || name == kDuration) {
        // Duration cells hold days, so multiplying by 24 gives hours: 0.25 is 6 hours. The typed
        // price counts only under the poPrice option; otherwise the activity's stored price is
        // used.
        const double hours =
            name == kDuration ? pgHourTable->GetValueAsDateTime(kDuration, row) * 24 : a->DurationHours();
        const double price = name == kPrice && a->Project()->CloudSettings()->PriceOption() == poPrice
                                 ? pgHourTable->GetValueAsDouble(kPrice, row)
                                 : a->Price();
        if (!IsEnterableNumber(TZentavoActivity::AmountOf(a->TaskType(), hours, price))) {
            WriteRow(row, a);
            pgHourTable->ClearUpdate();
            pgHourTable->RefuseValue(col, row, QStringLiteral("The total of this activity would be too large."));
            return;
        }
    }
    // An entry stored without a start counts no time: its end and duration wait for a start.
    if ((name == kEndDate || name == kEndTime || name == kDuration) && a->StartTime() == 0) {
        WriteRow(row, a);
        pgHourTable->ClearUpdate();
        pgHourTable->RefuseValue(col, row, NoStartRefusal());
        return;
    }
    // ApplyTimeEdit turns the edited moment or duration into a new start and end and says whether
    // a running entry stops. The default duration is stored in minutes, and dividing by 1440 gives
    // days: 60 minutes is 1/24 day.
    std::optional<TTimeEdit> timeEdit;
    auto timeEditOf = [&](TTimeColumn column, TDateTime value) {
        TTimeFacts f;
        f.Start = a->StartTime();
        f.End = a->EndTime();
        f.Duration = a->Duration();
        f.State = a->ActiveState();
        f.KeepDuration = fRoot->KeepDuration();
        f.DefaultDuration = fRoot->DefaultDuration() / 1440.0;
        timeEdit = ApplyTimeEdit(column, f, value);
    };
    if (name == kStartDate)
        timeEditOf(TTimeColumn::StartDate, RowStart(row));
    else if (name == kStartTime)
        timeEditOf(TTimeColumn::StartTime, RowStart(row));
    else if (name == kEndDate)
        timeEditOf(TTimeColumn::EndDate, RowEnd(row));
    else if (name == kEndTime)
        timeEditOf(TTimeColumn::EndTime, RowEnd(row));
    else if (name == kDuration)
        timeEditOf(TTimeColumn::Duration, pgHourTable->GetValueAsDateTime(kDuration, row));
    // A moment the data file could not read back ("99999999h" from today) leaves the entry as it is.
    if (timeEdit) {
        const QString refusal =
            CalendarRefusal(timeEdit->SetStart ? std::optional(timeEdit->Start) : std::nullopt,
                            timeEdit->SetEnd ? std::optional(timeEdit->End) : std::nullopt, fProject->Cloud());
        if (!refusal.isEmpty()) {
            WriteRow(row, a);
            pgHourTable->ClearUpdate();
            pgHourTable->RefuseValue(col, row, refusal);
            return;
        }
    }
    // Marked modified before any field is written; the refusals above return before this point.
    a->SetModified();
    bool stopped = false;
    if (timeEdit) {
        if (timeEdit->Stop) {
            StopRunning(a);
            stopped = true;
        }
        if (timeEdit->SetStart)
            a->SetStartTime(timeEdit->Start);
        if (timeEdit->SetEnd)
            a->SetEndTime(timeEdit->End);
    } else if (name == kTask) {
        a->SetTaskName(pgHourTable->GetValueAsString(kTask, row));
        // A new task looks up its price only for an open activity; a closed activity keeps the
        // price it has.
        if (a->StatusType() == ptsOpen)
            fProject->FindPrice(a->TaskName(), a, true, false);
    } else if (name == kDescription)
        a->SetDescription(StoredDescription(pgHourTable->GetValueAsString(kDescription, row)));
    else if (name == kStatus)
        a->TrySetStatus(pgHourTable->GetValueAsString(kStatus, row));
    else if (name == kPrice)
        a->SetDisplayPrice(pgHourTable->GetValueAsDouble(kPrice, row));

    // Stopping the running entry changes its state and end, so the floating window is told and the
    // whole table is refilled, with a at the cursor.
    if (stopped) {
        if (OnRefreshFloating)
            OnRefreshFloating(true);
        FillHourTable(fProject, a);
        return;
    }
    // A new start may move the row: sorted at once, the edited row stays where it is on screen
    // with the current cell on it, instead of the rows moving under the next click a second later.
    if ((name == kStartDate || name == kStartTime) && !InStartOrder(row)) {
        UpdateTotals();
        if (OnRefreshFloating)
            OnRefreshFloating(a->ActiveState() == asActive);
        if (OnCloudStatus)
            OnCloudStatus();
        // With no mouse button down the refill happens at once. While the click that ended the
        // edit is still held, ResortAfterClick waits for its release.
        if (QGuiApplication::mouseButtons() == Qt::NoButton)
            FillHourTable(fProject, a);
        else
            ResortAfterClick();
        return;
    }
    UpdateTotals();
    // The floating window needs a full refresh only when the start, task or description of the
    // running entry changed.
    if (OnRefreshFloating)
        OnRefreshFloating((name == kStartDate || name == kTask || name == kDescription) && a->ActiveState() == asActive);
    if (OnCloudStatus)
        OnCloudStatus();
    WriteRow(row, a);
    pgHourTable->InvalidateRow(row);
    pgHourTable->ClearUpdate();
}

// Checks every 20 ms until no mouse button is down and no editor is open, then refills with the
// current row's activity kept. Only one check is pending at a time, and a stale table or a table
// without a project skips the refill.
void THourTable::ResortAfterClick()
{
    // The click that ended the edit first reaches the row it was aimed at; that row then stays
    // under the pointer while the rows sort.
    if (fResortPending)
        return;
    fResortPending = true;
    QTimer::singleShot(20, this, [this] {
        fResortPending = false;
        if (QGuiApplication::mouseButtons() != Qt::NoButton || pgHourTable->AnyEditorOpen())
            ResortAfterClick();
        else if (fProject && !fStale)
            FillHourTable(fProject, RowActivity(pgHourTable->Row()));
    });
}

// True when the row's start is neither before the row above nor after the row below; rows outside
// the list count as in order. Starts of 9:00, 10:30 and 10:00 put row 2 out of order.
bool THourTable::InStartOrder(int Row) const
{
    const size_t i = size_t(Row - 1);
    if (Row < 1 || i >= pgHourTableList.size())
        return true;
    const TDateTime start = pgHourTableList[i]->StartTime();
    return (i == 0 || !DateTimeBefore(start, pgHourTableList[i - 1]->StartTime()))
           && (i + 1 == pgHourTableList.size() || !DateTimeBefore(pgHourTableList[i + 1]->StartTime(), start));
}

// Writes one row of a range edit back into its activity. Times come from the date and time cells,
// but only for columns the range covers; task, description, status and price follow. A refusal
// rewrites the row and marks its first covered column.
void THourTable::StoreRow(int Row, int FromCol, int ToCol)
{
    TZentavoActivity* a = RowActivity(Row);
    if (!a)
        return;
    // An index of -1, a column missing from this column set, is never covered.
    auto covers = [&](int idx) { return idx >= 0 && idx >= FromCol && idx <= ToCol; };
    TFloatGrid* g = pgHourTable;
    // Cells that hold 1899-12-30 00:00 are no cleared cells: that moment is refused below.
    auto namesNoTime = [&](const QString& DateName, const QString& TimeName) {
        const bool cleared = g->GetValueAsString(DateName, Row).trimmed().isEmpty() &&
                             g->GetValueAsString(TimeName, Row).trimmed().isEmpty();
        return !cleared && std::fabs(ComposeDateTime(g->GetValueAsDateTime(DateName, Row),
                                                     g->GetValueAsDateTime(TimeName, Row))) < TimeEpsilon;
    };
    const bool startNoTime = namesNoTime(kStartDate, kStartTime);
    const bool endNoTime = namesNoTime(kEndDate, kEndTime);
    TDateTime start, end;
    StoredRowTimes(g->GetValueAsDateTime(kStartDate, Row), g->GetValueAsDateTime(kStartTime, Row),
                   g->GetValueAsDateTime(kEndDate, Row), g->GetValueAsDateTime(kEndTime, Row), Now(), start, end);
    // A change of other columns leaves the moments as they are stored, to the last digit.
    const int idxStartDate = g->GetSafeValueIndex(kStartDate), idxStartTime = g->GetSafeValueIndex(kStartTime);
    const bool coversEnd = covers(idxEndDate) || covers(idxEndTime) || covers(idxDuration);
    if (!covers(idxStartDate) && !covers(idxStartTime))
        start = a->StartTime();
    if (!coversEnd)
        end = a->StoredEndTime();
    // A duration pasted without an end sets the end, as a typed one does.
    if (covers(idxDuration) && !covers(idxEndDate) && !covers(idxEndTime))
        end = IncDateTime(start, g->GetValueAsDateTime(kDuration, Row));
    // A row the data file could not read back keeps its entry as it is.
    const bool setsEnd = a->ActiveState() == asInactive || (a->ActiveState() == asActive && coversEnd);
    const bool coversStart = covers(idxStartDate) || covers(idxStartTime);
    const bool endCells = covers(idxEndDate) || covers(idxEndTime);
    // As in HourTableChanged, an entry without a start cannot take an end or a duration.
    if (coversEnd && start == 0) {
        WriteRow(Row, a);
        g->RefuseValue(std::max(FromCol, 1), Row, NoStartRefusal());
        return;
    }
    // Cells that read as the zero moment reach CalendarRefusal as 0, so they are refused. Cleared
    // cells reach it as the moments StoredRowTimes derived.
    if (const QString refusal = CalendarRefusal(coversStart ? std::optional(startNoTime ? 0.0 : start) : std::nullopt,
                                                setsEnd && coversEnd ? std::optional(endCells && endNoTime ? 0.0 : end)
                                                                     : std::nullopt,
                                                fProject->Cloud());
        !refusal.isEmpty()) {
        WriteRow(Row, a);
        g->RefuseValue(std::max(FromCol, 1), Row, refusal);
        return;
    }
    a->SetModified();
    // Covering any end column stops a running entry before its times are written.
    if (coversEnd)
        StopRunning(a);
    a->SetStartTime(start);
    if (a->ActiveState() == asInactive)
        a->SetEndTime(end);
    a->SetTaskName(g->GetValueAsString(kTask, Row));
    a->SetDescription(StoredDescription(g->GetValueAsString(kDescription, Row)));
    a->TrySetStatus(g->GetValueAsString(kStatus, Row));
    // The price cell's text and the project's task-price setting choose among three cases: look up
    // the remembered price, take the cell's value, or look up the task's price.
    switch (StoredRowPrice(fProject->CloudSettings()->UseTaskPrice(), g->GetValueAsString(kPrice, Row))) {
    case TRowPrice::LookupRemembered:
        fProject->FindPrice(a->TaskName(), a, true, false);
        break;
    case TRowPrice::FromCell:
        a->SetDisplayPrice(g->GetValueAsDouble(kPrice, Row));
        break;
    case TRowPrice::LookupTask:
        fProject->FindPrice(a->TaskName(), a, true, true);
        break;
    }
    WriteRow(Row, a);
}

// Handles a change to several cells. One guard refusal anywhere rewrites every row of the range
// and stores nothing. A range over the time columns that holds a running entry asks once; a no
// keeps that row as it is, while the other rows are stored.
void THourTable::HourTableChangedRange(const TGridRect& Range, bool& Handled)
{
    if (fFilling || !fProject)
        return;
    Handled = true;
    LastEditTick = GetTickCount64();
    Modified = true;
    // Every row of the range passes the invoice guard before anything is written.
    for (int r = Range.Top; r <= Range.Bottom; ++r)
        if (TZentavoActivity* a = RowActivity(r); a && !CanChangeActivity(a, false)) {
            for (int k = Range.Top; k <= Range.Bottom; ++k)
                if (TZentavoActivity* b = RowActivity(k))
                    WriteRow(k, b);
            pgHourTable->ClearUpdate();
            pgHourTable->InvalidateGrid();
            return;
        }
    // The running entry's times change only when the user says so: new times stop or move it.
    int keptRow = -1;
    const bool coversTimes = std::any_of(std::begin(kTimeColumns), std::end(kTimeColumns), [&](const QString& Name) {
        const int idx = pgHourTable->GetSafeValueIndex(Name);
        return idx >= Range.Left && idx <= Range.Right;
    });
    // The question is asked for the first running row the loop meets, and the loop then stops.
    for (int r = Range.Top; coversTimes && r <= Range.Bottom; ++r)
        if (TZentavoActivity* a = RowActivity(r); a && a->ActiveState() == asActive) {
            if (!AskUser(RunningRewriteQuestion())) {
                WriteRow(r, a);
                keptRow = r;
            }
            break;
        }
    for (int r = Range.Top; r <= Range.Bottom; ++r)
        if (r != keptRow)
            StoreRow(r, Range.Left, Range.Right);
    // While a bulk change is still pending, its later steps come through this handler again; the
    // totals wait for the last one.
    pgHourTable->ClearUpdate();
    // A long paste tells its rows in steps: the totals and the floating window once, at the end.
    if (pgHourTable->BulkChangePending())
        return;
    UpdateTotals();
    if (OnRefreshFloating)
        OnRefreshFloating(false);
    pgHourTable->InvalidateGrid();
}

// Chooses the format of each data cell. CellFormat decides the format and whether the cell is
// enabled, from the user type, the price options and whether a duration belongs to a budget task.
// The grid's Enabled can only be narrowed here.
void THourTable::HourTableGetCellFormat(int Col, int Row, QString& Format, TGridStrings*& Strings, bool& Enabled)
{
    if (Row < 1 || Col < 1)
        return;
    const QString name = ColumnName(Col);
    TFormatFacts f;
    f.ProjectSelected = fProject != nullptr;
    TZentavoActivity* a = RowActivity(Row);
    if (fProject) {
        f.UserType = fProject->UserType();
        f.PricesHidden = fProject->CloudSettings()->PriceOption() == poNone;
        f.PricesReadOnly = fProject->CloudSettings()->PriceUsage() == puReadonly;
        f.BudgetTask = a && name == kDuration && IsBudgetTask(a);
    }
    const TCellFormat r = CellFormat(f, name, Format);
    Format = r.Format;
    Enabled = Enabled && r.Enabled;
    if (name == kTask) {
        UpdateTaskList();
        // The pointer is to a member that lives as long as the table; UpdateTaskList has just
        // filled it for the shown project.
        Strings = &fProjectTaskList;
    } else if (name == kStatus)
        Strings = &fStatusList;
}

void THourTable::HourTableGetCellColor(int Col, int Row, TColor& Color)
{
    TZentavoActivity* a = RowActivity(Row);
    if (!a || Col < 0)
        return;
    const QString name = ColumnName(Col);
    // CellColor picks from the row's facts and the current time. A closed entry with a clock shift
    // then gets clWarning in its end time cell, whatever CellColor gave.
    Color = CellColor(RowFactsOf(*a, Row, IsBudgetTask(a)), name, Now());
    // An end the wall clock read otherwise is marked; its hint tells why.
    if (name == kEndTime && a->ActiveState() == asInactive && a->ClockShift() != 0)
        Color = clWarning;
}

// Paints only the row head. A running entry's head is filled and gets a 16-pixel icon, a refused
// entry's head gets its CellColor, and any other head keeps the default drawing.
void THourTable::HourTableDrawCell(QPainter& Canvas, int Row, int Col, const QRect& Rect, bool& DefaultDraw)
{
    if (Col != 0)
        return;
    TZentavoActivity* a = RowActivity(Row);
    if (!a)
        return;
    if (a->ActiveState() != asActive) {
        // The row head is a fixed cell, which the cell colour hook does not reach: the mark of an
        // entry the service refused is painted here.
        if (a->Refused()) {
            Canvas.fillRect(Rect, ColorToQColor(CellColor(RowFactsOf(*a, Row, IsBudgetTask(a)), QString(), Now())));
            DefaultDraw = false;
        }
        return;
    }
    Canvas.fillRect(Rect, ColorToQColor(clRunningHere));
    if (RunningIcon) {
        const QIcon icon = RunningIcon();
        icon.paint(&Canvas, QRect(Rect.left() + 1, Rect.top() + 1, 16, 16));
    }
    DefaultDraw = false;
}

// Selects from the heads: the corner selects every data cell, a column head its column and a row
// head its row. Shift extends the current selection: with columns 3 and 4 selected, a Shift-click
// on head 7 selects columns 3 to 7 over every row.
void THourTable::HourTableButtonClick(int Col, int Row)
{
    TFloatGrid* g = pgHourTable;
    const int lastCol = g->ColCount() - 1;
    const int lastRow = g->RowCount() - 1;
    // Also returns when the table has no data rows, since lastRow is then 0.
    if (lastRow < 1 || (Col >= 1 && Row >= 1))
        return;  // a data cell's button
    const bool shift = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
    TGridRect s = g->Selection();
    // The clicked column (row) holds the current cell; the current row (column) stays, and so
    // does the view.
    TGridCoord current{g->Col(), g->Row()};
    if (Col == 0 && Row == 0)
        s = {1, 1, lastCol, lastRow};
    else if (Row == 0) {
        if (shift)
            s = {std::min(s.Left, Col), 1, std::max(s.Right, Col), lastRow};
        else
            s = {Col, 1, Col, lastRow};
        current.X = Col;
    } else {
        if (shift)
            s = {1, std::min(s.Top, Row), lastCol, std::max(s.Bottom, Row)};
        else
            s = {1, Row, lastCol, Row};
        current.Y = Row;
    }
    g->SetSelection(s, current);
}

bool THourTable::MayModifyRows() const
{
    // False with no project, and for read-only and restricted users.
    if (!fProject)
        return false;
    const TZentavoUserType ut = fProject->UserType();
    return ut != utReadOnly && ut != utRestricted;
}

// Insert keys add an activity. Deleting rows, or clearing a selection that spans column 1 to the
// last column, deletes the activities instead of blanking their cells. A narrower delete is left
// to the grid.
void THourTable::HourTableModify(TGridModifyOption Option, bool& DefaultAction)
{
    if (!MayModifyRows()) {
        DefaultAction = false;
        // Entries the service refused may still go (they exist only here).
        const TGridRect s = pgHourTable->Selection();
        if (Option == gmoDeleteRow || (Option == gmoDelete && s.Left <= 1 && s.Right >= pgHourTable->ColCount() - 1))
            DeleteActivities();
        return;
    }
    switch (Option) {
    case gmoInsert:
    case gmoInsertRow:
        DefaultAction = false;
        AddActivity();
        break;
    case gmoDeleteRow:
        DefaultAction = false;
        DeleteActivities();
        break;
    case gmoDelete: {
        const TGridRect s = pgHourTable->Selection();
        if (s.Left <= 1 && s.Right >= pgHourTable->ColCount() - 1) {
            DefaultAction = false;
            DeleteActivities();
        }
        break;
    }
    }
}

void THourTable::HourTableColumnSized(int Index)
{
    // Stores the user's width under the column's name, except for Description, whose width
    // LayoutColumns then adjusts to the change.
    const QString name = ColumnName(Index);
    if (!name.isEmpty() && name != kDescription) {
        ColumnWidths.SetByName(name, pgHourTable->ColWidths(Index));
        // The widths are kept in the data file: the save that follows a change writes them.
        NotifyModelChange(csLayout, caChanged, &ColumnWidths);
    }
    LayoutColumns();
}

std::vector<int> THourTable::SelectedActivityRows() const
{
    std::vector<int> rows;
    const TGridRect s = pgHourTable->Selection();
    // The header row is skipped, and rows past the list are left out.
    for (int r = std::max(1, s.Top); r <= s.Bottom; ++r)
        if (RowActivity(r))
            rows.push_back(r);
    return rows;
}

// Inserts Frame after the button bar once, then hides the bar's visible widgets and remembers
// them. A second call while the bar is hidden adds nothing, so RestoreActivityBar shows again
// exactly what was visible.
void THourTable::ReplaceActivityBar(QWidget* Frame)
{
    auto* column = static_cast<QBoxLayout*>(layout());
    if (column->indexOf(Frame) < 0)
        column->insertWidget(column->indexOf(pnlActivityBar) + 1, Frame);
    if (fHiddenBar.isEmpty())
        for (int i = 0; i < pnlActivityBar->count(); ++i)
            if (QWidget* w = pnlActivityBar->itemAt(i)->widget(); w && !w->isHidden()) {
                w->hide();
                fHiddenBar << w;
            }
    Frame->show();
}

void THourTable::RestoreActivityBar()
{
    // QPointer turns a widget deleted in the meantime into null, and that widget is skipped.
    for (const QPointer<QWidget>& w : std::as_const(fHiddenBar))
        if (w)
            w->show();
    fHiddenBar.clear();
}

std::vector<TZentavoActivity*> THourTable::ActivitiesForExport() const
{
    const TGridRect s = pgHourTable->Selection();
    // A selection of one row, or of none, exports every listed activity; a taller selection
    // exports only its activity rows.
    if (s.Bottom <= s.Top)
        return pgHourTableList;
    std::vector<TZentavoActivity*> activities;
    for (const int row : SelectedActivityRows())
        activities.push_back(RowActivity(row));
    return activities;
}

// Inserts a "New..." activity into the project and appends its row without a refill, so it sits
// last whatever its start; fFilling keeps the write from counting as an edit.
void THourTable::AddActivity()
{
    if (!fProject)
        return;
    TZentavoActivity* a = fProject->Activities()->InsertActivity(QStringLiteral("New..."), -1, -1);
    pgHourTableList.push_back(a);
    const int row = int(pgHourTableList.size());
    fFilling = true;
    pgHourTable->SetRowCount(row + 1);
    WriteRow(row, a);
    pgHourTable->ClearUpdate();
    fFilling = false;
    Modified = true;
    // A paste adding rows writes them next, and tells the totals and other views at its end.
    if (pgHourTable->BulkChangePending())
        return;
    pgHourTable->FocusCell(std::max(1, pgHourTable->Col()), row);
    // Once there are at least two data rows, scrolls so that the new last row shows at the bottom.
    if (pgHourTable->RowCount() >= 3)
        pgHourTable->SetTopRow(std::max(1, pgHourTable->RowCount() - pgHourTable->VisibleRowCount()));
    Modified = true;
    UpdateTotals();
    if (OnRefreshFloating)
        OnRefreshFloating(false);
}

// Deletes the selected activities. Without modify rights only locally refused entries remain in
// the list, and the user is told how many rows were kept. Every activity passes the confirmation
// and the invoice guard before anything goes.
void THourTable::DeleteActivities()
{
    if (!fProject)
        return;
    std::vector<int> rows = SelectedActivityRows();
    const int selected = int(rows.size());
    // Without the right to delete, only what the service refused and never held may go: what it
    // holds stays, and nothing is queued for it.
    if (!MayModifyRows())
        rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int r) { return !IsLocalRefused(RowActivity(r)); }),
                   rows.end());
    const int kept = selected - int(rows.size());
    if (rows.empty()) {
        if (kept > 0)
            TellRefusal(DeleteKeepsText(kept));
        return;
    }
    const int refused = int(std::count_if(rows.begin(), rows.end(), [this](int r) { return IsLocalRefused(RowActivity(r)); }));
    // The refused ones are gone for good: the service never held them.
    if (const QString question = DeleteQuestion(int(rows.size()), refused, kept); !question.isEmpty() && !AskUser(question))
        return;
    // One guard refusal stops the whole delete before any activity is deleted.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (!CanChangeActivity(RowActivity(*it), true))
            return;
    // Taken before the first goes: a freed activity may make the rows let go of every pointer.
    std::vector<std::pair<int, TZentavoActivity*>> victims;
    // Rows run from the bottom up, so each erase leaves the rows still to come at their numbers:
    // of rows 2 and 5, row 5 goes first.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        victims.emplace_back(*it, RowActivity(*it));
    fFilling = true;
    bool stopped = false;
    for (const auto& [row, a] : victims) {
        // The running activity is stopped first, in local and cloud projects alike.
        if (a->ActiveState() == asActive) {
            StopRunning(a);
            stopped = true;
        }
        // Once a delete has made the table stale, the list is already empty and the grid rows are
        // left to the rebuild.
        if (!fStale)
            pgHourTableList.erase(pgHourTableList.begin() + (row - 1));
        a->Delete();
        if (!fStale)
            pgHourTable->DeleteRow(row);
    }
    pgHourTable->ClearUpdate();
    fFilling = false;
    Modified = true;
    // Runs the rebuild at once when a delete made the table stale, before the totals read the
    // list.
    RebuildIfStale();
    UpdateTotals();
    if (!MayModifyRows())
        btnDelete->setEnabled(HasLocalRefused(fProject));
    if (refused > 0 && OnCloudStatus)
        OnCloudStatus();
    if (OnRefreshFloating)
        OnRefreshFloating(stopped);
    pgHourTable->InvalidateGrid();
}

void THourTable::CloseActivities()
{
    if (!fProject)
        return;
    // Each selected row that is not already closed is closed; the refill then hides those rows
    // unless inactive ones are shown.
    for (int r : SelectedActivityRows()) {
        TZentavoActivity* a = RowActivity(r);
        if (a->StatusType() != ptsClosed) {
            a->SetStatusType(ptsClosed);
            a->SetModified();
        }
    }
    Modified = true;
    RefreshTable(true);
}

void THourTable::CloseAllActivities()
{
    if (!fProject)
        return;
    fProject->CloseActivities();
    Modified = true;
    RefreshTable(true);
}

void THourTable::ToggleShowInactive()
{
    // Runs after the click toggled the check, so the text names what the next click will do.
    btnShowInactive->setText(btnShowInactive->isChecked() ? QStringLiteral("Hide inactive")
                                                          : QStringLiteral("Show inactive"));
    RefreshTable(true);
}

// Passes the table's inner width and the other columns' widths, each plus a 1-pixel line, to
// HourTable::LayoutColumns and applies the result. The invoice and end date widths may change, the
// description takes the rest, and a horizontal bar appears only when the result asks for both
// bars.
void THourTable::LayoutColumns()
{
    TFloatGrid* g = pgHourTable;
    const int descIdx = g->GetSafeValueIndex(kDescription);
    if (descIdx < 0)
        return;
    TLayoutInput in;
    // What the columns may fill: inside the frame, less the description's own grid line, so
    // that every column fits whole and the table has nothing to scroll sideways.
    in.TableWidth = g->width() - 2 * g->frameWidth() - g->GridLineWidth();
    in.ScrollBarWidth = g->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < g->ColCount(); ++c)
        if (c != descIdx)
            in.OtherColumns += g->ColWidths(c) + 1;
    const int invIdx = g->GetSafeValueIndex(kInvoice);
    const int endIdx = g->GetSafeValueIndex(kEndDate);
    in.HasInvoice = invIdx >= 0;
    in.InvoiceWidth = invIdx >= 0 ? g->ColWidths(invIdx) : 0;
    in.InvoiceWanted = ColumnWidths.TryGetValue(kInvoice, ScaleDPI(100));
    in.EndDateWidth = endIdx >= 0 ? g->ColWidths(endIdx) : 0;
    in.MinFree = ScaleDPI(100);
    in.ShowEndDateFree = ScaleDPI(200);
    in.MinInvoice = ScaleDPI(25);
    // Shown again at the width the "In date" column got: a date whole in this desktop's font.
    // As wide as it was built (the "In date" rule), so both date columns match.
    in.EndDateDefault = std::max(int(std::lround(ScaleDPI(75) * FontWidthScale())), MinimumTextWidth(QStringLiteral("&Date")));
    const TLayout r = HourTable::LayoutColumns(in);
    if (invIdx >= 0 && r.InvoiceWidth != in.InvoiceWidth)
        g->SetColWidths(invIdx, r.InvoiceWidth);
    if (endIdx >= 0 && r.EndDateWidth != in.EndDateWidth)
        g->SetColWidths(endIdx, r.EndDateWidth);
    g->SetColWidths(descIdx, r.DescriptionWidth);
    g->SetScrollBars(r.BothScrollBars ? ssBoth : ssVertical);

    // The totals' last column spans the "User" and "Invoice" columns.
    int last = 0;
    for (const QString& n : {kUser, kInvoice}) {
        const int idx = g->GetSafeValueIndex(n);
        if (idx >= 0)
            last += g->ColWidths(idx) + 1;
    }
    fgTotals->SetColWidths(3, last);
    // The totals grid is sized to its cells plus margins of 3 pixels across and 1 down, so it has
    // nothing to scroll.
    int total = 3;
    for (int c = 0; c < 4; ++c)
        total += fgTotals->ColWidths(c) + fgTotals->GridLineWidth();
    int height = 0;
    for (int r2 = 0; r2 < fgTotals->RowCount(); ++r2)
        height += fgTotals->RowHeights(r2) + fgTotals->GridLineWidth();
    fgTotals->setFixedSize(total, height + 1);
    // Sized before it had room, the grid may have scrolled: show it from its first cell.
    fgTotals->SetLeftCol(0);
    fgTotals->SetTopRow(1);
}

void THourTable::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    // The description's width depends on the widget's width, so the layout follows every resize.
    LayoutColumns();
}

void THourTable::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    // Before the first show the widget may not have its final size yet; the layout runs again now.
    LayoutColumns();
}

// ---- totals ---------------------------------------------------------------------------------

void THourTable::UpdateTotals()
{
    // Every listed activity is summed again; the project time text is empty when no project is
    // shown.
    fTotals = {};
    for (TZentavoActivity* a : pgHourTableList)
        fTotals.Add(*a);
    ShowProjectTime(fProject ? FormatDuration(false, false, fTotals.TotalHours) : QString());
    ShowTableTotals();
    fgTotals->InvalidateGrid();
}

void THourTable::ShowProjectTime(const QString& Text)
{
    lblProjectTime->setText(Text);
    // When the OnProjectTime hook is set, the caller shows the text and the label stays hidden.
    lblProjectTime->setVisible(!OnProjectTime);
    if (OnProjectTime)
        OnProjectTime(Text);
}

// Writes the header, Budget, Spend and result rows from Totals::TotalsRows. A missing budget or
// result figure leaves an empty cell, which TotalsGetCellFormat then shows blank in the Total
// column.
void THourTable::FillTotalsRows(const QString& Header, const Totals::TFigures& Figures)
{
    const Totals::TTotalsRows r = Totals::TotalsRows(Figures);
    TFloatGrid* g = fgTotals;
    auto put = [g](const QString& Name, int Row, const std::optional<double>& Value) {
        if (Value)
            g->SetValueAsDouble(Name, Row, *Value);
        else
            g->SetValueAsString(Name, Row, QString());
    };
    g->SetValueAsString(QStringLiteral("Description"), 0, Header);
    g->SetValueAsString(QStringLiteral("Description"), 1, QStringLiteral("Budget"));
    g->SetValueAsString(QStringLiteral("Description"), 2, QStringLiteral("Spend"));
    put(QStringLiteral("Duration"), 1, r.BudgetDuration);
    put(QStringLiteral("Total"), 1, r.BudgetTotal);
    g->SetValueAsDouble(QStringLiteral("Duration"), 2, r.SpentDuration);
    g->SetValueAsDouble(QStringLiteral("Total"), 2, r.SpentTotal);
    g->SetValueAsString(QStringLiteral("Description"), 4, r.ResultCaption);
    put(QStringLiteral("Duration"), 4, r.ResultDuration);
    put(QStringLiteral("Total"), 4, r.ResultTotal);
    // The figure columns start from their own width and grow to what they show, so that a
    // total of millions of hours shows whole.
    const int before[] = {g->ColWidths(1), g->ColWidths(2)};
    g->SetColWidths(1, ScaleDPI(75));
    g->SetColWidths(2, ScaleDPI(75));
    g->WidenColumnsToTexts();
    if (g->ColWidths(1) != before[0] || g->ColWidths(2) != before[1])
        LayoutColumns();
    g->InvalidateGrid();
}

void THourTable::ShowTableTotals() { FillTotalsRows(QString(), Totals::OpenFigures(fTotals)); }

void THourTable::ShowSelectedTotals()
{
    // Stopped here as well, so a call made directly, not through the timer, cancels the pending
    // one.
    tmSelectionChanged->Stop();
    const TGridRect s = pgHourTable->Selection();
    std::vector<const TZentavoActivity*> selected;
    bool allActivities = s.Top >= 1;
    for (int r = s.Top; allActivities && r <= s.Bottom; ++r) {
        if (const TZentavoActivity* a = RowActivity(r))
            selected.push_back(a);
        else
            allActivities = false;
    }
    // Selection totals show only for at least two rows that are all activity rows. A single row, a
    // selection that reaches the header, or a row past the list shows the table's totals.
    if (s.Bottom - s.Top < 1 || !allActivities) {
        ShowTableTotals();
        return;
    }
    FillTotalsRows(QStringLiteral("(Selection)"), Totals::SelectionFigures(selected));
}

void THourTable::TotalsGetCellFormat(int Col, int Row, QString& Format)
{
    // Later rules win: the separator row and the filler column always show nothing, over the
    // currency and n.a. formats.
    if (Format.startsWith(QStringLiteral("r€")))
        Format = QStringLiteral("r") + fRoot->CurrencyGridFormat();
    // With prices hidden, the Total column shows n.a. in the Spend and result rows; row 3 is
    // overwritten by the next rule anyway.
    if (Col == 2 && Row >= 2 && Row <= 4 && fProject && fProject->CloudSettings()->PriceOption() == poNone)
        Format = QStringLiteral("_n.a.");
    if (Row == 3 || Col == 3)
        Format = QStringLiteral("_");
    if (Col == 2 && Row >= 1 && fgTotals->Cells(Col, Row).isEmpty())
        Format = QStringLiteral("_");
}

// Rows 1 and 4 share one body colour, row 2 gets another and the separator row 3 a darker one; row
// 0 keeps the grid's fixed colour.
void THourTable::TotalsGetCellColor(int Row, TColor& Color)
{
    switch (Row) {
    case 1:
    case 4:
        Color = 0x00FFFFFF;
        break;
    case 2:
        Color = 0x00F4F4F4;
        break;
    case 3:
        Color = 0x00A6A6B9;
        break;
    default:
        break;
    }
}
