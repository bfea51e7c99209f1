/*
 * Copies one invoice into a TTreeFilerNode tree of named values, which an invoice template reads
 * when it prints. Three helpers each write one row: an activity with its billed figures, a visible
 * time line as a summary row, or a visible amount line as an item row. FillInvoiceRenderData
 * clears the node, then writes the header and client values, the rows and the totals. It finishes
 * with the company block and payment text, which come from the invoice's list, or are empty
 * strings when the invoice has no list.
 */
#include "reports/printing/InvoiceRenderData.h"

#include "model/Invoices.h"
#include "model/Zentavo.h"
#include "platform/core/DateText.h"
#include "platform/core/TextFile.h"
#include "storage/TreeFiler.h"


namespace {

// Figures as the document bills them: hours to the hundredth, amounts to the cent, so that the
// template prints what adds up.
void WriteActivity(TTreeFilerNode* Row, const TZentavoInvoiceActivity& A, const TInvoiceActivityFigures& Figures)
{
    // The same date form as the page header.
    Row->WriteString(QStringLiteral("Date"), DateToStr(A.StartTime()));
    // Hours and Total come from the rounded Figures, while Price and VAT are the activity's own
    // values.
    Row->WriteString(QStringLiteral("Description"), A.Description());
    Row->WriteString(QStringLiteral("Task"), A.Task());
    Row->WriteDouble(QStringLiteral("Hours"), Figures.Hours);
    Row->WriteDouble(QStringLiteral("Price"), A.Price());
    Row->WriteDouble(QStringLiteral("VAT"), A.VAT());
    Row->WriteDouble(QStringLiteral("Total"), Figures.Total);
}

void WriteSummary(TTreeFilerNode* Row, const TZentavoInvoiceItem& L)
{
    Row->WriteString(QStringLiteral("Description"), L.Description());
    Row->WriteString(QStringLiteral("Task"), L.Task());
    // Summary rows put the line's billed amount under the key "Hours", the same key that activity
    // rows use.
    Row->WriteDouble(QStringLiteral("Hours"), L.BilledAmount());
    Row->WriteDouble(QStringLiteral("Price"), L.Price());
    Row->WriteDouble(QStringLiteral("VAT"), L.VAT());
    Row->WriteDouble(QStringLiteral("Total"), L.Total());
}

void WriteItem(TTreeFilerNode* Row, const TZentavoInvoiceItem& L)
{
    // The unit, description and task are always written. A template reading Amount, Price, VAT or
    // Total on a text-only line gets nothing from this row.
    Row->WriteString(QStringLiteral("ItemUnit"), L.ItemUnit());
    Row->WriteString(QStringLiteral("Description"), L.Description());
    Row->WriteString(QStringLiteral("Task"), L.Task());
    // A line without a task is text only.
    if (L.Task().isEmpty())
        return;
    Row->WriteDouble(QStringLiteral("Amount"), L.BilledAmount());
    Row->WriteDouble(QStringLiteral("Price"), L.Price());
    Row->WriteDouble(QStringLiteral("VAT"), L.VAT());
    Row->WriteDouble(QStringLiteral("Total"), L.Total());
}

}  // namespace

void FillInvoiceRenderData(TTreeFilerNode* Node, const TZentavoInvoice* Invoice)
{
    if (!Node)
        return;
    // Children are removed before the invoice is checked, so a null invoice leaves an empty node
    // rather than stale data.
    Node->RemoveChilds();
    if (!Invoice)
        return;
    const TZentavoInvoiceList* list = Invoice->List();
    const TZentavo* root = Invoice->Zentavo();

    Node->WriteString(QStringLiteral("Number"), Invoice->Number());
    Node->WriteString(QStringLiteral("Description"), Invoice->Description());
    // The client is looked up only when the invoice has a client number. When it is empty, or no
    // client is found, none of the Client* keys are written.
    const TZentavoClient* client = Invoice->ClientNumber().isEmpty() ? nullptr : Invoice->Client();
    if (client) {
        Node->WriteString(QStringLiteral("ClientName"), client->Name());
        Node->WriteString(QStringLiteral("ClientContact"), client->Contact());
        Node->WriteString(QStringLiteral("ClientAddress"), client->Address());
        Node->WriteString(QStringLiteral("ClientAddress2"), client->Postal() + QLatin1Char(' ') + client->City());
        Node->WriteString(QStringLiteral("ClientAddress2US"),
                          client->City() + QStringLiteral(", ") + client->State() + QStringLiteral("   ") + client->Postal());
        Node->WriteString(QStringLiteral("ClientCountry"), client->Postal() + QLatin1Char(' ') + client->State());
        Node->WriteString(QStringLiteral("ClientTaxNumber"), client->TaxNumber());
    }
    // The date is stored twice: raw for calculations under "Date" and formatted as text under
    // "DateStr".
    Node->WriteDouble(QStringLiteral("Date"), Invoice->Date());
    Node->WriteString(QStringLiteral("DateStr"), DateToStr(Invoice->Date()));
    Node->WriteInteger(QStringLiteral("Status"), int(Invoice->Status()));
    Node->WriteString(QStringLiteral("Memo"), StoredLineBreaks(Invoice->Memo()));
    // This function always writes false here.
    Node->WriteBool(QStringLiteral("IncludeVATColumn"), false);
    Node->WriteString(QStringLiteral("Currency"), root ? root->Currency() : QString());

    const TZentavoInvoiceActivityList& activities = *Invoice->Activities();
    // figures[i] belongs to activity i, so ActivityFigures must hold at least one entry per
    // activity.
    const std::vector<TInvoiceActivityFigures> figures = Invoice->ActivityFigures();
    for (int i = 0; i < activities.Count(); ++i)
        WriteActivity(Node->AddUnChecked(QStringLiteral("Activity"), i), *activities.Items(i), figures[size_t(i)]);
    const TZentavoInvoiceItemList& lines = *Invoice->Items();
    // Summary and Item rows are numbered separately from 0 and count only visible lines of their
    // type. For example, lines [time, amount, hidden time, time] give Summary0, Item0 and
    // Summary1.
    int n = 0;
    for (const TZentavoInvoiceItem* line : lines)
        if (line->Visible() && line->ItemType() == iiuTime)
            WriteSummary(Node->AddUnChecked(QStringLiteral("Summary"), n++), *line);
    n = 0;
    for (const TZentavoInvoiceItem* line : lines)
        if (line->Visible() && line->ItemType() == iiuAmount)
            WriteItem(Node->AddUnChecked(QStringLiteral("Item"), n++), *line);

    Node->WriteDouble(QStringLiteral("TotalExclVAT"), Invoice->TotalExclVAT());
    Node->WriteDouble(QStringLiteral("TotalVAT"), Invoice->TotalVAT());
    Node->WriteDouble(QStringLiteral("TotalIncVAT"), Invoice->TotalIncVAT());
    Node->WriteDouble(QStringLiteral("TotalHours"), Invoice->TotalBilledHours());
    Node->WriteDouble(QStringLiteral("TotalEuroHours"), Invoice->TotalEuroHours());

    const int due = Invoice->DuePeriod();
    Node->WriteString(QStringLiteral("Company"), list ? list->Company() : QString());
    Node->WriteString(QStringLiteral("Representative"), list ? list->Representative() : QString());
    Node->WriteString(QStringLiteral("Address1"), list ? list->Address1() : QString());
    Node->WriteString(QStringLiteral("Address2"), list ? list->Address2() : QString());
    Node->WriteString(QStringLiteral("TaxID"), list ? list->TaxID() : QString());
    Node->WriteString(QStringLiteral("Phone"), list ? list->Phone() : QString());
    Node->WriteString(QStringLiteral("LogoFileName"), list ? list->LogoFileName() : QString());
    QString payment = list ? list->PaymentInformation() : QString();
    // The "[due]" placeholder is matched in any case: "Pay within [DUE] days" with a due period of
    // 14 becomes "Pay within 14 days".
    payment.replace(QStringLiteral("[due]"), QString::number(due), Qt::CaseInsensitive);
    // Several lines: whatever breaks the text holds reach the template as line breaks.
    Node->WriteString(QStringLiteral("PaymentInformation"), StoredLineBreaks(payment));
    // The due period is also written as a number, for templates that format it themselves.
    Node->WriteInteger(QStringLiteral("PaymentDue"), due);
    Node->WriteString(QStringLiteral("PurchaseOrder"), Invoice->PurchaseOrder());
}
