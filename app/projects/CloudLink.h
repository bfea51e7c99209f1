#pragma once

#include <QString>
#include <QStringList>

class TZentavo;
class TZentavoProject;

// Making a local project a cloud project, in steps that each reach the data file before the next
// relies on them: the name asked for at the service, then the server id it grants, then the first
// synchronisation. A start after a crash carries on from the step on disk, so the service never
// holds the project (or its entries) twice.
namespace CloudLink {

// What a failed listing of the account's cloud projects says: the transport's or service's words.
QString ListFailedText(int Code);

// Adds the project at the service under Name and links it (the creator owns it). Resume: a crash
// may have cut the last attempt short, so a project of that name the account already has at the
// service is taken instead of adding another. Empty on success, else the reason.
QString Link(TZentavoProject& Project, const QString& Name, bool Resume);

// The first synchronisation of a just linked project: it sends every entry. Empty when the
// service confirmed them all, else the reason.
QString FirstSync(TZentavoProject& Project);

// Links and synchronises every project whose linking a crash cut short; the names carried on.
QStringList ContinuePending(TZentavo& Root);

}  // namespace CloudLink
