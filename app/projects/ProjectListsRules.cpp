#include "app/projects/ProjectListsRules.h"

#include <QStringList>

namespace ProjectLists {

TTaskRow RowOfTask(const TZentavoTask& Task)
{
    return TTaskRow{Task.Name(), Task.Price(), Task.IsDefault(), int(Task.TaskType()), Task.VAT() * 100};
}

void KeepSingleDefault(std::vector<TTaskRow>& Rows, int Row)
{
    if (Row < 0 || size_t(Row) >= Rows.size() || !Rows[size_t(Row)].Default)
        return;
    for (size_t i = 0; i < Rows.size(); ++i)
        if (int(i) != Row)
            Rows[i].Default = false;
}

void StoreTaskRows(TZentavoTaskList& List, const std::vector<TTaskRow>& Rows)
{
    List.Clear();
    for (const TTaskRow& row : Rows) {
        TZentavoTask* task = List.Add(List.GetUniqueName(row.Name));
        task->SetPrice(row.Price);
        task->SetIsDefault(row.Default);
        task->SetTaskType(TZentavoTaskType(row.TaskType >= ttStandard && row.TaskType <= ttBudget ? row.TaskType : 0));
        task->SetVAT(row.VATPercent / 100);
    }
}

void CopyTasks(const TZentavoTaskList& Source, TZentavoTaskList& Target)
{
    Target.Clear();
    for (const TZentavoTask* task : Source)
        Target.Add(task->Name())->Assign(*task);
}

std::vector<TAttrRow> ParseAttributes(const QString& Text)
{
    std::vector<TAttrRow> rows;
    if (Text.isEmpty())
        return rows;
    for (const QString& entry : Text.split(QLatin1Char(';'))) {
        const int eq = int(entry.indexOf(QLatin1Char('=')));
        if (eq < 0)
            rows.push_back({entry, QString()});
        else
            rows.push_back({entry.left(eq), entry.mid(eq + 1)});
    }
    return rows;
}

QString JoinAttributes(const std::vector<TAttrRow>& Rows)
{
    QStringList parts;
    for (const TAttrRow& row : Rows) {
        // Plain tags stay plain: the tag menu and the filters match whole entries.
        if (row.Value.isEmpty()) {
            if (!row.Name.isEmpty())
                parts.append(row.Name);
        } else {
            parts.append(row.Name + QLatin1Char('=') + row.Value);
        }
    }
    return parts.join(QLatin1Char(';'));
}

}  // namespace ProjectLists
