#include "grid/GridTextTable.h"

#include "platform/core/NumberText.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

QChar PasteSeparator(const QString& Text, QChar ListSeparator)
{
    if (Text.contains(QLatin1Char('\t')))
        return QLatin1Char('\t');
    if (!ListSeparator.isNull() && Text.contains(ListSeparator))
        return ListSeparator;
    return QChar();
}

TPasteTable ParsePasteText(const QString& Text, QChar ListSeparator, int MaxLines)
{
    TPasteTable t;
    t.Separator = PasteSeparator(Text, ListSeparator);
    const bool blank = t.Separator == QLatin1Char(' ');
    qsizetype pos = 0;
    const qsizetype n = Text.size();
    while (pos < n && t.Height() < MaxLines)
    {
        qsizetype end = Text.indexOf(QLatin1Char('\n'), pos);
        qsizetype next = end < 0 ? n : end + 1;
        if (end < 0)
            end = n;
        else if (end > pos && Text[end - 1] == QLatin1Char('\r'))
            --end;
        QString line = Text.mid(pos, end - pos);
        pos = next;
        if (blank)
        {
            line = line.trimmed();
            QString reduced;
            reduced.reserve(line.size());
            for (QChar ch : std::as_const(line))
                if (ch != QLatin1Char(' ') || !reduced.endsWith(QLatin1Char(' ')))
                    reduced += ch;
            line = reduced;
        }
        QStringList values = t.Separator.isNull() ? QStringList{line} : line.split(t.Separator);
        t.Width = std::max(t.Width, int(values.size()));
        t.Lines.push_back(std::move(values));
    }
    return t;
}

QString JoinClipboardRows(const std::vector<QStringList>& Rows)
{
    QString s;
    for (const QStringList& row : Rows)
    {
        s += row.join(QLatin1Char('\t'));
        s += QLatin1String("\r\n");
    }
    return s;
}

QString ExportField(const QString& Value, const QString& Delimiter)
{
    if (Delimiter == QLatin1String("\t"))
    {
        QString v = Value;
        v.replace(QLatin1String("\r\n"), QLatin1String(" "));
        for (QChar& ch : v)
            if (ch == QLatin1Char('\t') || ch == QLatin1Char('\r') || ch == QLatin1Char('\n'))
                ch = QLatin1Char(' ');
        return v;
    }
    const bool quote = (!Delimiter.isEmpty() && Value.contains(Delimiter)) || Value.contains(QLatin1Char('"')) ||
                       Value.contains(QLatin1Char('\r')) || Value.contains(QLatin1Char('\n'));
    if (!quote)
        return Value;
    QString v = Value;
    v.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

QString ExportLine(const QStringList& Values, const QString& Delimiter)
{
    QString line;
    for (qsizetype i = 0; i < Values.size(); ++i)
    {
        if (i > 0)
            line += Delimiter;
        line += ExportField(Values[i], Delimiter);
    }
    return line;
}

std::vector<int> SortOrder(const QStringList& Texts, bool AsString, bool Descending, const TFormatSettings& Settings)
{
    std::vector<int> order(size_t(Texts.size()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    if (AsString)
    {
        QCollator collator{QLocale()};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::vector<QCollatorSortKey> keys;
        keys.reserve(order.size());
        // Lower case first: sort keys of the C locale ignore the case setting.
        for (const QString& t : Texts)
            keys.push_back(collator.sortKey(t.toLower()));
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
        if (Descending)
            std::reverse(order.begin(), order.end());
        return order;
    }
    std::vector<double> values(order.size());
    for (size_t i = 0; i < values.size(); ++i)
        if (!TryStrToFloat(Texts[qsizetype(i)], values[i], Settings))
            values[i] = 0;
    if (Descending)
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return values[size_t(a)] > values[size_t(b)]; });
    else
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return values[size_t(a)] < values[size_t(b)]; });
    return order;
}
