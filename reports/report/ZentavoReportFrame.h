#pragma once

#include "platform/core/PostedCall.h"
#include "model/ModelChange.h"
#include "reports/export/ZentavoExportHTML.h"
#include "reports/report/ReportPageRules.h"
#include "reports/report/ReportTables.h"

#include <QFrame>
#include <QHash>

#include <functional>

class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QToolButton;
class QListWidgetItem;
class QPushButton;
class QScrollArea;
class TCountingTimer;
class TDateTimePickerEx;
class QStackedLayout;
class QWheelEvent;
class TPrintPreviewFrame;
class TTreeFilerNode;
class TZentavoProject;

// The report page. This part holds the report area and builds the report into it: headings and
// tables stacked in Panel1, every table a copy of the hidden template pgHourTable. The filters,
// set-ups, buttons and exports around it belong to the page and read and fill Options.
class TReportFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TReportFrame(QWidget* Parent = nullptr);
    ~TReportFrame() override;

    // What the next build uses; the page fills it from its controls.
    TReportOptions Options;

    // Frees every heading and table (the template stays) and starts again at the top.
    void ClearReport();
    // The three report parts, each placed at fPanelPositionTop.
    void UpdateOverViews();
    void UpdateDetails();
    void UpdateChrono();
    // Reshapes a new table's columns by the options.
    void SetupTable(TFloatGridEx* Grid);
    // Writes the report being shown into a render-data tree (its children are replaced).
    void FillRenderData(TTreeFilerNode* Node);

    // Cell events of the tables (copied from the template with its events).
    void pgHourTableGetCellColor(QObject* Sender, int Col, int Row, TColor& CellColor);
    void pgHourTableGetCellFormat(QObject* Sender, int Col, int Row, QString& FormatString, TGridStrings*& Strings,
                                  bool& Enabled);
    void pgReportGetCellColor(QObject* Sender, int Col, int Row, TColor& CellColor);

    // The headings and tables of the report in display order (owned by Panel1).
    const TReportObjects& Objects() const { return fObjects; }
    // The report as data, in the order of Objects().
    const TReportContent& Content() const { return fContent; }
    // The table behind a report grid; null for other objects.
    const TReportTable* TableOf(const QObject* Grid) const { return fTables.value(Grid, nullptr); }
    int PanelPositionTop() const { return fPanelPositionTop; }

    // ---- the page around the report area ----
    // Fills every filter list for the project (may be null) and asks for a rebuild.
    void Initialize(TZentavoProject* SelectedProject);
    void Finalize();
    // Asks for a rebuild; it follows 200 ms after the last request.
    void UpdateReports();
    // Fills Options from the filter column and builds the checked report parts.
    void BuildReports();
    // The filter column's checks as data.
    TReportFilterChecks FilterChecks() const;
    // False when the checks leave nothing to report (see FillReportFilter).
    bool FillFilter(TZentavoFilter& Filter) const;
    // The projects counted by the report parts and "Make invoice".
    std::vector<TZentavoProject*> SelectedProjects() const;
    // The number of the client chosen in "Report per client"; empty for "(None)".
    QString GetClientFilter() const;
    void FillProjectList(TZentavoProject* SelectedProject, bool KeepChecked);
    // Writes the report shown as the export filter (1-based) asks, to FileName as given.
    void ExportReport(const QString& FileName, int FilterIndex);
    void btnHTMLClick();
    void btnExportClick();
    void LabelProjectSelectClick();

    // ---- stored set-ups ----
    // The filter column as a set-up, and back (the "[Select all]" rows follow their rows).
    TReportSetting CurrentSetting() const;
    void ApplySetting(const TReportSetting& Setting);
    // False when no set-up has exactly that name.
    bool LoadSetting(const QString& Name);
    // Asks before overwriting an existing set-up when Ask.
    void StoreSetting(const QString& Name, bool Ask);
    void UpdateSettingsMenu();
    void SettingMenuClick(const QString& Name);
    void Storecurrentsettings1Click();
    void Deletesetting1Click();
    QString ActiveSetting;

    // Section label clicked: its body shows or hides.
    void Label1Click(QLabel* Label);
    // Hides section bodies, the user, client and option lists first, while fewer than 3 project
    // rows fit in the column.
    void pnlNavigationExResize();
    // The width the main window gives the page's filter column.
    void SetNavigationWidth(int Width);
    // Scrolls the report area 10 steps a notch while the pointer is over it.
    void HandleMouseWheel(QWheelEvent* Msg, bool& Handled);

    // "Print": shows or hides the print preview over the report area.
    void JvTransparentButton1Click();
    TPrintPreviewFrame* PrintPreview() const { return fPrintPreview; }
    // "Make invoice": True when an invoice was made or extended.
    bool btnAddToInvoiceClick();
    // The number of the invoice "Make invoice" made; the main window shows it on the invoices page.
    std::function<void(const QString& Number)> OnInvoiceCreated;

    QWidget* pnlNavigation = nullptr;
    QWidget* pnActiveProjects = nullptr;
    QToolButton* btnProjectMenu = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QLabel* Label3 = nullptr;  // "Report types"
    QListWidget* clbReportTypes = nullptr;
    QLabel* Label2 = nullptr;  // "Projects "
    QLabel* Label10 = nullptr;  // "Select..."
    QListWidget* clbProjects = nullptr;
    QLabel* Label1 = nullptr;  // "Tasks"
    QListWidget* clbTasks = nullptr;
    QLabel* Label8 = nullptr;  // "Status"
    QListWidget* clbStatus = nullptr;
    QLabel* Label7 = nullptr;  // "Report Period "
    QWidget* pnlPeriodFilterInner = nullptr;
    QComboBox* cbPeriodType = nullptr;
    TDateTimePickerEx* dtFrom = nullptr;
    TDateTimePickerEx* dtToDate = nullptr;
    QLabel* Label4 = nullptr;  // "Report options"
    QListWidget* clbOptions = nullptr;
    QLabel* Label9 = nullptr;
    QComboBox* cbClient = nullptr;
    QLabel* Label11 = nullptr;
    QComboBox* cbUsers = nullptr;
    QWidget* AeroPanel1 = nullptr;
    QPushButton* btnHTML = nullptr;
    QPushButton* JvTransparentButton1 = nullptr;  // "Print"
    QPushButton* btnExport = nullptr;
    QPushButton* btnAddToInvoice = nullptr;       // "Make invoice"
    QStackedLayout* pnlReportArea = nullptr;      // the report area, or the preview over it
    TCountingTimer* tmUpdate = nullptr;
    int idxShowUsers = -1;
    int idxShowInvoiceable = -1;
    int idxShowBudgets = -1;

    // A model change: projects and activities about to be freed are let go of at once (the
    // project rows' links and the built report's data); the project rows and the report are
    // built again from the model afterwards, the report once the page shows.
    void ModelChange(const TZentavoModelChange& Change);
    // The posted part of it (tests call it to skip the event loop).
    void RebuildFromModel();
    bool RebuildPending() const { return fRebuild.Pending(); }

    QScrollArea* ScrollBox1;
    QWidget* Panel1;
    TFloatGrid* pgHourTable;
    bool DisplayUsers = false;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    // Places the entries that a part appended to fContent from position First on.
    void PlaceEntries(size_t First);

    TReportObjects fObjects;
    TReportContent fContent;
    QHash<const QObject*, const TReportTable*> fTables;
    int fPanelPositionTop = 0;
    TPrintPreviewFrame* fPrintPreview = nullptr;

private:
    TZentavoModelNotifier::TSubscription fSubscription;
    TCoalescedCall fRebuild{this, [this] { RebuildFromModel(); }};
    bool fProjectsStale = false;
    bool fReportStale = false;

    void CreatePage();
    void clbReportTypesClickCheck(QListWidget* List, QListWidgetItem* Item);
    void clbOptionsClickCheck(QListWidgetItem* Item);
    bool OptionChecked(int Index) const;
    void RegisterIntroHints();
    // The body a section label toggles.
    QWidget* SectionBody(const QLabel* Label) const;

    // Builds one part into fContent at the end and places it.
    void BuildPart(void (TReportBuilder::*Part)(TReportContent&));
    void PrepareTemplate();
    TReportLabel* PlaceHeading(const TReportHeading& Heading);
    TFloatGridEx* PlaceTable(const TReportTable& Table);
};
