// The local cloud service, run by hand: zentavo-cloud-service --data DIR [--port N]
// [--add-user EMAIL PASSWORD ROLE] [--add-project OWNER NAME MEMBER] [--no-tls]. Listens on 127.0.0.1
// only. The member of an added project finds it through a "project added" message.
#include "tools/cloud-service/CloudService.h"
#include "tools/cloud-service/TestCertificates.h"

#include "platform/core/Exception.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t gStop = 0;

void OnSignal(int)
{
    gStop = 1;
}

int Usage()
{
    std::fprintf(stderr, "Usage: zentavo-cloud-service --data DIR [--port N] [--add-user EMAIL PASSWORD ROLE] "
                         "[--add-project OWNER NAME MEMBER] [--no-tls]\n");
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString data;
    int port = 0;
    bool tls = true;
    QStringList addUser;
    QStringList addProject;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--data") && i + 1 < args.size())
            data = args[++i];
        else if (a == QLatin1String("--port") && i + 1 < args.size())
            port = args[++i].toInt();
        else if (a == QLatin1String("--no-tls"))
            tls = false;
        else if (a == QLatin1String("--add-user") && i + 3 < args.size())
            addUser = args.mid(i + 1, 3), i += 3;
        else if (a == QLatin1String("--add-project") && i + 3 < args.size())
            addProject = args.mid(i + 1, 3), i += 3;
        else
            return Usage();
    }
    if (data.isEmpty() || port < 0 || port > 65535)
        return Usage();
    try {
        if (!QDir().mkpath(data))
            throw Exception(QStringLiteral("Cannot create ") + data);
        const QString folder = QFileInfo(data).absoluteFilePath();
        std::shared_ptr<TestCertificates> certificates;
        if (tls) {
            certificates = TestCertificates::Load(folder);
            if (!certificates) {
                certificates = TestCertificates::Generate();
                certificates->Save(folder);
            }
        }
        TCloudService service(tls, QDir(folder).filePath(QStringLiteral("cloud-service.json")), certificates);
        // Run by hand the service keeps no log of requests and their bodies.
        service.SetLogRequests(false);
        if (!addUser.isEmpty()) {
            bool ok = false;
            const int role = addUser[2].toInt(&ok);
            if (!ok)
                return Usage();
            const int id = service.AddUser(addUser[0], addUser[1], role);
            std::printf("User %s added (id %d, role %d)\n", qPrintable(addUser[0]), id, role);
        }
        if (!addProject.isEmpty()) {
            const int id = service.AddProject(addProject[0], addProject[1]);
            service.AddProjectMember(id, addProject[2], 0);
            std::printf("Project %s added (id %d)\n", qPrintable(addProject[1]), id);
        }
        service.SetVerbose(true);
        service.Start(port);
        std::printf("Cloud service on %s\nLines for Zentavo's settings.xml:\n%s", qPrintable(service.URL()),
                    qPrintable(service.SettingsLines(tls ? TestCertificates::CAFileName(folder) : QString())));
        std::fflush(stdout);
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        while (!gStop) {
            std::fflush(stdout);
            struct timespec ts{0, 200 * 1000 * 1000};
            nanosleep(&ts, nullptr);
        }
        service.Stop();
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
