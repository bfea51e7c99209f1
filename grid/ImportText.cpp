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

QString GuessImportDelimiter(const QString& FirstLine)
{
    if (FirstLine.contains(QLatin1Char('\t')))
        return QStringLiteral("\t");
    if (FirstLine.contains(QLatin1Char(',')))
        return QStringLiteral(",");
    if (FirstLine.contains(QLatin1Char(' ')))
        return QStringLiteral(" ");
    return QString();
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
                        break;
                    }
                }
                value += line[i];
            }
            fields << value.trimmed();
            pos = skipBlanks(next);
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
