#pragma once

#include "platform/core/PostedCall.h"
#include "app/mainwindow/HourTableRules.h"
#include "app/mainwindow/TotalsRules.h"
#include "grid/FloatGrid.h"
#include "model/ModelChange.h"
#include "model/VelqorUtils.h"
#include "platform/core/CountingTimer.h"

#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class TZentavo;
class TZentavoActivity;
class TZentavoProject;

// The project page's hour table with its buttons and the totals under it.
class THourTable : public QWidget
{
    Q_OBJECT
public:
    explicit THourTable(TZentavo* Root, QWidget* Parent = nullptr);
    ~THourTable() override;

    TFloatGrid* pgHourTable = nullptr;
    TFloatGrid* fgTotals = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnCloseAll = nullptr;
    QPushButton* btnShowInactive = nullptr;
    QPushButton* btnMakeInvoice = nullptr;
    QLabel* lblProjectTime = nullptr;
    QToolButton* btnTotalsCollapse = nullptr;
    QWidget* pnlTotals = nullptr;
    // The activity bar under the table.
    QHBoxLayout* pnlActivityBar = nullptr;
    TCountingTimer* tmUpdateTable = nullptr;
    TCountingTimer* tmSelectionChanged = nullptr;

    // Rows waiting to be read again from the model after a change that freed what they showed.
    bool RowsStale() const { return fStale; }
    // Reads the rows again now when a change left them stale (nothing while the model is being
    // replaced); otherwise nothing.
    void RebuildIfStale();

    // The shown project; null shows an empty, disabled table.
    TZentavoProject* SelectedProject() const { return fProject; }
    void SetSelectedProject(TZentavoProject* Project);
    // The "Invoice" column is shown while invoicing is in use.
    // So is "Make invoice".
    void SetUseInvoices(bool Value);
    // The grid font of the settings (a size of 0 keeps the table's size); the rows grow with
    // it so that no text is cut.
    void SetGridFont(const QString& Name, int PointSize);
    bool UseInvoices() const { return fUseInvoices; }

    void InitializeHourTable(TZentavoProject* Project);
    // Raises "Must assign project" without a project.
    void FillHourTable(TZentavoProject* Project, TZentavoActivity* SelectActivity);
    // Now: refill at once keeping the current activity; else about one second after the last
    // request.
    void RefreshTable(bool NowRefill);
    // Ends an open cell editor as leaving the table does: its text is written and stored.
    void CommitOpenEditor();
    void RecountTotals(int Row);
    // The project's task names are read again at the next fill (its own list may have changed).
    void ForgetProjectTaskList();
    // The running row's icon cell, for the next animation frame; skipped while editing.
    void RepaintRunningCell();
    void RefreshActivityRow(TZentavoActivity* Activity);
    void StoreRow(int Row, int FromCol, int ToCol);
    bool CanChangeActivity(TZentavoActivity* Activity, bool Deleting);
    // A yes/no question through Ask, else the dialogs; false only for No.
    bool AskUser(const QString& Text);
    void TellRefusal(const QString& Text);

    void AddActivity();
    void DeleteActivities();
    void CloseActivities();
    void CloseAllActivities();
    void ToggleShowInactive();
    // The selected rows' activities (every shown row without a row range) through the two
    // create-invoice dialogs; True when an invoice got them.
    bool MakeInvoice();
    void LayoutColumns();

    // Totals.
    void UpdateTotals();
    void ShowTableTotals();
    void ShowSelectedTotals();
    bool TotalsCollapsed() const { return fTotalsCollapsed; }
    void SetTotalsCollapsed(bool Value);
    const Totals::THourTotals& TableTotals() const { return fTotals; }

    // The activity bar gives its place to Frame (the project's link bar) until RestoreActivityBar.
    void ReplaceActivityBar(QWidget* Frame);
    void RestoreActivityBar();
    // The activities of the selected rows when the selection spans rows, else every shown one.
    std::vector<TZentavoActivity*> ActivitiesForExport() const;
    // Activities in row order (row r shows item r - 1).
    const std::vector<TZentavoActivity*>& RowList() const { return pgHourTableList; }
    TZentavoActivity* RowActivity(int Row) const;
    int RowOf(const TZentavoActivity* Activity) const;
    // Whether a row's start still lies between its neighbours' starts.
    bool InStartOrder(int Row) const;

    // User column widths by value name, kept in the data file.
    TStringIntList ColumnWidths;
    bool Modified = false;
    // Tick (ms) of the last edit.
    qint64 LastEditTick = 0;

    // Hooks to the rest of the program; the defaults ask through message boxes.
    std::function<bool(const QString&)> Ask;            // False only for No
    std::function<void(const QString&)> ShowRefusal;
    std::function<HourTable::TInvoiceState(const QString& Number)> InvoiceStateOf;
    std::function<void(bool Full)> OnRefreshFloating;
    std::function<void()> OnCloudStatus;
    // The project's time ("%d hours %d min") after a fill and every totals update; while set,
    // the label it goes to replaces the table's own.
    std::function<void(const QString& Text)> OnProjectTime;
    std::function<QIcon()> RunningIcon;  // the current animation frame
    // An invoice was made of the table's activities; the number is the invoice's.
    std::function<void(const QString& Number)> OnInvoiceCreated;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    // Sorts the rows once the click that ended an edit is done and no editor is open.
    void ResortAfterClick();
    bool fResortPending = false;
    void ModelChanged(const TZentavoModelChange& Change);
    // Whether a change that frees nothing touches what the rows show.
    bool ShowsChange(const TZentavoModelChange& Change) const;
    // Lets go of every activity the rows point at; they are read again before the next paint.
    void DropRows();
    void CreateTotals();
    void ShowProjectTime(const QString& Text);
    void WriteRow(int Row, TZentavoActivity* Activity);
    QString ColumnName(int Col);
    bool IsBudgetTask(const TZentavoActivity* Activity) const;
    // The width the widest text of a date, time or duration code needs; 0 for other codes.
    int MinimumTextWidth(const QString& Format) const;
    // The width a value's text of an "&" format needs in the table's font.
    int TextWidth(const QString& Format, TDateTime Value) const;
    // How much wider than planned the default columns are drawn: the table's font size over
    // the grids' default size, never below 1.
    double FontWidthScale() const;
    TDateTime RowStart(int Row);
    TDateTime RowEnd(int Row);
    void HourTableChanged();
    void HourTableChangedRange(const TGridRect& Range, bool& Handled);
    void HourTableGetCellFormat(int Col, int Row, QString& Format, TGridStrings*& Strings, bool& Enabled);
    void HourTableGetCellColor(int Col, int Row, TColor& Color);
    void HourTableDrawCell(QPainter& Canvas, int Row, int Col, const QRect& Rect, bool& DefaultDraw);
    void HourTableButtonClick(int Col, int Row);
    void HourTableModify(TGridModifyOption Option, bool& DefaultAction);
    void HourTableColumnSized(int Index);
    void TotalsGetCellFormat(int Col, int Row, QString& Format);
    void TotalsGetCellColor(int Row, TColor& Color);
    void FillTotalsRows(const QString& Header, const Totals::TFigures& Figures);
    void UpdateTaskList();
    bool MayModifyRows() const;
    std::vector<int> SelectedActivityRows() const;
    void StopRunning(TZentavoActivity* Activity);
    void UpdateMakeInvoice();

    QList<QPointer<QWidget>> fHiddenBar;
    TZentavo* fRoot;
    TZentavoProject* fProject = nullptr;
    // The project the rows were last filled for (compared only, never read through).
    const TZentavoProject* fRowsOf = nullptr;
    std::vector<TZentavoActivity*> pgHourTableList;
    int idxEndDate = -1, idxEndTime = -1, idxDuration = -1;
    TGridStrings fTaskList;
    TGridStrings fStatusList;
    TGridStrings fProjectTaskList;
    QString fProjectTaskListName;
    Totals::THourTotals fTotals;
    bool fUseInvoices = false;
    bool fTotalsCollapsed = false;
    bool fFilling = false;
    // A change freed what the rows showed; the rows hold no activity until a posted rebuild
    // reads them again from the model.
    bool fStale = false;
    TCoalescedCall fRebuild{this, [this] { RebuildIfStale(); }};
    // The shown project's name while a replacement of the whole model runs: it is shown again
    // when the new model has a project of that name.
    QString fReplacedProjectName;
    TZentavoModelNotifier::TSubscription fModelSubscription;
};
