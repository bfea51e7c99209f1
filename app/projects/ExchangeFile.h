#pragma once

#include "platform/core/DateTime.h"

#include <QString>

#include <memory>
#include <vector>

class TTreeFilerNode;
class TZentavo;
class TZentavoActivity;
class TZentavoProject;

// The ".ztav" exchange file: activities of the hour table in the tree-storage XML form, carried
// between data files. Nothing but the activities is stored.
namespace ExchangeFile {

inline const QString Filter = QStringLiteral("Zentavo file (*.ztav)");
inline const QString Extension = QStringLiteral("ztav");

// The data file's folder, the project's name, " dd-mm-yyyy hhnn" and ".ztav"; characters a file
// name cannot hold become "_".
QString SuggestedName(const QString& DataFolder, const QString& ProjectName, TDateTime Now);

// Writes the activities as "Activity[0]", "Activity[1]", ...; raises the storage's error.
void Write(const QString& FileName, const std::vector<TZentavoActivity*>& Activities);
// The message of a refused file: its name and the first fault.
QString RefusalText(const QString& FileName, const QString& Fault);
// Reads a file from outside strictly: it must be well-formed tree-storage XML, every entry must
// have a start and every known field must read as its type. Otherwise raises with
// RefusalText, and nothing of the file may be used.
std::unique_ptr<TTreeFilerNode> Read(const QString& FileName);

// A new project named after Selected with " (imported)", made unique, with Selected's colour,
// picture and archived flag, holding the file's activities in file order. Imported activities
// never run and have no server identifier. An entry that does not read raises its reader's
// error before anything is added.
TZentavoProject* ImportAsNewProject(TZentavo& Root, TZentavoProject* Selected, TTreeFilerNode* Tree);
// Adds the activities Selected does not have and updates those it has; an entry that does not
// read raises its reader's error before anything is changed.
void ImportMerge(TZentavoProject* Selected, TTreeFilerNode* Tree);

}  // namespace ExchangeFile
