#pragma once

#include "model/ReportItems.h"

#include <QDate>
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
