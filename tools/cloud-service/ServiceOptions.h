#pragma once
// The command line of zentavo-cloud-service and the accounts and projects it seeds.

#include <QList>
#include <QString>
#include <QStringList>

class TCloudService;

struct TServiceSetup
{
    struct TUser
    {
        QString Email;
        QString Password;
        int Role = 0;
    };
    struct TProject
    {
        QString Owner;
        QString Name;
        QString Member;
        int Rights = 2;  // the member's role code in the project: read-write unless given
    };

    QString Data;
    int Port = 0;
    bool Tls = true;
    QList<TUser> Users;
    QList<TProject> Projects;
};

// The usage line.
QString ServiceUsage();

// Reads the arguments (without the program name): --data DIR [--port N] [--no-tls]
// [--add-user EMAIL PASSWORD ROLE]... [--add-project OWNER NAME MEMBER [RIGHTS]]...
// False, with Error set, for a command line that does not read.
bool ParseServiceArguments(const QStringList& Args, TServiceSetup& Setup, QString& Error);

// Seeds the users first, then the projects with their members. What a start with the same
// options already seeded stays as it is, so one command line serves every start. Raises when a
// project names an unknown user. Answers one line per action.
QStringList ApplyServiceSetup(TCloudService& Service, const TServiceSetup& Setup);
