#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Text read from files that other programs wrote: a byte-order mark (UTF-8, UTF-16, UTF-32)
// decides the encoding; without one the bytes are UTF-8 when they are valid UTF-8, else the
// fixed ANSI code page. The mark itself is not part of the text.
QString DecodeText(const QByteArray& Bytes);

// Splits at CR LF, LF and CR; a final line break does not start another line.
QStringList SplitTextLines(const QString& Text);

// Texts with several lines keep CR LF between lines in the model and the data file (a lone LF
// does not survive storing); text edits write LF. Every CR LF, CR, LF and Unicode line or
// paragraph separator becomes CR LF ...
QString StoredLineBreaks(const QString& EditorText);
// ... and every CR LF or lone CR becomes LF for an edit.
QString EditorLineBreaks(const QString& StoredText);
