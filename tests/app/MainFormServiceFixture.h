#pragma once

#include "../cloud/CloudTestService.h"
#include "RecordingUI.h"
#include "ScratchFolders.h"
#include "app/Startup.h"
#include "app/mainwindow/MainForm.h"
#include "cloud/sync/ZentavoCloud.h"
#include "model/CloudInterface.h"
#include "model/Zentavo.h"
#include "model/ZentavoFolders.h"
#include "platform/core/CountingTimer.h"

#include <QTimer>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// The main window on the fixture data file, signed in as a@example.com at the local cloud service.
class MainFormServiceTest : public CloudServiceTest
{
protected:
    void SetUp() override
    {
        CloudServiceTest::SetUp();
        // Frees any model left from an earlier test, so the form loads the copied file into a
        // fresh one.
        FreeZentavo();
        ZentavoStartupSettings();
        Data = UseScratchFolders(Dir);
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZENTAVO_TEST_DATA) + "/app/ZentavoData.xml",
                                QDir(Data).filePath("ZentavoData.xml")));
        // QFile::copy keeps the source's permissions, so the copy is made owner-writable for later
        // saves.
        QFile::setPermissions(QDir(Data).filePath("ZentavoData.xml"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        SetCloudURL(service->URL());
        SetCloudAuthOverride(QString(), QString());
        SetCloudVersion(QStringLiteral("2.0.0"));
        InstallCloudLink();
        userA = service->AddUser(QStringLiteral("a@example.com"), QStringLiteral("secretA"), 1, 0, QStringLiteral("Anna"));
        // Created only after the cloud URL, link and user exist, so the form starts against the
        // prepared service.
        form = std::make_unique<TZentavoMainForm>(Data, &UI);
        ASSERT_FALSE(form->LoadFailTerminated());
        // No start-up or periodic sync of its own: the tests queue what they check.
        form->tmStartup->Stop();
        form->tmCloud->stop();
        form->Timer1->stop();
        root = GetZentavo();
        root->SetCloudEmail(QStringLiteral("a@example.com"));
        root->SetCloudPassword(QStringLiteral("secretA"));
        root->SetCloudConnectionMode(cmConnected);
        // SetUp stops here unless validating these credentials returns 0.
        ASSERT_EQ(TZentavoCloud::Validate(QStringLiteral("a@example.com"), QStringLiteral("secretA")), 0);
    }
    void TearDown() override
    {
        // The form goes first, before the link factory is cleared and the service is torn down.
        form.reset();
        SetCloudLinkFactory(nullptr);
        CloudServiceTest::TearDown();
        FreeZentavo();
        ClearCloudAccount();
        SetCloudDataFolder(QString());
        SetLastFullSyncTime(0);
        SetLastSyncResult(0);
        ResetFolderEnvironment();
    }

    QJsonObject LastBody(const QString& Method)
    {
        // Walks from the newest request back, so the latest call wins. If none matches, or its
        // body is not a JSON object, the result is an empty object.
        const auto requests = service->Requests();
        for (int i = requests.size() - 1; i >= 0; --i)
            if (requests[i].Method == Method)
                return QJsonDocument::fromJson(requests[i].Body).object();
        return {};
    }
    int Count(const QString& Method)
    {
        int n = 0;
        for (const auto& r : service->Requests())
            n += r.Method == Method;
        return n;
    }

    QTemporaryDir Dir;
    QString Data;
    TRecordingUI UI;
    std::unique_ptr<TZentavoMainForm> form;
    TZentavo* root = nullptr;
    int userA = 0;
};
