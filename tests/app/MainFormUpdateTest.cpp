// The main window's update checks follow settings.xml's "UpdateURL".

#include "app/mainwindow/MainForm.h"

#include "../model/RootFixture.h"
#include "RecordingUI.h"
#include "ScratchFolders.h"
#include "app/Startup.h"
#include "app/services/Update.h"
#include "app/services/VelqorDownload.h"
#include "../common/TestHttpsServer.h"
#include "tools/cloud-service/TestCertificates.h"
#include "model/ZentavoFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class MainFormUpdateTest : public RootTest
{
protected:
    void SetUp() override
    {
        RootTest::SetUp();
        ZentavoStartupSettings();
        Data = UseScratchFolders(Dir);
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZENTAVO_TEST_DATA) + "/app/ZentavoData.xml",
                                QDir(Data).filePath("ZentavoData.xml")));
        QFile::setPermissions(QDir(Data).filePath("ZentavoData.xml"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    void TearDown() override
    {
        form.reset();
        ResetFolderEnvironment();
        RootTest::TearDown();
    }
    void WriteSettings(const QByteArray& UpdateURL)
    {
        QFile f(GetSettingsFileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<NODE>\n  <UpdateURL>" + UpdateURL + "</UpdateURL>\n</NODE>\n");
    }
    void Start()
    {
        form = std::make_unique<TZentavoMainForm>(Data, &UI);
        ASSERT_FALSE(form->LoadFailTerminated());
        form->StartUpdateChecks();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    QTemporaryDir Dir;
    QString Data;
    TRecordingUI UI;
    std::unique_ptr<TZentavoMainForm> form;
};

TEST_F(MainFormUpdateTest, EmptyUpdateURLTurnsTheAutomaticCheckOff)
{
    WriteSettings("");
    Start();
    EXPECT_EQ(form->Updater(), nullptr);
}

TEST_F(MainFormUpdateTest, UpdateURLReplacesTheProductSite)
{
    // Nothing listens there: the check fails at once and shows nothing.
    WriteSettings("https://127.0.0.1:1/software.xml");
    Start();
    ASSERT_NE(form->Updater(), nullptr);
    EXPECT_EQ(form->Updater()->SoftwareURL, "https://127.0.0.1:1/software.xml");
    EXPECT_EQ(form->Updater()->SoftwareKey, "ZTAV1");
    EXPECT_TRUE(form->Updater()->UsePHPDownload);
    EXPECT_TRUE(form->Updater()->ConfigFile.endsWith("/Updater.xml"));
    ASSERT_TRUE(form->Updater()->WaitForCheck(180000));
    for (int i = 0; i < 5; ++i)
        CheckSynchronize(10);
    EXPECT_EQ(form->Updater()->UpdateResult, urErrorNoInternet);
    EXPECT_FALSE(form->UpdateBarVisible());
}

TEST_F(MainFormUpdateTest, FirstIdleMomentAndThenHourly)
{
    std::shared_ptr<TestCertificates> certificates = TestCertificates::Generate();
    TTestHttpsServer server(certificates);
    server.Start();
    const QString ca = Dir.filePath("ca.pem");
    QFile f(ca);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(certificates->CAPem());
    f.close();
    TVelqorDownload::SetCAFile(ca);
    // One transport: one request per check (the index is missing, so each check ends there).
    TVelqorDownload::SetTransportCode(TVelqorDownload::tcURLMoniker, false);
    WriteSettings(server.URL("/software.xml").toUtf8());
    Start();
    ASSERT_NE(form->Updater(), nullptr);
    // The check runs at idle priority: on a busy machine it takes its time.
    EXPECT_TRUE(server.WaitForRequests(1, 180000));
    ASSERT_TRUE(form->Updater()->WaitForCheck(180000));
    EXPECT_EQ(server.Requests(), QStringList{"/software.xml"});
    // Within the hour the refresher asks nothing; after it, once more.
    form->tmRefresherTimer();
    ASSERT_TRUE(form->Updater()->WaitForCheck(180000));
    EXPECT_EQ(server.Requests().size(), 1);
    form->LastUpdateCheckTime = Now() - 1.0 / 24 - 1.0 / 86400;
    form->tmRefresherTimer();
    EXPECT_TRUE(server.WaitForRequests(2, 180000));
    ASSERT_TRUE(form->Updater()->WaitForCheck(180000));
    EXPECT_EQ(server.Requests(), (QStringList{"/software.xml", "/software.xml"}));
    form.reset();
    TVelqorDownload::SetCAFile(QString());
    TVelqorDownload::SetTransportCode(TVelqorDownload::tcNone, false);
}

}  // namespace
