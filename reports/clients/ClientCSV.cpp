/*
 * Converts client lists to and from semicolon-separated text. Export writes a header from Columns,
 * then one line per client with every field passed through ExportField. Inspect judges a read
 * table as invalid, simple or detailed from which columns it has. Import then writes the table's
 * records into the client list according to that kind. The message and question texts are plain
 * strings for the caller to show; none of these functions use widgets.
 */
#include "reports/clients/ClientCSV.h"

#include "model/Clients.h"
#include "reports/export/CSVTable.h"

#include <QFileInfo>

namespace ClientCSV {

namespace {

// The order must match SimpleValues, because Export pairs names and values by position.
// SimpleQuestion also relies on "Name" being first.
const QStringList SimpleColumns{"Name",    "Contact", "Email", "Telephone", "Telephone2",
                                "Address", "Postal",  "City",  "State",     "TaxNumber"};

QStringList SimpleValues(const TZentavoClient& c)
{
    return {c.Name(),    c.Contact(), c.Email(), c.Telephone1(), c.Telephone2(),
            c.Address(), c.Postal(),  c.City(),  c.State(),      c.TaxNumber()};
}

void ReadSimple(const TCSVTable& t, TZentavoClient& c)
{
    // A column missing from the table reads as the empty default passed here, so the setter then
    // stores an empty string.
    auto v = [&](const char* name) { return t.ReadString(QString::fromLatin1(name), QString()); };
    c.SetName(v("Name"));
    c.SetContact(v("Contact"));
    c.SetEmail(v("Email"));
    c.SetTelephone1(v("Telephone"));
    c.SetTelephone2(v("Telephone2"));
    c.SetAddress(v("Address"));
    c.SetPostal(v("Postal"));
    c.SetCity(v("City"));
    c.SetState(v("State"));
    c.SetTaxNumber(v("TaxNumber"));
}

}  // namespace

QStringList Columns(bool Detailed)
{
    QStringList c = SimpleColumns;
    if (Detailed)
        c << QStringLiteral("Number") << QStringLiteral("Information");
    return c;
}

// Examples: "list" gives "list.csv", "list." gives "list.csv", "list.txt" gives "list.csv", and
// "a.tar.gz" gives "a.tar.csv". Only the part after the last dot is replaced.
QString ExportFileName(const QString& Typed)
{
    const QFileInfo info(Typed);
    const QString suffix = info.suffix();
    if (suffix.isEmpty())
        return Typed.endsWith(QLatin1Char('.')) ? Typed + QStringLiteral("csv") : Typed + QStringLiteral(".csv");
    return Typed.left(Typed.size() - suffix.size()) + QStringLiteral("csv");
}

QString ExportField(const QString& Value)
{
    QString v = Value;
    // The reader is line based: a value stays on its line.
    v.replace(QLatin1String("\r\n"), QLatin1String(" "));
    // CRLF pairs are replaced first, so "a\r\nb" becomes "a b" and not "a  b"; lone CR or LF
    // characters then each become one blank.
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Example: a;"b is written as "a;""b".
    if (v.contains(QLatin1Char(';')) || v.contains(QLatin1Char('"')))
    {
        v.replace(QLatin1String("\""), QLatin1String("\"\""));
        v = QLatin1Char('"') + v + QLatin1Char('"');
    }
    return v;
}

QByteArray Export(const TZentavoClientList& Clients, bool Detailed)
{
    QString text = Columns(Detailed).join(QLatin1Char(';')) + QLatin1String("\r\n");
    for (const TZentavoClient* c : Clients)
    {
        QStringList fields = SimpleValues(*c);
        if (Detailed)
        {
            QString info = c->Information();
            // CRLF pairs in the information are removed outright rather than turned into blanks;
            // lone CR or LF characters still become blanks in ExportField.
            info.remove(QLatin1String("\r\n"));
            fields << c->Number() << info;
        }
        for (QString& f : fields)
            f = ExportField(f);
        text += fields.join(QLatin1Char(';')) + QLatin1String("\r\n");
    }
    // QString::toUtf8 writes no byte-order mark.
    return text.toUtf8();
}

TImportKind Inspect(const TCSVTable& Table)
{
    // Without a "Name" column the table is invalid. If any of the twelve detailed columns is
    // missing it is simple, and only when all twelve exist is it detailed.
    if (!Table.IsValid() || !Table.FieldExists(QStringLiteral("Name")))
        return ikInvalid;
    for (const QString& c : Columns(true))
        if (!Table.FieldExists(c))
            return ikSimple;
    return ikDetailed;
}

QString InvalidMessage()
{
    return QStringLiteral("CSV file is not valid. At least a column \"Name\" should exist\rThe following column fields "
                          "are allowed:\rName, Contact, Email, Telephone, Telephone2, Address, Postal, City, State, "
                          "TaxNumber");
}

QString DetailedQuestion()
{
    return QStringLiteral("The CSV file contains a detailed Client information. The import will replace existing "
                          "clients. Continue?");
}

QString SimpleQuestion(const TCSVTable& Table)
{
    QString text = QStringLiteral("The following fields are found in the csv: Name");
    // The loop starts at 1 because "Name" is already in the text.
    for (int i = 1; i < SimpleColumns.size(); ++i)
        if (Table.FieldExists(SimpleColumns[i]))
            text += QStringLiteral(", ") + SimpleColumns[i];
    return text + QStringLiteral("\r\rImport now?");
}

QList<TZentavoClient*> Import(TCSVTable& Table, TZentavoClientList& Clients, TImportKind Kind)
{
    QList<TZentavoClient*> written;
    if (Kind == ikInvalid)
        return written;
    for (Table.Top(); !Table.Eof(); Table.Next())
    {
        TZentavoClient* client = nullptr;
        if (Kind == ikDetailed)
        {
            const QString number = Table.ReadString(QStringLiteral("Number"), QString());
            // A client already holding the record's number is overwritten in place, keeping its
            // position in the list.
            client = Clients.GetClientByNumber(number);
            if (!client)
            {
                client = Clients.AddNew();
                // A record without a number keeps the one it was given, and so does one whose
                // number a deleted client's invoices keep: that number is not another client's.
                if (Clients.IsNumberFree(number))
                    client->SetNumber(number);
            }
            ReadSimple(Table, *client);
            // Information is read only in a detailed import; a simple import never sets it.
            client->SetInformation(Table.ReadString(QStringLiteral("Information"), QString()));
        }
        else
        {
            client = Clients.AddNew();
            ReadSimple(Table, *client);
        }
        // Two records with the same number, once that number has been set, land on one client. The
        // later record overwrites it, and the client appears twice in the answer.
        written.append(client);
    }
    return written;
}

}  // namespace ClientCSV
