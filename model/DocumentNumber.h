#pragma once

#include <QString>

// The next invoice or client number: from the right, characters that are not decimal digits are
// skipped, a digit below 9 goes up by one and ends the walk, a 9 becomes 0 and carries to the
// left. No digit is added in front, so "99" gives "00" and a text without digits stays as it is.
QString IncrementDocumentNumber(const QString& Number);
