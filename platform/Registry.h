#pragma once

#include <QString>

// The per-user registry of the program's settings (HKEY_CURRENT_USER\Software\Velqor\...),
// kept in an INI file under the same key paths and value names. Every call reads and writes
// the file directly, so other processes see a change at once.
class TRegistry
{
public:
    TRegistry() = default;

    // The INI file; tests point it elsewhere. Default: <config>/Velqor/Registry.ini.
    static QString FileName();
    static void SetFileName(const QString& Value);

    // Key is a path below HKEY_CURRENT_USER such as "Software\Velqor\Zentavo". Without
    // CanCreate a key with no values fails to open.
    bool OpenKey(const QString& Key, bool CanCreate);
    void CloseKey() { fKey.clear(); }
    bool KeyExists(const QString& Key) const;
    const QString& CurrentPath() const { return fKey; }

    bool ValueExists(const QString& Name) const;
    // Missing values read as Default.
    QString ReadString(const QString& Name, const QString& Default = QString()) const;
    int ReadInteger(const QString& Name, int Default = 0) const;
    // Stored as an integer; any value but 0 is true.
    bool ReadBool(const QString& Name, bool Default = false) const;

    void WriteString(const QString& Name, const QString& Value);
    void WriteInteger(const QString& Name, int Value);
    void WriteBool(const QString& Name, bool Value);
    bool DeleteValue(const QString& Name);

private:
    QString ValuePath(const QString& Name) const;

    QString fKey;
};

// One-call forms for a value under a key.
QString RegReadString(const QString& Key, const QString& Name, const QString& Default = QString());
void RegWriteString(const QString& Key, const QString& Name, const QString& Value);
bool RegReadBool(const QString& Key, const QString& Name, bool Default = false);
bool RegValueExists(const QString& Key, const QString& Name);
