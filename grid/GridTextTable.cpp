/*
 * Turns grid blocks into clipboard and export text and back, and works out header mappings and
 * sort orders. TPasteReader walks clipboard text by position, one line per NextLine call, and lets
 * a quoted value span separators and line breaks. ParsePasteText picks the separator through
 * PasteSeparator and feeds the reader until the line, cell or character limits stop it.
 * ClipboardField and ExportField quote each value that a reader would otherwise split.
 */
#include "grid/GridTextTable.h"

#include "platform/core/NumberText.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace {

// Wraps the value in double quotes and doubles each inner quote: a"b becomes "a""b".
QString Quoted(const QString& Value)
{
    QString v = Value;
    v.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

// Clipboard text read line by line.
class TPasteReader
{
public:
    // A blank separator turns on the run-of-blanks handling in NextLine.
    TPasteReader(QStringView Text, QChar Separator)
        : fText(Text), fSep(Separator), fBlank(Separator == QLatin1Char(' '))
    {
    }

    bool AtEnd() const { return fPos >= fText.size(); }

    // The values of the next line; at most MaxValues are kept, the rest of the line is passed.
    void NextLine(QStringList& Values, int MaxValues)
    {
        // Values past MaxValues are still read, so that the position ends on the next line.
        Values.clear();
        if (fBlank)
            SkipBlanks();
        for (;;)
        {
            QString value;
            if (!ReadQuoted(value))
            {
                // An unquoted value, or one whose quotes did not qualify, runs to the next
                // separator or line end.
                qsizetype end = fPos;
                while (!AtFieldEnd(end))
                    ++end;
                value = fText.sliced(fPos, end - fPos).toString();
                fPos = end;
            }
            if (Values.size() < MaxValues)
                Values << value;
            if (AtLineEnd(fPos))
                break;
            ++fPos;  // the separator
            if (fBlank)
            {
                SkipBlanks();  // a run of blanks is one separator, blanks at the end none
                if (AtLineEnd(fPos))
                    break;
            }
        }
        // Steps over the line break: two characters at CR LF, because AtLineEnd stops at a CR only
        // when LF follows, and one otherwise.
        if (fPos < fText.size())
            fPos += fText[fPos] == QLatin1Char('\r') ? 2 : 1;
    }

private:
    bool AtLineEnd(qsizetype At) const
    {
        // A lone CR is no line end and stays inside the value.
        return At >= fText.size() || fText[At] == QLatin1Char('\n') ||
               (fText[At] == QLatin1Char('\r') && At + 1 < fText.size() && fText[At + 1] == QLatin1Char('\n'));
    }
    // With a null separator, as in a one-cell paste, only line ends close a value.
    bool AtFieldEnd(qsizetype At) const { return AtLineEnd(At) || (!fSep.isNull() && fText[At] == fSep); }
    void SkipBlanks()
    {
        while (fPos < fText.size() && fText[fPos] == QLatin1Char(' '))
            ++fPos;
    }

    // A value in quotes at the reading position: true, with the position after its closing
    // quote, when a quote before a separator or a line end closes it.
    bool ReadQuoted(QString& Value)
    {
        // A quote that is not at the start of a value is never special.
        if (fNoQuotes || fPos >= fText.size() || fText[fPos] != QLatin1Char('"'))
            return false;
        QString v;
        qsizetype i = fPos + 1;
        for (;;)
        {
            // No quote from i onward means none anywhere later, so fNoQuotes spares every later
            // value the same search.
            const qsizetype q = fText.indexOf(QLatin1Char('"'), i);
            if (q < 0)
            {
                // Never closed: this quote and every later one are ordinary characters.
                fNoQuotes = true;
                return false;
            }
            v += fText.sliced(i, q - i);
            // A doubled quote stands for one quote, and the search goes on past it.
            if (q + 1 < fText.size() && fText[q + 1] == QLatin1Char('"'))
            {
                v += QLatin1Char('"');
                i = q + 2;
                continue;
            }
            // Example: "a"b,c reads "a"b, quotes included, as the first value and c as the second.
            if (!AtFieldEnd(q + 1))
                return false;  // text after the quote: the value is no quoted one
            Value = v;
            fPos = q + 1;
            return true;
        }
    }

    QStringView fText;
    QChar fSep;
    bool fBlank;
    qsizetype fPos = 0;
    bool fNoQuotes = false;
};

}  // namespace

QChar PasteSeparator(const QString& Text, QChar ListSeparator)
{
    // Only the first PasteMaxChars characters decide, and a Tab there wins over the list
    // separator.
    const QStringView text = QStringView(Text).left(PasteMaxChars);
    if (text.contains(QLatin1Char('\t')))
        return QLatin1Char('\t');
    if (!ListSeparator.isNull() && text.contains(ListSeparator))
        return ListSeparator;
    return QChar();
}

TPasteTable ParsePasteText(const QString& Text, QChar ListSeparator, int MaxLines, bool OneCell)
{
    const QStringView text = QStringView(Text).left(PasteMaxChars);
    TPasteTable t;
    // Text with a Tab always goes through the table parsing.
    if (OneCell && !text.contains(QLatin1Char('\t')))
    {
        // One line into one cell: the list separator is part of the text.
        TPasteReader whole(text, QChar());
        QStringList values;
        if (!whole.AtEnd() && MaxLines > 0)
            whole.NextLine(values, 1);
        // The one-cell reading is kept only when it used up the whole text; a second line sends
        // parsing back to the start with a separator.
        if (whole.AtEnd() && !values.isEmpty())
        {
            t.Width = 1;
            t.Lines.push_back(std::move(values));
            return t;
        }
    }
    t.Separator = PasteSeparator(Text, ListSeparator);
    TPasteReader reader(text, t.Separator);
    qint64 cells = 0;
    // The cell limit is checked between lines, so the last line read may carry the count past
    // PasteMaxCells by up to GridMaxCols values.
    while (!reader.AtEnd() && t.Height() < MaxLines && cells < PasteMaxCells)
    {
        QStringList values;
        reader.NextLine(values, GridMaxCols);
        cells += values.size();
        // Width follows the widest line; shorter lines keep fewer values.
        t.Width = std::max(t.Width, int(values.size()));
        t.Lines.push_back(std::move(values));
    }
    return t;
}

QString ClipboardField(const QString& Value, QChar ListSeparator)
{
    for (const QChar ch : Value)
        if (ch == QLatin1Char('\t') || ch == QLatin1Char('\r') || ch == QLatin1Char('\n') || ch == QLatin1Char('"') ||
            (ch == ListSeparator && !ListSeparator.isNull()))
            return Quoted(Value);
    return Value;
}

QString JoinClipboardRows(const std::vector<QStringList>& Rows, QChar ListSeparator)
{
    QString s;
    for (const QStringList& row : Rows)
    {
        for (qsizetype i = 0; i < row.size(); ++i)
        {
            if (i > 0)
                s += QLatin1Char('\t');
            s += ClipboardField(row[i], ListSeparator);
        }
        s += QLatin1String("\r\n");
    }
    return s;
}

QString ExportField(const QString& Value, const QString& Delimiter)
{
    // An empty delimiter never forces quotes, and a delimiter of several characters counts only as
    // a whole.
    const bool quote = (!Delimiter.isEmpty() && Value.contains(Delimiter)) || Value.contains(QLatin1Char('"')) ||
                       Value.contains(QLatin1Char('\r')) || Value.contains(QLatin1Char('\n'));
    return quote ? Quoted(Value) : Value;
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

std::vector<int> HeaderColumnMap(const QStringList& Values, const QStringList& Headers, int FixedCols)
{
    std::vector<int> map(size_t(Values.size()), -1);
    // taken stops a header from matching twice, so repeated header texts match their columns from
    // left to right.
    std::vector<bool> taken(size_t(Headers.size()), false);
    int dataColumns = 0;
    for (qsizetype i = 0; i < Values.size(); ++i)
    {
        const QString value = Values[i].trimmed();
        if (value.isEmpty())
            continue;
        qsizetype found = -1;
        for (qsizetype c = 0; c < Headers.size() && found < 0; ++c)
            if (!taken[size_t(c)] && Headers[c].trimmed() == value)
                found = c;
        // One non-empty value that names no free column means the line is not a header line.
        if (found < 0)
            return {};
        taken[size_t(found)] = true;
        // A fixed column's header is used up but maps to -1. Example: Headers "Name","A","B" with
        // FixedCols 1 and Values "Name","B","A" give -1, 2, 1.
        if (found >= FixedCols)
        {
            map[size_t(i)] = int(found);
            ++dataColumns;
        }
    }
    // With fewer than two data columns named, the line is not a header line.
    if (dataColumns < 2)
        return {};
    return map;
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
        // Reversing after a stable sort puts equal texts in the reverse of their input order when
        // descending, unlike the numeric path.
        if (Descending)
            std::reverse(order.begin(), order.end());
        return order;
    }
    std::vector<double> values(order.size());
    for (size_t i = 0; i < values.size(); ++i)
        if (!TryStrToFloat(Texts[qsizetype(i)], values[i], Settings))
            values[i] = 0;
    // Separate comparators keep descending sorts stable, so equal values stay in input order.
    if (Descending)
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return values[size_t(a)] > values[size_t(b)]; });
    else
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return values[size_t(a)] < values[size_t(b)]; });
    return order;
}
