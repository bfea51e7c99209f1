/*
 * Turns the member dialog's choices into values and messages without widgets. It maps radio-button
 * positions to right values and back, reads and filters the address book, and expands a group
 * header into its addresses. It also turns a service answer code into a status text, colour and OK
 * state, and builds the settings text. Only the rights table is shared, by RightValue and
 * RightIndex.
 */
#include "app/projects/AddUserRules.h"

#include "cloud/sync/ZentavoCloud.h"
#include "model/CloudSettings.h"
#include "platform/core/Format.h"
#include "platform/core/TextFile.h"

#include <QFile>

namespace AddUser {

namespace {

// Right values by registry index: read and write (index 1) is 2, moderator (index 4) is 10.
// RightIndex searches this table backwards, so each value must appear once.
constexpr int kRights[RightCount] = {3, 2, 4, 5, 10};

}  // namespace

int RightValue(int RegistryIndex)
{
    // An index outside 0..4, such as -1 or 5, gives 0.
    return RegistryIndex >= 0 && RegistryIndex < RightCount ? kRights[RegistryIndex] : 0;
}

int RightIndex(int Value)
{
    for (int i = 0; i < RightCount; ++i)
        if (kRights[i] == Value)
            return i;
    // A value outside the table, such as 0 or 1, has no radio button.
    return -1;
}

bool InvoicerEnabled(int Right)
{
    return Right == 2 || Right == 10;
}

int ValidIndex(int Value, int Count)
{
    return Value >= 0 && Value < Count ? Value : -1;
}

QStringList ReadAddressBook(const QString& FileName)
{
    QStringList lines;
    QFile f(FileName);
    // A file already too large is refused before any byte is read.
    if (!f.open(QIODevice::ReadOnly) || f.size() > MaxBookBytes)
        return lines;
    // One byte past the limit is read, so a file that grew after the size check is still refused.
    QByteArray bytes = f.read(MaxBookBytes + 1);
    if (bytes.size() > MaxBookBytes)
        return lines;
    // The UTF-8 byte order mark is removed so a group header on the first line still starts with
    // '['.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    for (const QString& line : SplitTextLines(QString::fromUtf8(bytes))) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            lines.append(t);
    }
    return lines;
}

bool IsGroup(const QString& Line)
{
    return Line.startsWith(QLatin1Char('['));
}

QStringList ComboItems(const QStringList& Book)
{
    QStringList groups;
    QStringList addresses;
    for (const QString& line : Book) {
        if (IsGroup(line))
            groups.append(line);
        else if (line.contains(QLatin1Char('@')))
            addresses.append(line);
    }
    // Lines with neither '[' nor '@' never reach the combo.
    return groups + addresses;
}

QStringList ExpandAddresses(const QString& Text, const QStringList& Book)
{
    QStringList list;
    // An address belongs to the nearest header above it. With lines "[A]", "x@y", "[B]", "z@y",
    // the text "[A]" gives only x@y. A header written twice collects the members under both.
    if (IsGroup(Text) && !Book.isEmpty()) {
        QString group;
        for (const QString& line : Book) {
            if (IsGroup(line))
                group = line;
            else if (line.contains(QLatin1Char('@')) && group == Text)
                list.append(line);
        }
    } else if (Text.contains(QLatin1Char('@'))) {
        list.append(Text);
    }
    return list;
}

TStatus SingleValidation(int Code)
{
    TStatus s;
    // Only code 0 enables OK; every other branch keeps the red colour and disabled OK of TStatus's
    // defaults.
    if (Code == 0) {
        s.Text = QStringLiteral("User exists and can be added to the project");
        s.Color = clGreen;
        s.OkEnabled = true;
    } else if (Code == -3) {
        s.Text = QStringLiteral("User is the project owner");
    } else if (Code == -2) {
        s.Text = QStringLiteral("User is not available in the cloud...");
    } else if (Code >= 1 && Code <= 3) {
        s.Text = QStringLiteral("User is already part of project");
    } else {
        s.Text = TZentavoCloud::CodeStr(Code);
    }
    return s;
}

TStatus GroupValidation(int Added, int Skipped)
{
    TStatus s;
    // A group with no addressable member stays red with OK disabled, whatever Skipped is.
    if (Added == 0) {
        s.Text = Format("No user can be added to the project, %d users skipped...", {Skipped});
        return s;
    }
    s.Text = Format("%d user in group can be added to the project, %d users skipped", {Added, Skipped});
    s.Color = clGreen;
    s.OkEnabled = true;
    return s;
}

TStatus PendingValidation()
{
    return TStatus{QStringLiteral("Please press validate..."), clRed, false};
}

QString SettingsText(int PriceOption, int PriceUsage, bool Invoicer, int Right, bool EditMode)
{
    TZentavoCloudSettings settings;
    settings.SetPriceOption(TZentavoPriceOption(PriceOption));
    settings.SetPriceUsage(TZentavoPriceUsage(PriceUsage));
    // With Invoicer ticked and right 10, the flag is dropped when adding but kept when editing,
    // even though InvoicerEnabled(10) lets the box be ticked.
    settings.SetInvoicer(Invoicer && (Right == 2 || (EditMode && Right == 10)));
    return settings.CloudSettings();
}

}  // namespace AddUser
