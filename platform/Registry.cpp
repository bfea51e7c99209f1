/*
 * Stores registry-style keys and values in one INI file accessed through QSettings, turning
 * backslash paths into QSettings groups. The file name is shared by the whole process and built
 * lazily under a mutex. Each read or write opens a fresh QSettings on that file, and each write
 * syncs at once. A TRegistry must open a key before its value calls do anything; the Reg* helpers
 * wrap the open-then-read or open-then-write sequence.
 */
#include "platform/Registry.h"

#include "platform/core/NumberText.h"

#include <QDir>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>

namespace {

QMutex gFileMutex;
QString gFileName;

// Example: "\\Software\\App\\" becomes "Software/App"; a key made only of separators becomes
// empty, which OpenKey rejects.
QString GroupOf(QString Key)
{
    Key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (Key.startsWith(QLatin1Char('/')))
        Key.remove(0, 1);
    while (Key.endsWith(QLatin1Char('/')))
        Key.chop(1);
    return Key;
}

QSettings OpenSettings()
{
    return QSettings(TRegistry::FileName(), QSettings::IniFormat);
}

}  // namespace

QString TRegistry::FileName()
{
    QMutexLocker lock(&gFileMutex);
    // An empty name, including one set through SetFileName, falls back to the default under the
    // user's config location on the next call.
    if (gFileName.isEmpty())
    {
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        gFileName = QDir(config).filePath(QStringLiteral("Velqor/Registry.ini"));
    }
    return gFileName;
}

void TRegistry::SetFileName(const QString& Value)
{
    QMutexLocker lock(&gFileMutex);
    gFileName = Value;
}

bool TRegistry::OpenKey(const QString& Key, bool CanCreate)
{
    const QString group = GroupOf(Key);
    if (group.isEmpty())
        return false;
    // Without CanCreate the key must already hold a value somewhere beneath it; with CanCreate the
    // group is only remembered and appears in the file at the first write.
    if (!CanCreate && !KeyExists(Key))
        return false;
    fKey = group;
    return true;
}

bool TRegistry::KeyExists(const QString& Key) const
{
    QSettings s = OpenSettings();
    const QString group = GroupOf(Key);
    // allKeys includes keys in subgroups, so a key that holds only child keys still counts as
    // existing.
    s.beginGroup(group);
    return !s.allKeys().isEmpty();
}

QString TRegistry::ValuePath(const QString& Name) const
{
    return fKey + QLatin1Char('/') + Name;
}

bool TRegistry::ValueExists(const QString& Name) const
{
    if (fKey.isEmpty())
        return false;
    return OpenSettings().contains(ValuePath(Name));
}

QString TRegistry::ReadString(const QString& Name, const QString& Default) const
{
    if (fKey.isEmpty())
        return Default;
    const QVariant v = OpenSettings().value(ValuePath(Name));
    return v.isValid() ? v.toString() : Default;
}

int TRegistry::ReadInteger(const QString& Name, int Default) const
{
    return StrToIntDef(ReadString(Name, QString()).trimmed(), Default);
}

bool TRegistry::ReadBool(const QString& Name, bool Default) const
{
    if (!ValueExists(Name))
        return Default;
    // ReadInteger is given 0 as its default, so stored text that StrToIntDef does not accept as a
    // number reads as false.
    return ReadInteger(Name, 0) != 0;
}

void TRegistry::WriteString(const QString& Name, const QString& Value)
{
    if (fKey.isEmpty())
        return;
    QSettings s = OpenSettings();
    s.setValue(ValuePath(Name), Value);
    s.sync();
}

void TRegistry::WriteInteger(const QString& Name, int Value)
{
    WriteString(Name, QString::number(Value));
}

void TRegistry::WriteBool(const QString& Name, bool Value)
{
    WriteInteger(Name, Value ? 1 : 0);
}

bool TRegistry::DeleteValue(const QString& Name)
{
    if (!ValueExists(Name))
        return false;
    QSettings s = OpenSettings();
    s.remove(ValuePath(Name));
    s.sync();
    return true;
}

QString RegReadString(const QString& Key, const QString& Name, const QString& Default)
{
    TRegistry r;
    return r.OpenKey(Key, false) ? r.ReadString(Name, Default) : Default;
}

void RegWriteString(const QString& Key, const QString& Name, const QString& Value)
{
    TRegistry r;
    if (r.OpenKey(Key, true))
        r.WriteString(Name, Value);
}

bool RegReadBool(const QString& Key, const QString& Name, bool Default)
{
    TRegistry r;
    return r.OpenKey(Key, false) ? r.ReadBool(Name, Default) : Default;
}

bool RegValueExists(const QString& Key, const QString& Name)
{
    TRegistry r;
    return r.OpenKey(Key, false) && r.ValueExists(Name);
}
