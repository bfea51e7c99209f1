// Requests to the local cloud service, answered as its HTTP handler does, against a seeded
// account: two groups, a user of every role, a project shared with every right, entries and tasks.
//
// Input: up to kMaxRequests requests separated by a line "%%". A request's first line is the
// caller (one digit: a seeded user whose "email" and "hash" are put into a JSON object body and
// who is the Basic user of a GET; any other character sends the body as it is) followed by the
// query ("Retrieve&gz"; "ServerTime" is a GET); the rest of the request is the body.
// After each input the account must still be whole: addresses unique, every project owned.
#include "FuzzSupport.h"

#include "cloud/rest/CloudAuth.h"
#include "tools/cloud-service/CloudService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

constexpr int kMaxRequests = 8;

struct TSeedUser
{
    const char* Email;
    int Role;
    bool SecondGroup;
};

// Roles: PowerAdmin, Admin, a peer Admin, Normal, Restricted, Readonly; one Normal user of
// another group.
constexpr TSeedUser kUsers[] = {{"power@example.org", 20, false}, {"admin@example.org", 15, false},
                                {"peer@example.org", 15, false},  {"normal@example.org", 10, false},
                                {"restricted@example.org", 5, false}, {"readonly@example.org", 0, false},
                                {"other@example.org", 10, true}};

const QString& Password()
{
    static const QString value = QStringLiteral("pw");
    return value;
}

const QString& Hash()
{
    static const QString value = CloudPasswordHash(Password(), 1);
    return value;
}

void Seed(TCloudService& Service)
{
    const int team = Service.AddGroup(QStringLiteral("Team"));
    const int other = Service.AddGroup(QStringLiteral("Other"));
    for (const TSeedUser& u : kUsers)
        Service.AddUser(QString::fromLatin1(u.Email), Password(), u.Role, u.SecondGroup ? other : team);
    const int shared = Service.AddProject(QStringLiteral("normal@example.org"), QStringLiteral("Garden"));
    // Every right a member can have, and a project of its own for the other group.
    Service.AddProjectMember(shared, QStringLiteral("power@example.org"), 10);
    Service.AddProjectMember(shared, QStringLiteral("admin@example.org"), 2);
    Service.AddProjectMember(shared, QStringLiteral("peer@example.org"), 4);
    Service.AddProjectMember(shared, QStringLiteral("restricted@example.org"), 5);
    Service.AddProjectMember(shared, QStringLiteral("readonly@example.org"), 3);
    Service.AddProject(QStringLiteral("other@example.org"), QStringLiteral("Shed"));
}

// What a request may do to the account, it must leave it whole.
void CheckWhole(TCloudService& Service)
{
    const QJsonObject state = Service.State();
    QSet<QString> emails;
    for (const auto v : state.value(QStringLiteral("users")).toArray()) {
        const QString email = v.toObject().value(QStringLiteral("email")).toString().toLower();
        if (email.isEmpty() || emails.contains(email)) {
            std::fprintf(stderr, "Two accounts share the address \"%s\"\n", qPrintable(email));
            abort();
        }
        emails.insert(email);
    }
    for (const auto v : state.value(QStringLiteral("projects")).toArray()) {
        const QJsonObject p = v.toObject();
        bool owned = false;
        for (const auto m : p.value(QStringLiteral("members")).toArray())
            owned = owned || (m.toObject().value(QStringLiteral("userID")) == p.value(QStringLiteral("ownerID")) &&
                              m.toObject().value(QStringLiteral("options")).toInt() == 1);
        if (!owned) {
            std::fprintf(stderr, "Project %d lost its owner\n", p.value(QStringLiteral("id")).toInt());
            abort();
        }
    }
}

void Send(TCloudService& Service, const QByteArray& Request)
{
    const qsizetype eol = Request.indexOf('\n');
    const QByteArray head = eol < 0 ? Request : Request.left(eol);
    QByteArray body = eol < 0 ? QByteArray() : Request.mid(eol + 1);
    if (head.isEmpty())
        return;
    const int caller = head[0] - '0';
    const bool signedIn = caller >= 0 && caller < int(std::size(kUsers));
    const QString query = QString::fromUtf8(head.mid(1));
    const bool get = query.startsWith(QLatin1String("ServerTime"));
    QString user = CloudDefaultAuthUser(), password = CloudDefaultAuthPassword();
    if (signedIn) {
        const QString email = QString::fromLatin1(kUsers[caller].Email);
        if (get) {
            user = email;
            password = Hash();
        } else if (QJsonDocument doc = QJsonDocument::fromJson(body); doc.isObject()) {
            QJsonObject o = doc.object();
            o[QStringLiteral("email")] = email;
            o[QStringLiteral("hash")] = Hash();
            body = QJsonDocument(o).toJson(QJsonDocument::Compact);
        }
    }
    Service.Answer(get ? QStringLiteral("GET") : QStringLiteral("POST"), query, user, password, body);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzInit(argc, argv, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    TCloudService service(false);
    service.SetLogRequests(false);
    Seed(service);
    const QByteArray input = FuzzBytes(Data, Size);
    int sent = 0;
    qsizetype from = 0;
    while (from <= input.size() && sent < kMaxRequests) {
        qsizetype end = input.indexOf("\n%%\n", from);
        if (end < 0)
            end = input.size();
        Send(service, input.mid(from, end - from));
        ++sent;
        from = end + 4;
    }
    CheckWhole(service);
    return 0;
}
