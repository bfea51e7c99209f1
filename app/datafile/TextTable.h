#pragma once

#include <QString>
#include <QStringList>

// The process-wide table of user-interface texts by number (0 to 100000). Dialogs that ask it
// fall back to their own English texts where an entry is empty.
namespace TextTable {

constexpr int MaxTextNumber = 100000;

// Remembers a copy of Lines and stores them (ParseTexts).
void SetTexts(const QStringList& Lines);
// Every "number=text" line sets that entry; other lines and numbers out of range are skipped.
void ParseTexts(const QStringList& Lines);
// The entry's text; empty when it was never set.
QString GetText(int Number);
// The lines last given to SetTexts.
QStringList Lines();
QString LanguageCode();

// The start-up preset: the single line "40626=&OK".
void PresetTexts();
// Program end: writes the language code as "Language" under
// HKEY_CURRENT_USER\Software\VelqorMultiMedia and frees the table.
void FinalizeTexts();

}  // namespace TextTable

using TextTable::GetText;
using TextTable::ParseTexts;
using TextTable::PresetTexts;
using TextTable::SetTexts;
