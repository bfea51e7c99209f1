#pragma once

#include "model/Tasks.h"

class TZentavoProject;

#include <QString>
#include <QStringList>

#include <vector>

// The task and attribute dialogs' decisions, without widgets.
namespace ProjectLists {

struct TTaskRow
{
    QString Name;
    double Price = 0;
    bool Default = false;
    int TaskType = 0;
    double VATPercent = 0;  // as shown: 21 for 21 %
    // The name of the project's task the row was filled from; empty for a new row. A row stored
    // under another name takes that task's entries along.
    QString Original;
};

TTaskRow RowOfTask(const TZentavoTask& Task);

// The question before a task is removed, with what becomes of the entries that use it.
QString TaskDeleteQuestion(const QString& Name, int Entries);
// Why Row cannot be named Wanted beside the other rows, judged as the task lists judge names
// (TaskNames); empty when it can. Kept is the name the row keeps.
QString RowNameRefusal(const std::vector<TTaskRow>& Rows, int Row, const QString& Wanted, const QString& Kept);
// The first row without a name, or -1: every task needs one before the list is stored.
int UnnamedRow(const std::vector<TTaskRow>& Rows);
QString UnnamedRowText(int Row);
// After Row's Default was set, clears it in every other row.
void KeepSingleDefault(std::vector<TTaskRow>& Rows, int Row);
// Replaces List's tasks by the rows: names without the blanks around them and made unique within
// the list, VAT back to a fraction. A row left without a name keeps the name it was filled with,
// or is no task. Answers the name each row was stored under (empty for no task).
QStringList StoreTaskRows(TZentavoTaskList& List, const std::vector<TTaskRow>& Rows);
// Stores the rows as the project's own list; entries of a task whose row was renamed take the
// name it was stored under.
void StoreProjectTasks(TZentavoProject& Project, const std::vector<TTaskRow>& Rows);
// Copies of Source's tasks (no server ids).
void CopyTasks(const TZentavoTaskList& Source, TZentavoTaskList& Target);

struct TAttrRow
{
    QString Name;
    QString Value;
};
// One row per ";"-separated entry; the part before the first "=" is the name.
std::vector<TAttrRow> ParseAttributes(const QString& Text);
// Rows joined with ";": "name=value", a plain name where there is no value; empty rows dropped.
QString JoinAttributes(const std::vector<TAttrRow>& Rows);

}  // namespace ProjectLists
