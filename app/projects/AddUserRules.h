#pragma once

#include "platform/Colors.h"

#include <QString>
#include <QStringList>

// The member dialog's decisions, without widgets.
namespace AddUser {

// Rights in the order of the dialog's radio buttons (the registry index): read only, read and
// write, personal, restricted, moderator.
constexpr int RightCount = 5;
int RightValue(int RegistryIndex);
// The registry index of a right value; -1 for none.
int RightIndex(int Value);
// "User can invoice on this project" may be ticked for read and write and for moderators.
bool InvoicerEnabled(int Right);

// A registry index that fits a list of Count entries, else -1 (never used as an index).
int ValidIndex(int Value, int Count);

// The address book: "users.ini" lines as UTF-8, CR LF or LF, trimmed, blank lines dropped;
// nothing for a missing file or one larger than MaxBookBytes.
constexpr qint64 MaxBookBytes = 1024 * 1024;
QStringList ReadAddressBook(const QString& FileName);
// The combo's list: group headers first in file order, then every address line.
QStringList ComboItems(const QStringList& Book);
bool IsGroup(const QString& Line);
// The addresses Text stands for: a group's members, or Text itself when it holds an address.
QStringList ExpandAddresses(const QString& Text, const QStringList& Book);

struct TStatus
{
    QString Text;
    TColor Color = clRed;
    bool OkEnabled = false;
};
// The status after "validate" of one address answered Code.
TStatus SingleValidation(int Code);
// The status after a group: Added addresses could be added, Skipped could not.
TStatus GroupValidation(int Added, int Skipped);
// The status while an address is typed or chosen.
TStatus PendingValidation();

// The member's settings text; Invoicer is kept only for read and write (adding) or also for a
// moderator (editing).
QString SettingsText(int PriceOption, int PriceUsage, bool Invoicer, int Right, bool EditMode);

}  // namespace AddUser
