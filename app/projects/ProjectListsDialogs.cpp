/*
 * Implements two modal editors for one project, one for its task list and one for its attribute
 * text, plus a small combo-box picker that both use to import from another project. The task
 * editor switches between the shared task list (shown greyed and disabled) and the project's own
 * list, which opens as a copy of the shared one. It loads rows with SetRows and reads them back
 * with Rows. Each name cell carries an ID into fRowNames, so a row keeps its original name and its
 * last accepted name through edits. Name and Default edits are checked in GridChanged, and nothing
 * is written to the project until OK in Execute. The attribute editor parses the attribute text
 * into name/value rows and joins them back on OK. In both editors fFilling marks grid writes made
 * by the code, so the change handlers skip them.
 */
#include "app/projects/ProjectListsDialogs.h"

#include "controls/paint/DPIScaling.h"
#include "grid/FloatGrid.h"
#include "grid/GridDialogs.h"
#include "model/Projects.h"
#include "model/Tasks.h"
#include "model/Zentavo.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Column value names used to address grid cells; the task grid uses every one but kValue, and the
// attribute grid uses kName and kValue.
const QString kName = QStringLiteral("Name");
const QString kPrice = QStringLiteral("Price");
const QString kDefault = QStringLiteral("Default");
const QString kTaskType = QStringLiteral("TaskType");
const QString kVAT = QStringLiteral("VAT");
const QString kValue = QStringLiteral("Value");

// Painted over every task cell while the project uses the shared list, alongside the disabled
// grid.
constexpr TColor kGlobalListColor = 0x00EAEAEA;

// OK (the default, enabled once something changed) and Cancel at the bottom right.
void AddOKCancelRow(QWidget* Dialog, QVBoxLayout* Outer, QPushButton*& OK, QPushButton*& Cancel)
{
    // The leading stretch pushes both buttons to the right edge.
    auto* bottom = new QHBoxLayout();
    bottom->addStretch(1);
    OK = new QPushButton(QStringLiteral("OK"), Dialog);
    OK->setDefault(true);
    // Starts disabled; each dialog's grid and button handlers enable it once the user changes
    // something.
    OK->setEnabled(false);
    Cancel = new QPushButton(QStringLiteral("Cancel"), Dialog);
    bottom->addWidget(OK);
    bottom->addWidget(Cancel);
    Outer->addLayout(bottom);
}

// Editable rows below the header; a grid holding only its header row gives 0.
int DataRows(TFloatGrid* Grid)
{
    return Grid->RowCount() - Grid->FixedRows();
}

// Common setup for both editors: one header row, no fixed column, sized to its cells with no
// scroll bars, and capped at 500 scaled pixels high.
TFloatGrid* CreateListGrid(QWidget* Parent)
{
    auto* grid = new TFloatGrid(Parent);
    grid->SetFixedCols(0);
    grid->SetFixedRows(1);
    grid->SetMayAddDelRows(true);
    grid->SetAutoSizeHeight(true);
    grid->SetAutoSizeWidth(true);
    grid->SetScrollBars(ssNone);
    grid->setMaximumHeight(ScaleDPI(500));
    return grid;
}

// The grid takes the size of its cells (at most 500 high) and the layout keeps it.
void FitGrid(TFloatGrid* Grid)
{
    // The limits from the previous fit are released first so UpdateSize can take the new cell
    // size, then setFixedSize pins it.
    Grid->setMinimumSize(0, 0);
    Grid->setMaximumSize(QWIDGETSIZE_MAX, ScaleDPI(500));
    Grid->UpdateSize();
    Grid->setFixedSize(Grid->size());
}

// The dialog's height follows the grid: its bottom plus the button panel.
void FitDialog(QDialog* Dialog, int MinimumWidth)
{
    // Activating the layout first makes sizeHint include the grid's new fixed size. The width
    // never falls below MinimumWidth.
    if (auto* l = Dialog->layout())
        l->activate();
    Dialog->resize(std::max(MinimumWidth, Dialog->sizeHint().width()), Dialog->sizeHint().height());
}

}  // namespace

// Returns false when the application has no projects at all or the user cancels, and true on OK.
// Chosen is then the selected entry, or stays null when Projects was empty. The emptiness test
// looks at all projects, not at the Projects argument, so an empty candidate list still opens the
// dialog with an empty combo. This is why callers also test Chosen.
bool SelectProjectDialog(QWidget* Parent, const QString& Label, const std::vector<TZentavoProject*>& Projects,
                         TZentavoProject*& Chosen)
{
    Chosen = nullptr;
    if (GetZentavo()->Projects()->IsEmpty())
        return false;
    QDialog dialog(Parent);
    dialog.setObjectName(QStringLiteral("SelectProject"));
    dialog.setWindowTitle(QStringLiteral("Select Project"));
    dialog.setFixedSize(ScaleDPI(243), ScaleDPI(103));
    auto* label = new QLabel(Label, &dialog);
    label->move(ScaleDPI(13), ScaleDPI(11));
    auto* list = new QComboBox(&dialog);
    list->setGeometry(ScaleDPI(13), ScaleDPI(30), ScaleDPI(225), list->sizeHint().height());
    // The result is read back by index into Projects rather than from the item data; this matches
    // because items are added in the same order.
    for (TZentavoProject* p : Projects)
        list->addItem(p->Name(), QVariant::fromValue<void*>(p));
    if (list->count() > 0)
        list->setCurrentIndex(0);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setDefault(true);
    ok->setGeometry(ScaleDPI(40), ScaleDPI(64), ScaleDPI(75), ScaleDPI(25));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    cancel->setGeometry(ScaleDPI(121), ScaleDPI(64), ScaleDPI(75), ScaleDPI(25));
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    if (GridDialogs().Execute(dialog) != QDialog::Accepted)
        return false;
    // The bounds check also covers -1, which currentIndex gives for an empty combo.
    const int i = list->currentIndex();
    if (i >= 0 && size_t(i) < Projects.size())
        Chosen = Projects[size_t(i)];
    return true;
}

// ---------------------------------------------------------------------------------------------
// Task dialog

TProjectTaskEditDialog::TProjectTaskEditDialog(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("Edit project tasks"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(ScaleDPI(493), ScaleDPI(298));
    auto* outer = new QVBoxLayout(this);

    rbGlobalTaskList = new QRadioButton(QStringLiteral("Use my task list for this project (default)"), this);
    outer->addWidget(rbGlobalTaskList);
    auto* globalText = new QLabel(QStringLiteral("By using this option, the project uses your tasks as defined in "
                                                 "the Zentavo settings."),
                                  this);
    globalText->setWordWrap(true);
    globalText->setIndent(ScaleDPI(18));
    outer->addWidget(globalText);
    rbProjectlTaskList = new QRadioButton(QStringLiteral("Use custom task list for this project"), this);
    outer->addWidget(rbProjectlTaskList);
    auto* ownText = new QLabel(QStringLiteral("By using this option, you can define a different task set. By default "
                                              "a copy of your default tasks is used. Modifications or deletions will "
                                              "not alter your local task list"),
                               this);
    ownText->setWordWrap(true);
    ownText->setIndent(ScaleDPI(18));
    outer->addWidget(ownText);

    auto* gridRow = new QHBoxLayout();
    pgTasks = CreateListGrid(this);
    pgTasks->setObjectName(QStringLiteral("pgTasks"));
    pgTasks->SetColCount(5);
    // Formats in column order for name, price (the application's currency format), the Default
    // flag, a pick list whose index is the task type (0 Standard, 1 Fix Price, 2 Budget) and the
    // VAT percentage.
    pgTasks->SetFormats(TGridStrings{QStringLiteral("$"), GetZentavo()->CurrencyGridFormat(), QStringLiteral("b"),
                                     QStringLiteral("[Standard,Fix Price,Budget]"), QStringLiteral("0.0%")});
    pgTasks->SetValueNames(TGridStrings{kName, kPrice, kDefault, kTaskType, kVAT});
    pgTasks->SetColumnHeaders(TGridStrings{QStringLiteral("Name"), QStringLiteral("Price"), QStringLiteral("Default"),
                                           QStringLiteral("Task type"), QStringLiteral("VAT")});
    // Unscaled widths in column order, scaled when applied.
    const int widths[] = {150, 75, 55, 90, 60};
    for (int c = 0; c < 5; ++c)
        pgTasks->SetColWidths(c, ScaleDPI(widths[c]));
    gridRow->addWidget(pgTasks, 0, Qt::AlignTop);
    auto* side = new QVBoxLayout();
    btnAddTask = new QPushButton(QStringLiteral("Add"), this);
    btnDeleteTask = new QPushButton(QStringLiteral("Delete"), this);
    btnImport = new QPushButton(QStringLiteral("Import..."), this);
    side->addWidget(btnAddTask);
    side->addWidget(btnDeleteTask);
    side->addWidget(btnImport);
    side->addStretch(1);
    gridRow->addLayout(side);
    gridRow->addStretch(1);
    outer->addLayout(gridRow);
    outer->addStretch(1);

    AddOKCancelRow(this, outer, btnOK, btnCancel);

    connect(rbGlobalTaskList, &QRadioButton::clicked, this, [this] { rbGlobalTaskListClick(); });
    connect(rbProjectlTaskList, &QRadioButton::clicked, this, [this] { rbProjectlTaskListClick(); });
    connect(btnAddTask, &QPushButton::clicked, this, [this] { btnAddTaskClick(); });
    connect(btnDeleteTask, &QPushButton::clicked, this, [this] { btnDeleteTaskClick(); });
    connect(btnImport, &QPushButton::clicked, this, [this] { btnImportClick(); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // GridChanged receives the grid's last changed cell.
    pgTasks->OnChanged = [this](QObject*) { GridChanged(pgTasks->ChangedCol(), pgTasks->ChangedRow()); };
    pgTasks->OnGetCellColor = [this](QObject*, int, int, TColor& Color) {
        if (!fOwnList)
            Color = kGlobalListColor;
    };
    // Adding, deleting or modifying rows through the grid itself also counts as a change.
    pgTasks->OnModify = [this](QObject*, int, int, TGridModifyOption, bool&) { btnOK->setEnabled(true); };
}

// The callbacks capture this, and the grid is destroyed later as a child by the QDialog base.
// Clearing them keeps teardown from calling into the half-destroyed dialog.
TProjectTaskEditDialog::~TProjectTaskEditDialog()
{
    pgTasks->OnChanged = nullptr;
    pgTasks->OnGetCellColor = nullptr;
    pgTasks->OnModify = nullptr;
}

// Replaces every data row. fFilling makes GridChanged ignore these writes. Each name cell gets as
// ID the 1-based position of a new fRowNames entry holding the row's original and accepted name.
// Entries are only ever appended: filling two rows into an empty table gives IDs 1 and 2, and a
// later rebuild with three rows gives IDs 3, 4 and 5.
void TProjectTaskEditDialog::SetRows(const std::vector<ProjectLists::TTaskRow>& Rows)
{
    fFilling = true;
    pgTasks->BeginUpdate();
    pgTasks->SetRowCount(pgTasks->FixedRows() + int(Rows.size()));
    for (size_t i = 0; i < Rows.size(); ++i) {
        const int r = pgTasks->FixedRows() + int(i);
        const ProjectLists::TTaskRow& row = Rows[i];
        pgTasks->SetValueAsString(kName, r, row.Name);
        pgTasks->SetValueAsDouble(kPrice, r, row.Price);
        pgTasks->SetValueAsBool(kDefault, r, row.Default);
        pgTasks->SetValueAsInteger(kTaskType, r, row.TaskType);
        pgTasks->SetValueAsDouble(kVAT, r, row.VATPercent);
        fRowNames.push_back({row.Original, row.Name});
        pgTasks->SetCellID(pgTasks->GetSafeValueIndex(kName), r, int(fRowNames.size()));
    }
    pgTasks->EndUpdate();
    fFilling = false;
    // Run after EndUpdate so the fit sees the final row count.
    AdjustHeight();
}

void TProjectTaskEditDialog::Fill(const std::vector<ProjectLists::TTaskRow>& Rows)
{
    {
        // The blockers keep the code-driven check change from reaching handlers on the buttons.
        // Fill also restores the buttons after a refused switch.
        const QSignalBlocker a(rbGlobalTaskList);
        const QSignalBlocker b(rbProjectlTaskList);
        rbGlobalTaskList->setChecked(!fOwnList);
        rbProjectlTaskList->setChecked(fOwnList);
    }
    // Editing controls work only on the project's own list.
    btnAddTask->setEnabled(fOwnList);
    btnDeleteTask->setEnabled(fOwnList);
    btnImport->setEnabled(fOwnList);
    pgTasks->setEnabled(fOwnList);
    SetRows(Rows);
    pgTasks->viewport()->update();
}

void TProjectTaskEditDialog::FillFromTasks(const TZentavoTaskList& Tasks)
{
    std::vector<ProjectLists::TTaskRow> rows;
    for (const TZentavoTask* t : Tasks)
        rows.push_back(ProjectLists::RowOfTask(*t));
    Fill(rows);
}

void TProjectTaskEditDialog::AdjustHeight()
{
    FitGrid(pgTasks);
    FitDialog(this, ScaleDPI(493));
}

// Reads every data row back in grid order. The task type is stored as an index, read as a double
// and truncated. A row with no valid name-cell ID keeps an empty Original.
std::vector<ProjectLists::TTaskRow> TProjectTaskEditDialog::Rows()
{
    std::vector<ProjectLists::TTaskRow> rows;
    for (int r = pgTasks->FixedRows(); r < pgTasks->RowCount(); ++r) {
        ProjectLists::TTaskRow row;
        row.Name = pgTasks->GetValueAsString(kName, r);
        row.Price = pgTasks->GetValueAsDouble(kPrice, r);
        row.Default = pgTasks->GetValueAsBool(kDefault, r);
        row.TaskType = int(pgTasks->GetValueAsDouble(kTaskType, r));
        row.VATPercent = pgTasks->GetValueAsDouble(kVAT, r);
        if (const TRowName* name = RowName(r))
            row.Original = name->Original;
        rows.push_back(row);
    }
    return rows;
}

void TProjectTaskEditDialog::accept()
{
    // Commits an open cell editor first, so a name still being typed is counted by the unnamed-row
    // check.
    pgTasks->CommitEditedCell();
    // A row left unnamed (added and never given a name) would be no task at all.
    if (const int row = fOwnList ? ProjectLists::UnnamedRow(Rows()) : -1; row >= 0) {
        GridDialogs().ShowWarning(this, ProjectLists::UnnamedRowText(row));
        // UnnamedRow counts from the first data row, hence the FixedRows offset.
        pgTasks->FocusCell(pgTasks->GetSafeValueIndex(kName), pgTasks->FixedRows() + row);
        return;
    }
    QDialog::accept();
}

bool TProjectTaskEditDialog::Execute(TZentavoProject* aProject)
{
    if (!aProject)
        return false;
    fProject = aProject;
    // The project's own tasks are shown when it has them, otherwise the shared list, which cannot
    // be edited here.
    fOwnList = aProject->HasProjectTasks();
    FillFromTasks(fOwnList ? *aProject->ProjectTasks() : *aProject->Zentavo()->Tasks());
    // Reset after filling, so only the user's actions enable OK.
    btnOK->setEnabled(false);
    if (GridDialogs().Execute(*this) != QDialog::Accepted)
        return false;
    pgTasks->CommitEditedCell();
    // Only on OK is the project changed: with its own list the grid rows become its tasks;
    // otherwise its own list is cleared. SaveTasksToCloud runs in both cases.
    if (fOwnList)
        ProjectLists::StoreProjectTasks(*fProject, Rows());
    else
        fProject->ClearProjectTasks();
    fProject->SaveTasksToCloud();
    return true;
}

void TProjectTaskEditDialog::rbGlobalTaskListClick()
{
    // Does nothing when already on the shared list or with no project.
    if (!fProject || !fOwnList)
        return;
    if (GridDialogs().AskYesNo(this, QStringLiteral("This will clear the project task list, continue?"))
        != TGridDialogs::gaYes) {
        // On No, the current rows are redrawn and the radio buttons set back, since the click has
        // already moved the check.
        Fill(Rows());
        return;
    }
    // The project's own tasks are only shown as gone here; Execute clears them on OK, and Cancel
    // keeps them.
    fOwnList = false;
    FillFromTasks(*fProject->Zentavo()->Tasks());
    btnOK->setEnabled(true);
}

void TProjectTaskEditDialog::rbProjectlTaskListClick()
{
    // Asks nothing, since the project's tasks change only on OK.
    if (!fProject || fOwnList)
        return;
    fOwnList = true;
    btnOK->setEnabled(true);
    // The custom list starts as a copy of the shared tasks.
    FillFromTasks(*fProject->Zentavo()->Tasks());
}

void TProjectTaskEditDialog::btnAddTaskClick()
{
    if (!fOwnList)
        return;
    // Rebuilds the grid with the current rows plus one blank row, then selects it. accept refuses
    // the blank name until it is filled.
    std::vector<ProjectLists::TTaskRow> rows = Rows();
    rows.push_back({});
    SetRows(rows);
    pgTasks->SetRow(pgTasks->RowCount() - 1);
    btnOK->setEnabled(true);
}

void TProjectTaskEditDialog::btnDeleteTaskClick()
{
    // Skipped when only the header row is left.
    if (!fOwnList || DataRows(pgTasks) == 0)
        return;
    pgTasks->RemoveSelectedRows();
    AdjustHeight();
    btnOK->setEnabled(true);
}

void TProjectTaskEditDialog::btnImportClick()
{
    if (!fOwnList || !fProject)
        return;
    std::vector<TZentavoProject*> sources;
    // Offers only other projects that have their own task list.
    for (TZentavoProject* p : *fProject->Zentavo()->Projects())
        if (p != fProject && p->HasProjectTasks())
            sources.push_back(p);
    TZentavoProject* chosen = nullptr;
    if (!SelectProjectDialog(this, QStringLiteral("Select source project to copy tasks from:"), sources, chosen)
        || !chosen)
        return;
    // Copies without server ids: they become new tasks of this project.
    TZentavoTaskList copy;
    ProjectLists::CopyTasks(*chosen->ProjectTasks(), copy);
    // The copy replaces every row in the grid.
    FillFromTasks(copy);
    btnOK->setEnabled(true);
}

TProjectTaskEditDialog::TRowName* TProjectTaskEditDialog::RowName(int Row)
{
    // An ID of 0, or one beyond fRowNames, gives null. This happens for a row the grid added
    // itself, which got no ID from SetRows.
    const int id = pgTasks->GetCellID(pgTasks->GetSafeValueIndex(kName), Row);
    return id >= 1 && size_t(id) <= fRowNames.size() ? &fRowNames[size_t(id - 1)] : nullptr;
}

void TProjectTaskEditDialog::GridChanged(int Col, int Row)
{
    // Ignores writes made by the code and any edit while the shared list is shown.
    if (fFilling || !fOwnList)
        return;
    if (Col == pgTasks->GetSafeValueIndex(kName) && Row >= pgTasks->FixedRows()) {
        // Judged as the global list judges it: a blank name, or one another task has as users
        // read names, is refused and the row keeps its name.
        const QString wanted = pgTasks->GetValueAsString(kName, Row);
        TRowName* name = RowName(Row);
        // The row's last accepted name, or empty for a row that was never named.
        const QString kept = name ? name->Accepted : QString();
        // Example: a row accepted as "Design" is cleared by the user. Refusal is not empty, so
        // accepted is "Design", which is written back and followed by a warning. A new row left
        // blank has kept and wanted both empty, so its name is restored silently.
        const QString refusal = ProjectLists::RowNameRefusal(Rows(), Row - pgTasks->FixedRows(), wanted, kept);
        const QString accepted = refusal.isEmpty() ? TaskNames::Tidy(wanted) : kept;
        if (accepted != wanted) {
            // fFilling keeps this write-back from re-entering GridChanged, and ClearUpdate drops
            // the grid's pending change.
            fFilling = true;
            pgTasks->SetValueAsString(kName, Row, accepted);
            pgTasks->ClearUpdate();
            fFilling = false;
        }
        if (!refusal.isEmpty()) {
            // A row not yet named that stays unnamed has nothing to be told.
            if (!accepted.isEmpty() || !TaskNames::Tidy(wanted).isEmpty())
                GridDialogs().ShowWarning(this, refusal);
            return;
        }
        // A row that already has an entry updates it. A row without one gets a new entry with no
        // original name, tagged onto its name cell.
        if (name)
            name->Accepted = accepted;
        else {
            fRowNames.push_back({QString(), accepted});
            pgTasks->SetCellID(Col, Row, int(fRowNames.size()));
        }
    }
    // Checking Default on a row unchecks every other row, so at most one task is the default.
    // Unchecking a row changes no other row.
    if (Col == pgTasks->GetSafeValueIndex(kDefault) && Row >= pgTasks->FixedRows()) {
        std::vector<ProjectLists::TTaskRow> rows = Rows();
        const int index = Row - pgTasks->FixedRows();
        if (size_t(index) < rows.size() && rows[size_t(index)].Default) {
            fFilling = true;
            for (int r = pgTasks->FixedRows(); r < pgTasks->RowCount(); ++r)
                if (r != Row && pgTasks->GetValueAsBool(kDefault, r))
                    pgTasks->SetValueAsBool(kDefault, r, false);
            fFilling = false;
            pgTasks->viewport()->update();
        }
    }
    // Any accepted edit, including the other columns, enables OK.
    btnOK->setEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// Attribute dialog

TProjectAttrEditDialog::TProjectAttrEditDialog(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("Edit project attributes"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(ScaleDPI(330), ScaleDPI(298));
    auto* outer = new QVBoxLayout(this);
    auto* gridRow = new QHBoxLayout();
    fgAttr = CreateListGrid(this);
    fgAttr->setObjectName(QStringLiteral("fgAttr"));
    fgAttr->SetColCount(2);
    fgAttr->SetFormats(TGridStrings{QStringLiteral("$"), QStringLiteral("$")});
    fgAttr->SetValueNames(TGridStrings{kName, kValue});
    fgAttr->SetColumnHeaders(TGridStrings{QStringLiteral("Attribute"), QStringLiteral("Value")});
    fgAttr->SetColWidths(0, ScaleDPI(110));
    fgAttr->SetColWidths(1, ScaleDPI(110));
    gridRow->addWidget(fgAttr, 0, Qt::AlignTop);
    auto* side = new QVBoxLayout();
    btnAdd = new QPushButton(QStringLiteral("Add"), this);
    btnDelete = new QPushButton(QStringLiteral("Delete"), this);
    btnImport = new QPushButton(QStringLiteral("Import..."), this);
    // Fill enables Import once a project is loaded.
    btnImport->setEnabled(false);
    side->addWidget(btnAdd);
    side->addWidget(btnDelete);
    side->addWidget(btnImport);
    side->addStretch(1);
    gridRow->addLayout(side);
    outer->addLayout(gridRow, 1);
    AddOKCancelRow(this, outer, btnOK, btnCancel);

    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnImport, &QPushButton::clicked, this, [this] { btnImportClick(); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Code-driven writes under fFilling do not count as user changes.
    fgAttr->OnChanged = [this](QObject*) {
        if (!fFilling)
            btnOK->setEnabled(true);
    };
    fgAttr->OnModify = [this](QObject*, int, int, TGridModifyOption, bool&) { btnOK->setEnabled(true); };
}

void TProjectAttrEditDialog::Fill(const QString& Attributes)
{
    btnAdd->setEnabled(true);
    btnImport->setEnabled(true);
    fgAttr->setEnabled(true);
    // An empty attribute text still gets one blank row, giving the user a cell to type into.
    std::vector<ProjectLists::TAttrRow> rows = ProjectLists::ParseAttributes(Attributes);
    if (rows.empty())
        rows.push_back({});
    fFilling = true;
    fgAttr->BeginUpdate();
    fgAttr->SetRowCount(fgAttr->FixedRows() + int(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const int r = fgAttr->FixedRows() + int(i);
        fgAttr->SetValueAsString(kName, r, rows[i].Name);
        fgAttr->SetValueAsString(kValue, r, rows[i].Value);
    }
    fgAttr->EndUpdate();
    fFilling = false;
    FitGrid(fgAttr);
    FitDialog(this, ScaleDPI(330));
    // Delete is enabled only while a data row exists.
    UpdateDelete();
}

void TProjectAttrEditDialog::UpdateDelete()
{
    btnDelete->setEnabled(DataRows(fgAttr) > 0);
}

std::vector<ProjectLists::TAttrRow> TProjectAttrEditDialog::Rows()
{
    std::vector<ProjectLists::TAttrRow> rows;
    // Names and values are trimmed as they are read, so stray spaces never reach JoinAttributes.
    for (int r = fgAttr->FixedRows(); r < fgAttr->RowCount(); ++r)
        rows.push_back({fgAttr->GetValueAsString(kName, r).trimmed(), fgAttr->GetValueAsString(kValue, r).trimmed()});
    return rows;
}

bool TProjectAttrEditDialog::Execute(TZentavoProject* aProject)
{
    if (!aProject)
        return false;
    fProject = aProject;
    Fill(aProject->Attributes());
    btnOK->setEnabled(false);
    if (GridDialogs().Execute(*this) != QDialog::Accepted)
        return false;
    fgAttr->CommitEditedCell();
    const QString text = ProjectLists::JoinAttributes(Rows());
    // SetAttributes runs only when the joined text differs from what the project holds.
    if (text != fProject->Attributes())
        fProject->SetAttributes(text);
    return true;
}

void TProjectAttrEditDialog::btnAddClick()
{
    std::vector<ProjectLists::TAttrRow> rows = Rows();
    fFilling = true;
    // Grows by one row and blanks its cells under fFilling, then refits grid and dialog before
    // selecting the new row.
    fgAttr->SetRowCount(fgAttr->FixedRows() + int(rows.size()) + 1);
    const int last = fgAttr->RowCount() - 1;
    fgAttr->SetValueAsString(kName, last, QString());
    fgAttr->SetValueAsString(kValue, last, QString());
    fFilling = false;
    FitGrid(fgAttr);
    FitDialog(this, ScaleDPI(330));
    fgAttr->SetRow(last);
    UpdateDelete();
    btnOK->setEnabled(true);
}

void TProjectAttrEditDialog::btnDeleteClick()
{
    if (DataRows(fgAttr) == 0)
        return;
    // Refit and Delete state follow, since the row count changed.
    fgAttr->RemoveSelectedRows();
    FitGrid(fgAttr);
    FitDialog(this, ScaleDPI(330));
    UpdateDelete();
    btnOK->setEnabled(true);
}

void TProjectAttrEditDialog::btnImportClick()
{
    if (!fProject)
        return;
    std::vector<TZentavoProject*> sources;
    // Offers only other projects whose attribute text is not empty.
    for (TZentavoProject* p : *fProject->Zentavo()->Projects())
        if (p != fProject && !p->Attributes().isEmpty())
            sources.push_back(p);
    TZentavoProject* chosen = nullptr;
    if (!SelectProjectDialog(this, QStringLiteral("Select source project to copy attributes from:"), sources, chosen)
        || !chosen)
        return;
    // Into the dialog only: OK stores it, Cancel leaves the project as it was.
    Fill(chosen->Attributes());
    btnOK->setEnabled(true);
}
