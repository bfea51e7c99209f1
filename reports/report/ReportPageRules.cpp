#include "reports/report/ReportPageRules.h"

#include "model/Projects.h"
#include "platform/core/DateTime.h"

#include <QFileInfo>

bool FillReportFilter(const TReportFilterChecks& Checks, TZentavoFilter& Filter)
{
    Filter.SetStatusTypes({ptsOpen, ptsClosed});
    for (const QString& s : Checks.Statuses)
        Filter.AddStatus(s);
    if (Checks.From)
        Filter.SetStartTime(QDateToDateTime(*Checks.From));
    if (Checks.To)
        Filter.SetEndTime(QDateToDateTime(Checks.To->addDays(1)) - 1.0 / SecsPerDay);
    if (!Checks.AllTasks)
        for (const QString& t : Checks.Tasks)
            Filter.AddTask(t);
    if (!Checks.User.isEmpty())
        Filter.AddUser(Checks.User);
    Filter.SetIncludeInvoiced(Checks.OnlyInvoiceable != 1);
    if (Checks.StatusRowsListed && Checks.Statuses.isEmpty())
        return false;
    if (Checks.TaskRowsListed && !Checks.AllTasks && Checks.Tasks.isEmpty())
        return false;
    return true;
}

std::vector<TZentavoProject*> SelectReportProjects(const std::vector<TZentavoProject*>& Checked, bool OnlyInvoiceable,
                                                   const QString& ClientNumber)
{
    std::vector<TZentavoProject*> result;
    for (TZentavoProject* p : Checked)
    {
        if (!p)
            continue;
        if (OnlyInvoiceable && !p->IsInvoiceable())
            continue;
        if (!ClientNumber.isEmpty() && p->ClientNumber() != ClientNumber)
            continue;
        result.push_back(p);
    }
    return result;
}

QStringList ReportExportFilters()
{
    return {QStringLiteral("Comma separated values (*.csv)"), QStringLiteral("Tab separated values (*.txt)"),
            QStringLiteral("HTML (*.html)"), QStringLiteral("XML (*.xml)"), QStringLiteral("Detailed csv file (*.csv)")};
}

QString ReportExportFileName(const QString& Typed, int FilterIndex)
{
    static const char* const Extensions[] = {".csv", ".txt", ".html", ".xml", ".csv"};
    if (FilterIndex < rekCSV || FilterIndex > rekDetailCSV || Typed.isEmpty())
        return Typed;
    const QString ext = QString::fromLatin1(Extensions[FilterIndex - 1]);
    const QFileInfo info(Typed);
    const QString suffix = info.suffix();
    if (FilterIndex == rekDetailCSV)
    {
        if (suffix.isEmpty())
            return Typed + ext;
        return Typed.left(Typed.size() - suffix.size() - 1) + ext;
    }
    return suffix.isEmpty() ? Typed + ext : Typed;
}

QString ProjectSettingName(const QString& ProjectName)
{
    return QStringLiteral("PROJ:[%1]").arg(ProjectName);
}
