#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

class TZentavoClient;
class TZentavoClientList;

// Which clients a filter text lists. Decoding a client's stored information to plain text is
// the costly part, so each client's plain text is kept until its stored string changes.
class TClientFilter
{
public:
    // The clients in list order whose search text holds Text (case ignored); all for "".
    QList<TZentavoClient*> Filter(const TZentavoClientList& Clients, const QString& Text);
    // The lower-cased information as plain text followed by number, name, contact, address,
    // postal code, city, state, e-mail and both telephone numbers.
    QString SearchText(const TZentavoClient& Client);
    // How often stored information was decoded (the cache's misses).
    int Decodes() const { return fDecodes; }

private:
    QString PlainInformation(const TZentavoClient& Client);

    // client -> (stored string, its plain text)
    QHash<const TZentavoClient*, QPair<QString, QString>> fPlain;
    int fDecodes = 0;
};
