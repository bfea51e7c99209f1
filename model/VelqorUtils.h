#pragma once

#include "platform/Window.h"

#include <QList>
#include <QString>
#include <QStringList>

// A sorted map from a name to an integer; names compare ignoring case, a name is held once.
class TStringIntList
{
public:
    static TStringIntList CreateSorted() { return TStringIntList(); }

    int Count() const { return int(fNames.size()); }
    const QString& Strings(int Index) const;
    // The index of Name, -1 when absent.
    int IndexOf(const QString& Name) const;
    int TryGetValue(const QString& Name, int Default) const;
    // -1 when absent.
    int ByName(const QString& Name) const { return TryGetValue(Name, -1); }
    // Updates the integer of Name or adds Name with it.
    void SetByName(const QString& Name, int Value);
    int ByIndex(int Index) const;
    void SetByIndex(int Index, int Value);
    // Adds Name with Value; a name already held keeps its value. Returns the entry's index.
    int Add(const QString& Name, int Value);
    void Delete(int Index);
    void Clear();

private:
    // The insertion point of Name; Found tells whether it is held there.
    int Find(const QString& Name, bool& Found) const;
    void CheckIndex(int Index) const;

    QStringList fNames;
    QList<int> fValues;
};

// File attributes of ListFiles, as the classic file search knows them. A file with the hidden
// (name starting with "."), system (not a regular file or folder) or directory attribute matches
// only when Attr holds that attribute; other files always match.
constexpr int faReadOnly = 0x01;
constexpr int faHidden = 0x02;
constexpr int faSysFile = 0x04;
constexpr int faDirectory = 0x10;
constexpr int faArchive = 0x20;
constexpr int faNormal = 0x80;
constexpr int faAnyFile = 0x1FF;

// Adds the entries of Folder matching Mask ("*" and "?" wildcards, case ignored) to List, as
// names or, with FullPath, as Folder + "/" + name; List is cleared first with ClearList.
// True when at least one entry matched.
bool ListFiles(const QString& Folder, const QString& Mask, int Attr, bool FullPath, bool ClearList, QStringList& List);

// Whether Name matches a file mask of "*" (any run) and "?" (one character), ignoring case.
bool MatchesFileMask(const QString& Name, const QString& Mask);
