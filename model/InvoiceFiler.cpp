// The invoices of the data file.

#include "model/Invoices.h"

#include "model/FilerHelpers.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "platform/core/DateTime.h"
#include "storage/TreeFiler.h"

namespace {

QString S(const char* Text)
{
    return QString::fromLatin1(Text);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Lines and activity copies

void TZentavoInvoiceCustomItem::WriteToFiler(TTreeFilerNode* Filer) const
{
    Filer->WriteString(S("Description"), fDescription);
    Filer->WriteString(S("Task"), fTask);
    Filer->WriteInteger(S("TaskType"), int(fTaskType));
    Filer->WriteDouble(S("Amount"), fAmount);
    Filer->WriteDouble(S("Price"), fPrice);
    Filer->WriteDouble(S("FAT"), fVAT);
    Filer->WriteDouble(S("OriginalPrice"), fOriginalPrice);
    Filer->WriteDouble(S("OriginalVAT"), fOriginalVAT);
    Filer->WriteString(S("ProjectName"), ProjectName());
}

void TZentavoInvoiceCustomItem::ReadFromFiler(TTreeFilerNode* Filer)
{
    fDescription = Filer->ReadString(S("Description"), fDescription);
    fTask = Filer->ReadString(S("Task"), fTask);
    fTaskType = ReadEnum(Filer, S("TaskType"), 3, fTaskType);
    fAmount = Filer->ReadDouble(S("Amount"), fAmount);
    fPrice = Filer->ReadDouble(S("Price"), fPrice);
    fVAT = Filer->ReadDouble(S("FAT"), fVAT);
    fOriginalPrice = Filer->ReadDouble(S("OriginalPrice"), fPrice);
    fOriginalVAT = Filer->ReadDouble(S("OriginalVAT"), fVAT);
    fProjectName = Filer->ReadString(S("ProjectName"), fProjectName);
    TZentavo* root = fInvoice ? fInvoice->Zentavo() : nullptr;
    fProject = root ? root->Projects()->GetByName(fProjectName) : nullptr;
}

void TZentavoInvoiceItem::WriteToFiler(TTreeFilerNode* Filer) const
{
    TZentavoInvoiceCustomItem::WriteToFiler(Filer);
    Filer->WriteInteger(S("ItemType"), int(fItemType));
    Filer->WriteString(S("ItemUnit"), fItemUnit);
    Filer->WriteBool(S("Visible"), fVisible);
}

void TZentavoInvoiceItem::ReadFromFiler(TTreeFilerNode* Filer)
{
    TZentavoInvoiceCustomItem::ReadFromFiler(Filer);
    if (!Filer->FindNode(S("TaskType")) && fTask == QLatin1String("Budget"))
        fTaskType = ttBudget;
    fItemType = ReadEnum(Filer, S("ItemType"), 2, fItemType);
    fItemUnit = Filer->ReadString(S("ItemUnit"), fItemUnit);
    fVisible = Filer->ReadBool(S("Visible"), true);
}

void TZentavoInvoiceActivity::WriteToFiler(TTreeFilerNode* Filer) const
{
    TZentavoInvoiceCustomItem::WriteToFiler(Filer);
    Filer->WriteDouble(S("StartTime"), fStartTime);
}

void TZentavoInvoiceActivity::ReadFromFiler(TTreeFilerNode* Filer)
{
    TZentavoInvoiceCustomItem::ReadFromFiler(Filer);
    fStartTime = Filer->ReadDouble(S("StartTime"), fStartTime);
}

// ---------------------------------------------------------------------------------------------
// Invoices

void TZentavoInvoice::WriteToFiler(TTreeFilerNode* Filer) const
{
    WriteUIDToFiler(Filer);
    Filer->WriteString(S("Number"), fNumber);
    Filer->WriteString(S("Description"), fDescription);
    Filer->WriteString(S("ClientNumber"), fClientNumber);
    Filer->WriteDouble(S("Date"), fDate);
    Filer->WriteDouble(S("FinalDate"), fFinalDate);
    Filer->WriteInteger(S("Status"), int(fStatus));
    Filer->WriteString(S("PreviewFields"), fPreviewFields);
    Filer->WriteInteger(S("InvoiceKind"), int(fInvoiceKind));
    Filer->WriteInteger(S("DuePeriod"), fDuePeriod);
    Filer->WriteString(S("PurchaseOrder"), fPurchaseOrder);
    Filer->WriteString(S("Memo"), fMemo);
    Filer->WriteString(S("LastPDFFileName"), fLastPDFFileName);
    Filer->WriteInteger(S("Grouping"), int(fGrouping));
    TTreeFilerNode* items = Filer->Node(S("Items"));
    items->RemoveChilds();
    for (int i = 0; i < fItems->Count(); ++i)
        fItems->Items(i)->WriteToFiler(items->AddUnChecked(S("Item"), i));
    TTreeFilerNode* activities = Filer->Node(S("Activities"));
    activities->RemoveChilds();
    for (int i = 0; i < fActivities->Count(); ++i)
        fActivities->Items(i)->WriteToFiler(activities->AddUnChecked(S("Item"), i));
    fPersistentClient->WriteToFiler(Filer->Node(S("Client")));
}

void TZentavoInvoice::ReadFromFiler(TTreeFilerNode* Filer)
{
    TZentavo* root = Zentavo();
    ReadUIDFromFiler(Filer, root);
    SetNumber(Filer->ReadString(S("Number"), QString()));
    fDescription = Filer->ReadString(S("Description"), QString());
    fClientNumber = Filer->ReadString(S("ClientNumber"), QString());
    fDate = Filer->ReadDouble(S("Date"), Now());
    fFinalDate = Filer->ReadDouble(S("FinalDate"), 0);
    fStatus = ReadEnum(Filer, S("Status"), int(isRejected) + 1, isDraft);
    if (fFinalDate == 0 && !IsDraft())
        fFinalDate = fDate;
    fPreviewFields = Filer->ReadString(S("PreviewFields"), fPreviewFields);
    if (Filer->FindNode(S("InvoiceKind")))
        fInvoiceKind = ReadEnum(Filer, S("InvoiceKind"), int(ptikNoActivities) + 1, ptikActivities);
    else
        fInvoiceKind = Filer->ReadBool(S("IncludeActivityPrices"), true) ? ptikActivities : ptikNoActivities;
    fDuePeriod = Filer->ReadInteger(S("DuePeriod"), -1);
    fPurchaseOrder = Filer->ReadString(S("PurchaseOrder"), QString());
    fMemo = Filer->ReadString(S("Memo"), fMemo);
    fLastPDFFileName = Filer->ReadString(S("LastPDFFileName"), fLastPDFFileName);
    fGrouping = ReadEnum(Filer, S("Grouping"), int(iaPriceOnly) + 1, iaTask);

    fItems->Clear();
    if (TTreeFilerNode* items = Filer->FindNode(S("Items")))
        for (int i = 0; i < items->NodeCount(); ++i)
            fItems->Add()->ReadFromFiler(items->NodeByIndex(i));
    fActivities->Clear();
    if (TTreeFilerNode* activities = Filer->FindNode(S("Activities")))
        for (int i = 0; i < activities->NodeCount(); ++i)
            fActivities->Add()->ReadFromFiler(activities->NodeByIndex(i));

    // Older files name the client instead of numbering it.
    const QString clientName = Filer->ReadString(S("ClientName"), QString());
    if (!clientName.isEmpty() && root) {
        TZentavoClient* found = nullptr;
        for (TZentavoClient* client : *root->Clients())
            if (client->Name() == clientName) {
                found = client;
                break;
            }
        if (!found) {
            found = root->Clients()->AddNew();
            found->SetName(clientName);
            found->SetAddress(Filer->ReadString(S("ClientAddress"), QString()));
            found->SetCity(Filer->ReadString(S("ClientAddress2"), QString()));
        }
        fClientNumber = found->Number();
    }
    TTreeFilerNode* client = Filer->FindNode(S("Client"));
    if (!client)
        UpdatePersistentClient();
    else
        fPersistentClient->ReadFromFiler(client);
}

void TZentavoInvoiceList::WriteToFiler(TTreeFilerNode* Filer) const
{
    Filer->WriteBool(S("UseInvoices"), fUse);
    Filer->WriteString(S("Company"), fCompany);
    Filer->WriteString(S("Representative"), fRepresentative);
    Filer->WriteString(S("Address1"), fAddress1);
    Filer->WriteString(S("Address2"), fAddress2);
    Filer->WriteString(S("TaxID"), fTaxID);
    Filer->WriteString(S("Phone"), fPhone);
    Filer->WriteString(S("LogoFileName"), fLogoFileName);
    Filer->WriteString(S("PaymentInformation"), fPaymentInformation);
    Filer->WriteString(S("FileNameFormat"), fFileNameFormat);
    Filer->WriteBool(S("FileNameUseUnderscore"), fFileNameUseUnderscore);
    Filer->WriteInteger(S("DefaultDuePeriod"), fDefaultDuePeriod);
    Filer->WriteString(S("ReportFilterSettings"), fReportFilterSettings);
    Filer->WriteString(S("FilterSettings"), fFilterSettings);
    Filer->WriteBool(S("OpenPDF"), fOpenPDF);
    for (int i = 0; i < Count(); ++i)
        Items(i)->WriteToFiler(Filer->AddUnChecked(S("Invoice"), i));
}

void TZentavoInvoiceList::ReadFromFiler(TTreeFilerNode* Filer)
{
    Clear();
    fUse = Filer->ReadBool(S("UseInvoices"), fUse);
    fCompany = Filer->ReadString(S("Company"), fCompany);
    fRepresentative = Filer->ReadString(S("Representative"), fRepresentative);
    fAddress1 = Filer->ReadString(S("Address1"), fAddress1);
    fAddress2 = Filer->ReadString(S("Address2"), fAddress2);
    fTaxID = Filer->ReadString(S("TaxID"), fTaxID);
    fPhone = Filer->ReadString(S("Phone"), fPhone);
    fLogoFileName = Filer->ReadString(S("LogoFileName"), fLogoFileName);
    fPaymentInformation = Filer->ReadString(S("PaymentInformation"), fPaymentInformation);
    fFileNameFormat = Filer->ReadString(S("FileNameFormat"), fFileNameFormat);
    fFileNameUseUnderscore = Filer->ReadBool(S("FileNameUseUnderscore"), fFileNameUseUnderscore);
    fDefaultDuePeriod = Filer->ReadInteger(S("DefaultDuePeriod"), fDefaultDuePeriod);
    fReportFilterSettings = Filer->ReadString(S("ReportFilterSettings"), fReportFilterSettings);
    fFilterSettings = Filer->ReadString(S("FilterSettings"), fFilterSettings);
    fOpenPDF = Filer->ReadBool(S("OpenPDF"), fOpenPDF);
    for (TTreeFilerNode* node : IndexedNodes(Filer, S("Invoice")))
        Add()->ReadFromFiler(node);
}

// ---------------------------------------------------------------------------------------------
// The root's part

void TZentavo::WriteInvoicesToFiler(TTreeFilerNode* Filer)
{
    Filer->RemoveChilds();
    if (fInvoices)
        fInvoices->WriteToFiler(Filer);
}

void TZentavo::ReadInvoicesFromFiler(TTreeFilerNode* Filer)
{
    if (fInvoices)
        fInvoices->ReadFromFiler(Filer);
}
