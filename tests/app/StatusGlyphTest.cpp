// A click on the project panel's cloud status glyph: an open cell editor is committed first, the
// selected project is synchronised in full, and a click that cannot synchronise says why.

#include "MainFormServiceFixture.h"

#include "app/mainwindow/HourTable.h"
#include "app/projects/ProjectPage.h"
#include "app/projects/ProjectPanel.h"
#include "controls/Indicator.h"
#include "grid/FloatGrid.h"
#include "model/Activities.h"
#include "platform/core/DateTime.h"
#include "tests/common/KeyInput.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

void Type(QWidget* w, const QString& Text)
{
    for (QChar ch : Text)
        SendKey(w, ch == u' ' ? Qt::Key_Space : Qt::Key_A, Qt::NoModifier, QString(ch));
}

class StatusGlyphTest : public MainFormServiceTest
{
protected:
    void SetUp() override
    {
        MainFormServiceTest::SetUp();
        shared = service->AddProject(QStringLiteral("a@example.com"), QStringLiteral("Shared"));
        project = root->Projects()->Add();
        project->SetName(QStringLiteral("Shared"));
        project->SetdbID(shared);
        TZentavoActivity* a = project->Activities()->Add(true);
        a->SetStartTime(46000.25);
        a->SetEndTime(46000.5);
        a->SetDescription(QStringLiteral("Drawn"));
        a->SetModified();
        {
            TZentavoCloud cloud;
            ASSERT_EQ(cloud.Synchronize({project}, smFull), 0);
        }
        form->show();
        form->FillProjects(project);
        ASSERT_EQ(form->SelectedProject(), project);
        page = form->ProjectPage();
        table = form->HourTable();
        ASSERT_TRUE(WaitUntil([&] { return table->pgHourTable->RowCount() == 2; }));
        service->ClearRequests();
    }

    void ClickGlyph()
    {
        QLabel* glyph = page->Panel->lbStatus;
        ASSERT_TRUE(glyph->isVisible());
        const QPoint at = glyph->rect().center();
        QMouseEvent press(QEvent::MouseButtonPress, at, glyph->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(glyph, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, glyph->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(glyph, &release);
    }

    // Opens the text editor on the entry's description and types Text into it.
    void TypeDescription(const QString& Text, bool Commit)
    {
        TFloatGrid* g = table->pgHourTable;
        g->FocusCell(g->GetValueIndex(QStringLiteral("Description")), 1);
        SendKey(g, Qt::Key_F2);
        ASSERT_TRUE(g->EditorMode());
        SendKey(g->InplaceEditor(), Qt::Key_A, Qt::ControlModifier);
        Type(g->InplaceEditor(), Text);
        if (Commit)
            SendKey(g->InplaceEditor(), Qt::Key_Return);
    }

    // The full synchronisations of the project that reached the service.
    int GlyphSyncs()
    {
        int n = 0;
        for (const auto& r : service->Requests()) {
            const QJsonObject body = QJsonDocument::fromJson(r.Body).object();
            const QJsonArray projects = body.value(QStringLiteral("projects")).toArray();
            n += r.Method == QStringLiteral("Retrieve") && body.value(QStringLiteral("mode")).toInt() == smFull
                 && projects.size() == 1 && projects[0].toObject().value(QStringLiteral("ID")).toInt() == shared;
        }
        return n;
    }

    QStringList ServiceTexts()
    {
        QStringList texts;
        for (const auto v : service->State().value(QStringLiteral("projects")).toArray())
            if (v.toObject().value(QStringLiteral("id")).toInt() == shared)
                for (const auto a : v.toObject().value(QStringLiteral("activities")).toArray())
                    texts << a.toObject().value(QStringLiteral("description")).toString();
        return texts;
    }

    QString StatusText() { return page->Panel->lbCloudStatus->text(); }

    int shared = 0;
    TZentavoProject* project = nullptr;
    TProjectPage* page = nullptr;
    THourTable* table = nullptr;
};

// With the editor still open, right after a committed edit, and while another synchronisation
// is under way: the text typed is kept, stored and sent, and the project is synchronised.
TEST_F(StatusGlyphTest, AClickCommitsTheOpenEditorAndSyncsTheProject)
{
    const struct {
        const char* name;
        bool commit;
        bool duringSync;
    } cases[] = {
        {"editor open", false, false},
        {"right after an edit", true, false},
        {"editor open during a sync", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QStringLiteral("Ben design ") + QString::fromLatin1(c.name).section(u' ', -1);
        int running = 0;
        if (c.duringSync) {
            service->CloseGate();
            SetLastFullSyncTime(Now());  // a periodic synchronisation of changes
            TZentavoCloudSynchronize::Create({}, smChanges, form.get(), [&](void*) { ++running; });
            ASSERT_TRUE(WaitUntil([&] { return !service->Requests().isEmpty(); }));
        }
        const int before = GlyphSyncs();
        TypeDescription(text, c.commit);
        ClickGlyph();
        EXPECT_FALSE(table->pgHourTable->EditorMode());
        ASSERT_EQ(project->Activities()->Count(), 1);
        EXPECT_EQ(project->Activities()->Items(0)->Description(), text) << "stored before the sync";
        EXPECT_EQ(StatusText(), QStringLiteral("Synchronizing"));
        if (c.duringSync) {
            WaitUntil([] { return false; }, 300);
            service->OpenGate();
            ASSERT_TRUE(WaitUntil([&] { return running == 1; }));
        }
        ASSERT_TRUE(WaitUntil([&] { return GlyphSyncs() == before + 1 && !page->SyncIndicatorActive(); }));
        EXPECT_EQ(ServiceTexts(), QStringList{text});
        ASSERT_EQ(project->Activities()->Count(), 1);
        EXPECT_EQ(project->Activities()->Items(0)->Description(), text);
        EXPECT_EQ(project->Activities()->Items(0)->Modified(), msUnchanged);
        EXPECT_TRUE(StatusText().contains(QStringLiteral("(last sync: "))) << StatusText().toStdString();
        ASSERT_TRUE(WaitUntil([&] { return table->pgHourTable->RowCount() == 2; }));
        EXPECT_EQ(table->pgHourTable->GetValueAsString(QStringLiteral("Description"), 1), text);
    }
}

// A click that cannot synchronise says why in the status line, and keeps saying it while
// nothing has changed; a synchronisation that fails says so too.
TEST_F(StatusGlyphTest, AClickThatCannotSyncSaysWhy)
{
    const struct {
        TZentavoConnectionMode mode;
        const char* text;
    } cases[] = {
        {cmDisconnected, "Not synchronized: Zentavo is not connected to cloud, please connect in the cloud menu"},
        {cmDisconnectedByError, "Not synchronized: the cloud sign-in failed, please connect again in the cloud menu"},
    };
    for (const auto& c : cases) {
        root->SetCloudConnectionMode(c.mode);
        page->ShowCloudStatus();
        ClickGlyph();
        EXPECT_EQ(StatusText(), QString::fromLatin1(c.text));
        // The periodic refresh of the line keeps it.
        page->ShowCloudStatus();
        EXPECT_EQ(StatusText(), QString::fromLatin1(c.text));
    }
    WaitUntil([] { return false; }, 300);
    EXPECT_EQ(Count(QStringLiteral("Retrieve")), 0);

    root->SetCloudConnectionMode(cmConnected);
    page->ShowCloudStatus();
    EXPECT_FALSE(StatusText().startsWith(QStringLiteral("Not synchronized"))) << StatusText().toStdString();

    service->SetMaintenance(true);
    ClickGlyph();
    ASSERT_TRUE(WaitUntil([&] { return Count(QStringLiteral("Retrieve")) == 1 && !page->SyncIndicatorActive(); }));
    EXPECT_EQ(StatusText(), QStringLiteral("Synchronization failed: Cloud server in maintenance, please try later..."));
    page->ShowCloudStatus();
    EXPECT_EQ(StatusText(), QStringLiteral("Synchronization failed: Cloud server in maintenance, please try later..."));
    service->SetMaintenance(false);
    ClickGlyph();
    ASSERT_TRUE(WaitUntil([&] { return Count(QStringLiteral("Retrieve")) == 2 && !page->SyncIndicatorActive(); }));
    EXPECT_TRUE(StatusText().contains(QStringLiteral("(last sync: "))) << StatusText().toStdString();
}

}  // namespace
