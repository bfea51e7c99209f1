/*
 * Holds the rules of the invoices page: its filter and stored settings string, the search
 * prefixes, what a status change leads to, the cell rules of an invoice's entry table, and the
 * texts of the client and status lists. TInvoiceListFilter follows the overview's filter but adds
 * SameClients and "prefix:" searches, and has no client choice. The entry-table helpers are asked
 * per item and per column value name. InvoiceItemCellEnabled reuses InvoiceItemCellFormat, so a
 * hidden cell is never editable. ApplyInvoiceTaskCell changes the item and the caller's cell
 * values together.
 */
#include "reports/invoices/InvoicesPageRules.h"

#include "model/Tasks.h"
#include "platform/core/Format.h"
#include "platform/core/MathUtil.h"
#include "platform/core/TextFile.h"
#include "reports/invoices/InvoiceOverview.h"

namespace {

// Adds SameClients to the names ParseFilterSettings recognises. A part starting with any other
// name joins the value before it.
const QStringList SettingNames = {QStringLiteral("Status"), QStringLiteral("Text"), QStringLiteral("FormDate"),
                                  QStringLiteral("ToDate"), QStringLiteral("OlderOneYear"),
                                  QStringLiteral("SameClients")};
// This is the first item of the task list and is mapped back to no task by ApplyInvoiceTaskCell,
// so both places rely on this one text.
const QString NoTask = QStringLiteral("(none)");

int ToInt(const QString& Text, int Default)
{
    bool ok = false;
    const int v = Text.trimmed().toInt(&ok);
    return ok ? v : Default;
}

// Draft and Submitted count as open here, while Approved, Paid and Rejected do not.
// InvoiceStatusStep uses this to choose issRecord.
bool IsOpen(TZentavoInvoiceStatus Status)
{
    return Status == isDraft || Status == isSubmitted;
}

// The name of the client the invoice was made for: the live one, or the copy it keeps of a
// deleted one. None without a client number.
QString InvoiceClientName(const TZentavoInvoice& Invoice)
{
    // Client() is not asked when the invoice has no client number, so such an invoice has no name
    // to search.
    const TZentavoClient* client = Invoice.ClientNumber().isEmpty() ? nullptr : Invoice.Client();
    return client ? client->Name() : QString();
}

}  // namespace

// Unlike the overview's filter there is no client choice, but SameClients makes the filter active.
bool TInvoiceListFilter::IsActive() const
{
    return FromChecked || ToChecked || !Text.isEmpty() || (StatusMask & AllStatuses) != AllStatuses
        || HideOlderThanYear || SameClients;
}

QString TInvoiceListFilter::SettingsString() const
{
    QString s = Format("Status=%d", {StatusMask & AllStatuses});
    if (!Text.isEmpty())
        s += QStringLiteral(";Text=") + Text;
    if (FromChecked)
        s += Format(";FormDate=%d", {Trunc(From)});
    if (ToChecked)
        s += Format(";ToDate=%d", {Trunc(To)});
    if (HideOlderThanYear)
        s += QStringLiteral(";OlderOneYear=1");
    if (SameClients)
        s += QStringLiteral(";SameClients=1");
    return s;
}

TInvoiceListFilter TInvoiceListFilter::FromSettings(const QString& Settings, TDateTime Today)
{
    const QHash<QString, QString> values = ParseFilterSettings(Settings, SettingNames);
    TInvoiceListFilter f;
    // A missing or unreadable Status gives 255, which the mask cuts to 31, so every status is
    // shown.
    f.StatusMask = ToInt(values.value(QStringLiteral("Status")), 255) & AllStatuses;
    f.Text = values.value(QStringLiteral("Text"));
    const double today = Trunc(Today);
    const int from = ToInt(values.value(QStringLiteral("FormDate")), 0);
    // A stored FormDate of 0, a negative one or an unreadable one leaves From unchecked,
    // defaulting to 91 days before today.
    f.FromChecked = values.contains(QStringLiteral("FormDate")) && from > 0;
    f.From = f.FromChecked ? from : today - 91;
    const int to = ToInt(values.value(QStringLiteral("ToDate")), 0);
    f.ToChecked = values.contains(QStringLiteral("ToDate")) && to > 0;
    f.To = f.ToChecked ? to : today;
    f.HideOlderThanYear = ToInt(values.value(QStringLiteral("OlderOneYear")), 0) > 0;
    f.SameClients = ToInt(values.value(QStringLiteral("SameClients")), 0) > 0;
    return f;
}

// Splits at the first colon only, so "Client:Acme" gives prefix "client" and text "acme", while
// "a:b:c" gives prefix "a" and text "b:c". Without a colon the prefix is empty and the whole text
// is lower-cased.
void SplitSearchPrefix(const QString& Search, QString& Prefix, QString& Text)
{
    const int colon = int(Search.indexOf(QLatin1Char(':')));
    if (colon < 0)
    {
        Prefix.clear();
        Text = Search.toLower();
        return;
    }
    Prefix = Search.left(colon).trimmed().toLower();
    Text = Search.mid(colon + 1).toLower();
}

// Status is checked first, then the search text, the dates, the age and the client.
bool TInvoiceListFilter::Passes(const TZentavoInvoice& Invoice, TDateTime Now, const TZentavoInvoice* Reference) const
{
    const int status = int(Invoice.Status());
    if (status < 0 || status > isRejected || (StatusMask & (1 << status)) == 0)
        return false;
    QString prefix, search;
    SplitSearchPrefix(Text, prefix, search);
    // Any colon switches to prefix mode. An unknown or empty prefix, such as "foo:bar" or ":x",
    // then filters nothing by text.
    if (!prefix.isEmpty() || Text.contains(QLatin1Char(':')))
    {
        auto has = [&](const QString& value) { return value.contains(search, Qt::CaseInsensitive); };
        // "client:" passes when either the client number or the client name contains the text.
        if (prefix == QLatin1String("client") && !has(Invoice.ClientNumber()) && !has(InvoiceClientName(Invoice)))
            return false;
        if (prefix == QLatin1String("number") && !has(Invoice.Number()))
            return false;
        if (prefix == QLatin1String("description") && !has(Invoice.Description()))
            return false;
        if (prefix == QLatin1String("purchaseorder") && !has(Invoice.PurchaseOrder()))
            return false;
    }
    else if (!search.isEmpty() && !Invoice.PrettyText().toLower().contains(search))
        return false;
    if (FromChecked && Invoice.Date() < Trunc(From))
        return false;
    // To covers its whole day: an invoice dated before the next midnight passes.
    if (ToChecked && Invoice.Date() >= Trunc(To) + 1)
        return false;
    if (HideOlderThanYear && Now - Invoice.Date() > 365)
        return false;
    // With SameClients on and no Reference, every invoice fails.
    if (SameClients && !(Reference && Invoice.SameClientAs(*Reference)))
        return false;
    return true;
}

// Worked cases: Submitted to Approved leaves the open group and gives issRecord. Draft to
// Submitted stays open and gives issSet. Approved to Paid gives issSet. Paid to Draft gives
// issRestore.
TInvoiceStatusStep InvoiceStatusStep(TZentavoInvoiceStatus From, TZentavoInvoiceStatus To)
{
    if (From == To)
        return issNone;
    // Only a Draft follows its activities: going back to it, the user learns what will change.
    if (To == isDraft)
        return issRestore;
    if (IsOpen(From) && !IsOpen(To))
        return issRecord;
    return issSet;
}

bool StatusStepSetsFinalDate(TZentavoInvoiceStatus From, TZentavoInvoiceStatus To)
{
    // Every real change sets the final date except a change back to Draft.
    return From != To && To != isDraft;
}

// Warning is written on every call. For example, 0 missing and 0 changed activities give the
// confirmation text with Warning false.
QString RestoreInvoiceQuestion(int Missings, int Errors, bool& Warning)
{
    Warning = Missings > 0 || Errors > 0;
    if (Warning)
        return Format("Warning: your invoice will change! There are %d missing activities and %d changed "
                      "activities.\r\n\r\nAre you sure to restore the invoice to draft?",
                      {Missings, Errors});
    return QStringLiteral("You can safely restore the invoice, because all project activities matches the invoice. "
                          "\r\n\r\nAre you sure to restore the invoice to draft?");
}

// "(none)" comes first, then each global task in the order of the task list.
QStringList InvoiceTaskItems(const TZentavo& Root)
{
    QStringList items{NoTask};
    const TZentavoTaskList* tasks = Root.Tasks();
    for (int i = 0; i < tasks->Count(); ++i)
        items << tasks->Items(i)->GetName();
    return items;
}

QString InvoiceItemCellFormat(const TZentavoInvoiceItem& Item, const QString& ValueName, const QString& Format)
{
    // Time entries show their Task column as plain text ("$"); every other column uses the
    // caller's format.
    if (Item.ItemType() == iiuTime)
        return ValueName == QLatin1String("Task") ? QStringLiteral("$") : Format;
    static const QStringList fromAmount = {QStringLiteral("Amount"), QStringLiteral("ItemUnit"),
                                           QStringLiteral("Price"), QStringLiteral("VAT"), QStringLiteral("Total")};
    // An entry that is not a time entry and has no task hides Amount, ItemUnit, Price, VAT and
    // Total by returning "x".
    if (Item.Task().isEmpty() && fromAmount.contains(ValueName))
        return QStringLiteral("x");
    return Format;
}

// Total is never editable. Time entries allow only Visible, Description, Price and VAT. Other
// entries are editable wherever the cell is not hidden.
bool InvoiceItemCellEnabled(const TZentavoInvoiceItem& Item, const QString& ValueName)
{
    if (ValueName == QLatin1String("Total"))
        return false;
    if (Item.ItemType() == iiuTime)
        return ValueName == QLatin1String("Visible") || ValueName == QLatin1String("Description")
            || ValueName == QLatin1String("Price") || ValueName == QLatin1String("VAT");
    // An empty Format is passed because only the "x" result matters here.
    return InvoiceItemCellFormat(Item, ValueName, QString()) != QLatin1String("x");
}

bool InvoiceItemCellBold(const TZentavoInvoiceItem& Item, const QString& ValueName)
{
    if (Item.ItemType() != iiuTime)
        return false;
    // Only time entries can be bold, and only in Price and VAT when those were changed.
    if (ValueName == QLatin1String("Price"))
        return Item.PriceModified();
    if (ValueName == QLatin1String("VAT"))
        return Item.VATModified();
    return false;
}

void ApplyInvoiceTaskCell(const TZentavo& Root, TZentavoInvoiceItem& Item, const QString& Text, double& CellPrice,
                          double& CellVATPercent)
{
    // The name is set even when no global task has it; then nothing else is filled.
    const QString name = Text == NoTask ? QString() : Text;
    Item.SetTask(name);
    const TZentavoTask* task = name.isEmpty() ? nullptr : Root.Tasks()->GetByName(name);
    if (!task)
        return;
    // Fills only when both the entry and the cell hold 0, so a typed price is kept. Example: task
    // price 80 and VAT 0.21 give an entry price of 80 and VAT of 0.21, while the cells show 80 and
    // 21.
    if (Item.Price() == 0 && CellPrice == 0)
    {
        Item.SetPrice(task->Price());
        CellPrice = task->Price();
    }
    if (Item.VAT() == 0 && CellVATPercent == 0)
    {
        Item.SetVAT(task->VAT());
        CellVATPercent = task->VAT() * 100;
    }
}

QString InvoiceClientText(const TZentavoClient* Client)
{
    // A client with an empty number counts as no client.
    if (!Client || Client->Number().isEmpty())
        return QStringLiteral("(No client...)");
    // "Number - name (contact)", then the address as the document prints it: the street lines,
    // postal code and city, the region; what the client lacks is left out.
    QString head = Client->Number();
    if (!Client->Name().isEmpty())
        head += QStringLiteral(" - ") + Client->Name();
    if (!Client->Contact().isEmpty())
        head += QStringLiteral(" (") + Client->Contact() + QLatin1Char(')');
    QStringList lines{head};
    for (const QString& line : EditorLineBreaks(Client->Address()).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    // Trimming the joined text means a missing postal code or city leaves no stray space, and when
    // both are missing the line is skipped.
    const QString place = (Client->Postal().trimmed() + QLatin1Char(' ') + Client->City().trimmed()).trimmed();
    for (const QString& line : {place, Client->State().trimmed()})
        if (!line.isEmpty())
            lines << line;
    return lines.join(QLatin1Char('\n'));
}

QString InvoiceClientRowText(const TZentavoClientList& Clients, const QString& Number)
{
    // The empty number marks the first row, which adds a client.
    if (Number.isEmpty())
        return QStringLiteral("[Add new client...]");
    const TZentavoClient* client = Clients.GetClientByNumber(Number);
    // A number that the list does not know is shown with "(Unknown)" after it, so the row keeps
    // its number.
    return client ? InvoiceClientText(client) : Format("%s (Unknown)", {Number});
}

QString InvoiceStatusNote(int Status)
{
    // Approved, Paid and Rejected share one note. Any other value gives an empty note.
    switch (Status)
    {
    case isDraft: return QStringLiteral("- Editable\r\n- Active Link to activities\r\n- No change warning");
    case isSubmitted: return QStringLiteral("- Non-editable\r\n- Embedded activities\r\n- Display change warning");
    case isApproved:
    case isPaid:
    case isRejected: return QStringLiteral("- Read only\r\n- Embedded activities\r\n- No link to activities");
    }
    return QString();
}
