/*
 * Picks the clients whose combined, lower-cased text contains a filter string. Decoded plain
 * information is cached per client pointer together with the stored string it came from. Filter
 * also drops cache entries for clients no longer in the list.
 */
#include "reports/clients/ClientFilter.h"

#include "controls/paint/RichTextCodec.h"
#include "model/Clients.h"

#include <QSet>

QString TClientFilter::PlainInformation(const TZentavoClient& Client)
{
    const QString& stored = Client.Information();
    if (stored.isEmpty())
        return {};
    auto it = fPlain.find(&Client);
    // A hit needs the stored string to be unchanged; edited information is decoded again.
    if (it != fPlain.end() && it->first == stored)
        return it->second;
    ++fDecodes;
    // outside input: the bounded decoder gives "" for anything it cannot read
    const QString plain = RichTextCodec::CompressedToPlainText(stored);
    fPlain.insert(&Client, qMakePair(stored, plain));
    return plain;
}

QString TClientFilter::SearchText(const TZentavoClient& Client)
{
    // The fields are joined without separators, so a match can span two of them. For example, the
    // end of the name and the start of the contact can match together.
    return (PlainInformation(Client) + Client.Number() + Client.Name() + Client.Contact() + Client.Address() +
            Client.Postal() + Client.City() + Client.State() + Client.Email() + Client.Telephone1() +
            Client.Telephone2())
        .toLower();
}

QList<TZentavoClient*> TClientFilter::Filter(const TZentavoClientList& Clients, const QString& Text)
{
    const QString text = Text.toLower();
    QList<TZentavoClient*> result;
    QSet<const TZentavoClient*> present;
    for (TZentavoClient* c : Clients) {
        present.insert(c);
        // An empty filter lists every client without building search texts, so no decoding
        // happens.
        if (text.isEmpty() || SearchText(*c).contains(text))
            result.append(c);
    }
    // forget clients that left the list
    for (auto it = fPlain.begin(); it != fPlain.end();)
        it = present.contains(it.key()) ? std::next(it) : fPlain.erase(it);
    return result;
}
