#pragma once

#include <QString>
#include <QStringList>

// Lists of "name=value" lines, the classic string list's Values: names are compared without
// regard to case and end at the first "=".

// Position of the first line with that name; -1 when none.
int IndexOfName(const QStringList& lines, const QString& name);
// The text after the first "=" of the line with that name; empty when none.
QString NameValue(const QStringList& lines, const QString& name);
// Replaces the line with that name, or appends "name=value" when there is none.
void SetNameValue(QStringList& lines, const QString& name, const QString& value);
