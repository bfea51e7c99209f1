#pragma once

#include "model/ReportItems.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class TZentavoProject;

// What the report page's filter column holds, read off its controls; tests fill it directly.
struct TReportFilterChecks
{
    QStringList Statuses;          // checked status rows (row 1 onward)
    bool StatusRowsListed = false; // the status list has rows besides "[Select all]"
    bool AllTasks = true;          // the task list's "[Select all]" is checked
    QStringList Tasks;             // checked task rows (row 1 onward)
    bool TaskRowsListed = false;
    std::optional<QDate> From;     // picker checked
    std::optional<QDate> To;
    QString User;                  // empty for "(None)"
    int OnlyInvoiceable = -1;      // -1 option absent, else its check (0 or 1)
};

// Fills a fresh filter from the checks. Answers false when the checks leave nothing to report:
// task or status rows are listed but none is checked. An empty list in the filter means "all",
// so the caller must then take no activities rather than pass the filter on.
bool FillReportFilter(const TReportFilterChecks& Checks, TZentavoFilter& Filter);

// The projects a report (and "Make invoice") counts: the checked ones in list order, without
// the projects that cannot be invoiced when OnlyInvoiceable, and without those of another client
// when a client number is given.
std::vector<TZentavoProject*> SelectReportProjects(const std::vector<TZentavoProject*>& Checked, bool OnlyInvoiceable,
                                                   const QString& ClientNumber);

// The export dialog's filters, in order (1-based positions as the dialog reports them).
QStringList ReportExportFilters();
enum TReportExportKind : int { rekCSV = 1, rekText, rekHTML, rekXML, rekDetailCSV };
// The file an export writes: a typed name with an extension is kept, else the filter's extension
// is put on it; the detailed CSV always ends in ".csv".
QString ReportExportFileName(const QString& Typed, int FilterIndex);

// The name of the automatic set-up of one project.
QString ProjectSettingName(const QString& ProjectName);

class TTreeFilerNode;

// A check list with a "[Select all]" row as a set-up sees it.
struct TReportSettingList
{
    bool All = false;     // "[Select all]" checked
    QStringList Rows;     // row texts from row 1
    QList<bool> Checked;  // one per row
};

// Everything a stored report set-up keeps, read off the filter column (and written back to it).
struct TReportSetting
{
    bool Types[3] = {true, true, false};  // Overviews, Details, Timeline
    TReportSettingList Projects, Tasks, Status;
    int PeriodType = 0;
    std::optional<double> FromDate, ToDate;  // a checked picker's date
    QString User;                            // empty for "(None)"
    QString Client;                          // client number; empty for "(None)"
    bool Options[4] = {true, true, false, false};
    // Absent when the option is not in the list.
    std::optional<bool> ShowUsers, ShowInvoiceable, ShowBudgets;
};

// Empties Data and writes the set-up's keys.
void StoreReportSetting(const TReportSetting& Setting, TTreeFilerNode* Data);
// Reads a set-up over Setting, which holds the current state: absent keys leave it as it is,
// rows not in a stored list are unchecked, and the "[Select all]" flags are recomputed from the
// rows afterwards. Options absent from the list stay absent.
void LoadReportSetting(const TTreeFilerNode* Data, TReportSetting& Setting);
// True for the automatic per-project set-ups, which the menu leaves out.
bool IsProjectSettingName(const QString& Name);

// What "Make invoice" finds in the report's projects.
struct TMakeInvoiceCheck
{
    QStringList Refused;  // projects the user may not invoice
    int Seen = 0;
    int Invoiced = 0;     // activities that already carry an invoice number
    std::vector<TZentavoActivity*> Activities;  // the others, for the dialog
};
// Every project counts its matching activities, refused or not. FilterMatches false (the checks
// leave nothing to report) takes no activities.
TMakeInvoiceCheck CheckMakeInvoice(const std::vector<TZentavoProject*>& Projects, TZentavoFilter& Filter,
                                   bool FilterMatches);
// The message that stops "Make invoice"; empty when the dialog may run.
QString MakeInvoiceMessage(const TMakeInvoiceCheck& Check);

// The filter column's heights for the navigation layout (pixels).
struct TReportNavigationHeights
{
    int Column = 0;      // client height of the column
    int Fixed = 0;       // header, section labels and report type list: always shown
    int ProjectRow = 0;  // one project row
    int UserList = 0;    // counted only while its section is shown
    bool UserSection = false;
    int ClientList = 0;
    bool ClientSection = true;
    int OptionList = 0;
    int PeriodPanel = 0;
    int StatusList = 0;
    int TaskList = 0;
};
// Which section bodies stay visible, and the height left for the project list.
struct TReportNavigationLayout
{
    bool UserList = true, ClientList = true, OptionList = true, PeriodPanel = true, StatusList = true, TaskList = true;
    int ProjectSpace = 0;
};
// While fewer than 3 project rows fit, hides in turn the user list (when its section is shown),
// the client list (likewise), the option list, the period panel, the status list and last the
// task list.
TReportNavigationLayout ReportNavigationLayout(const TReportNavigationHeights& H);
