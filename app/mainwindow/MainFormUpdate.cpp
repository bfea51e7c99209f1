// The main window's update check: the checker's set-up, the automatic checks and the notices.

#include "app/mainwindow/MainForm.h"
#include "model/Zentavo.h"
#include "model/ZentavoFolders.h"
#include "platform/core/DateTime.h"
#include "platform/core/Format.h"
#include "storage/TreeFiler.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>

#include <algorithm>

namespace {

// settings.xml's "UpdateURL": Present is false when the file has none.
QString SettingsUpdateURL(bool& Present)
{
    Present = false;
    const QString file = GetSettingsFileName();
    if (!QFileInfo::exists(file))
        return QString();
    auto settings = TTreeFilerNode::Create();
    if (!settings->LoadFromXML(file) || !settings->FindNode(QStringLiteral("UpdateURL")))
        return QString();
    Present = true;
    return settings->ReadString(QStringLiteral("UpdateURL"), QString()).trimmed();
}

}  // namespace

void TZentavoMainForm::StartUpdateChecks()
{
    bool present = false;
    const QString url = SettingsUpdateURL(present);
    fAutoUpdateCheck = !present || !url.isEmpty();
    if (!fAutoUpdateCheck)
        return;
    // The first idle moment: once the event loop runs.
    QTimer::singleShot(0, this, [this] {
        LastUpdateCheckTime = Now();
        RunUpdateCheck(TUpdateOptions{uoInstallSilent});
    });
}

void TZentavoMainForm::RunUpdateCheck(TUpdateOptions Options)
{
    if (!fUpdate) {
        fUpdate = std::make_unique<TUpdate>();
        fUpdate->SoftwareKey = QStringLiteral("ZTAV1");
        fUpdate->ConfigFile = QDir(GetSettingsFolder()).filePath(QStringLiteral("Updater.xml"));
        fUpdate->UsePHPDownload = true;
        bool present = false;
        const QString url = SettingsUpdateURL(present);
        if (present)
            fUpdate->SoftwareURL = url;
        fUpdate->OnUpdateAvailable = [this](void*, const QString& Info, const QString&, bool& OpenDialog) {
            UpdateAvailable(Info, GetZentavo()->CloudConnectionAllowed());
            OpenDialog = false;  // the update bar and the balloon tell it
        };
        fUpdate->OnComplete = [this](void*) { UpdateComplete(true); };
    }
    fUpdate->UserType = TUpdateUserType(std::clamp(UpdateUser, 0, 2));
    // The bar's "Install" shows the download's progress in the bar.
    if (Options.Contains(uoDownload))
        fUpdate->OnProgress = [this](void*, int Progress) {
            lblUpdate->setText(Format(UpdateText(12008), {Progress / 10}));
        };
    else
        fUpdate->OnProgress = nullptr;
    fUpdate->Execute(Options);
}
