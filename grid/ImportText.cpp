#include "grid/ImportText.h"

#include "grid/GridTextTable.h"

namespace {

// Control characters and blanks, but never a Tab of the delimiter: a Tab-delimited line keeps
// its empty fields, while runs of blanks still act as one.
bool IsStrippable(QChar ch, QStringView delimiter)
{
    return ch <= QLatin1Char(' ') && (ch == QLatin1Char(' ') || !delimiter.contains(ch));
}

// The view without strippable characters at either end.
QStringView TrimExcept(QStringView s, QStringView delimiter)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsStrippable(s[b], delimiter))
        ++b;
    while (e > b && IsStrippable(s[e - 1], delimiter))
        --e;
    return s.sliced(b, e - b);
}

QString CleanField(QStringView field, QChar qualifier)
{
    QStringView f = field.trimmed();
    if (!qualifier.isNull())
    {
        if (f.startsWith(qualifier))
            f = f.sliced(1);
        if (f.endsWith(qualifier))
            f.chop(1);
    }
    return f.toString();
}

}  // namespace

QString GuessImportDelimiter(const QString& FirstRecord, QChar ListSeparator)
{
    // Quoted values may hold any delimiter; only what stands between them counts.
    QString outside;
    bool quoted = false;
    for (QChar ch : FirstRecord)
    {
        if (ch == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted)
            outside += ch;
    }
    if (outside.contains(QLatin1Char('\t')))
        return QStringLiteral("\t");
    if (!ListSeparator.isNull() && ListSeparator != QLatin1Char(' ') && outside.contains(ListSeparator))
        return QString(ListSeparator);
    if (outside.contains(QLatin1Char(',')))
        return QStringLiteral(",");
    if (outside.contains(QLatin1Char(' ')))
        return QStringLiteral(" ");
    return QString();
}

namespace {

// Reads one line of a record as SplitDelimitedLine reads fields, starting inside a quoted value
// or not; answers whether a quoted value is still open at the line's end.
bool QuoteOpenAfter(QStringView line, QStringView delimiter, QChar qualifier, bool inQuote)
{
    qsizetype n = line.size();
    // Blanks after a closing quote at the end of the line are trimmed off the record.
    qsizetype end = n;
    while (end > 0 && IsStrippable(line[end - 1], delimiter))
        --end;
    qsizetype pos = 0;
    while (pos < n)
    {
        if (inQuote)
        {
            qsizetype i = pos;
            bool closed = false;
            for (; i < n; ++i)
            {
                if (line[i] != qualifier)
                    continue;
                if (i + 1 < n && line[i + 1] == qualifier)
                {
                    ++i;
                    continue;
                }
                if (i + 1 >= end)
                    return false;  // the record ends with its closing quote
                if (line.sliced(i + 1).startsWith(delimiter))
                {
                    pos = i + 1 + delimiter.size();
                    closed = true;
                    break;
                }
            }
            if (!closed)
                return true;
            inQuote = false;
            continue;
        }
        while (pos < n && IsStrippable(line[pos], delimiter))
            ++pos;
        if (pos >= n)
            break;
        if (line[pos] == qualifier)
        {
            inQuote = true;
            ++pos;
            continue;
        }
        const qsizetype at = line.indexOf(delimiter, pos);
        if (at < 0)
            break;
        pos = at + delimiter.size();
    }
    return inQuote;
}

}  // namespace

QStringList ImportRecords(const QStringList& Lines, const QString& Delimiter, QChar Qualifier, int MaxRecords)
{
    QStringList records;
    if (Qualifier.isNull() || Delimiter.isEmpty())
    {
        records = Lines.mid(0, MaxRecords);
        return records;
    }
    // Lines looked at again after a quote that nothing closed: at most as many as there are lines
    // (and a few), so no text of stray quotes costs more than reading it a few times.
    qint64 budget = 2 * qint64(Lines.size()) + ImportMaxRecordLines;
    for (qsizetype i = 0; i < Lines.size() && records.size() < MaxRecords; ++i)
    {
        const QString& line = Lines[i];
        if (!QuoteOpenAfter(line, Delimiter, Qualifier, false))
        {
            records << line;
            continue;
        }
        qsizetype j = i + 1;
        bool open = true;
        for (; open && j < Lines.size() && j - i < ImportMaxRecordLines && budget > 0; ++j, --budget)
            open = QuoteOpenAfter(Lines[j], Delimiter, Qualifier, true);
        if (open)
        {
            records << line;  // nothing closes it: an ordinary character
            continue;
        }
        records << Lines.mid(i, j - i).join(QLatin1Char('\n'));
        i = j - 1;
    }
    return records;
}

QString FirstImportRecord(const QStringList& Lines, QChar Qualifier)
{
    if (Lines.isEmpty())
        return QString();
    if (Qualifier.isNull())
        return Lines.first();
    // Whatever the delimiter: lines joined while an odd number of quotes stands.
    QString record;
    qsizetype quotes = 0;
    for (qsizetype i = 0; i < Lines.size() && i < ImportMaxRecordLines; ++i)
    {
        if (i > 0)
            record += QLatin1Char('\n');
        record += Lines[i];
        quotes += Lines[i].count(Qualifier);
        if (quotes % 2 == 0)
            return record;
    }
    return Lines.first();
}

QString CleanImportField(const QString& Field, QChar Qualifier)
{
    return CleanField(Field, Qualifier);
}

// One pass over the line: positions move through a view and only the fields are copied, so a
// line of a million fields splits as fast as one of ten.
QStringList SplitDelimitedLine(const QString& Line, const QString& Delimiter, QChar Qualifier)
{
    QStringList fields;
    const QStringView line = TrimExcept(Line, Delimiter);
    if (Delimiter.isEmpty())
    {
        if (!line.isEmpty())
            fields << CleanField(line, Qualifier);
        return fields;
    }
    const qsizetype n = line.size();
    const qsizetype dlen = Delimiter.size();
    // Runs of blanks are one delimiter, and blanks at the line's ends none.
    const bool isBlankDelimiter = Delimiter.trimmed().isEmpty() && Delimiter.contains(QLatin1Char(' '));
    auto skipBlanks = [&](qsizetype at) {
        while (at < n && IsStrippable(line[at], Delimiter))
            ++at;
        return at;
    };
    qsizetype pos = 0;
    while (pos < n)
    {
        if (!Qualifier.isNull() && line[pos] == Qualifier)
        {
            QString value;
            qsizetype next = n;  // where the rest of the line starts
            bool delimited = false;
            for (qsizetype i = pos + 1; i < n; ++i)
            {
                if (line[i] == Qualifier)
                {
                    if (i + 1 < n && line[i + 1] == Qualifier)
                    {
                        value += Qualifier;
                        ++i;
                        continue;
                    }
                    if (i + 1 == n)
                        break;
                    if (line.sliced(i + 1).startsWith(Delimiter))
                    {
                        next = i + 1 + dlen;
                        delimited = true;
                        break;
                    }
                }
                value += line[i];
            }
            fields << value.trimmed();
            pos = skipBlanks(next);
            // A delimiter that ends the line closes an empty last field.
            if (delimited && pos >= n && !isBlankDelimiter)
                fields << QString();
            continue;
        }
        const qsizetype at = line.indexOf(Delimiter, pos);
        if (at < 0)
        {
            fields << CleanField(line.sliced(pos), Qualifier);
            break;
        }
        fields << CleanField(line.sliced(pos, at - pos), Qualifier);
        pos = skipBlanks(at + dlen);
        if (pos >= n && !isBlankDelimiter)
            fields << QString();
    }
    return fields;
}

QStringList SplitFixedWidthLine(const QString& Line, const std::vector<TImportFixedField>& Fields, QChar Qualifier)
{
    QStringList out;
    for (const TImportFixedField& f : Fields)
        if (f.First >= 1 && f.Last >= f.First)
            out << CleanImportField(Line.mid(f.First - 1, f.Last - f.First + 1), Qualifier);
    return out;
}

QStringList ImportTextLines(const QByteArray& Bytes)
{
    QString text = QString::fromUtf8(Bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() > GridMaxRows)
        lines = lines.mid(0, GridMaxRows);
    return lines;
}

TBoundedRead ReadImportFile(const QString& FileName, QStringList& Lines, QString* Error)
{
    Lines.clear();
    QByteArray bytes;
    const TBoundedRead result = ReadFileBounded(FileName, ImportMaxFileSize, bytes, Error);
    if (result == brRead)
        Lines = ImportTextLines(bytes);
    return result;
}
