/*
 * Keeps one "Please wait" dialog with a marquee bar, created on first use and shown and hidden
 * through a nesting count stored in its Tag. Each show disables the registered main window, and
 * the hide that brings the count to zero or below enables it again. The dialog centres itself on
 * the main window's frame, or on its screen, every time it is shown. TZTAVRestWaitUI passes the
 * REST queue's wait hooks on to these free functions. It pushes a wait cursor only when none is
 * active and counts its pushes, so that RestoreCursor pops only its own.
 */
#include "cloud/ui/WaitDialog.h"

#include "controls/VistaProBar.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace {

// A QPointer, so a main window that has been destroyed reads as null instead of dangling.
QPointer<QWidget> gMainWindow;
TZTAVWaitDialog* gDialog = nullptr;

} // namespace

TZTAVWaitDialog::TZTAVWaitDialog(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("Please wait..."));
    setFixedSize(397, 73);
    fLabel = new QLabel(QStringLiteral("Waiting for active sync to complete"), this);
    fLabel->move(16, 16);
    fLabel->adjustSize();
    fBar = new TVistaProBar(this);
    fBar->SetMarquee(true);
    // bottom() is the label's last row, so the +1 gives the first row below it; the bar then
    // starts 10 pixels lower.
    const int top = fLabel->geometry().bottom() + 1 + 10;
    // Same left edge and height as the label, with a 20-pixel margin on the right.
    fBar->setGeometry(fLabel->x(), top, width() - 20 - fLabel->x(), fLabel->height());
}

void TZTAVWaitDialog::showEvent(QShowEvent* Event)
{
    QWidget* main = gMainWindow ? gMainWindow.data() : nullptr;
    // Falls back from the main window's frame to the dialog's screen, then to the dialog's own
    // rectangle.
    const QRect area = main ? main->frameGeometry()
                            : (screen() ? screen()->availableGeometry() : QRect(0, 0, width(), height()));
    move(area.center() - rect().center());
    QDialog::showEvent(Event);
}

void TZTAVWaitDialog::AsyncShowModal()
{
    // The zero-delay timer lets the caller return before exec starts its nested event loop.
    QTimer::singleShot(0, this, [this] { ShowModal(); });
}

void TZTAVWaitDialog::ShowModal()
{
    exec();
}

void SetWaitDialogMainWindow(QWidget* Window)
{
    gMainWindow = Window;
}

TZTAVWaitDialog* WaitDialog()
{
    return gDialog;
}

void ShowWaitDialog()
{
    if (!gDialog)
        gDialog = new TZTAVWaitDialog(nullptr);
    if (gMainWindow)
        gMainWindow->setEnabled(false);
    // The count goes up on every call, so each show needs a matching HideWaitDialog.
    gDialog->SetTag(gDialog->Tag() + 1);
    gDialog->show();
}

void HideWaitDialog()
{
    if (!gDialog)
        return;
    gDialog->SetTag(gDialog->Tag() - 1);
    // Hides only when the count drops to zero or below, so inner hides leave the dialog up.
    if (gDialog->Tag() <= 0) {
        if (gMainWindow)
            gMainWindow->setEnabled(true);
        gDialog->hide();
    }
}

void FreeWaitDialog()
{
    delete gDialog;
    gDialog = nullptr;
}

void TZTAVRestWaitUI::SetHourglass()
{
    const QCursor* current = QApplication::overrideCursor();
    // Pushes only when no wait cursor is already on top, so repeated calls do not stack overrides.
    if (!current || current->shape() != Qt::WaitCursor) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++fPushed;
    }
}

void TZTAVRestWaitUI::RestoreCursor()
{
    // Pops only as many overrides as this object pushed.
    if (fPushed > 0) {
        QApplication::restoreOverrideCursor();
        --fPushed;
    }
}

void TZTAVRestWaitUI::ShowWaitDialog()
{
    ::ShowWaitDialog();
}

void TZTAVRestWaitUI::HideWaitDialog()
{
    ::HideWaitDialog();
}
