#pragma once

#include "platform/core/DateTime.h"

#include <QString>

#include <functional>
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
// Told the bytes read and the file's size while a file is read; False cancels the reading.
using TReadProgress = std::function<bool(qint64 Done, qint64 Total)>;
// Reads a file from outside strictly: it must be well-formed tree-storage XML holding nothing
// but "Activity[n]" entries of fields; every entry must have a start, every known field must
// read as its type and a description must fit an activity. Otherwise raises with
// RefusalText, and nothing of the file may be used. Null when Progress cancelled the reading.
std::unique_ptr<TTreeFilerNode> Read(const QString& FileName, const TReadProgress& Progress = {});

// Reads every entry aside, as the import into Selected will (a merged entry starts from the
// activity it names), and raises the first entry's error that does not read or comes to a total
// too large. Nothing of the model changes.
void CheckEntries(TZentavoProject* Selected, TTreeFilerNode* Tree, bool Merge);
// A new project named after Selected with " (imported)", made unique, with Selected's colour,
// picture and archived flag, holding the file's activities in file order. Imported activities
// never run and have no server identifier. An entry that does not read or comes to a total too
// large raises before anything is added.
TZentavoProject* ImportAsNewProject(TZentavo& Root, TZentavoProject* Selected, TTreeFilerNode* Tree);
// Adds the activities Selected does not have and updates those it has; an entry that does not
// read, or whose activity would come to a total too large, raises before anything is changed.
void ImportMerge(TZentavoProject* Selected, TTreeFilerNode* Tree);

}  // namespace ExchangeFile
