/*
 * Reads and writes "name=value" entries in a string list by linear search. Lookups and updates
 * both go through IndexOfName, so only the first line with a matching name is ever read or
 * replaced.
 */
#include "platform/core/NameValueLines.h"

int IndexOfName(const QStringList& lines, const QString& name)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        const qsizetype eq = line.indexOf(u'=');
        // Lines without "=" never match, so a bare "name" line is skipped.
        if (eq >= 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

QString NameValue(const QStringList& lines, const QString& name)
{
    const int i = IndexOfName(lines, name);
    if (i < 0)
        return QString();
    const QString& line = lines.at(i);
    return line.mid(line.indexOf(u'=') + 1);
}

void SetNameValue(QStringList& lines, const QString& name, const QString& value)
{
    const QString line = name + u'=' + value;
    const int i = IndexOfName(lines, name);
    if (i < 0)
        lines.append(line);
    else
        lines[i] = line;
}
