/*
 * Turns the report page's filter column into a filter and a project selection, names export files,
 * stores and loads report set-ups in a tree node, checks whether "Make invoice" may run, and lays
 * out the filter column. FillReportFilter and SelectReportProjects supply what CheckMakeInvoice
 * needs, and MakeInvoiceMessage turns its result into a stop message. StoreReportSetting and
 * LoadReportSetting share key names and the list helpers, so a stored set-up reads back through
 * the same keys. The functions keep no state between calls.
 */
#include "reports/report/ReportPageRules.h"

#include "model/Projects.h"
#include "platform/core/DateTime.h"
#include "storage/TreeFiler.h"
#include "model/CloudSettings.h"
#include "platform/core/Format.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

bool FillReportFilter(const TReportFilterChecks& Checks, TZentavoFilter& Filter)
{
    Filter.SetStatusTypes({ptsOpen, ptsClosed});
    for (const QString& s : Checks.Statuses)
        Filter.AddStatus(s);
    if (Checks.From)
        Filter.SetStartTime(QDateToDateTime(*Checks.From));
    // The last millisecond of the day: an entry that starts on it counts whenever it ends.
    if (Checks.To)
        Filter.SetEndTime(IncDateTime(QDateToDateTime(Checks.To->addDays(1)), -1.0 / MSecsPerDay));
    // With "[Select all]" checked no task is added, so the filter's task list stays empty, which
    // reads as every task.
    if (!Checks.AllTasks)
        for (const QString& t : Checks.Tasks)
            Filter.AddTask(t);
    if (!Checks.User.isEmpty())
        Filter.AddUser(Checks.User);
    // Both -1 (option absent) and 0 include invoiced activities; only a checked option (1) passes
    // false.
    Filter.SetIncludeInvoiced(Checks.OnlyInvoiceable != 1);
    // Tested only after the filter is filled, so on false the filter is complete but must not be
    // used: an empty status list in it would read as every status.
    if (Checks.StatusRowsListed && Checks.Statuses.isEmpty())
        return false;
    if (Checks.TaskRowsListed && !Checks.AllTasks && Checks.Tasks.isEmpty())
        return false;
    return true;
}

// Null entries are skipped, and the result keeps the order of Checked.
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
        // An empty client number keeps the projects of every client.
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
    // An index outside rekCSV..rekDetailCSV or an empty name returns Typed unchanged.
    if (FilterIndex < rekCSV || FilterIndex > rekDetailCSV || Typed.isEmpty())
        return Typed;
    // FilterIndex is 1-based, so rekCSV (1) takes the first entry.
    const QString ext = QString::fromLatin1(Extensions[FilterIndex - 1]);
    const QFileInfo info(Typed);
    const QString suffix = info.suffix();
    // The detailed CSV replaces any extension: "report.txt" gives "report.csv", and "report" gives
    // "report.csv".
    if (FilterIndex == rekDetailCSV)
    {
        if (suffix.isEmpty())
            return Typed + ext;
        return Typed.left(Typed.size() - suffix.size() - 1) + ext;
    }
    // Other filters keep a typed extension: "report.txt" under rekHTML stays as it is, while
    // "report" becomes "report.html".
    return suffix.isEmpty() ? Typed + ext : Typed;
}

// IsProjectSettingName recognises these names by the "PROJ:" prefix, so the two must change
// together.
QString ProjectSettingName(const QString& ProjectName)
{
    return QStringLiteral("PROJ:[%1]").arg(ProjectName);
}

namespace {

// Key stems for the three lists, indexed in the same order by StoreReportSetting and
// LoadReportSetting.
const char* const ListWords[] = {"Projects", "Tasks", "Status"};

// With All set, only the flag is written. Otherwise checked rows are written as Item0, Item1, ...
// numbered among the checked rows only: rows A, B, C with checks false, true, true give Item0 = B
// and Item1 = C. Rows past the shorter of Rows and Checked are not written.
void StoreList(const TReportSettingList& List, const QString& Word, TTreeFilerNode* Data)
{
    Data->WriteBool(QStringLiteral("All") + Word, List.All);
    if (List.All)
        return;
    TTreeFilerNode* node = Data->GetNodeByName(QStringLiteral("List") + Word);
    int n = 0;
    for (int i = 0; i < List.Rows.size() && i < List.Checked.size(); ++i)
        if (List.Checked[i])
            node->WriteString(QStringLiteral("Item%1").arg(n++), List.Rows[i]);
}

void LoadList(const TTreeFilerNode* Data, const QString& Word, TReportSettingList& List)
{
    // Checked is sized to the current rows first. It is then taken from the All flag, from the
    // List node matched by row text, or from the older per-row Booleans, in that order. With none
    // of them the current checks stay, and stored texts with no current row are dropped.
    List.Checked.resize(List.Rows.size());
    if (Data->ReadBool(QStringLiteral("All") + Word, false))
        List.Checked.fill(true);
    else if (const TTreeFilerNode* node = Data->FindNode(QStringLiteral("List") + Word))
    {
        QSet<QString> names;
        for (int i = 0; i < node->NodeCount(); ++i)
        {
            const TTreeFilerNode* item = node->GetNodeByIndex(i);
            // Child nodes without a value are skipped.
            if (item->HasValue())
                names.insert(item->AsString());
        }
        for (int i = 0; i < List.Rows.size(); ++i)
            List.Checked[i] = names.contains(List.Rows[i]);
    }
    else if (const TTreeFilerNode* old = Data->FindNode(Word))
    {
        // The older form: one Boolean per row text.
        for (int i = 0; i < List.Rows.size(); ++i)
            List.Checked[i] = old->ReadBool(List.Rows[i], false);
    }
    // "[Select all]" follows the rows, so a loaded restriction is not read as "all".
    List.All = !List.Checked.isEmpty() && !List.Checked.contains(false);
}

void ReadOptional(const TTreeFilerNode* Data, const char* Key, std::optional<bool>& Value)
{
    // Only options already present in Setting are read, using their current value as the default.
    // An absent option stays absent even when the node has its key.
    if (Value)
        Value = Data->ReadBool(QString::fromLatin1(Key), *Value);
}

}  // namespace

void StoreReportSetting(const TReportSetting& Setting, TTreeFilerNode* Data)
{
    // Data is emptied first so that keys of an earlier set-up don't linger. Dates, user, client
    // and the Show options are written only when set.
    Data->RemoveChilds();
    Data->ClearValues();
    Data->WriteBool(QStringLiteral("ReportTypeOverviews"), Setting.Types[0]);
    Data->WriteBool(QStringLiteral("ReportTypeDetails"), Setting.Types[1]);
    Data->WriteBool(QStringLiteral("ReportTypeTimeline"), Setting.Types[2]);
    StoreList(Setting.Projects, QString::fromLatin1(ListWords[0]), Data);
    StoreList(Setting.Tasks, QString::fromLatin1(ListWords[1]), Data);
    StoreList(Setting.Status, QString::fromLatin1(ListWords[2]), Data);
    Data->WriteInteger(QStringLiteral("PeriodType"), Setting.PeriodType);
    if (Setting.FromDate)
        Data->WriteDouble(QStringLiteral("FromDate"), *Setting.FromDate);
    if (Setting.ToDate)
        Data->WriteDouble(QStringLiteral("ToDate"), *Setting.ToDate);
    if (!Setting.User.isEmpty())
        Data->WriteString(QStringLiteral("User"), Setting.User);
    if (!Setting.Client.isEmpty())
        Data->WriteString(QStringLiteral("Client"), Setting.Client);
    Data->WriteBool(QStringLiteral("OptionTimeColumns"), Setting.Options[0]);
    Data->WriteBool(QStringLiteral("OptionPrices"), Setting.Options[1]);
    Data->WriteBool(QStringLiteral("OptionArchived"), Setting.Options[2]);
    Data->WriteBool(QStringLiteral("OptionDecimal"), Setting.Options[3]);
    if (Setting.ShowUsers)
        Data->WriteBool(QStringLiteral("OptionShowUsers"), *Setting.ShowUsers);
    if (Setting.ShowInvoiceable)
        Data->WriteBool(QStringLiteral("OptionShowInvoiceable"), *Setting.ShowInvoiceable);
    if (Setting.ShowBudgets)
        Data->WriteBool(QStringLiteral("ShowBudgets"), *Setting.ShowBudgets);
}

void LoadReportSetting(const TTreeFilerNode* Data, TReportSetting& Setting)
{
    Setting.Types[0] = Data->ReadBool(QStringLiteral("ReportTypeOverviews"), Setting.Types[0]);
    Setting.Types[1] = Data->ReadBool(QStringLiteral("ReportTypeDetails"), Setting.Types[1]);
    Setting.Types[2] = Data->ReadBool(QStringLiteral("ReportTypeTimeline"), Setting.Types[2]);
    LoadList(Data, QString::fromLatin1(ListWords[0]), Setting.Projects);
    LoadList(Data, QString::fromLatin1(ListWords[1]), Setting.Tasks);
    LoadList(Data, QString::fromLatin1(ListWords[2]), Setting.Status);
    // A stored value outside 0..5 is clamped: 9 loads as 5, and -1 as 0.
    Setting.PeriodType = std::clamp(Data->ReadInteger(QStringLiteral("PeriodType"), Setting.PeriodType), 0, 5);
    // Dates are reset so that a set-up without them clears the current pickers. A date node
    // without a value gives 0.0.
    Setting.FromDate.reset();
    Setting.ToDate.reset();
    if (const TTreeFilerNode* n = Data->FindNode(QStringLiteral("FromDate")))
        Setting.FromDate = n->HasValue() ? n->AsDouble() : 0.0;
    if (const TTreeFilerNode* n = Data->FindNode(QStringLiteral("ToDate")))
        Setting.ToDate = n->HasValue() ? n->AsDouble() : 0.0;
    // Unlike the Boolean keys, User and Client default to empty rather than to the current value,
    // because StoreReportSetting omits them when they are empty.
    Setting.User = Data->ReadString(QStringLiteral("User"), QString());
    Setting.Client = Data->ReadString(QStringLiteral("Client"), QString());
    Setting.Options[0] = Data->ReadBool(QStringLiteral("OptionTimeColumns"), Setting.Options[0]);
    Setting.Options[1] = Data->ReadBool(QStringLiteral("OptionPrices"), Setting.Options[1]);
    Setting.Options[2] = Data->ReadBool(QStringLiteral("OptionArchived"), Setting.Options[2]);
    Setting.Options[3] = Data->ReadBool(QStringLiteral("OptionDecimal"), Setting.Options[3]);
    ReadOptional(Data, "OptionShowUsers", Setting.ShowUsers);
    ReadOptional(Data, "OptionShowInvoiceable", Setting.ShowInvoiceable);
    ReadOptional(Data, "ShowBudgets", Setting.ShowBudgets);
}

bool IsProjectSettingName(const QString& Name)
{
    return Name.startsWith(QStringLiteral("PROJ:"));
}

TMakeInvoiceCheck CheckMakeInvoice(const std::vector<TZentavoProject*>& Projects, TZentavoFilter& Filter,
                                   bool FilterMatches)
{
    // Each entry of Projects is dereferenced, so it must hold no nulls. Each project fills its own
    // list through the filter. Activities with an invoice number count in Invoiced, and the rest
    // are collected for the dialog.
    TMakeInvoiceCheck check;
    for (TZentavoProject* p : Projects)
    {
        if (!p->IsProjectOwner() && !p->CloudSettings()->Invoicer())
            check.Refused << p->Name();
        if (!FilterMatches)
            continue;
        TZentavoActivityList list;
        p->GetFilteredList(&Filter, &list);
        for (TZentavoActivity* a : list)
        {
            ++check.Seen;
            if (!a->InvoiceNumber().isEmpty())
                ++check.Invoiced;
            else
                check.Activities.push_back(a);
        }
    }
    return check;
}

QString MakeInvoiceMessage(const TMakeInvoiceCheck& Check)
{
    // Only the first failing check is reported, in the order: refused projects, then an empty
    // report, then already invoiced activities. Refused {A, B} gives "...invoiced:\rA, B. \rPlease
    // use ...", with \r as the line break.
    if (!Check.Refused.isEmpty())
        return QStringLiteral("The following projects cannot be invoiced:\r") + Check.Refused.join(QStringLiteral(", ")) +
               QStringLiteral(". ") +
               QStringLiteral("\rPlease use the \"Only Invoiceable\" option to exclude them in the report");
    if (Check.Seen == 0)
        return QStringLiteral("There are no activities in the report. Cannot make an invoice.");
    if (Check.Invoiced > 0)
        return Format(QStringLiteral("The report contains %d activities that have already been invoiced.\rPlease use "
                                     "the \"Only Invoiceable\" option to exclude them in the report"),
                      {Check.Invoiced});
    return QString();
}

TReportNavigationLayout ReportNavigationLayout(const TReportNavigationHeights& H)
{
    TReportNavigationLayout l;
    // Example: Column 600, Fixed 200, client section shown with ClientList 100, user section
    // hidden, options 80, period 60, status 60 and tasks 60 leave 40. With ProjectRow 20 the
    // wanted height is 60, so the client list is hidden, the space grows to 140, and the rest stay
    // visible.
    l.ProjectSpace = H.Column - H.Fixed - (H.UserSection ? H.UserList : 0) - (H.ClientSection ? H.ClientList : 0) -
                     H.OptionList - H.PeriodPanel - H.StatusList - H.TaskList;
    const int wanted = 3 * H.ProjectRow;
    // Does nothing once three rows fit; otherwise it hides the list and gives its height back.
    // ProjectSpace can stay below three rows, or negative, when every list is hidden.
    auto hide = [&](bool& Visible, int Height) {
        if (l.ProjectSpace >= wanted)
            return;
        Visible = false;
        l.ProjectSpace += Height;
    };
    // Lists of hidden sections were never subtracted, so they give nothing back and their flags
    // keep the default true.
    if (H.UserSection)
        hide(l.UserList, H.UserList);
    if (H.ClientSection)
        hide(l.ClientList, H.ClientList);
    hide(l.OptionList, H.OptionList);
    hide(l.PeriodPanel, H.PeriodPanel);
    hide(l.StatusList, H.StatusList);
    hide(l.TaskList, H.TaskList);
    return l;
}
