// The local cloud service, run by hand: zentavo-cloud-service --data DIR [--port N] [--no-tls]
// [--add-user EMAIL PASSWORD ROLE]... [--add-project OWNER NAME MEMBER [RIGHTS]]... Listens on
// 127.0.0.1 only. The member of an added project finds it through a "project added" message.
#include "tools/cloud-service/CloudService.h"
#include "tools/cloud-service/ServiceOptions.h"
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

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    TServiceSetup setup;
    QString error;
    if (!ParseServiceArguments(app.arguments().mid(1), setup, error)) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(error), qPrintable(ServiceUsage()));
        return 2;
    }
    try {
        if (!QDir().mkpath(setup.Data))
            throw Exception(QStringLiteral("Cannot create ") + setup.Data);
        const QString folder = QFileInfo(setup.Data).absoluteFilePath();
        std::shared_ptr<TestCertificates> certificates;
        if (setup.Tls) {
            certificates = TestCertificates::Load(folder);
            if (!certificates) {
                certificates = TestCertificates::Generate();
                certificates->Save(folder);
            }
        }
        TCloudService service(setup.Tls, QDir(folder).filePath(QStringLiteral("cloud-service.json")), certificates);
        // Run by hand the service keeps no log of requests and their bodies.
        service.SetLogRequests(false);
        for (const QString& line : ApplyServiceSetup(service, setup))
            std::printf("%s\n", qPrintable(line));
        service.SetVerbose(true);
        service.Start(setup.Port);
        std::printf("Cloud service on %s\nLines for Zentavo's settings.xml:\n%s", qPrintable(service.URL()),
                    qPrintable(service.SettingsLines(setup.Tls ? TestCertificates::CAFileName(folder) : QString())));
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
