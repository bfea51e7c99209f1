/*
 * Turns the command line of the hand-run service into a TServiceSetup and seeds a TCloudService
 * from it. ParseServiceArguments walks the arguments once, taking each option together with its
 * values, and stops at the first one it cannot read. ApplyServiceSetup then reads the service's
 * State() before each user and each project and adds only what is not already there, so the same
 * arguments can be given on every start against the same data file. Users are matched by e-mail
 * without regard to case, and projects by owner id and name.
 */
#include "tools/cloud-service/ServiceOptions.h"

#include "platform/core/Exception.h"
#include "tools/cloud-service/CloudService.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace {

// The role codes of a project member, as the program reads them.
constexpr int kRightsCodes[] = {1, 2, 3, 4, 5, 10};

// Anything starting with two dashes counts as an option, so no value, a password included, can
// start with "--".
bool IsOption(const QString& Arg)
{
    return Arg.startsWith(QLatin1String("--"));
}

// Value is written even when Text does not read, because QString::toInt then gives 0; only the
// return value tells whether it read.
bool ReadInt(const QString& Text, int& Value)
{
    bool ok = false;
    Value = Text.toInt(&ok);
    return ok;
}

// An empty object means no match; callers test isEmpty() for that.
QJsonObject FindByEmail(const QJsonArray& Users, const QString& Email)
{
    for (const auto v : Users)
        if (v.toObject().value(QStringLiteral("email")).toString().compare(Email, Qt::CaseInsensitive) == 0)
            return v.toObject();
    return {};
}

}  // namespace

QString ServiceUsage()
{
    return QStringLiteral("Usage: zentavo-cloud-service --data DIR [--port N] [--no-tls] "
                          "[--add-user EMAIL PASSWORD ROLE]... [--add-project OWNER NAME MEMBER [RIGHTS]]...\n"
                          "RIGHTS is the member's role code in the project: 1 owner, 2 read-write (default), "
                          "3 read-only, 4 personal, 5 restricted, 10 moderator.");
}

bool ParseServiceArguments(const QStringList& Args, TServiceSetup& Setup, QString& Error)
{
    // Starting from the defaults (port 0, TLS on, Rights 2 per project) keeps nothing from an
    // earlier call.
    Setup = TServiceSetup();
    // The values of an option: Count of them, none of which looks like an option.
    const auto values = [&](int At, int Count) {
        // True when Count more arguments follow index At. With Args ["--port"], At 0 and Count 1:
        // 0+1 >= 1, so this is false and "--port" falls through to the error below.
        if (At + Count >= Args.size())
            return false;
        for (int k = 1; k <= Count; ++k)
            if (IsOption(Args[At + k]))
                return false;
        return true;
    };
    for (int i = 0; i < Args.size(); ++i) {
        const QString& a = Args[i];
        if (a == QLatin1String("--data") && values(i, 1)) {
            Setup.Data = Args[++i];
        } else if (a == QLatin1String("--port") && values(i, 1)) {
            // Port 0 is accepted and later means a free port.
            if (!ReadInt(Args[++i], Setup.Port) || Setup.Port < 0 || Setup.Port > 65535) {
                Error = QStringLiteral("Not a port: ") + Args[i];
                return false;
            }
        } else if (a == QLatin1String("--no-tls")) {
            Setup.Tls = false;
        } else if (a == QLatin1String("--add-user") && values(i, 3)) {
            // Role starts at 0 and ReadInt fills it in; any integer passes here, unlike a
            // project's rights.
            TServiceSetup::TUser u{Args[i + 1], Args[i + 2], 0};
            if (!ReadInt(Args[i + 3], u.Role)) {
                Error = QStringLiteral("Not a role: ") + Args[i + 3];
                return false;
            }
            Setup.Users << u;
            i += 3;
        } else if (a == QLatin1String("--add-project") && values(i, 3)) {
            TServiceSetup::TProject p{Args[i + 1], Args[i + 2], Args[i + 3]};
            i += 3;
            // The optional RIGHTS is the next argument when it does not start with "--".
            // "--add-project a P b 3" gives Rights 3, while "--add-project a P b --no-tls" keeps 2
            // and reads --no-tls next.
            if (i + 1 < Args.size() && !IsOption(Args[i + 1])) {
                const QString& code = Args[++i];
                // Only the codes listed in kRightsCodes pass.
                if (!ReadInt(code, p.Rights) || std::find(std::begin(kRightsCodes), std::end(kRightsCodes), p.Rights)
                                                    == std::end(kRightsCodes)) {
                    Error = QStringLiteral("Not a project role code: ") + code;
                    return false;
                }
            }
            Setup.Projects << p;
        } else {
            // Stray values land here, and so does an option lacking any of its values.
            Error = QStringLiteral("Unknown or incomplete option: ") + a;
            return false;
        }
    }
    // --data is the only required option, and it may come anywhere on the line.
    if (Setup.Data.isEmpty()) {
        Error = QStringLiteral("--data DIR is missing");
        return false;
    }
    return true;
}

QStringList ApplyServiceSetup(TCloudService& Service, const TServiceSetup& Setup)
{
    QStringList lines;
    for (const TServiceSetup::TUser& u : Setup.Users) {
        // A known e-mail is kept as it is, password and role included, because AddUser raises on a
        // known e-mail.
        const QJsonObject known = FindByEmail(Service.State().value(QStringLiteral("users")).toArray(), u.Email);
        if (!known.isEmpty()) {
            lines << QStringLiteral("User %1 kept (id %2)").arg(u.Email).arg(known.value(QStringLiteral("ID")).toInt());
            continue;
        }
        const int id = Service.AddUser(u.Email, u.Password, u.Role);
        lines << QStringLiteral("User %1 added (id %2, role %3)").arg(u.Email).arg(id).arg(u.Role);
    }
    for (const TServiceSetup::TProject& p : Setup.Projects) {
        // State is read afresh for each project, so a project added by an earlier entry is found
        // again.
        const QJsonObject state = Service.State();
        const QJsonArray users = state.value(QStringLiteral("users")).toArray();
        const QJsonObject owner = FindByEmail(users, p.Owner);
        const QJsonObject member = FindByEmail(users, p.Member);
        if (owner.isEmpty() || member.isEmpty())
            throw Exception(QStringLiteral("No such user: ") + (owner.isEmpty() ? p.Owner : p.Member));
        const int ownerID = owner.value(QStringLiteral("ID")).toInt();
        const int memberID = member.value(QStringLiteral("ID")).toInt();
        int id = 0;
        int rights = 0;
        // The first project with this owner id and name is taken. rights stays 0 when the member
        // is not listed, and 0 is never an accepted code, so such a member always joins below.
        for (const auto v : state.value(QStringLiteral("projects")).toArray()) {
            const QJsonObject o = v.toObject();
            if (o.value(QStringLiteral("ownerID")).toInt() != ownerID || o.value(QStringLiteral("Name")).toString() != p.Name)
                continue;
            id = o.value(QStringLiteral("id")).toInt();
            for (const auto m : o.value(QStringLiteral("members")).toArray())
                if (m.toObject().value(QStringLiteral("userID")).toInt() == memberID)
                    rights = m.toObject().value(QStringLiteral("options")).toInt();
            break;
        }
        if (id == 0) {
            id = Service.AddProject(p.Owner, p.Name);
            lines << QStringLiteral("Project %1 added (id %2)").arg(p.Name).arg(id);
        }
        // An owner named as its own member only makes sure the project exists.
        if (memberID == ownerID)
            continue;
        if (rights == p.Rights) {
            lines << QStringLiteral("%1 kept in project %2 (rights %3)").arg(p.Member, p.Name).arg(rights);
            continue;
        }
        // A changed code goes to AddProjectMember too, with the new rights.
        Service.AddProjectMember(id, p.Member, p.Rights);
        lines << QStringLiteral("%1 joins project %2 (rights %3)").arg(p.Member, p.Name).arg(p.Rights);
    }
    return lines;
}
