/*
 * Keeps client records and the owning list that finds them by number, hands out new numbers and
 * guards deletion. A client whose number changes tells its owning list to drop its number index,
 * and the list rebuilds that index on the next lookup. Numbers the references object still keeps
 * count as taken, so new numbers skip past them, and a frozen number blocks deletion. On an item
 * added or removed, Notify sets the item's owner, drops the index and reports the change to the
 * model.
 */
#include "model/Clients.h"
#include "model/ModelChange.h"

#include "model/DocumentNumber.h"
#include "platform/core/Format.h"
#include "platform/core/NumberText.h"

#include <QSet>

namespace {

// Shown whenever a display mode leaves the text empty.
const QString kUnknown = QStringLiteral("(Unknown)");

// "a - b" when both are set, else the one that is set, else empty.
QString JoinPair(const QString& a, const QString& b)
{
    if (!a.isEmpty() && !b.isEmpty())
        return Format("%s - %s", {a, b});
    return a.isEmpty() ? b : a;
}

}  // namespace

void TZentavoClient::SetNumber(const QString& value)
{
    if (fNumber == value)
        return;
    fNumber = value;
    // The owner's index maps numbers to clients, so without dropping it a lookup would still find
    // this client under its old number.
    if (fOwner)
        fOwner->FreeNumberIndex();
}

void TZentavoClient::Assign(const TZentavoClient& Source)
{
    // Goes through SetNumber so that the owning list's index is dropped too.
    SetNumber(Source.fNumber);
    fName = Source.fName;
    fContact = Source.fContact;
    fAddress = Source.fAddress;
    fPostal = Source.fPostal;
    fCity = Source.fCity;
    fState = Source.fState;
    fEmail = Source.fEmail;
    fTelephone1 = Source.fTelephone1;
    fTelephone2 = Source.fTelephone2;
    fInformation = Source.fInformation;
    fTaxNumber = Source.fTaxNumber;
}

bool TZentavoClient::ChangeClientNumber(const QString& NewNumber)
{
    // Keeping the same number succeeds without touching anything, and an empty number is refused.
    if (NewNumber == fNumber)
        return true;
    if (NewNumber.isEmpty())
        return false;
    if (fOwner) {
        if (!fOwner->IsNumberFree(NewNumber))
            return false;
        // An empty number names nobody: unassigned projects and invoices stay unassigned.
        IZentavoClientReferences* refs = fOwner->References();
        if (refs && !fNumber.isEmpty())
            refs->ClientNumberChanged(fNumber, NewNumber);
    }
    SetNumber(NewNumber);
    return true;
}

QString TZentavoClient::DisplayText() const
{
    return DisplayText(fOwner ? fOwner->DisplayMode() : cdmNumberName);
}

QString TZentavoClient::DisplayText(TZentavoClientDisplayMode Mode) const
{
    QString result;
    switch (Mode) {
    case cdmNumberName:
        result = JoinPair(fNumber, fName);
        break;
    case cdmNumberNameContact:
        if (fNumber.isEmpty() && fName.isEmpty() && fContact.isEmpty())
            return kUnknown;
        result = JoinPair(fNumber, fName);
        if (!fContact.isEmpty())
            result += QStringLiteral(" - ") + fContact;
        return result;
    case cdmNameContact:
        result = JoinPair(fName, fContact);
        break;
    case cdmContactName:
        result = JoinPair(fContact, fName);
        break;
    }
    // The other modes fall back to the number: with cdmNameContact, an empty name and contact and
    // number "000007" give "000007". cdmNumberNameContact has already returned.
    if (result.isEmpty() && Mode != cdmNumberName)
        result = fNumber;
    return result.isEmpty() ? kUnknown : result;
}

TZentavoClientList::~TZentavoClientList()
{
    // After this, SetNumber on a client no longer reaches this list.
    for (TZentavoClient* client : *this)
        client->fOwner = nullptr;
}

void TZentavoClientList::Notify(TZentavoClient* item, TListNotification action)
{
    item->fOwner = action == lnAdded ? this : nullptr;
    FreeNumberIndex();
    NotifyModelChange(csClient, action == lnAdded ? caAdded : caRemoving, item);
}

TZentavoClient* TZentavoClientList::Add()
{
    auto client = std::make_unique<TZentavoClient>();
    // Count() is taken before the append, so the index is the position the client lands at.
    client->fIndex = Count();
    return Add(std::move(client));
}

TZentavoClient* TZentavoClientList::AddNew()
{
    const QString number = ComputeNewClientNumber();
    TZentavoClient* client = Add();
    client->SetNumber(number);
    return client;
}

QString TZentavoClientList::ComputeNewClientNumber() const
{
    QString last;
    // Walks back past unnumbered clients to the latest number: numbers "000041" then "" give last
    // "000041" and next "000042".
    for (int i = Count() - 1; i >= 0 && last.isEmpty(); --i)
        last = Items(i)->Number();
    QString next = last.isEmpty() ? QStringLiteral("000001") : IncrementDocumentNumber(last);
    // A deleted client's number stays with its invoices: the numbering goes on past it. Each
    // step passes one kept number, so the walk ends; a number that does not change ends it too.
    QSet<QString> passed;
    while (IsNumberKept(next) && !passed.contains(next)) {
        passed.insert(next);
        next = IncrementDocumentNumber(next);
    }
    if (IsNumberFree(next))
        return next;
    // Taken (the digits wrapped, or the number has none): a counter behind it, from 1 up.
    for (int n = 1;; ++n) {
        const QString candidate = next + IntToStr(n);
        if (IsNumberFree(candidate))
            return candidate;
    }
}

bool TZentavoClientList::IsNumberKept(const QString& Number) const
{
    // Without a references object, no number counts as kept.
    return fReferences && !Number.isEmpty() && fReferences->IsClientNumberKept(Number);
}

bool TZentavoClientList::IsNumberFree(const QString& Number) const
{
    return !Number.isEmpty() && !GetClientByNumber(Number) && !IsNumberKept(Number);
}

void TZentavoClientList::NumberUnnumberedClients()
{
    for (TZentavoClient* client : *this)
        if (client->Number().isEmpty())
            client->SetNumber(ComputeNewClientNumber());
}

TZentavoClient* TZentavoClientList::GetClientByNumber(const QString& Number) const
{
    if (Number.isEmpty())
        return nullptr;
    // The index is rebuilt on the first lookup after it was dropped.
    if (!fIndexBuilt) {
        fIndex.clear();
        fIndex.reserve(Count());
        // A file may hold a number twice: the first client keeps it.
        for (TZentavoClient* client : *this)
            if (!client->Number().isEmpty() && !fIndex.contains(client->Number()))
                fIndex.insert(client->Number(), client);
        fIndexBuilt = true;
    }
    return fIndex.value(Number, nullptr);
}

bool TZentavoClientList::DeleteClient(TZentavoClient* Client)
{
    if (!Client || IndexOf(Client) < 0)
        return false;
    if (fReferences) {
        // A frozen number refuses the deletion before the references are told, so a false result
        // changes nothing.
        if (!Client->Number().isEmpty() && fReferences->IsClientNumberFrozen(Client->Number()))
            return false;
        // The references hear of the deletion while the client is still in the list.
        fReferences->ClientDeleted(*Client);
    }
    Remove(Client);
    return true;
}
