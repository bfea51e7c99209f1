#pragma once

#include "model/Clients.h"
#include "model/ModelChange.h"
#include "model/Tasks.h"
#include "model/Zentavo.h"
#include "model/ZentavoList.h"
#include "platform/core/DateTime.h"
#include "platform/core/ObjectList.h"
#include "platform/core/Types.h"

#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class TTreeFilerNode;
class TZentavo;
class TZentavoActivity;
class TZentavoProject;
class TZentavoInvoice;
class TZentavoInvoiceList;

enum TZentavoInvoiceStatus : int { isDraft, isSubmitted, isApproved, isPaid, isRejected };
enum TZentavoInvoiceKind : int { ptikActivities, ptikBudget, ptikOverspend, ptikNoActivities };
enum TZentavoInvoiceGrouping : int { iaTask, iaProjectPrice, iaPriceOnly };
enum TZentavoInvoiceItemType : int { iiuTime, iiuAmount };
// How the lines of an invoice are keyed. Invoices made before lines were kept apart by VAT rate
// and exact price keyed them by the price to three decimals; those that were sent keep that key,
// so that they print as they were sent.
enum TZentavoInvoiceLineKey : int { lkPriceThousandths, lkExactPriceAndVAT };

// "Draft", "Submitted", "Approved", "Paid", "Rejected".
QString InvoiceStatusName(TZentavoInvoiceStatus Status);

// Money to whole cents, halves away from zero. A sum such as 8346.295, held as
// 8346.2949999..., counts as the half it stands for (values are taken to a millionth first).
double RoundMoney(double Value);
// Hours as a document bills and prints them: to the hundredth, by the same rule as money, so
// that the printed hours times the printed price give the printed amount.
double RoundHours(double Hours);

// What an activity copy bills on the document: its share of its line's hours and amount.
struct TInvoiceActivityFigures
{
    double Hours = 0;
    double Total = 0;
};

// The totals of a document as a client reads them: each line's amount rounded to cents once
// (Add), the net the sum of those, the VAT per rate from the net of that rate, rounded, and the
// gross the net plus the VAT. Sums run in whole cents, so the printed parts add up.
class TInvoiceTotals
{
public:
    void Add(double LineTotal, double VATRate);
    double ExclVAT() const { return double(fNetCents) / 100; }
    double VAT() const;
    double IncVAT() const { return double(fNetCents + VATCents()) / 100; }

private:
    qint64 VATCents() const;
    struct TRate
    {
        double Rate;
        qint64 NetCents;
    };
    std::vector<TRate> fRates;
    qint64 fNetCents = 0;
};

// Base of invoice lines and activity copies.
class TZentavoInvoiceCustomItem
{
public:
    explicit TZentavoInvoiceCustomItem(TZentavoInvoice* aInvoice = nullptr) : fInvoice(aInvoice) {}
    TZentavoInvoiceCustomItem(const TZentavoInvoiceCustomItem&) = delete;
    TZentavoInvoiceCustomItem& operator=(const TZentavoInvoiceCustomItem&) = delete;
    virtual ~TZentavoInvoiceCustomItem() = default;

    // The line total counted by the invoice kind, from the stored amount.
    virtual double GetTotal() const { return TotalAt(fAmount); }
    // The same rounded to cents: the amount every screen, the render data and the totals use.
    double Total() const { return RoundMoney(GetTotal()); }
    // Standard: price x stored amount; fixed price: the price; budget: the price at no amount,
    // else price x stored amount. Billed: the exact product rounded once to the cent (the price
    // and an amount line's quantity as the decimals they stand for, hours as the time they
    // count to the millisecond).
    double GetLineTotal() const { return LineTotalAt(fAmount); }
    // The same two with Amount in place of the stored amount.
    double LineTotalAt(double Amount) const;
    double TotalAt(double Amount) const { return CountedByKind(LineTotalAt(Amount)); }
    // The same unrounded (a double product): the weight of a part when a line's cents are shared.
    double LineValueAt(double Amount) const;
    double ValueAt(double Amount) const { return CountedByKind(LineValueAt(Amount)); }
    // A line total as the invoice kind counts it.
    double CountedByKind(double LineTotal) const;
    // The amount is hours (copies and time lines), not a quantity.
    virtual bool CountsHours() const { return true; }
    // The values every line and copy stores; the subclasses add theirs.
    void WriteToFiler(TTreeFilerNode* Filer) const;
    void ReadFromFiler(TTreeFilerNode* Filer);
    // Project and invoice links, texts, task type, amount, prices, VATs and invoice kind.
    virtual void Assign(const TZentavoInvoiceCustomItem& Source);

    TZentavoInvoice* Invoice() const { return fInvoice; }
    void SetInvoice(TZentavoInvoice* value) { fInvoice = value; }
    TZentavoProject* Project() const { return fProject; }
    // Links the project and keeps its name.
    void SetProject(TZentavoProject* value);
    // The linked project's current name, else the stored one.
    QString ProjectName() const;
    const QString& StoredProjectName() const { return fProjectName; }
    void SetProjectName(const QString& value) { fProjectName = value; }
    const QString& Description() const { return fDescription; }
    void SetDescription(const QString& value) { fDescription = value; }
    const QString& Task() const { return fTask; }
    // Takes the task type of that task in the project's tasks; keeps the type when there is none.
    void SetTask(const QString& value);
    TZentavoTaskType TaskType() const { return fTaskType; }
    void SetTaskType(TZentavoTaskType value) { fTaskType = value; }
    // Hours (time lines, copies) or a quantity (amount lines).
    double Amount() const { return fAmount; }
    void SetAmount(double value) { fAmount = value; }
    double Price() const { return fPrice; }
    void SetPrice(double value) { fPrice = value; }
    // A fraction: 0.21 is 21 %.
    double VAT() const { return fVAT; }
    void SetVAT(double value) { fVAT = value; }
    double OriginalPrice() const { return fOriginalPrice; }
    void SetOriginalPrice(double value) { fOriginalPrice = value; }
    double OriginalVAT() const { return fOriginalVAT; }
    void SetOriginalVAT(double value) { fOriginalVAT = value; }
    // The invoice's kind; the item's own when it has no invoice.
    TZentavoInvoiceKind InvoiceKind() const;
    void SetInvoiceKind(TZentavoInvoiceKind value) { fInvoiceKind = value; }
    bool PriceModified() const;
    bool VATModified() const;
    // Internal key of the line an item belongs to (escaped fields, task type included): by
    // default the key that keeps every stored price and VAT rate apart.
    QString GetGroupingKey(TZentavoInvoiceGrouping Grouping, TZentavoInvoiceLineKey LineKey = lkExactPriceAndVAT) const;

protected:
    TZentavoInvoice* fInvoice;
    TZentavoProject* fProject = nullptr;
    QString fProjectName;
    QString fDescription;
    QString fTask;
    TZentavoTaskType fTaskType = ttStandard;
    double fAmount = 0;
    double fPrice = 0;
    double fVAT = 0;
    double fOriginalPrice = 0;
    double fOriginalVAT = 0;
    TZentavoInvoiceKind fInvoiceKind = ptikActivities;
};

// The grouping key of a line with those fields; shared by items and report rows. The price and
// the VAT rate take part as stored, so that a line holds one price and one rate;
// lkPriceThousandths is the older key (price to three decimals, no rate).
QString InvoiceGroupingKey(TZentavoInvoiceGrouping Grouping, const QString& ProjectName, const QString& Task,
                           double Price, double VAT, TZentavoTaskType TaskType,
                           TZentavoInvoiceLineKey LineKey = lkExactPriceAndVAT);

// An invoice line: a time line derived from activity copies or a free amount line.
class TZentavoInvoiceItem : public TZentavoInvoiceCustomItem
{
public:
    using TZentavoInvoiceCustomItem::TZentavoInvoiceCustomItem;

    // Amount lines always count their line total; time lines follow the invoice kind.
    double GetTotal() const override;
    bool CountsHours() const override;
    // The quantity the document prints: an amount line's as entered, a time line's hours to the
    // hundredth. A time line stores the hours it bills (to the hundredth since hours are rounded
    // once per line; lines made before keep the exact hours they billed).
    double BilledAmount() const;
    void WriteToFiler(TTreeFilerNode* Filer) const;
    void ReadFromFiler(TTreeFilerNode* Filer);
    // Adds Visible, ItemType and ItemUnit from another line.
    void Assign(const TZentavoInvoiceCustomItem& Source) override;

    TZentavoInvoiceItemType ItemType() const { return fItemType; }
    void SetItemType(TZentavoInvoiceItemType value) { fItemType = value; }
    // "hours" for time lines, else the stored unit.
    QString ItemUnit() const;
    const QString& StoredItemUnit() const { return fItemUnit; }
    void SetItemUnit(const QString& value) { fItemUnit = value; }
    bool Visible() const { return fVisible; }
    void SetVisible(bool value) { fVisible = value; }

private:
    TZentavoInvoiceItemType fItemType = iiuTime;
    QString fItemUnit;
    bool fVisible = true;
};

// The copy of an activity an invoice bills.
class TZentavoInvoiceActivity : public TZentavoInvoiceCustomItem
{
public:
    using TZentavoInvoiceCustomItem::TZentavoInvoiceCustomItem;

    void WriteToFiler(TTreeFilerNode* Filer) const;
    void ReadFromFiler(TTreeFilerNode* Filer);
    // Adds the start from another copy (not the source identifier).
    void Assign(const TZentavoInvoiceCustomItem& Source) override;

    TDateTime StartTime() const { return fStartTime; }
    void SetStartTime(TDateTime value) { fStartTime = value; }
    // Identifier of the source activity; not stored in the data file.
    qint64 SourceID() const { return fSourceID; }
    void SetSourceID(qint64 value) { fSourceID = value; }
    // Days.
    TDateTime Duration() const { return fAmount / 24; }
    TDateTime EndTime() const { return IncDateTime(fStartTime, Duration()); }

    // The source activity in the copy's project (or the project of its stored name): by its
    // identifier, or for a copy read from a file the activity carrying the invoice's number that
    // started in the same second; none when not found.
    TZentavoActivity* FindSource() const;

private:
    TDateTime fStartTime = 0;
    qint64 fSourceID = 0;
};

// Owning list of lines or copies of one invoice.
template <typename T>
class TZentavoInvoiceCustomItemList : public TObjectList<T>
{
public:
    explicit TZentavoInvoiceCustomItemList(TZentavoInvoice* aInvoice = nullptr) : fInvoice(aInvoice) {}

    TZentavoInvoice* Invoice() const { return fInvoice; }

    // Over all items.
    TInvoiceTotals Totals() const
    {
        TInvoiceTotals totals;
        for (const T* item : *this)
            totals.Add(item->GetTotal(), item->VAT());
        return totals;
    }
    double TotalExclVAT() const { return Totals().ExclVAT(); }
    double TotalVAT() const { return Totals().VAT(); }
    double TotalIncVAT() const { return Totals().IncVAT(); }

protected:
    TZentavoInvoice* fInvoice;
};

class TZentavoInvoiceItemList : public TZentavoInvoiceCustomItemList<TZentavoInvoiceItem>
{
public:
    using TZentavoInvoiceCustomItemList::TZentavoInvoiceCustomItemList;
    using TObjectList<TZentavoInvoiceItem>::Add;
    using TObjectList<TZentavoInvoiceItem>::Insert;

    // A new line of this invoice, appended.
    TZentavoInvoiceItem* Add();
    // A new line placed before the first amount line (appended when there is none).
    TZentavoInvoiceItem* Insert();
    TZentavoInvoiceItem* GetItem(int idx) const { return Items(idx); }
};

class TZentavoInvoiceActivityList : public TZentavoInvoiceCustomItemList<TZentavoInvoiceActivity>
{
public:
    using TZentavoInvoiceCustomItemList::TZentavoInvoiceCustomItemList;
    using TObjectList<TZentavoInvoiceActivity>::Add;

    // A new empty copy of this invoice, appended.
    TZentavoInvoiceActivity* Add();
    // A copy of the project activity, appended.
    TZentavoInvoiceActivity* AddActivity(const TZentavoActivity& Activity);
    // False when the copy is not in the list. Otherwise its source (when found) loses the invoice
    // number and is marked modified (True); the copy is freed either way.
    bool RemoveActivity(TZentavoInvoiceActivity* Activity);
    // Both start at the number of copies: Missings counts down for each source found, Errors for
    // each copy that still equals its source.
    void CheckOriginalActivities(int& Missings, int& Errors) const;
    TZentavoInvoiceActivity* GetItem(int idx) const { return Items(idx); }
};

// One invoice: its lines, the activity copies it bills and the client copy.
class TZentavoInvoice : public TZentavoListItem
{
public:
    explicit TZentavoInvoice(TZentavoInvoiceList* aList = nullptr);
    ~TZentavoInvoice() override;

    QString GetName() const override { return fNumber; }
    bool HasUID() const override { return true; }

    TZentavoInvoiceList* List() const { return fList; }
    void SetList(TZentavoInvoiceList* value) { fList = value; }
    TZentavo* Zentavo() const;

    const QString& Number() const { return fNumber; }
    // Stores the number unchecked (reading, new invoices); ChangeInvoiceNumber is the checked form.
    void SetNumber(const QString& value);
    const QString& Description() const { return fDescription; }
    void SetDescription(const QString& value) { fDescription = value; }
    const QString& ClientNumber() const { return fClientNumber; }
    // A client chosen anew: the invoice follows the live client of that number again.
    void SetClientNumber(const QString& value)
    {
        fClientNumber = value;
        fClientDeleted = false;
    }
    TZentavoClient* PersistentClient() const { return fPersistentClient.get(); }
    // The live client while draft or submitted and it exists (unless the client it was sent to
    // was deleted); else the frozen copy.
    TZentavoClient* Client() const;
    // The frozen copy := the live client of the number, when it exists and was not deleted.
    void UpdatePersistentClient();
    // The client the invoice names was deleted after it was sent: the frozen copy is what it was
    // sent to, and a later client that takes the same number is another one.
    bool ClientDeleted() const { return fClientDeleted; }
    // The invoice names the live client with this number (not a deleted one that had it).
    bool NamesClient(const QString& Number) const { return !fClientDeleted && fClientNumber == Number; }
    // Both name the same client: the same number, and both the live client or both a deleted one.
    bool SameClientAs(const TZentavoInvoice& Other) const
    {
        return fClientNumber == Other.fClientNumber && fClientDeleted == Other.fClientDeleted;
    }
    // Freezes the live client and keeps it as the invoice's client for good.
    void KeepDeletedClient();
    TDateTime Date() const { return fDate; }
    void SetDate(TDateTime value) { fDate = value; }
    TDateTime FinalDate() const { return fFinalDate; }
    void SetFinalDate(TDateTime value) { fFinalDate = value; }
    TZentavoInvoiceGrouping Grouping() const { return fGrouping; }
    void SetGrouping(TZentavoInvoiceGrouping value) { fGrouping = value; }
    TZentavoInvoiceStatus Status() const { return fStatus; }
    // Screens showing the invoice, its activities' totals or the invoice lists follow.
    void SetStatus(TZentavoInvoiceStatus value);
    bool IsDraft() const { return fStatus == isDraft || fStatus == isSubmitted; }
    // Only a Draft follows its activities: a submitted invoice is what was sent, its copies and
    // lines stay as billed until it is restored to Draft.
    bool FollowsActivities() const { return fStatus == isDraft; }
    // The key its lines and copies meet by. A Draft always has the current one (it takes it when
    // its lines are derived); a sent invoice keeps the one it was made with.
    TZentavoInvoiceLineKey LineKey() const { return fLineKey; }
    TZentavoInvoiceItemList* Items() const { return fItems.get(); }
    TZentavoInvoiceActivityList* Activities() const { return fActivities.get(); }
    const QString& Memo() const { return fMemo; }
    void SetMemo(const QString& value) { fMemo = value; }
    const QString& PreviewFields() const { return fPreviewFields; }
    void SetPreviewFields(const QString& value) { fPreviewFields = value; }
    TZentavoInvoiceKind InvoiceKind() const { return fInvoiceKind; }
    void SetInvoiceKind(TZentavoInvoiceKind value) { fInvoiceKind = value; }
    const QString& LastPDFFileName() const { return fLastPDFFileName; }
    void SetLastPDFFileName(const QString& value) { fLastPDFFileName = value; }
    // Days; the list's default while the stored value is -1. Setting the list's default stores -1.
    int DuePeriod() const;
    void SetDuePeriod(int value);
    // The stored value (-1 = the list's default).
    int StoredDuePeriod() const { return fDuePeriod; }
    void SetStoredDuePeriod(int value) { fDuePeriod = value; }
    const QString& PurchaseOrder() const { return fPurchaseOrder; }
    void SetPurchaseOrder(const QString& value) { fPurchaseOrder = value; }
    // User overrides by "Price." / "VAT." + grouping key.
    const QHash<QString, double>& PriceVATs() const { return fPriceVATs; }

    // "%s - %s (%s)": number, description, status name.
    QString PrettyText() const;
    // Over the lines with a task.
    TInvoiceTotals Totals() const;
    double TotalExclVAT() const;
    double TotalVAT() const;
    double TotalIncVAT() const;
    // Hours of the copies.
    double TotalHours() const;
    // The copies' hours as the document prints them: the sum of ActivityFigures' hours.
    double TotalBilledHours() const;
    // The sum of ActivityFigures' amounts.
    double TotalEuroHours() const;
    // What each copy prints on the document, in the order of Activities(). The copies of a time
    // line share its printed hours and its amount, so the details add up to the line: the
    // hundredths go out by the copies' exact time, the cents by their shared hours times their
    // price, each copy in turn getting what it adds to the rounded running sum, so each is
    // within a hundredth (a cent) of its own figure. A copy without a line prints its own hours
    // to the hundredth and their amount.
    std::vector<TInvoiceActivityFigures> ActivityFigures() const;

    // False, changing nothing, for the current number (case ignored), a number another invoice
    // has (case ignored) or one an activity carries; else the activities follow the new number.
    bool ChangeInvoiceNumber(const QString& NewNumber);
    // The list's file name format with the placeholders filled, unsafe characters removed.
    QString ComputeFileName() const;
    // Derives the time lines from the copies by the grouping; ClearPrevious drops user edits.
    // A line holds the copies of one price and one VAT rate and bills their exact time in hours
    // to the hundredth. Only a Draft is derived anew: once it has left Draft, an invoice bills
    // what its lines store. A Draft made with the older line key takes the current one here: the
    // lines it splits into keep the price and VAT the user set on the line they came from.
    void ComputeInvoiceEntries(bool ClearPrevious);
    // The line overrides go to every copy of the same grouping key.
    void UpdateActivityPrices();
    double GetActivityPrice(const TZentavoInvoiceActivity& Activity) const;
    double GetActivityVAT(const TZentavoInvoiceActivity& Activity) const;
    // Every activity with this number gets the status (a running one keeps an open status).
    void SetActivityStatus(const QString& TargetStatus);
    // Deletes every activity with this number.
    void DeleteProjectActivities();

    void WriteToFiler(TTreeFilerNode* Filer) const;
    void ReadFromFiler(TTreeFilerNode* Filer);

private:
    // Calls Action for every live activity carrying this invoice's number.
    template <typename Action>
    void ForEachActivity(Action&& action) const;
    QString KeyOf(const TZentavoInvoiceCustomItem& Item) const { return Item.GetGroupingKey(fGrouping, fLineKey); }
    // The price and VAT set by hand on the lines (only the time lines with TimeLinesOnly), by
    // "Price." and "VAT." before each line's key (KeyOf).
    QHash<QString, double> LineOverrides(bool TimeLinesOnly) const;

    TZentavoInvoiceList* fList;
    QString fNumber;
    QString fDescription;
    QString fClientNumber;
    std::unique_ptr<TZentavoClient> fPersistentClient;
    TDateTime fDate;
    TDateTime fFinalDate = 0;
    TZentavoInvoiceGrouping fGrouping = iaTask;
    TZentavoInvoiceStatus fStatus = isDraft;
    std::unique_ptr<TZentavoInvoiceItemList> fItems;
    std::unique_ptr<TZentavoInvoiceActivityList> fActivities;
    QString fMemo;
    QString fPreviewFields;
    TZentavoInvoiceKind fInvoiceKind = ptikActivities;
    QString fLastPDFFileName;
    int fDuePeriod = -1;
    QString fPurchaseOrder;
    QHash<QString, double> fPriceVATs;
    TZentavoInvoiceLineKey fLineKey = lkExactPriceAndVAT;
    bool fClientDeleted = false;
};

// The invoices of the data file with the company block and the invoice options.
class TZentavoInvoiceList : public TZentavoList<TZentavoInvoice>, public IZentavoInvoiceLinks
{
public:
    explicit TZentavoInvoiceList(TZentavo* aZentavo = nullptr);

    // Creates the root's invoice list and hands it to the root.
    static TZentavoInvoiceList* Install(TZentavo* aZentavo);

    TZentavo* Zentavo() const { return fZentavo; }

    void SetDefaults();
    using TObjectList<TZentavoInvoice>::Add;
    // An empty invoice without number or UID, appended (reading).
    TZentavoInvoice* Add();
    // A new invoice with that number, or the next free one when empty; settings follow the last
    // invoice.
    TZentavoInvoice* AddNew(const QString& InvoiceNumber = QString());
    // The invoice billing Added would make, detached from the list: a new one of this list
    // (Target null) or the draft Target with Added among its activities. The dialogs show it,
    // so that they offer the lines, details and totals the invoice will have: its copies come in
    // the order the invoice takes them from the model. Sources, when given, receives the
    // activity each copy was made from.
    std::unique_ptr<TZentavoInvoice> PreviewInvoice(const QList<TZentavoActivity*>& Added, TZentavoInvoiceKind Kind,
                                                    const TZentavoInvoice* Target,
                                                    std::vector<const TZentavoActivity*>* Sources = nullptr) const;
    // The last number (natural order) incremented until it is free (case ignored). A number
    // without digits gets "1" appended first. Raises Exception when no free number is found.
    QString ComputeNewInvoiceNumber() const;
    // The activities lose the number; the invoice is freed.
    bool DeleteInvoice(TZentavoInvoice* aInvoice);
    void SortByNumber();
    // Refreshes the client copies of draft and submitted invoices and the activity copies of
    // Drafts: of Target, or of all of them.
    void UpdateInvoiceItems(TZentavoInvoice* TargetInvoice = nullptr);
    TZentavoInvoice* GetInvoice(int idx) const { return Items(idx); }

    // --- IZentavoInvoiceLinks
    void ReleaseProject(TZentavoProject* Project) override;
    bool IsOpenInvoice(const QString& Number) const override;
    bool IsClientNumberFrozen(const QString& Number) const override;
    bool IsClientNumberKept(const QString& Number) const override;
    void ClientDeleted(const TZentavoClient& Client) override;
    void ClientNumberChanged(const QString& OldNumber, const QString& NewNumber) override;

    bool Use() const { return fUse; }
    void SetUse(bool value) { fUse = value; }
    const QString& TaxID() const { return fTaxID; }
    void SetTaxID(const QString& value) { fTaxID = value; }
    const QString& Company() const { return fCompany; }
    void SetCompany(const QString& value) { fCompany = value; }
    const QString& Phone() const { return fPhone; }
    void SetPhone(const QString& value) { fPhone = value; }
    const QString& Address1() const { return fAddress1; }
    void SetAddress1(const QString& value) { fAddress1 = value; }
    const QString& Address2() const { return fAddress2; }
    void SetAddress2(const QString& value) { fAddress2 = value; }
    const QString& LogoFileName() const { return fLogoFileName; }
    void SetLogoFileName(const QString& value) { fLogoFileName = value; }
    const QString& Representative() const { return fRepresentative; }
    void SetRepresentative(const QString& value) { fRepresentative = value; }
    const QString& PaymentInformation() const { return fPaymentInformation; }
    void SetPaymentInformation(const QString& value) { fPaymentInformation = value; }
    const QString& FileNameFormat() const { return fFileNameFormat; }
    void SetFileNameFormat(const QString& value) { fFileNameFormat = value; }
    bool FileNameUseUnderscore() const { return fFileNameUseUnderscore; }
    void SetFileNameUseUnderscore(bool value) { fFileNameUseUnderscore = value; }
    int DefaultDuePeriod() const { return fDefaultDuePeriod; }
    void SetDefaultDuePeriod(int value) { fDefaultDuePeriod = value; }
    const QString& ReportFilterSettings() const { return fReportFilterSettings; }
    void SetReportFilterSettings(const QString& value) { fReportFilterSettings = value; }
    const QString& FilterSettings() const { return fFilterSettings; }
    void SetFilterSettings(const QString& value) { fFilterSettings = value; }
    bool OpenPDF() const { return fOpenPDF; }
    void SetOpenPDF(bool value) { fOpenPDF = value; }

    void WriteToFiler(TTreeFilerNode* Filer) const;
    void ReadFromFiler(TTreeFilerNode* Filer);

    // The invoices that name the client of that number (not those whose client of that number
    // was deleted), all of them and by status.
    int InvoicesNamingClient(const QString& Number) const;
    std::array<int, isRejected + 1> InvoicesNamingClientByStatus(const QString& Number) const;

    // How many numbers ComputeNewInvoiceNumber tries before it gives up.
    static constexpr int MaxNumberSearch = 100000;

private:
    // Copies of the live activities carrying Number and of Added, in the model's order, the one
    // order every invoice holds its copies in. Sources, when given, gets the activity of each.
    void CopyActivities(TZentavoInvoiceActivityList& Copies, const QString& Number,
                        const QList<TZentavoActivity*>& Added, std::vector<const TZentavoActivity*>* Sources) const;

    TZentavo* fZentavo;
    bool fUse = true;
    QString fTaxID;
    QString fCompany;
    QString fPhone;
    QString fAddress2;
    QString fAddress1;
    QString fLogoFileName;
    QString fRepresentative;
    QString fPaymentInformation;
    QString fFileNameFormat;
    bool fFileNameUseUnderscore = false;
    int fDefaultDuePeriod = 14;
    QString fReportFilterSettings;
    QString fFilterSettings;
    bool fOpenPDF = true;
};
