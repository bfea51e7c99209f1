// The invoices of the data file.

#include "model/Invoices.h"

#include "model/FilerHelpers.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "platform/core/DateTime.h"
#include "storage/TreeFiler.h"

namespace {

}  // namespace

// ---------------------------------------------------------------------------------------------
// Lines and activity copies

void TZentavoInvoiceCustomItem::WriteToFiler(TTreeFilerNode* Filer) const
{
    // The writer appends only when the node has no children yet, as for a line just added.
    TFilerWriter w(Filer);
    w.String(QStringLiteral("Description"), fDescription);
    w.String(QStringLiteral("Task"), fTask);
    w.Integer(QStringLiteral("TaskType"), int(fTaskType));
    w.Double(QStringLiteral("Amount"), fAmount);
    w.Double(QStringLiteral("Price"), fPrice);
    // The rate is kept under the name "FAT", the same name ReadFromFiler reads.
    w.Double(QStringLiteral("FAT"), fVAT);
    w.Double(QStringLiteral("OriginalPrice"), fOriginalPrice);
    w.Double(QStringLiteral("OriginalVAT"), fOriginalVAT);
    w.String(QStringLiteral("ProjectName"), ProjectName());
}

void TZentavoInvoiceCustomItem::ReadFromFiler(TTreeFilerNode* Filer)
{
    fDescription = Filer->ReadString(QStringLiteral("Description"), fDescription);
    fTask = Filer->ReadString(QStringLiteral("Task"), fTask);
    fTaskType = ReadEnum(Filer, QStringLiteral("TaskType"), 3, fTaskType);
    fAmount = Filer->ReadDouble(QStringLiteral("Amount"), fAmount);
    fPrice = Filer->ReadDouble(QStringLiteral("Price"), fPrice);
    fVAT = Filer->ReadDouble(QStringLiteral("FAT"), fVAT);
    // A file without original values takes the price and rate just read.
    fOriginalPrice = Filer->ReadDouble(QStringLiteral("OriginalPrice"), fPrice);
    fOriginalVAT = Filer->ReadDouble(QStringLiteral("OriginalVAT"), fVAT);
    fProjectName = Filer->ReadString(QStringLiteral("ProjectName"), fProjectName);
    TZentavo* root = fInvoice ? fInvoice->Zentavo() : nullptr;
    // The project is found again by its stored name. Without an owning invoice or root, the link
    // is cleared.
    fProject = root ? root->Projects()->GetByName(fProjectName) : nullptr;
}

void TZentavoInvoiceItem::WriteToFiler(TTreeFilerNode* Filer) const
{
    // Made before the shared values are written, while a new node is still empty, so this writer
    // appends too. Its names must differ from the base's.
    TFilerWriter w(Filer);
    TZentavoInvoiceCustomItem::WriteToFiler(Filer);
    w.Integer(QStringLiteral("ItemType"), int(fItemType));
    w.String(QStringLiteral("ItemUnit"), fItemUnit);
    w.Bool(QStringLiteral("Visible"), fVisible);
}

void TZentavoInvoiceItem::ReadFromFiler(TTreeFilerNode* Filer)
{
    TZentavoInvoiceCustomItem::ReadFromFiler(Filer);
    // The base kept the old type when "TaskType" is missing. A line whose task is named "Budget"
    // is then taken as ttBudget.
    if (!Filer->FindNode(QStringLiteral("TaskType")) && fTask == QLatin1String("Budget"))
        fTaskType = ttBudget;
    fItemType = ReadEnum(Filer, QStringLiteral("ItemType"), 2, fItemType);
    fItemUnit = Filer->ReadString(QStringLiteral("ItemUnit"), fItemUnit);
    // A missing value makes the line visible, whatever it was before.
    fVisible = Filer->ReadBool(QStringLiteral("Visible"), true);
}

void TZentavoInvoiceActivity::WriteToFiler(TTreeFilerNode* Filer) const
{
    // Made first for the same reason as in TZentavoInvoiceItem: an empty node fixes append mode
    // before the base adds its values.
    TFilerWriter w(Filer);
    TZentavoInvoiceCustomItem::WriteToFiler(Filer);
    w.Double(QStringLiteral("StartTime"), fStartTime);
}

void TZentavoInvoiceActivity::ReadFromFiler(TTreeFilerNode* Filer)
{
    TZentavoInvoiceCustomItem::ReadFromFiler(Filer);
    fStartTime = Filer->ReadDouble(QStringLiteral("StartTime"), fStartTime);
}

// ---------------------------------------------------------------------------------------------
// Invoices

void TZentavoInvoice::WriteToFiler(TTreeFilerNode* Filer) const
{
    TFilerWriter w(Filer);
    // The writer was made before the UID is written, so the values below are appended as well and
    // must not repeat a name the UID part uses.
    WriteUIDToFiler(Filer);
    w.String(QStringLiteral("Number"), fNumber);
    w.String(QStringLiteral("Description"), fDescription);
    w.String(QStringLiteral("ClientNumber"), fClientNumber);
    w.Double(QStringLiteral("Date"), fDate);
    w.Double(QStringLiteral("FinalDate"), fFinalDate);
    w.Integer(QStringLiteral("Status"), int(fStatus));
    w.String(QStringLiteral("PreviewFields"), fPreviewFields);
    w.Integer(QStringLiteral("InvoiceKind"), int(fInvoiceKind));
    w.Integer(QStringLiteral("DuePeriod"), fDuePeriod);
    w.String(QStringLiteral("PurchaseOrder"), fPurchaseOrder);
    w.String(QStringLiteral("Memo"), fMemo);
    w.String(QStringLiteral("LastPDFFileName"), fLastPDFFileName);
    w.Integer(QStringLiteral("Grouping"), int(fGrouping));
    w.Integer(QStringLiteral("LineKey"), int(fLineKey));
    w.Bool(QStringLiteral("ClientDeleted"), fClientDeleted);
    TTreeFilerNode* items = w.Node(QStringLiteral("Items"));
    // In lookup mode an existing "Items" child is reused. Removing its children first means a
    // shorter list leaves no old lines behind.
    items->RemoveChilds();
    for (int i = 0; i < fItems->Count(); ++i)
        fItems->Items(i)->WriteToFiler(items->AddUnChecked(QStringLiteral("Item"), i));
    TTreeFilerNode* activities = w.Node(QStringLiteral("Activities"));
    activities->RemoveChilds();
    for (int i = 0; i < fActivities->Count(); ++i)
        fActivities->Items(i)->WriteToFiler(activities->AddUnChecked(QStringLiteral("Item"), i));
    fPersistentClient->WriteToFiler(w.Node(QStringLiteral("Client")));
}

void TZentavoInvoice::ReadFromFiler(TTreeFilerNode* Filer)
{
    TZentavo* root = Zentavo();
    ReadUIDFromFiler(Filer, root);
    SetNumber(Filer->ReadString(QStringLiteral("Number"), QString()));
    fDescription = Filer->ReadString(QStringLiteral("Description"), QString());
    fClientNumber = Filer->ReadString(QStringLiteral("ClientNumber"), QString());
    // An invoice without a date takes the current time.
    fDate = Filer->ReadDouble(QStringLiteral("Date"), Now());
    fFinalDate = Filer->ReadDouble(QStringLiteral("FinalDate"), 0);
    // Only the ordinals up to isRejected are accepted; anything else reads as a draft.
    fStatus = ReadEnum(Filer, QStringLiteral("Status"), int(isRejected) + 1, isDraft);
    // A non-draft invoice from a file without a final date takes its date as the final date.
    if (fFinalDate == 0 && !IsDraft())
        fFinalDate = fDate;
    fPreviewFields = Filer->ReadString(QStringLiteral("PreviewFields"), fPreviewFields);
    // When "InvoiceKind" is absent, the older flag "IncludeActivityPrices" chooses the kind, and
    // true is the default.
    if (Filer->FindNode(QStringLiteral("InvoiceKind")))
        fInvoiceKind = ReadEnum(Filer, QStringLiteral("InvoiceKind"), int(ptikNoActivities) + 1, ptikActivities);
    else
        fInvoiceKind = Filer->ReadBool(QStringLiteral("IncludeActivityPrices"), true) ? ptikActivities : ptikNoActivities;
    fDuePeriod = Filer->ReadInteger(QStringLiteral("DuePeriod"), -1);
    fPurchaseOrder = Filer->ReadString(QStringLiteral("PurchaseOrder"), QString());
    fMemo = Filer->ReadString(QStringLiteral("Memo"), fMemo);
    fLastPDFFileName = Filer->ReadString(QStringLiteral("LastPDFFileName"), fLastPDFFileName);
    fGrouping = ReadEnum(Filer, QStringLiteral("Grouping"), int(iaPriceOnly) + 1, iaTask);
    // Files without it were written before lines were keyed by exact price and VAT rate.
    fLineKey = ReadEnum(Filer, QStringLiteral("LineKey"), int(lkExactPriceAndVAT) + 1, lkPriceThousandths);
    fClientDeleted = Filer->ReadBool(QStringLiteral("ClientDeleted"), false);

    // Both lists are cleared before reading, so reading again does not add lines twice. Children
    // are read in their order under the node.
    fItems->Clear();
    if (TTreeFilerNode* items = Filer->FindNode(QStringLiteral("Items")))
        for (int i = 0; i < items->NodeCount(); ++i)
            fItems->Add()->ReadFromFiler(items->NodeByIndex(i));
    fActivities->Clear();
    if (TTreeFilerNode* activities = Filer->FindNode(QStringLiteral("Activities")))
        for (int i = 0; i < activities->NodeCount(); ++i)
            fActivities->Add()->ReadFromFiler(activities->NodeByIndex(i));

    // Older files name the client instead of numbering it.
    const QString clientName = Filer->ReadString(QStringLiteral("ClientName"), QString());
    // Matching needs the root's client list. The first client with exactly that name is used.
    if (!clientName.isEmpty() && root) {
        TZentavoClient* found = nullptr;
        for (TZentavoClient* client : *root->Clients())
            if (client->Name() == clientName) {
                found = client;
                break;
            }
        if (!found) {
            // No client had the name, so a new one is made with the next free number.
            // "ClientAddress2" goes into the city.
            found = root->Clients()->AddNew();
            found->SetName(clientName);
            found->SetAddress(Filer->ReadString(QStringLiteral("ClientAddress"), QString()));
            found->SetCity(Filer->ReadString(QStringLiteral("ClientAddress2"), QString()));
        }
        // The number of the named client replaces any "ClientNumber" read above.
        fClientNumber = found->Number();
    }
    TTreeFilerNode* client = Filer->FindNode(QStringLiteral("Client"));
    // With a stored "Client" copy, the texts are read as written, so the invoice keeps the client
    // as it was when written. Without one, UpdatePersistentClient is called.
    if (!client)
        UpdatePersistentClient();
    else
        fPersistentClient->ReadFromFiler(client);

    // A Draft of an older file bills by the current rule from the start: one price and one VAT
    // rate per line, hours times price. A sent one stays as it was sent.
    if (fLineKey != lkExactPriceAndVAT && FollowsActivities()) {
        // Runs only for files keyed by an older rule and for invoices that FollowsActivities
        // accepts.
        ComputeInvoiceEntries(false);
        UpdateActivityPrices();
    }
}

void TZentavoInvoiceList::WriteToFiler(TTreeFilerNode* Filer) const
{
    TFilerWriter w(Filer);
    w.Bool(QStringLiteral("UseInvoices"), fUse);
    w.String(QStringLiteral("Company"), fCompany);
    w.String(QStringLiteral("Representative"), fRepresentative);
    w.String(QStringLiteral("Address1"), fAddress1);
    w.String(QStringLiteral("Address2"), fAddress2);
    w.String(QStringLiteral("TaxID"), fTaxID);
    w.String(QStringLiteral("Phone"), fPhone);
    w.String(QStringLiteral("LogoFileName"), fLogoFileName);
    w.String(QStringLiteral("PaymentInformation"), fPaymentInformation);
    w.String(QStringLiteral("FileNameFormat"), fFileNameFormat);
    w.Bool(QStringLiteral("FileNameUseUnderscore"), fFileNameUseUnderscore);
    w.Integer(QStringLiteral("DefaultDuePeriod"), fDefaultDuePeriod);
    w.String(QStringLiteral("ReportFilterSettings"), fReportFilterSettings);
    w.String(QStringLiteral("FilterSettings"), fFilterSettings);
    w.Bool(QStringLiteral("OpenPDF"), fOpenPDF);
    // Each invoice goes into a new indexed "Invoice" child, the form IndexedNodes reads back.
    for (int i = 0; i < Count(); ++i)
        Items(i)->WriteToFiler(Filer->AddUnChecked(QStringLiteral("Invoice"), i));
}

void TZentavoInvoiceList::ReadFromFiler(TTreeFilerNode* Filer)
{
    // The invoices are dropped first. Each setting below keeps its current value when the file
    // lacks it.
    Clear();
    fUse = Filer->ReadBool(QStringLiteral("UseInvoices"), fUse);
    fCompany = Filer->ReadString(QStringLiteral("Company"), fCompany);
    fRepresentative = Filer->ReadString(QStringLiteral("Representative"), fRepresentative);
    fAddress1 = Filer->ReadString(QStringLiteral("Address1"), fAddress1);
    fAddress2 = Filer->ReadString(QStringLiteral("Address2"), fAddress2);
    fTaxID = Filer->ReadString(QStringLiteral("TaxID"), fTaxID);
    fPhone = Filer->ReadString(QStringLiteral("Phone"), fPhone);
    fLogoFileName = Filer->ReadString(QStringLiteral("LogoFileName"), fLogoFileName);
    fPaymentInformation = Filer->ReadString(QStringLiteral("PaymentInformation"), fPaymentInformation);
    fFileNameFormat = Filer->ReadString(QStringLiteral("FileNameFormat"), fFileNameFormat);
    fFileNameUseUnderscore = Filer->ReadBool(QStringLiteral("FileNameUseUnderscore"), fFileNameUseUnderscore);
    fDefaultDuePeriod = Filer->ReadInteger(QStringLiteral("DefaultDuePeriod"), fDefaultDuePeriod);
    fReportFilterSettings = Filer->ReadString(QStringLiteral("ReportFilterSettings"), fReportFilterSettings);
    fFilterSettings = Filer->ReadString(QStringLiteral("FilterSettings"), fFilterSettings);
    fOpenPDF = Filer->ReadBool(QStringLiteral("OpenPDF"), fOpenPDF);
    // Invoices come in index order. Gaps are skipped, and for a repeated index the last child is
    // used.
    for (TTreeFilerNode* node : IndexedNodes(Filer, QStringLiteral("Invoice")))
        Add()->ReadFromFiler(node);
}

// ---------------------------------------------------------------------------------------------
// The root's part

void TZentavo::WriteInvoicesToFiler(TTreeFilerNode* Filer)
{
    // Emptying the node first lets the list's writer append every value without lookups, and
    // leaves no invoice of an earlier write behind.
    Filer->RemoveChilds();
    if (fInvoices)
        fInvoices->WriteToFiler(Filer);
}

void TZentavo::ReadInvoicesFromFiler(TTreeFilerNode* Filer)
{
    // Without an invoice list, the node's data is not read.
    if (fInvoices)
        fInvoices->ReadFromFiler(Filer);
}
