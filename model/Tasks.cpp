/*
 * Judges task names and keeps the task and status lists. TaskNames compares names by the list
 * index's name key and words the refusals; TZentavoTaskList::NameRefusal gathers the other tasks'
 * names for TaskNames::Refusal, and TryAdd adds a task only when no refusal comes back, storing
 * the name without its surrounding blanks. Lookups by an unknown name fall back to a default value
 * or the default task. Cloud calls check the server id before they call the service. The status
 * list keeps each Index equal to its position, and Fix gives each status type a status and a
 * default.
 */
#include "model/Tasks.h"

#include "model/CloudInterface.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"

namespace TaskNames {

bool Same(const QString& A, const QString& B)
{
    // Two names are the same exactly when they share one name key, whatever their letters' case.
    return TZentavoListIndex::NameKey(A) == TZentavoListIndex::NameKey(B);
}

QString TakenText(const QString& Wanted, const QString& Holder, const QString& Kept)
{
    QString why;
    // Holder comes in already tidied, so the two flags tell which rule made the match. Wanted "
    // design" against "Design" sets both; " Design" sets only blanks; "design" only letterCase; an
    // exact match sets neither and adds no reason.
    const bool blanks = Tidy(Wanted) != Wanted;
    const bool letterCase = Tidy(Wanted) != Holder;
    if (blanks && letterCase)
        why = QStringLiteral(" (task names are the same in any letter case and without the blanks around them)");
    else if (letterCase)
        why = QStringLiteral(" (task names are the same in any letter case)");
    else if (blanks)
        why = QStringLiteral(" (the blanks around a task name are no part of it)");
    const QString taken = Format("\"%s\" is already the name of the task \"%s\"%s", {Wanted, Holder, why});
    // An empty Kept means a new task was refused; otherwise a rename was refused and the task
    // keeps Kept.
    return Kept.isEmpty() ? QStringLiteral("No task was added: ") + taken + QLatin1Char('.')
                          : Format("The task \"%s\" keeps its name: ", {Kept}) + taken + QLatin1Char('.');
}

QString Refusal(const QString& Wanted, const QString& Kept, const QStringList& Others)
{
    // Blankness is checked before any other name, so a blank name always gets this message and
    // never a "taken" one.
    if (Tidy(Wanted).isEmpty())
        return Kept.isEmpty() ? QStringLiteral("No task was added: a task name cannot be empty or blank.")
                              : Format("The task \"%s\" keeps its name: a task name cannot be empty or blank.", {Kept});
    // The first matching name decides the message.
    for (const QString& other : Others)
        if (Same(other, Wanted))
            return TakenText(Wanted, Tidy(other), Kept);
    return QString();
}

}  // namespace TaskNames

void TZentavoTask::SetName(const QString& value)
{
    // Exact comparison: a change in letter case alone still counts as a change and fires
    // NameChanged.
    if (fName == value)
        return;
    fName = value;
    NameChanged();
}

void TZentavoTask::Assign(const TZentavoTask& Source)
{
    // Goes through SetName so that listeners hear of a new name; Index and the server id stay the
    // target's own.
    SetName(Source.fName);
    fPrice = Source.fPrice;
    fTaskType = Source.fTaskType;
    fIsDefault = Source.fIsDefault;
    fVAT = Source.fVAT;
}

TZentavoTask* TZentavoTaskList::Add(const QString& aName)
{
    TZentavoTask* task = Add(std::make_unique<TZentavoTask>(aName));
    // Index is the task's position when it is appended.
    task->SetIndex(Count() - 1);
    return task;
}

TZentavoTask* TZentavoTaskList::TryAdd(const QString& Name, QString& Refusal)
{
    Refusal = NameRefusal(Name);
    // Only a name that passed the check is added, and only in its tidied form.
    return Refusal.isEmpty() ? Add(TaskNames::Tidy(Name)) : nullptr;
}

QString TZentavoTaskList::NameRefusal(const QString& Wanted, const TZentavoTask* Task) const
{
    QStringList others;
    // The renamed task is left out, so it may keep its own name or change only its case or blanks.
    for (const TZentavoTask* t : *this)
        if (t != Task)
            others << t->Name();
    return TaskNames::Refusal(Wanted, Task ? Task->Name() : QString(), others);
}

void TZentavoTaskList::Delete(const QString& Name)
{
    // Nothing happens when no task has that name.
    if (TZentavoTask* task = GetByName(Name))
        Remove(task);
}

TZentavoTask* TZentavoTaskList::DefaultTask() const
{
    for (TZentavoTask* task : *this)
        if (task->IsDefault())
            return task;
    // No task is marked default: the first task stands in, and an empty list gives null.
    return IsEmpty() ? nullptr : First();
}

double TZentavoTaskList::GetPrice(const QString& name) const
{
    const TZentavoTask* task = GetByName(name);
    // An unknown name prices at 0.
    return task ? task->Price() : 0;
}

TZentavoTaskType TZentavoTaskList::GetTaskType(const QString& name) const
{
    const TZentavoTask* task = GetByName(name);
    return task ? task->TaskType() : ttStandard;
}

double TZentavoTaskList::GetVAT(const QString& name) const
{
    const TZentavoTask* task = GetByName(name);
    // An unknown name takes the default task's VAT; with an empty list the result is 0.
    if (!task)
        task = DefaultTask();
    return task ? task->VAT() : 0;
}

TZentavoTask* TZentavoTaskList::AddNewToCloud(const QString& TaskName)
{
    // Add does no name check, so the caller must have judged TaskName; the task stays in the list
    // even when the cloud call fails.
    TZentavoTask* task = Add(TaskName);
    AddToCloud(task);
    return task;
}

bool TZentavoTaskList::AddToCloud(TZentavoTask* Task)
{
    // A task with a server id is already on the service.
    if (Task->dbID() != 0)
        throw EAssertionFailed("Add to cloud id must be zero");
    const int result = CreateCloudLink()->AddTask(*Task);
    // A positive result is the new server id; 0 counts as success with no id stored, and a
    // negative result as failure.
    if (result > 0)
        Task->SetdbID(result);
    return result >= 0;
}

bool TZentavoTaskList::UpdateCloud(TZentavoTask* Task)
{
    if (Task->dbID() == 0)
        throw EAssertionFailed("Update cloud id must be available");
    // Success is a 0 result from the service.
    return CreateCloudLink()->UpdateTask(0, *Task) == 0;
}

bool TZentavoTaskList::DeleteFromCloud(TZentavoTask* Task)
{
    if (Task->dbID() == 0)
        throw EAssertionFailed("Delete task from  cloud id must be available");
    const int result = CreateCloudLink()->DeleteTask(Task->dbID());
    // The id is cleared whatever the service answered, so the task counts as off the service even
    // after a failed delete.
    Task->SetdbID(0);
    return result == 0;
}

TZentavoStatus* TZentavoStatusList::Add(const QString& aName)
{
    TZentavoStatus* status = Add(std::make_unique<TZentavoStatus>(aName));
    status->SetIndex(Count() - 1);
    return status;
}

void TZentavoStatusList::Delete(const QString& Name)
{
    if (TZentavoStatus* status = GetByName(Name))
        Remove(status);
    // Renumbering runs even when no status had that name.
    Reindex();
}

TZentavoStatus* TZentavoStatusList::GetByName(const QString& name) const
{
    // Searched from the end, so among equal names the last one wins; names are compared exactly,
    // case included.
    for (int i = Count() - 1; i >= 0; --i)
        if (Items(i)->Name() == name)
            return Items(i);
    return nullptr;
}

TZentavoStatusType TZentavoStatusList::GetStatusType(const QString& Name) const
{
    const TZentavoStatus* status = GetByName(Name);
    return status ? status->StatusType() : ptsOpen;
}

TZentavoStatus* TZentavoStatusList::GetDefaultStatus(TZentavoStatusType StatusType) const
{
    TZentavoStatus* first = nullptr;
    // A status of the type marked default is returned at once; otherwise the first of that type,
    // and null when the type has none.
    for (TZentavoStatus* status : *this) {
        if (status->StatusType() != StatusType)
            continue;
        if (status->IsDefault())
            return status;
        if (!first)
            first = status;
    }
    return first;
}

QString TZentavoStatusList::GetDefaultStatusName(TZentavoStatusType StatusType) const
{
    const TZentavoStatus* status = GetDefaultStatus(StatusType);
    return status ? status->Name() : QString();
}

void TZentavoStatusList::Reindex()
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->SetIndex(i);
}

void TZentavoStatusList::Fix()
{
    // Each type is fixed on its own pass, so a status added for ptsOpen is not seen as a ptsClosed
    // one.
    for (TZentavoStatusType type : {ptsOpen, ptsClosed}) {
        TZentavoStatus* first = nullptr;
        bool hasDefault = false;
        for (TZentavoStatus* status : *this) {
            if (status->StatusType() != type)
                continue;
            if (!first)
                first = status;
            hasDefault = hasDefault || status->IsDefault();
        }
        if (!first) {
            // The added status goes to the end, with Index set to its position by Add.
            TZentavoStatus* added = Add(type == ptsOpen ? QStringLiteral("Open") : QStringLiteral("Closed"));
            added->SetStatusType(type);
            added->SetIsDefault(true);
        } else if (!hasDefault) {
            // Only the first status of the type is marked; when several are marked default
            // already, nothing changes.
            first->SetIsDefault(true);
        }
    }
}
