/*
 * Holds the widget-free rules behind the task and attribute dialogs. RowOfTask turns a model task
 * into an editable row, and StoreTaskRows turns rows back into a task list. StoreProjectTasks
 * builds on StoreTaskRows: it uses the name answered for each row to move the entries of renamed
 * tasks, and RowOfTask sets Original so those entries can be found. The remaining functions build
 * refusal and deletion texts, or convert the ";"-joined attribute text into rows and back.
 */
#include "app/projects/ProjectListsRules.h"

#include "model/Activities.h"
#include "model/ModelChange.h"
#include "model/Projects.h"
#include "platform/core/Format.h"

#include <QStringList>

namespace ProjectLists {

TTaskRow RowOfTask(const TZentavoTask& Task)
{
    // The task holds VAT as a fraction and the row shows it as a percent, so 0.21 becomes 21.
    // Original starts equal to Name, so an untouched row is not taken as a rename.
    return TTaskRow{Task.Name(), Task.Price(), Task.IsDefault(), int(Task.TaskType()), Task.VAT() * 100, Task.Name()};
}

void KeepSingleDefault(std::vector<TTaskRow>& Rows, int Row)
{
    // Nothing changes when Row is outside the list or its Default was just cleared, so unticking
    // one default leaves the other rows as they are.
    if (Row < 0 || size_t(Row) >= Rows.size() || !Rows[size_t(Row)].Default)
        return;
    for (size_t i = 0; i < Rows.size(); ++i)
        if (int(i) != Row)
            Rows[i].Default = false;
}

QString TaskDeleteQuestion(const QString& Name, int Entries)
{
    QString text = Format("Remove task '%s'?", {Name});
    // An Entries of 0 or less gives the bare question, with no sentence about entries.
    if (Entries == 1)
        text += Format("\r\n\r\n1 entry uses this task. It keeps the task name '%s' and its price, and shows the "
                       "name in brackets, \"[%s]\", until it is given another task.",
                       {Name, Name});
    else if (Entries > 1)
        text += Format("\r\n\r\n%d entries use this task. They keep the task name '%s' and their prices, and show "
                       "the name in brackets, \"[%s]\", until they are given another task.",
                       {Entries, Name, Name});
    return text;
}

QString RowNameRefusal(const std::vector<TTaskRow>& Rows, int Row, const QString& Wanted, const QString& Kept)
{
    QStringList others;
    // The row's own current name is left out, so re-entering or keeping it is never refused as a
    // clash with itself.
    for (size_t i = 0; i < Rows.size(); ++i)
        if (int(i) != Row)
            others << Rows[i].Name;
    return TaskNames::Refusal(Wanted, Kept, others);
}

int UnnamedRow(const std::vector<TTaskRow>& Rows)
{
    // Tidy runs before the test, so a name made only of blanks counts as no name.
    for (size_t i = 0; i < Rows.size(); ++i)
        if (TaskNames::Tidy(Rows[i].Name).isEmpty())
            return int(i);
    return -1;
}

QString UnnamedRowText(int Row)
{
    // Row is 0-based and the text counts from 1, so row 0 reads "row 1".
    return Format("Every task needs a name: row %d has none. Give it a name, or delete the row.", {Row + 1});
}

QStringList StoreTaskRows(TZentavoTaskList& List, const std::vector<TTaskRow>& Rows)
{
    QStringList stored;
    // The list is emptied first and every task is rebuilt from the rows, so a task without a row
    // is gone afterwards.
    List.Clear();
    for (const TTaskRow& row : Rows) {
        QString name = TaskNames::Tidy(row.Name);
        if (name.isEmpty())
            name = TaskNames::Tidy(row.Original);
        if (name.isEmpty()) {
            // The empty entry keeps the answer aligned index by index with Rows, which
            // StoreProjectTasks relies on when it reads stored[row].
            stored << QString();
            continue;
        }
        // GetUniqueName keeps names distinct within the list, so the name answered for a row can
        // differ from its tidied name.
        TZentavoTask* task = List.Add(List.GetUniqueName(name));
        stored << task->Name();
        task->SetPrice(row.Price);
        task->SetIsDefault(row.Default);
        // A type outside ttStandard..ttBudget is stored as type 0.
        task->SetTaskType(TZentavoTaskType(row.TaskType >= ttStandard && row.TaskType <= ttBudget ? row.TaskType : 0));
        // The percent goes back to a fraction, so 21 becomes 0.21.
        task->SetVAT(row.VATPercent / 100);
    }
    return stored;
}

void StoreProjectTasks(TZentavoProject& Project, const std::vector<TTaskRow>& Rows)
{
    // The entries of each renamed task, taken before any of them moves: two tasks that swap
    // names swap their entries, they do not end up on one.
    std::vector<std::pair<size_t, std::vector<TZentavoActivity*>>> moves;
    for (size_t i = 0; i < Rows.size(); ++i) {
        // A new row (empty Original) has no entries to move, and an unchanged name needs no move.
        if (Rows[i].Original.isEmpty() || Rows[i].Original == Rows[i].Name)
            continue;
        std::vector<TZentavoActivity*> entries;
        for (TZentavoActivity* a : *Project.Activities())
            if (TaskNames::Same(a->TaskName(), Rows[i].Original))
                entries.push_back(a);
        if (!entries.empty())
            moves.emplace_back(i, std::move(entries));
    }
    TZentavoChangeBatch batch;
    // Rows that ended as no task have an empty stored name, and their entries keep the task name
    // they had.
    const QStringList stored = StoreTaskRows(*Project.ProjectTasks(), Rows);
    for (const auto& [row, entries] : moves)
        if (!stored[qsizetype(row)].isEmpty())
            for (TZentavoActivity* a : entries)
                a->SetTaskName(stored[qsizetype(row)]);
}

void CopyTasks(const TZentavoTaskList& Source, TZentavoTaskList& Target)
{
    Target.Clear();
    // Each copy is added under the source's name and then takes the source task's settings through
    // Assign.
    for (const TZentavoTask* task : Source)
        Target.Add(task->Name())->Assign(*task);
}

std::vector<TAttrRow> ParseAttributes(const QString& Text)
{
    std::vector<TAttrRow> rows;
    // Without this test, splitting an empty text would give one empty row.
    if (Text.isEmpty())
        return rows;
    for (const QString& entry : Text.split(QLatin1Char(';'))) {
        // Only the first "=" splits, so "a=b=c" gives name "a" and value "b=c". An entry without
        // "=" becomes a plain tag with an empty value.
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
            // A row with neither name nor value is dropped. A row with a value but no name still
            // gives "=value".
            if (!row.Name.isEmpty())
                parts.append(row.Name);
        } else {
            parts.append(row.Name + QLatin1Char('=') + row.Value);
        }
    }
    return parts.join(QLatin1Char(';'));
}

}  // namespace ProjectLists
