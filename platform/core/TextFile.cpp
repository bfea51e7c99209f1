/*
 * Converts file bytes into strings and maps line breaks between their stored and edited forms.
 * DecodeText picks the encoding from a byte-order mark, from UTF-8 validity or from the ANSI code
 * page. SplitTextLines cuts a decoded text into lines. StoredLineBreaks and EditorLineBreaks
 * convert a text between CR LF and LF. The functions are independent and keep no state.
 */
#include "platform/core/TextFile.h"

#include <algorithm>

#include "platform/core/AnsiCodePage.h"

#include <QStringDecoder>

QString DecodeText(const QByteArray& Bytes)
{
    if (const auto bom = QStringConverter::encodingForData(Bytes); bom.has_value())
    {
        // encodingForData guesses UTF-16 from NUL patterns as well; only a real mark counts here.
        static const QByteArray utf8Bom("\xEF\xBB\xBF", 3);
        static const QByteArray utf16Le("\xFF\xFE", 2);
        static const QByteArray utf16Be("\xFE\xFF", 2);
        // The UTF-16 LE mark is a prefix of the UTF-32 LE one. Matching either is enough here
        // because the decoder's encoding comes from encodingForData, not from which mark matched.
        static const QByteArray utf32Le("\xFF\xFE\x00\x00", 4);
        static const QByteArray utf32Be("\x00\x00\xFE\xFF", 4);
        const bool marked = Bytes.startsWith(utf8Bom) || Bytes.startsWith(utf16Le) || Bytes.startsWith(utf16Be) ||
                            Bytes.startsWith(utf32Le) || Bytes.startsWith(utf32Be);
        if (marked)
        {
            QStringDecoder decoder(*bom, QStringDecoder::Flag::Stateless);  // drops the mark
            return decoder.decode(Bytes);
        }
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(Bytes);
    // A single invalid sequence sends the whole text to the ANSI code page; none of it is kept as
    // partly decoded UTF-8.
    if (!utf8.hasError())
        return text;
    return FromAnsi(Bytes);
}

QStringList SplitTextLines(const QString& Text)
{
    QStringList lines;
    const QChar* p = Text.constData();
    const qsizetype n = Text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i)
    {
        const QChar c = p[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        // A break ends the current line even when that line is empty, so "a\n\nb" gives "a", ""
        // and "b".
        lines.append(Text.mid(start, i - start));
        // CR directly followed by LF counts as one break, while "\n\r" counts as two.
        if (c == QLatin1Char('\r') && i + 1 < n && p[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // Text after the last break becomes the final line. "a\n" gives one line, and an empty text
    // gives none.
    if (start < n)
        lines.append(Text.mid(start));
    return lines;
}

QString StoredLineBreaks(const QString& EditorText)
{
    const auto isBreak = [](QChar c) {
        return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    };
    // Most texts hold none: one cheap test per character tells.
    if (std::none_of(EditorText.begin(), EditorText.end(), [&](QChar c) { return (c.unicode() < 0x0E || c.unicode() >= 0x2028) && isBreak(c); }))
        return EditorText;
    QString text;
    text.reserve(EditorText.size() + 8);
    const qsizetype n = EditorText.size();
    for (qsizetype i = 0; i < n; ++i)
    {
        const QChar c = EditorText.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
        {
            // "a\r\nb" keeps a single CR LF, while "a\n\rb" gets two.
            if (c == QLatin1Char('\r') && i + 1 < n && EditorText.at(i + 1) == QLatin1Char('\n'))
                ++i;
            text += QLatin1String("\r\n");
        }
        else
            text += c;
    }
    return text;
}

QString EditorLineBreaks(const QString& StoredText)
{
    QString text = StoredText;
    // CR LF must be replaced first; replacing lone CRs first would turn each CR LF into two LFs.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}
