#pragma once

#include "model/Tasks.h"

#include <QString>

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
};

TTaskRow RowOfTask(const TZentavoTask& Task);
// After Row's Default was set, clears it in every other row.
void KeepSingleDefault(std::vector<TTaskRow>& Rows, int Row);
// Replaces List's tasks by the rows: names made unique within the list, VAT back to a fraction.
void StoreTaskRows(TZentavoTaskList& List, const std::vector<TTaskRow>& Rows);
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
