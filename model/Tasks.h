#pragma once

#include "model/ZentavoList.h"
#include "platform/core/ObjectList.h"

#include <QString>
#include <QStringList>

class TTreeFilerNode;
class TZentavo;

enum TZentavoTaskType : int { ttStandard, ttFixPrice, ttBudget };
enum TZentavoStatusType : int { ptsOpen, ptsClosed };

// Task names as users read them: the blanks around a name are no part of it and letter case does
// not tell two names apart (the task list's index finds them so). A task name is never blank.
// Every way a name is given to a task (a rename, Add, a project's own list) is judged here.
namespace TaskNames {
// The name as it is stored: without the blanks around it.
inline QString Tidy(const QString& Name) { return Name.trimmed(); }
bool Same(const QString& A, const QString& B);
// Why Wanted cannot name a task beside the tasks named Others; empty when it can. Kept is the
// name the task keeps when refused, empty for a task not yet added.
QString Refusal(const QString& Wanted, const QString& Kept, const QStringList& Others);
// The message when Wanted is taken by the task named Holder; the task keeps Kept.
QString TakenText(const QString& Wanted, const QString& Holder, const QString& Kept);
}  // namespace TaskNames

// A kind of work an activity is booked on, with its price rule and VAT rate.
class TZentavoTask : public TZentavoListItem
{
public:
    explicit TZentavoTask(const QString& aName = QString()) : fName(aName) {}

    QString GetName() const override { return fName; }

    const QString& Name() const { return fName; }
    void SetName(const QString& value);
    // Per hour; the fixed price for ttFixPrice; the budget for ttBudget.
    double Price() const { return fPrice; }
    void SetPrice(double value) { fPrice = value; }
    TZentavoTaskType TaskType() const { return fTaskType; }
    void SetTaskType(TZentavoTaskType value) { fTaskType = value; }
    // Position at creation.
    int Index() const { return fIndex; }
    void SetIndex(int value) { fIndex = value; }
    bool IsDefault() const { return fIsDefault; }
    void SetIsDefault(bool value) { fIsDefault = value; }
    // A fraction: 0.21 is 21 %.
    double VAT() const { return fVAT; }
    void SetVAT(double value) { fVAT = value; }
    // Server id of a cloud project's task; 0 while it is not on the service.
    int dbID() const { return fdbID; }
    void SetdbID(int value) { fdbID = value; }

    // Name, price, task type, default flag and VAT; not the server id.
    void Assign(const TZentavoTask& Source);

    void WriteToFiler(TTreeFilerNode* Filer) const;
    // Missing values keep the current ones.
    void ReadFromFiler(TTreeFilerNode* Filer);

private:
    QString fName;
    double fPrice = 0;
    TZentavoTaskType fTaskType = ttStandard;
    int fIndex = 0;
    bool fIsDefault = false;
    double fVAT = 0;
    int fdbID = 0;
};

// The global task list of the root object, or a project's own list.
class TZentavoTaskList : public TZentavoList<TZentavoTask>
{
public:
    explicit TZentavoTaskList(TZentavo* aZentavo = nullptr, bool aIsProjectTask = false)
        : fZentavo(aZentavo), fIsProjectTask(aIsProjectTask)
    {
    }

    TZentavo* Zentavo() const { return fZentavo; }
    bool IsProjectTask() const { return fIsProjectTask; }

    using TZentavoList<TZentavoTask>::Add;
    using TZentavoList<TZentavoTask>::Delete;
    // Appends a new task with that name as it is; nothing is checked (a stored list is read
    // back as it was written). What a user gives goes through TryAdd.
    TZentavoTask* Add(const QString& aName);
    // Appends a task named Name without its surrounding blanks; null, with Refusal set, when the
    // name is blank or another task has it.
    TZentavoTask* TryAdd(const QString& Name, QString& Refusal);
    // Why Task (null: a new task) cannot be named Wanted in this list; empty when it can.
    QString NameRefusal(const QString& Wanted, const TZentavoTask* Task = nullptr) const;
    // Frees the task of that name (case ignored), when there is one.
    void Delete(const QString& Name);

    TZentavoTask* GetTask(int idx) const { return Items(idx); }
    TZentavoTask* operator[](int idx) const { return Items(idx); }

    // The first task marked default, else the first task, else none.
    TZentavoTask* DefaultTask() const;
    double GetPrice(const QString& name) const;
    TZentavoTaskType GetTaskType(const QString& name) const;
    // The task's VAT, else the default task's, else 0.
    double GetVAT(const QString& name) const;

    // Cloud calls: each runs on a fresh cloud object. The checks raise EAssertionFailed.
    TZentavoTask* AddNewToCloud(const QString& TaskName);
    bool AddToCloud(TZentavoTask* Task);
    bool UpdateCloud(TZentavoTask* Task);
    bool DeleteFromCloud(TZentavoTask* Task);

    // Indexed "Task" children; reading replaces the list.
    void WriteToFiler(TTreeFilerNode* Filer) const;
    void ReadFromFiler(TTreeFilerNode* Filer);

private:
    TZentavo* fZentavo;
    bool fIsProjectTask;
};

// A workflow state of activities.
class TZentavoStatus
{
public:
    explicit TZentavoStatus(const QString& aName = QString()) : fName(aName) {}

    const QString& Name() const { return fName; }
    void SetName(const QString& value) { fName = value; }
    bool IsDefault() const { return fIsDefault; }
    void SetIsDefault(bool value) { fIsDefault = value; }
    TZentavoStatusType StatusType() const { return fStatusType; }
    void SetStatusType(TZentavoStatusType value) { fStatusType = value; }
    int Index() const { return fIndex; }
    void SetIndex(int value) { fIndex = value; }

    void WriteToFiler(TTreeFilerNode* Filer) const;
    void ReadFromFiler(TTreeFilerNode* Filer);

private:
    QString fName;
    bool fIsDefault = false;
    TZentavoStatusType fStatusType = ptsOpen;
    int fIndex = 0;
};

class TZentavoStatusList : public TObjectList<TZentavoStatus>
{
public:
    explicit TZentavoStatusList(TZentavo* aZentavo = nullptr) : fZentavo(aZentavo) {}

    TZentavo* Zentavo() const { return fZentavo; }

    using TObjectList<TZentavoStatus>::Add;
    using TObjectList<TZentavoStatus>::Delete;
    TZentavoStatus* Add(const QString& aName);
    // Frees the status of that name, then renumbers the rest.
    void Delete(const QString& Name);

    TZentavoStatus* GetStatus(int idx) const { return Items(idx); }
    TZentavoStatus* operator[](int idx) const { return Items(idx); }
    // The last status whose name is exactly that, or none.
    TZentavoStatus* GetByName(const QString& name) const;
    // The status's type, ptsOpen when there is no such status.
    TZentavoStatusType GetStatusType(const QString& Name) const;
    // The first status of the type marked default, else its first status, else none.
    TZentavoStatus* GetDefaultStatus(TZentavoStatusType StatusType) const;
    QString GetDefaultStatusName(TZentavoStatusType StatusType) const;

    // Each status's Index := its position.
    void Reindex();
    // Every type gets a status and a default: run once after the statuses are read.
    void Fix();

    // Indexed "Status" children; reading replaces the list (Fix is the caller's).
    void WriteToFiler(TTreeFilerNode* Filer) const;
    void ReadFromFiler(TTreeFilerNode* Filer);

private:
    TZentavo* fZentavo;
};
