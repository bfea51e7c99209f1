/*
 * Turns delimited text into a table with named columns and a record cursor. Loading reads and
 * decodes the file within the size and line limits, drops blank lines and calls Update. Update
 * resets the state, may guess the delimiter from the first ten lines, builds the column names from
 * the first line and moves the cursor to the first record. Every cursor move goes through
 * SetCurrentLine, which splits only the current line into fCurrentValues, so records are parsed
 * one at a time as they are visited. Named lookups use a case-folded index.
 */
#include "reports/export/CSVTable.h"

#include "platform/core/NumberText.h"
#include "platform/core/SafeFile.h"
#include "platform/core/TextFile.h"


// The delimiters DetectDelimiter tries, in this order; on a tie in field count the earlier one
// wins, because only a larger count replaces the best.
const QString TCSVTable::Candidates = QStringLiteral("\t;,|/\\");

namespace {

// Scans one field from Pos; answers the field and moves Pos past its delimiter, or to -1 at
// the line's end.
QString NextField(const QString& Line, QChar Delimiter, qsizetype& Pos)
{
    const qsizetype n = Line.size();
    const QChar quote = QLatin1Char('"');
    // Unquoted field, or Pos at the line's end: everything up to the next delimiter. Pos at n
    // gives an empty field and -1, so a trailing delimiter makes a final empty field: "a," splits
    // into "a" and "".
    if (Pos >= n || Line[Pos] != quote)
    {
        const qsizetype end = Line.indexOf(Delimiter, Pos);
        QString field = end < 0 ? Line.mid(Pos) : Line.mid(Pos, end - Pos);
        Pos = end < 0 ? -1 : end + 1;
        return field;
    }
    // Quoted: the opening quote counts; a delimiter ends the field only while the count is even.
    int quotes = 1;
    qsizetype i = Pos + 1;
    while (i < n)
    {
        const QChar c = Line[i];
        if (c == quote)
            ++quotes;
        else if (c == Delimiter && quotes % 2 == 0)
            break;
        ++i;
    }
    // Worked example: the line "a,""b""",c (opening quote included) gives a,"b" and leaves Pos at
    // c. The content starts after the opening quote, a quote just before the ending delimiter is
    // chopped, and doubled quotes become one.
    QString field = Line.mid(Pos + 1, i - Pos - 1);
    if (field.endsWith(quote))
        field.chop(1);
    field.replace(QLatin1String("\"\""), QLatin1String("\""));
    Pos = i < n ? i + 1 : -1;
    return field;
}

}  // namespace

QStringList TCSVTable::SplitRecord(const QString& Line, QChar Delimiter, int MaxFields)
{
    QStringList fields;
    qsizetype pos = 0;
    // Stops at the line's end (Pos -1) or at MaxFields; an empty line still gives one empty field.
    while (pos >= 0 && fields.size() < MaxFields)
        fields.append(NextField(Line, Delimiter, pos));
    return fields;
}

int TCSVTable::CountFields(const QString& Line, QChar Delimiter)
{
    int count = 0;
    qsizetype pos = 0;
    // The same walk as SplitRecord, with no cap and no stored fields, so an over-wide line can be
    // measured before it is split.
    while (pos >= 0)
    {
        NextField(Line, Delimiter, pos);
        ++count;
    }
    return count;
}

void TCSVTable::LoadFromFile(const QString& FileName, bool HasHeader)
{
    QByteArray bytes;
    QString error;
    // Limit breaches raise ECSVTableError while open and read failures raise EInOutError, so
    // callers can tell a too-large file from an unreadable one.
    switch (ReadFileBounded(FileName, MaxFileSize, bytes, &error))
    {
    case brRead:
        break;
    case brTooLarge:
        throw ECSVTableError(QStringLiteral("The file \"") + FileName +
                             QStringLiteral("\" is too large to read (at most 64 MB)."));
    case brCannotOpen:
        throw EInOutError(QStringLiteral("Cannot open file \"") + FileName + QStringLiteral("\". ") + error);
    default:
        throw EInOutError(QStringLiteral("Cannot read file \"") + FileName + QStringLiteral("\". ") + error);
    }
    const QStringList lines = SplitTextLines(DecodeText(bytes));
    // The line limit counts the decoded lines, blank ones included, before any are dropped.
    if (lines.size() > MaxLines)
        throw ECSVTableError(QStringLiteral("The file \"") + FileName +
                             QStringLiteral("\" has too many lines (at most 1,000,000)."));
    LoadFromStrings(lines, HasHeader);
}

void TCSVTable::LoadFromStrings(const QStringList& Items, bool HasHeader)
{
    if (Items.size() > MaxLines)
        throw ECSVTableError(QStringLiteral("The table has too many lines (at most 1,000,000)."));
    QStringList lines;
    lines.reserve(Items.size());
    // Lines that are blank after trimming are dropped, but kept lines are stored untrimmed.
    for (const QString& line : Items)
        if (!line.trimmed().isEmpty())
            lines.append(line);
    fLines = std::move(lines);
    Update(HasHeader);
}

void TCSVTable::SetLines(const QStringList& List)
{
    if (List.size() > MaxLines)
        throw ECSVTableError(QStringLiteral("The table has too many lines (at most 1,000,000)."));
    // Unlike LoadFromStrings, blank lines are kept and the first line is always taken as the
    // header.
    fLines = List;
    Update(true);
}

void TCSVTable::Reset()
{
    fColumns.clear();
    fColumnsIndex.clear();
    fCurrentValues.clear();
    fCurrentLine = 0;
    fEOF = true;
    fBOF = true;
}

void TCSVTable::Update(bool HasHeader)
{
    Reset();
    // An empty table is marked invalid, with no columns and the cursor at EOF.
    if (fLines.isEmpty())
    {
        fIsValid = false;
        return;
    }
    fHasHeader = HasHeader;
    fIsValid = true;
    // Detection may change fDelimiter and may mark the table invalid; the columns are built either
    // way.
    if (fAutoDetectDelimiter)
        DetectDelimiter();
    // The header is split like a record, so a quoted name holding the delimiter stays one column.
    if (CountFields(fLines[0], fDelimiter) > MaxColumns)
    {
        fIsValid = false;
        throw ECSVTableError(QStringLiteral("The table has too many columns (at most 10,000)."));
    }
    const QStringList names = SplitRecord(fLines[0], fDelimiter);
    if (HasHeader)
        fColumns = names;
    else
        for (int i = 0; i < names.size(); ++i)
            fColumns.append(QStringLiteral("Column ") + QString::number(i + 1));
    Top();
    for (int i = 0; i < fColumns.size(); ++i)
    {
        const QString key = fColumns[i].toCaseFolded();
        if (!fColumnsIndex.contains(key))  // the first of equal names wins
            fColumnsIndex.insert(key, i);
    }
}

// For each candidate, counts the fields on up to the first ten lines; a candidate qualifies only
// when every sampled line has the same count, and the qualifying one with the most fields is
// chosen. E.g. for "a;b;c" and "d;e;f" the semicolon gives 3 on both lines and the comma 1, so the
// semicolon wins.
void TCSVTable::DetectDelimiter()
{
    const int sample = std::min<int>(10, fLines.size());
    int bestCount = 0;
    int best = -1;
    bool allSingle = true;
    for (int c = 0; c < Candidates.size(); ++c)
    {
        const QChar candidate = Candidates[c];
        int count = -1;
        bool equal = true;
        for (int i = 0; i < sample && equal; ++i)
        {
            const int n = CountFields(fLines[i], candidate);
            if (count < 0)
                count = n;
            else if (n != count)
                equal = false;
        }
        // allSingle stays true only when every candidate gives exactly one field on every sampled
        // line.
        if (!equal || count != 1)
            allSingle = false;
        if (equal && count > bestCount)
        {
            bestCount = count;
            best = c;
        }
    }
    if (best >= 0)
        fDelimiter = Candidates[best];
    // A file whose lines never split is a table of one column, not a broken one.
    if (allSingle)
        return;
    // Invalid when no candidate splits all sampled lines evenly into two or more fields, unless no
    // candidate splits any of them.
    if (best < 0 || bestCount < 2)
        fIsValid = false;
}

void TCSVTable::SetCurrentLine(int Value)
{
    // Past the last line only EOF is set and the previous record stays current. The header line or
    // a negative value sets BOF without moving the cursor.
    fEOF = false;
    if (Value >= fLines.size())
    {
        fEOF = true;
        return;
    }
    fBOF = false;
    const int first = fHasHeader ? 1 : 0;
    if (Value >= first)
    {
        fCurrentLine = Value;
        fCurrentValues = SplitRecord(fLines[Value], fDelimiter);
    }
    else
        fBOF = true;
}

int TCSVTable::TotalLines() const
{
    // Counts data rows only; the header line is left out.
    return fLines.size() - (fHasHeader && !fLines.isEmpty() ? 1 : 0);
}

void TCSVTable::Top()
{
    SetCurrentLine(fHasHeader ? 1 : 0);
}

void TCSVTable::Bottom()
{
    // On an empty table this asks for line -1, which sets BOF.
    SetCurrentLine(fLines.size() - 1);
}

void TCSVTable::Next()
{
    SetCurrentLine(fCurrentLine + 1);
}

void TCSVTable::Prev()
{
    SetCurrentLine(fCurrentLine - 1);
}

QString TCSVTable::Item(int ColumnIndex) const
{
    if (ColumnIndex < 0 || ColumnIndex >= fCurrentValues.size())
        return QString();
    return fCurrentValues[ColumnIndex];
}

int TCSVTable::ColumnIndex(const QString& FieldName) const
{
    return fColumnsIndex.value(FieldName.toCaseFolded(), -1);
}

int TCSVTable::RequireColumn(const QString& FieldName) const
{
    const int idx = ColumnIndex(FieldName);
    // Used by the As* readers, so an unknown column raises; the Read* readers check FieldExists
    // first and return their default instead.
    if (idx < 0)
        throw ECSVTableError(QStringLiteral("Field not found: ") + FieldName);
    return idx;
}

bool TCSVTable::FieldExists(const QString& FieldName) const
{
    return ColumnIndex(FieldName) >= 0;
}

QString TCSVTable::AsString(const QString& FieldName) const
{
    return Item(RequireColumn(FieldName));
}

int TCSVTable::AsInteger(const QString& FieldName) const
{
    int value = 0;
    // Text that does not convert gives 0 here and in AsDouble, and false in AsBool, rather than an
    // error.
    return TryStrToInt(AsString(FieldName), value) ? value : 0;
}

double TCSVTable::AsDouble(const QString& FieldName) const
{
    double value = 0;
    return TryStrToFloat(AsString(FieldName), value) ? value : 0;
}

bool TCSVTable::AsBool(const QString& FieldName) const
{
    bool value = false;
    return TryStrToBool(AsString(FieldName), value) ? value : false;
}

QString TCSVTable::ReadString(const QString& FieldName, const QString& Default) const
{
    return FieldExists(FieldName) ? AsString(FieldName) : Default;
}

int TCSVTable::ReadInteger(const QString& FieldName, int Default) const
{
    return FieldExists(FieldName) ? AsInteger(FieldName) : Default;
}

double TCSVTable::ReadDouble(const QString& FieldName, double Default) const
{
    return FieldExists(FieldName) ? AsDouble(FieldName) : Default;
}

bool TCSVTable::ReadBool(const QString& FieldName, bool Default) const
{
    return FieldExists(FieldName) ? AsBool(FieldName) : Default;
}
