/*
 * Sizes a dialog to fit its window title and its layout. An application-wide event filter,
 * installed once, fits each top-level QDialog on its first Show. A dynamic property marks fitted
 * dialogs, so a later show, or an earlier FitDialogOnce call, changes nothing.
 */
#include "controls/DialogFit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QPointer>

#include <algorithm>

namespace {

// The title bar's text is taken as the application font in bold, a little larger, and its icon
// and buttons as 150 pixels.
int TitleWidth(const QString& Title)
{
    QFont font = QApplication::font();
    font.setBold(true);
    // Example: a 200-pixel title gives 200 * 115 / 100 + 150 = 380.
    return QFontMetrics(font).horizontalAdvance(Title) * 115 / 100 + 150;
}

class TDialogFitter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::Show && Watched->isWidgetType())
            if (auto* dialog = qobject_cast<QDialog*>(Watched); dialog && dialog->isWindow())
                FitDialogOnce(*dialog);
        // Never consumes the event, so the dialog still handles its own show.
        return false;
    }
};

QPointer<TDialogFitter>& Fitter()
{
    // The QPointer clears when qApp deletes the fitter, which turns fitting off.
    static QPointer<TDialogFitter> fitter;
    return fitter;
}

}  // namespace

void FitDialog(QDialog& Dialog)
{
    QSize size = Dialog.size();
    const int title = TitleWidth(Dialog.windowTitle());
    // Equal minimum and maximum widths mean a fixed width, which is kept. The widened width also
    // becomes the minimum, so the layout cannot shrink it back.
    if (size.width() < title && Dialog.minimumWidth() != Dialog.maximumWidth()) {
        size.setWidth(std::min(title, Dialog.maximumWidth()));
        Dialog.setMinimumWidth(size.width());
    }
    if (QLayout* layout = Dialog.layout()) {
        // Activates the layout first so its hints reflect the current contents.
        layout->activate();
        const bool fixedHeight = Dialog.minimumHeight() == Dialog.maximumHeight();
        if (!fixedHeight && !(layout->expandingDirections() & Qt::Vertical)) {
            const int wanted = layout->hasHeightForWidth() ? layout->totalHeightForWidth(size.width())
                                                           : layout->totalSizeHint().height();
            // The height only ever shrinks, and never below minimumHeight. Example: height 400,
            // wanted 250, minimum 300 gives 300.
            if (wanted > 0 && size.height() > wanted)
                size.setHeight(std::max(wanted, Dialog.minimumHeight()));
        }
    }
    if (size != Dialog.size())
        Dialog.resize(size);
}

void InstallDialogFitting()
{
    if (!Fitter() && qApp) {
        Fitter() = new TDialogFitter(qApp);
        qApp->installEventFilter(Fitter());
    }
}

void FitDialogOnce(QDialog& Dialog)
{
    // Does nothing unless InstallDialogFitting has run.
    if (!Fitter() || Dialog.property("ZentavoDialogFitted").toBool())
        return;
    Dialog.setProperty("ZentavoDialogFitted", true);
    FitDialog(Dialog);
}
