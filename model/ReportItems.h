#pragma once

#include "model/Activities.h"
#include "model/Tasks.h"
#include "model/ZentavoHelpers.h"
#include "platform/core/Types.h"

#include <QHash>
#include <QString>

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

class TZentavoProject;
class TZentavoInvoiceActivity;
enum TZentavoInvoiceGrouping : int;

using TZentavoStatusTypeSet = TZentavoStatusTypes;
using TZentavoTaskTypeSet = TZentavoTaskTypes;

enum TZentavoKeyOption : int { koInvoiceNumber, koUser };
using TZentavoKeyOptions = TSet<TZentavoKeyOption>;

// Selects activities for reports, exports and the invoice dialogs.
class TZentavoFilter
{
public:
    TZentavoFilter() = default;

    // Every condition must hold; deleted activities are left to the caller.
    bool Match(const TZentavoActivity& Activity) const;

    // Each appends the name to its list ("|a|b|").
    void AddStatus(const TZentavoStatus& Status) { AddName(fStatus, Status.Name()); }
    void AddStatus(const QString& StatusName) { AddName(fStatus, StatusName); }
    void AddTask(const TZentavoTask& Task) { AddName(fTasks, Task.Name()); }
    void AddTask(const QString& TaskName) { AddName(fTasks, TaskName); }
    void AddUser(const QString& User) { AddName(fUsers, User); }

    // Limits on the activity's start (both ends included, to the millisecond): an entry counts
    // in the period its start falls in, however late it ends. A limit that is set holds whatever
    // its value (0 is 30/12/1899); unset means no limit.
    TDateTime StartTime() const { return fStartTime; }
    void SetStartTime(TDateTime value)
    {
        fStartTime = value;
        fHasStartTime = true;
    }
    bool HasStartTime() const { return fHasStartTime; }
    TDateTime EndTime() const { return fEndTime; }
    void SetEndTime(TDateTime value)
    {
        fEndTime = value;
        fHasEndTime = true;
    }
    bool HasEndTime() const { return fHasEndTime; }
    const QString& Status() const { return fStatus; }
    TZentavoStatusTypeSet StatusTypes() const { return fStatusTypes; }
    void SetStatusTypes(TZentavoStatusTypeSet value) { fStatusTypes = value; }
    TZentavoTaskTypeSet TaskTypes() const { return fTaskTypes; }
    void SetTaskTypes(TZentavoTaskTypeSet value) { fTaskTypes = value; }
    const QString& Tasks() const { return fTasks; }
    void SetTasks(const QString& value) { fTasks = value; }
    const QString& Users() const { return fUsers; }
    void SetUsers(const QString& value) { fUsers = value; }
    // ISO week numbers without the year; 0 leaves that side open. A start above the end is a
    // range across New Year (50 to 2 takes weeks 50 to 53 and 1 to 2).
    int StartWeek() const { return fStartWeek; }
    void SetStartWeek(int value) { fStartWeek = value; }
    int EndWeek() const { return fEndWeek; }
    void SetEndWeek(int value) { fEndWeek = value; }
    bool IncludeInvoiced() const { return fIncludeInvoiced; }
    void SetIncludeInvoiced(bool value) { fIncludeInvoiced = value; }

private:
    static void AddName(QString& List, const QString& Name);
    bool MatchWeek(int Week) const;

    TDateTime fStartTime = 0;
    TDateTime fEndTime = 0;
    bool fHasStartTime = false;
    bool fHasEndTime = false;
    QString fStatus;
    TZentavoStatusTypeSet fStatusTypes{ptsOpen, ptsClosed};
    TZentavoTaskTypeSet fTaskTypes{ttStandard, ttFixPrice, ttBudget};
    QString fTasks;
    int fStartWeek = 0;
    int fEndWeek = 0;
    QString fUsers;
    bool fIncludeInvoiced = true;
};

TZentavoKeyOptions MakeKeyOptions(bool InvoiceNumber, bool User);

// The internal key under which a report list sums the activity. Fields in the order period,
// project position, task, status, price (as stored, every decimal), task type (user appended with koUser); with
// koInvoiceNumber the invoice number leads and the user is left out. Text fields are case-folded
// and escaped, so a name holding the separator never meets another row's key.
QString ReportKey(const TZentavoActivity& Activity, TZentavoPeriodType PeriodType, TZentavoKeyOptions KeyOptions);

// Key building shared with the invoice grouping keys.
namespace ReportKeys {
// Separates the fields of a key; sorts below every printable character.
constexpr QChar Separator = QChar(0x0001);
// Appends Text as one field (case-folded, escaped) followed by the separator.
void AppendText(QString& Key, const QString& Text);
// Appends the number as the data file stores it (15 significant digits, every decimal it has)
// and the separator: values that differ in any stored decimal never share a key.
void AppendPrice(QString& Key, double Price);
// Appends the number rounded to three decimals and the separator (the keys of older invoices).
void AppendPriceThousandths(QString& Key, double Price);
// Appends the integer, zero-padded to MinDigits, and the separator.
void AppendInt(QString& Key, qint64 Value, int MinDigits = 0);
}  // namespace ReportKeys

class TZentavoReportItemList;

// One aggregated report row (or invoice line before it becomes one).
class TZentavoReportItem
{
public:
    explicit TZentavoReportItem(TZentavoReportItemList* aReport) : fReport(aReport) {}

    TZentavoProject* Project() const { return fProject; }
    // The project's current name, else the stored one.
    QString ProjectName() const;
    const QString& StoredProjectName() const { return fProjectName; }
    const QString& ClientInfo() const { return fClientInfo; }
    void SetClientInfo(const QString& value) { fClientInfo = value; }
    const QString& Task() const { return fTask; }
    const QString& Status() const { return fStatus; }
    const QString& User() const { return fUser; }
    const QString& InvoiceNumber() const { return fInvoiceNumber; }
    double Price() const { return fPrice; }
    double Euro() const { return fPrice; }
    // -1 for activity rows.
    double VAT() const { return fVAT; }
    TZentavoTaskType TaskType() const { return fTaskType; }
    TDateTime Duration() const { return fDuration; }
    int Period() const { return fPeriod; }
    QString PeriodLongStr() const;
    TDateTime StartTime() const { return fStartTime; }
    TDateTime EndTime() const { return fEndTime; }
    int TotalItems() const { return fTotalItems; }
    // Standard: price x hours; fixed price: the price; budget: the price at 0 hours, else price x
    // hours; in cents, rounded once from the exact value.
    double Total() const;

private:
    friend class TZentavoReportItemList;

    TZentavoReportItemList* fReport;
    TZentavoProject* fProject = nullptr;
    QString fProjectName;
    QString fClientInfo;
    QString fTask;
    QString fStatus;
    QString fUser;
    QString fInvoiceNumber;
    double fPrice = 0;
    double fVAT = -1;
    TZentavoTaskType fTaskType = ttStandard;
    TDateTime fDuration = 0;
    int fPeriod = 0;
    TDateTime fStartTime = 0;
    TDateTime fEndTime = 0;
    int fTotalItems = 0;
};

// Report rows sorted by key (case ignored); the list owns them.
class TZentavoReportItemList
{
public:
    explicit TZentavoReportItemList(TZentavoPeriodType PeriodType = ptpNone, TZentavoKeyOptions KeyOptions = {});
    TZentavoReportItemList(const TZentavoReportItemList&) = delete;
    TZentavoReportItemList& operator=(const TZentavoReportItemList&) = delete;
    ~TZentavoReportItemList();

    TZentavoPeriodType PeriodType() const { return fPeriodType; }
    TZentavoKeyOptions KeyOptions() const { return fKeyOptions; }

    void AddActivity(const TZentavoActivity& Activity);
    void AddActivities(const TZentavoActivityList& Activities);
    void AddInvoiceActivity(const TZentavoInvoiceActivity& Activity, TZentavoInvoiceGrouping Grouping);

    int Count() const { return int(fItems.size()); }
    // Raises EListError for a bad position.
    TZentavoReportItem* GetItem(int idx) const;
    TZentavoReportItem* operator[](int idx) const { return GetItem(idx); }
    const QString& Keys(int idx) const;
    // -1 when no row has the key (case ignored).
    int IndexOf(const QString& Key) const;
    // Stores a row under a new key; raises EListError "Duplicate key" for a known key.
    TZentavoReportItem* AddItem(const QString& Key, std::unique_ptr<TZentavoReportItem> Item);
    void Clear();

private:
    struct Entry
    {
        TZentavoReportItem* Item;
        const char16_t* Key;  // folded, in fKeyChunks
        quint32 Length;
        quint32 Hash;
    };
    static std::u16string_view FoldedKey(const Entry& E) { return {E.Key, E.Length}; }
    // Rows are kept in the order they came; the order by key is made on the first read by position.
    void EnsureSorted() const;
    // Position in fItems of the row under the folded key, or -1.
    int Find(std::u16string_view Folded, quint32 Hash) const;
    // The row under the folded Key, created (and filled by the caller) when new.
    TZentavoReportItem* Lookup(std::u16string_view Key, bool& Created);
    int Append(std::u16string_view Folded, quint32 Hash, TZentavoReportItem* Item);
    const char16_t* StoreKey(std::u16string_view Folded);
    void Rehash(size_t SlotCount);
    // A new row from the blocks.
    TZentavoReportItem* NewRow();

    TZentavoPeriodType fPeriodType;
    TZentavoKeyOptions fKeyOptions;
    // Rows of activities live in blocks of growing size: a large report makes tens of
    // thousands of them, and one allocation each dominated the aggregation. Declared before
    // fItems, which points into them.
    std::vector<std::vector<TZentavoReportItem>> fRowBlocks;
    std::vector<Entry> fItems;
    // The folded keys of all rows, end to end in chunks: no string per row, and a key keeps its
    // address while more are added.
    std::vector<std::unique_ptr<char16_t[]>> fKeyChunks;
    char16_t* fKeyNext = nullptr;
    size_t fKeyChunkFree = 0;
    // Rows given to AddItem, and the keys read through Keys (as given, else made on the first read).
    std::vector<std::unique_ptr<TZentavoReportItem>> fOwned;
    mutable QHash<int, QString> fKeyTexts;
    // Open addressing over fItems by key hash: position + 1, 0 for a free slot.
    std::vector<int> fSlots;
    mutable std::vector<int> fOrder;     // position in key order -> position in fItems
    mutable std::vector<int> fRankOf;    // position in fItems -> position in key order
    mutable bool fSorted = true;
    const TZentavoProject* fPriceProject = nullptr;
    bool fPricesHidden = false;
    QHash<qint64, int> fPeriodByDay;
    // Keys of activities are built here before they are looked up.
    QString fKeyBuffer;
};
