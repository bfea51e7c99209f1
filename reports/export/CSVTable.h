#pragma once

#include "platform/core/Exception.h"

#include <QChar>
#include <QHash>
#include <QString>
#include <QStringList>

// Raised for a missing column and for files beyond the reader's limits.
class ECSVTableError : public Exception
{
public:
    using Exception::Exception;
};

// A delimited text file as a table with named columns and a record cursor. The delimiter is
// guessed from the first lines; double-quoted fields with doubled quotes are understood.
class TCSVTable
{
public:
    // Outside files are read only up to these limits.
    static constexpr qint64 MaxFileSize = 64LL * 1024 * 1024;
    static constexpr int MaxLines = 1000000;
    static constexpr int MaxColumns = 10000;

    TCSVTable() = default;

    // Reads the file (byte-order mark, else UTF-8 when valid, else the ANSI code page), drops
    // lines that are blank after trimming and runs Update. Raises EInOutError when the file
    // cannot be read and ECSVTableError beyond the limits.
    void LoadFromFile(const QString& FileName, bool HasHeader);
    void LoadFromStrings(const QStringList& Items, bool HasHeader);

    const QStringList& Lines() const { return fLines; }
    void SetLines(const QStringList& List);
    QChar Delimiter() const { return fDelimiter; }
    void SetDelimiter(QChar Value) { fDelimiter = Value; }
    bool AutoDetectDelimiter() const { return fAutoDetectDelimiter; }
    void SetAutoDetectDelimiter(bool Value) { fAutoDetectDelimiter = Value; }
    const QStringList& Columns() const { return fColumns; }
    // EOF is a C macro, hence the spelling.
    bool Eof() const { return fEOF; }
    bool Bof() const { return fBOF; }
    int CurrentLine() const { return fCurrentLine; }
    void SetCurrentLine(int Value);
    int TotalLines() const;
    bool IsValid() const { return fIsValid; }
    bool HasHeader() const { return fHasHeader; }

    void Top();
    void Bottom();
    void Next();
    void Prev();

    // The current record's field at that position; empty beyond its last field.
    QString Item(int ColumnIndex) const;
    bool FieldExists(const QString& FieldName) const;
    // Raises ECSVTableError "Field not found: " + name for an unknown column.
    QString AsString(const QString& FieldName) const;
    int AsInteger(const QString& FieldName) const;
    double AsDouble(const QString& FieldName) const;
    bool AsBool(const QString& FieldName) const;
    QString ReadString(const QString& FieldName, const QString& Default) const;
    int ReadInteger(const QString& FieldName, int Default) const;
    double ReadDouble(const QString& FieldName, double Default) const;
    bool ReadBool(const QString& FieldName, bool Default) const;

    // One line into fields: quoted fields may hold the delimiter, "" inside them is one quote.
    // At most MaxFields fields are made; the rest of the line is dropped.
    static QStringList SplitRecord(const QString& Line, QChar Delimiter, int MaxFields = MaxColumns);
    // The number of fields SplitRecord would make (not bounded).
    static int CountFields(const QString& Line, QChar Delimiter);
    static const QString Candidates;

private:
    void Update(bool HasHeader);
    void DetectDelimiter();
    int ColumnIndex(const QString& FieldName) const;
    int RequireColumn(const QString& FieldName) const;
    void Reset();

    QStringList fLines;
    QStringList fColumns;
    QHash<QString, int> fColumnsIndex;  // case-folded name -> first column with that name
    QStringList fCurrentValues;
    QChar fDelimiter = QLatin1Char(',');
    bool fAutoDetectDelimiter = true;
    bool fHasHeader = false;
    bool fIsValid = false;
    int fCurrentLine = 0;
    bool fEOF = true;
    bool fBOF = true;
};
