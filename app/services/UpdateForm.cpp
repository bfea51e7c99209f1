/*
 * Builds the update dialog from a TUpdate's check result and downloads the installer it offers.
 * The free functions turn the result and its PAD tree into texts; the constructor lays out the
 * message panel, the header with three result lines and buttons, the hidden progress panel, and
 * the details memo with the download link, and then calls Fill, which reads those texts and the
 * support and download addresses. Install picks a free file in the update folder and downloads
 * into it through DownloadToFile, with DownloadProgress as the handler that updates the bar and
 * pumps events so the abort button can be pressed. Execute is the entry point: it shows the dialog
 * modally, or installs at once.
 */
#include "app/services/UpdateForm.h"

#include "app/services/VelqorDownload.h"
#include "controls/AeroPanel.h"
#include "controls/KelvoRollUp.h"
#include "grid/GridDialogs.h"
#include "platform/ShellOpen.h"
#include "platform/Window.h"
#include "platform/core/Format.h"
#include "storage/TreeFiler.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Walks every part of Path but the last as a child node and reads the last part as a string of the
// node reached. A null Pad or any missing node gives Default. For example {"Program_Info",
// "Program_Release_Status"} reads Program_Release_Status of Pad's Program_Info node; a one-part
// path reads from Pad itself.
QString PadValue(const TTreeFilerNode* Pad, const QStringList& Path, const QString& Default = QString())
{
    const TTreeFilerNode* node = Pad;
    for (int i = 0; node && i + 1 < Path.size(); ++i)
        node = node->FindNode(Path[i]);
    return node ? node->ReadString(Path.last(), Default) : Default;
}

QLabel* PlainLabel(QWidget* Parent)
{
    auto* label = new QLabel(Parent);
    // Texts from the update server are never read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

}  // namespace

// urNewVersionAvailable gives texts 12011 (program name and PAD version), 12012 (program version)
// and 12013. Every other result, including errors, gives 12014, 12015 (both versions) and 12016.
QStringList UpdateDialogLines(const TUpdate& Update)
{
    if (Update.UpdateResult == urNewVersionAvailable)
        return {Format(UpdateText(12011), {Update.ProgramName, Update.PADVersion()}),
                Format(UpdateText(12012), {Update.EXEVersion()}), UpdateText(12013)};
    return {UpdateText(12014), Format(UpdateText(12015), {Update.EXEVersion(), Update.PADVersion()}), UpdateText(12016)};
}

// Six lines: program version, PAD version with release status, a blank line, the change info (text
// 12007 when the PAD has none), a blank line, and the change text.
QStringList UpdateMemoLines(const TUpdate& Update)
{
    const TTreeFilerNode* pad = Update.PADInfo();
    QString changes = Update.ChangeText();
    // Starts each dash item on its own line: "Fixes: - a - b" becomes "Fixes: \n- a \n- b".
    changes.replace(QStringLiteral("- "), QStringLiteral("\n- "));
    // "Current application version:" runs straight into the version, as it always did.
    return {UpdateText(12005) + Update.EXEVersion(),
            UpdateText(12006) + Update.PADVersion() + QStringLiteral(" - ")
                + PadValue(pad, {QStringLiteral("Program_Info"), QStringLiteral("Program_Release_Status")}),
            QString(),
            PadValue(pad, {QStringLiteral("Program_Info"), QStringLiteral("Program_Change_Info")}, UpdateText(12007)),
            QString(),
            changes};
}

QString UpdateProgressCaption(int Progress)
{
    // Integer division of the per-mille value: 505 gives 50 and 1000 gives 100.
    return Format(UpdateText(12008), {Progress / 10});
}

QString UpdateMessageText(const QString& Text)
{
    // A copy, because QString::replace changes the string in place and Text is const.
    QString text = Text;
    return text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}

TUpdateForm::TUpdateForm(TUpdate& Update, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), fUpdate(Update)
{
    setObjectName(QStringLiteral("UpdateForm"));
    setWindowTitle(Format(UpdateText(12017), {ApplicationTitle()}));
    setWindowIcon(QApplication::windowIcon());
    // The message panel sits above the collapsible section in one column.
    auto* column = new QVBoxLayout(this);

    pnlMessage = new QWidget(this);
    auto* message = new QVBoxLayout(pnlMessage);
    message->setContentsMargins(0, 0, 0, 0);
    lblMessageCaption = PlainLabel(pnlMessage);
    QFont bold = lblMessageCaption->font();
    bold.setBold(true);
    lblMessageCaption->setFont(bold);
    lblMessage = PlainLabel(pnlMessage);
    // Both link labels show plain text, styled as links. Their clicks reach eventFilter, because
    // the dialog is installed as their filter.
    lblMessageLink = new QLabel(pnlMessage);
    lblMessageLink->setObjectName(QStringLiteral("lblMessageLink"));
    lblMessageLink->setTextFormat(Qt::PlainText);
    lblMessageLink->setCursor(Qt::PointingHandCursor);
    lblMessageLink->setStyleSheet(QStringLiteral("color: #0066cc; text-decoration: underline;"));
    lblMessageLink->installEventFilter(this);
    message->addWidget(lblMessageCaption);
    message->addWidget(lblMessage);
    message->addWidget(lblMessageLink);
    // Stays hidden unless Fill finds a message.
    pnlMessage->hide();
    column->addWidget(pnlMessage);

    // The collapsible section: the header with the result lines, the details below it.
    pnlHeader = new QWidget(this);
    auto* section = new QVBoxLayout(pnlHeader);
    section->setContentsMargins(0, 0, 0, 0);
    ruHeader = new TKelvoRollUp(pnlHeader);
    ruHeader->setMinimumHeight(24);
    // "Info" opens and closes the details; the header itself does not resize the dialog.
    ruHeader->SetRollUpEnabled(false);
    section->addWidget(ruHeader);
    // Bound by reference so that each of the three lblLines slots receives its new label.
    for (QLabel*& line : lblLines) {
        line = PlainLabel(pnlHeader);
        section->addWidget(line);
    }
    auto* buttons = new QHBoxLayout;
    btnInstall = new TAeroButton(pnlHeader);
    btnInfo = new TAeroButton(pnlHeader);
    btnClose = new TAeroButton(pnlHeader);
    for (TAeroButton* b : {btnInstall, btnInfo, btnClose}) {
        b->setMinimumSize(110, 26);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    section->addLayout(buttons);
    pnlProgress = new TAeroPanel(pnlHeader);
    pnlProgress->setMinimumHeight(26);
    auto* progress = new QHBoxLayout(pnlProgress);
    progress->setContentsMargins(4, 2, 4, 2);
    pbProgress = new QProgressBar(pnlProgress);
    // The range matches the per-mille values that DownloadProgress passes to setValue.
    pbProgress->setRange(0, 1000);
    pbProgress->setTextVisible(false);
    btnAbort = new QToolButton(pnlProgress);
    btnAbort->setText(QStringLiteral("\u00d7"));
    btnAbort->setToolTip(QStringLiteral("Abort"));
    progress->addWidget(pbProgress, 1);
    progress->addWidget(btnAbort);
    // Shown only once a download reports progress above 0.
    pnlProgress->hide();
    section->addWidget(pnlProgress);
    mmDetails = new QPlainTextEdit(pnlHeader);
    mmDetails->setReadOnly(true);
    mmDetails->setMinimumSize(440, 160);
    section->addWidget(mmDetails);
    lblDownload = new QLabel(pnlHeader);
    lblDownload->setTextFormat(Qt::PlainText);
    lblDownload->setCursor(Qt::PointingHandCursor);
    lblDownload->setStyleSheet(QStringLiteral("color: #0066cc; text-decoration: underline;"));
    lblDownload->installEventFilter(this);
    section->addWidget(lblDownload);
    column->addWidget(pnlHeader);

    // The dialog closes as accepted only when the installer was saved; after a failure it stays
    // open.
    btnInstall->OnClick = [this](QWidget*) {
        if (Install(TUpdateOptions{}))
            accept();
    };
    btnInfo->OnClick = [this](QWidget*) { SetDetailsOpen(!DetailsOpen()); };
    btnClose->OnClick = [this](QWidget*) { reject(); };
    connect(btnAbort, &QToolButton::clicked, this, [this] { PressAbort(); });
    // Fill runs after all widgets exist. The details start closed; Execute opens them for
    // uoShowDetails.
    Fill();
    SetDetailsOpen(false);
}

// A mouse release over either link label opens its address. The event is still passed on to
// QDialog and is not consumed.
bool TUpdateForm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::MouseButtonRelease) {
        if (Watched == lblDownload)
            OpenAddress(fDownloadURL);
        else if (Watched == lblMessageLink)
            OpenAddress(fSupportURL);
    }
    return QDialog::eventFilter(Watched, Event);
}

void TUpdateForm::Fill()
{
    btnInstall->SetCaption(UpdateText(12002));
    btnInfo->SetCaption(UpdateText(12003));
    btnClose->SetCaption(UpdateText(12004));
    ruHeader->SetCaption(windowTitle());
    const QStringList lines = UpdateDialogLines(fUpdate);
    for (int i = 0; i < 3; ++i)
        lblLines[i]->setText(lines.value(i));
    mmDetails->setPlainText(UpdateMemoLines(fUpdate).join(QLatin1Char('\n')));
    const TTreeFilerNode* pad = fUpdate.PADInfo();
    // Support address order: the check's SupportURL, then the PAD's Application_Info_URL, then
    // Company_WebSite_URL. All three may be empty.
    fSupportURL = fUpdate.SupportURL;
    if (fSupportURL.isEmpty())
        fSupportURL = PadValue(pad, {QStringLiteral("Web_Info"), QStringLiteral("Application_URLs"),
                                     QStringLiteral("Application_Info_URL")});
    if (fSupportURL.isEmpty())
        fSupportURL = PadValue(pad, {QStringLiteral("Company_Info"), QStringLiteral("Company_WebSite_URL")});
    fDownloadURL = PadValue(pad, {QStringLiteral("Web_Info"), QStringLiteral("Download_URLs"),
                                  QStringLiteral("Primary_Download_URL")});
    lblDownload->setText(UpdateText(12018) + QLatin1Char(' ') + fDownloadURL);
    // Fill only ever shows the panel; it never hides it again.
    if (!fUpdate.MessageStr.isEmpty()) {
        lblMessageCaption->setText(fUpdate.MessageCaption);
        lblMessage->setText(UpdateMessageText(fUpdate.MessageStr));
        lblMessageLink->setText(fUpdate.MessageURL);
        pnlMessage->show();
    }
    // Installing makes sense only when there is something newer.
    btnInstall->setEnabled(!fDownloadURL.isEmpty());
}

void TUpdateForm::OpenAddress(const QString& URL)
{
    // Server links open only as web addresses.
    const QUrl url(URL);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")))
        ShellOpen(URL);
}

bool TUpdateForm::DetailsOpen() const
{
    // isHidden rather than isVisible, so the answer is right even before the dialog is shown.
    // ProgressVisible and MessageVisible work the same way.
    return !mmDetails->isHidden();
}

void TUpdateForm::SetDetailsOpen(bool Value)
{
    mmDetails->setVisible(Value);
    lblDownload->setVisible(Value);
    // Resizes the dialog to fit, growing or shrinking it as the memo and the link appear or
    // disappear.
    adjustSize();
}

QString TUpdateForm::LineText(int Index) const
{
    // An index outside 0 to 2 gives an empty string.
    return Index >= 0 && Index < 3 ? lblLines[Index]->text() : QString();
}

QString TUpdateForm::MemoText() const
{
    return mmDetails->toPlainText();
}

QString TUpdateForm::ProgressText() const
{
    return pnlProgress->Caption();
}

bool TUpdateForm::ProgressVisible() const
{
    return !pnlProgress->isHidden();
}

bool TUpdateForm::MessageVisible() const
{
    return !pnlMessage->isHidden();
}

QString TUpdateForm::MessageText() const
{
    return lblMessage->text();
}

void TUpdateForm::DownloadProgress(int Progress, const QString& Status, bool& Aborted)
{
    // A status text replaces the window title. Install restores the title afterwards.
    if (!Status.isEmpty())
        setWindowTitle(Status);
    // A progress of 0 or less, such as the -1 of an unknown total, leaves the lines and the bar as
    // they are; events are still pumped and the abort is still checked.
    if (Progress > 0) {
        for (QLabel* line : lblLines)
            line->hide();
        pnlProgress->show();
        pnlProgress->SetCaption(UpdateProgressCaption(Progress));
        pbProgress->setValue(Progress);
        if (fUpdate.OnProgress)
            fUpdate.OnProgress(this, Progress);
    }
    // The download runs on this thread, so pumping events here is what lets a click on btnAbort
    // reach PressAbort during the transfer. Aborted is only ever set here, never cleared.
    QCoreApplication::processEvents();
    if (fAbortPressed)
        Aborted = true;
}

bool TUpdateForm::Install(TUpdateOptions Options)
{
    // Linux has no silent installer switch: the saved package is installed by the user.
    (void)Options;
    const QString folder = UpdateFolder();
    // With no update folder the target stays empty; no download starts and the failure message
    // 12001 follows.
    const QString target = folder.isEmpty() ? QString()
                                            : FreeUpdateFileName(QDir(folder).filePath(InstallerFileName(fDownloadURL)));
    // Install and Close are disabled during the download so neither can run again mid-transfer;
    // Info and the abort button stay usable.
    btnInstall->setEnabled(false);
    btnClose->setEnabled(false);
    fAbortPressed = false;
    // Saved because DownloadProgress may replace the title with status texts.
    const QString caption = windowTitle();
    const bool ok = !target.isEmpty()
                    && TVelqorDownload::DownloadToFile(
                        fDownloadURL, target,
                        [this](void*, int Progress, const QString& Status, bool& Aborted) {
                            DownloadProgress(Progress, Status, Aborted);
                        },
                        this, TVelqorDownload::MaxInstallerSize);
    // The progress panel, the lines, the buttons and the title are restored whether or not the
    // download succeeded.
    setWindowTitle(caption);
    pnlProgress->hide();
    for (QLabel* line : lblLines)
        line->show();
    btnInstall->setEnabled(true);
    btnClose->setEnabled(true);
    if (!ok) {
        // Text 12000 after an abort press, text 12001 for any other failure.
        GridDialogs().ShowMessage(this, UpdateText(fAbortPressed ? 12000 : 12001));
        return false;
    }
    // Never run and never executable: the user installs it with the system's package tools.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Records the saved file and urNewVersionInstall on the update before the message and
    // OnComplete, so both see the final state.
    fUpdate.UpdateFileName = target;
    fUpdate.UpdateResult = urNewVersionInstall;
    GridDialogs().ShowMessage(this, Format("The update was saved as %s. Install it with your system's package tools, "
                                           "then restart Zentavo.",
                                           {target}));
    // Opens the folder that holds the saved file, not the file itself.
    ShellOpen(QFileInfo(target).absolutePath());
    if (fUpdate.OnComplete)
        fUpdate.OnComplete(this);
    return true;
}

int TUpdateForm::Execute(TUpdate& Update, TUpdateOptions Options)
{
    // The form lives on the stack and is destroyed when Execute returns.
    TUpdateForm form(Update, QApplication::activeWindow());
    if (Options.Contains(uoShowDetails))
        form.SetDetailsOpen(true);
    // With uoDownload the dialog is never shown modally; the result is Accepted exactly when
    // Install saved the file.
    if (Options.Contains(uoDownload))
        return form.Install(Options) ? QDialog::Accepted : QDialog::Rejected;
    return form.exec();
}
