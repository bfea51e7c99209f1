#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class TCSVTable;
class TZentavoClient;
class TZentavoClientList;

// Clients to and from ";"-separated files, without widgets.
namespace ClientCSV {

enum TImportKind : int { ikInvalid, ikSimple, ikDetailed };

// "Name" and the nine simple columns; the detailed set adds "Number" and "Information".
QStringList Columns(bool Detailed);
// The file's text: a header line and one line per client in list order, UTF-8. A field holding
// ";" or a double quote is quoted (quotes doubled); line breaks become blanks.
QByteArray Export(const TZentavoClientList& Clients, bool Detailed);
// The export's file name: the typed name with the extension ".csv".
QString ExportFileName(const QString& Typed);
// One field as Export writes it.
QString ExportField(const QString& Value);

// What a read table holds: invalid without a valid table or a "Name" column.
TImportKind Inspect(const TCSVTable& Table);
QString InvalidMessage();
QString DetailedQuestion();
// "The following fields are found in the csv: Name, ..." and "\r\rImport now?".
QString SimpleQuestion(const TCSVTable& Table);
// Runs through the table's records. Detailed: the client of each record's number is
// overwritten (appended when missing). Simple: every record becomes a new client. Answers the
// clients written, in record order.
QList<TZentavoClient*> Import(TCSVTable& Table, TZentavoClientList& Clients, TImportKind Kind);

}  // namespace ClientCSV
