/*
 * Implements the grid's interactive dialogs: message boxes, input queries, file and folder
 * choices, and a delayed progress window with a Cancel button. GridDialogs() answers the object
 * installed by SetGridDialogs, or the built-in interactive one when none is installed. Every
 * message box goes through Ask, which turns CR line breaks into newlines, shows the text as plain
 * selectable text and treats a box closed without a button as its escape button's answer. A
 * progress object starts its clock when it is made, and its window appears only at a later Step
 * once the delay has passed. While it shows, it pumps events at most every 50 ms, and Hide or
 * destruction deletes it for good.
 */
#include "grid/GridDialogs.h"

#include "platform/BrowseURL.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include <algorithm>

namespace {

// The fallback that GridDialogs answers while gCurrent is null; gCurrent is never owned or deleted
// here.
TGridDialogs gInteractive;
TGridDialogs* gCurrent = nullptr;

// Message texts use CR for line breaks.
QString Lines(const QString& text)
{
    QString t = text;
    // The CRLF pair is replaced first so that it becomes one line break; doing the lone CR first
    // would give two.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

// Names and file names in the text show as written, never as markup.
QMessageBox::StandardButton Ask(QWidget* Parent, QMessageBox::Icon Icon, const QString& Text,
                                QMessageBox::StandardButtons Buttons,
                                QMessageBox::StandardButton Default = QMessageBox::NoButton)
{
    QMessageBox box(Icon, QString(), Lines(Text), Buttons, Parent);
    box.setTextFormat(Qt::PlainText);
    // A name, a file or an address in the text can be copied from it.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.setDefaultButton(Default);
    box.exec();
    // A box closed without pressing a button reports NoButton here; a box without an escape button
    // then still answers NoButton.
    const auto answer = box.standardButton(box.clickedButton());
    // Closing the box is its escape button's answer.
    return answer != QMessageBox::NoButton ? answer : box.standardButton(box.escapeButton());
}

}  // namespace

bool BrowseURLOrTell(QWidget* Parent, const QString& URL, bool NewWindow, const QString& Login)
{
    // The warning is shown only when the browser fails, and it shows the address alone, never
    // Login.
    if (BrowseURLWithLogin(URL, Login, NewWindow))
        return true;
    QString address = URL.trimmed();
    // Exported files are handed over in double quotes.
    if (address.size() >= 2 && address.startsWith(QLatin1Char('"')) && address.endsWith(QLatin1Char('"')))
        address = address.mid(1, address.size() - 2);
    GridDialogs().ShowWarning(Parent, QStringLiteral("No web browser could open this address:\r\n\r\n") + address);
    return false;
}

TGridDialogs& GridDialogs()
{
    return gCurrent ? *gCurrent : gInteractive;
}

TGridDialogs* SetGridDialogs(TGridDialogs* Dialogs)
{
    // Returning the previous pointer lets a caller restore it: old = SetGridDialogs(&fake); …;
    // SetGridDialogs(old).
    TGridDialogs* old = gCurrent;
    gCurrent = Dialogs;
    return old;
}

TGridDialogs::TAnswer TGridDialogs::AskYesNoCancel(QWidget* Parent, const QString& Text)
{
    const auto b = Ask(Parent, QMessageBox::Question, Text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                       QMessageBox::Yes);
    // Any answer other than Yes or No, including NoButton from a closed box, becomes gaCancel.
    return b == QMessageBox::Yes ? gaYes : b == QMessageBox::No ? gaNo : gaCancel;
}

TGridDialogs::TAnswer TGridDialogs::AskYesNo(QWidget* Parent, const QString& Text, TAnswer Default)
{
    const auto b = Ask(Parent, QMessageBox::Question, Text, QMessageBox::Yes | QMessageBox::No,
                       Default == gaNo ? QMessageBox::No : QMessageBox::Yes);
    // Any answer other than Yes, including NoButton, becomes gaNo.
    return b == QMessageBox::Yes ? gaYes : gaNo;
}

TGridDialogs::TAnswer TGridDialogs::AskOkCancel(QWidget* Parent, const QString& Text)
{
    const auto b = Ask(Parent, QMessageBox::Question, Text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    return b == QMessageBox::Ok ? gaYes : gaCancel;
}

bool TGridDialogs::InputMasked(QWidget* Parent, const QString& Caption, const QString& Prompt, QString& Value)
{
    bool ok = false;
    // On cancel, Value keeps its proposal; Password mode only hides the echo and does not change
    // what is returned.
    const QString answer = QInputDialog::getText(Parent, Caption, Prompt, QLineEdit::Password, Value, &ok);
    if (ok)
        Value = answer;
    return ok;
}

void TGridDialogs::ShowMessage(QWidget* Parent, const QString& Text)
{
    Ask(Parent, QMessageBox::Information, Text, QMessageBox::Ok);
}

void TGridDialogs::ShowWarning(QWidget* Parent, const QString& Text)
{
    Ask(Parent, QMessageBox::Warning, Text, QMessageBox::Ok);
}

bool TGridDialogs::InputQuery(QWidget* Parent, const QString& Caption, const QString& Prompt, QString& Value)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(Parent, Caption, Prompt, QLineEdit::Normal, Value, &ok);
    if (ok)
        Value = answer;
    return ok;
}

bool TGridDialogs::InputQueryFields(QWidget* Parent, const QString& Caption, const QStringList& Prompts,
                                    QStringList& Values)
{
    QDialog dialog(Parent);
    dialog.setWindowTitle(Caption);
    auto* form = new QFormLayout(&dialog);
    QList<QLineEdit*> edits;
    // Values.value(i) gives an empty proposal when Values is shorter than Prompts.
    for (int i = 0; i < Prompts.size(); ++i)
    {
        auto* edit = new QLineEdit(Values.value(i), &dialog);
        edit->setMinimumWidth(260);
        form->addRow(Prompts[i], edit);
        edits << edit;
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // On cancel, Values is left exactly as it came in.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // On OK, Values holds one answer per prompt; extra proposals beyond the prompts are dropped.
    Values.clear();
    for (QLineEdit* e : edits)
        Values << e->text();
    return true;
}

bool TGridDialogs::SaveFileName(QWidget* Parent, const QString& Title, const QStringList& Filters,
                                QString& FileName, int& FilterIndex)
{
    // An index outside the list starts the dialog with no preselected filter.
    QString selected = FilterIndex >= 0 && FilterIndex < Filters.size() ? Filters[FilterIndex] : QString();
    const QString name =
        QFileDialog::getSaveFileName(Parent, Title, FileName, Filters.join(QLatin1String(";;")), &selected);
    // An empty name means cancelled; FileName and FilterIndex keep their values.
    if (name.isEmpty())
        return false;
    FileName = name;
    // With Filters {"A (*.a)", "B (*.b)"} and B chosen, the result is 1; a filter that is not in
    // the list (-1) becomes 0.
    FilterIndex = std::max(0, int(Filters.indexOf(selected)));
    return true;
}

bool TGridDialogs::OpenFileName(QWidget* Parent, const QString& Title, QString& FileName)
{
    return OpenFileName(Parent, Title, QStringList(), FileName);
}

bool TGridDialogs::OpenFileName(QWidget* Parent, const QString& Title, const QStringList& Filters, QString& FileName)
{
    const QString name = QFileDialog::getOpenFileName(Parent, Title, FileName, Filters.join(QLatin1String(";;")));
    if (name.isEmpty())
        return false;
    FileName = name;
    return true;
}

bool TGridDialogs::SelectFolder(QWidget* Parent, const QString& Title, QString& Folder)
{
    const QString name = QFileDialog::getExistingDirectory(Parent, Title, Folder);
    if (name.isEmpty())
        return false;
    Folder = name;
    return true;
}

// The single place where a grid dialog runs modally, so a replacement can answer with a result
// code instead.
int TGridDialogs::Execute(QDialog& Dialog)
{
    return Dialog.exec();
}

namespace {

class TGridProgressWindow final : public TGridProgress
{
public:
    TGridProgressWindow(QWidget* Parent, const QString& Caption, const QString& Text, int DelayMs)
        : fParent(Parent ? Parent->window() : nullptr), fCaption(Caption), fText(Text), fDelayMs(DelayMs)
    {
        fClock.start();
    }
    ~TGridProgressWindow() override { Hide(); }

    bool Step(qint64 Done, qint64 Total) override
    {
        // Once cancelled, Step answers false at once and pumps no more events.
        if (fCancelled)
            return false;
        // fHidden stops a Hide()'d window from appearing again, even when the delay has since
        // passed.
        if (!fWindow && !fHidden && fClock.elapsed() >= fDelayMs)
            Show();
        // Until the window shows, no events are processed, so quick work is not slowed by pumping.
        if (!fWindow)
            return true;
        // Progress in thousandths: 250 of 1000 gives 250; Total 0 gives 0; Done above Total is
        // held at 1000.
        fBar->setValue(int(Total > 0 ? std::clamp<qint64>(Done * 1000 / Total, 0, 1000) : 0));
        // A few times a second is enough for the bar and the Cancel button.
        if (fPumped.isValid() && fPumped.elapsed() < 50)
            return !fCancelled;
        fPumped.start();
        // Pumping is what lets the Cancel button, Escape or the close button run the lambdas that
        // set fCancelled.
        QCoreApplication::processEvents();
        return !fCancelled;
    }

    void Hide() override
    {
        fHidden = true;
        // If the dialog was already destroyed, the QPointer is null and nothing is deleted.
        if (fWindow)
            delete fWindow.data();
    }

    bool Shown() const override { return fWindow && fWindow->isVisible(); }

private:
    void Show()
    {
        auto* w = new QDialog(fParent);
        // The user closing the window does not delete it; only Hide does, which keeps fBar valid
        // until then.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->setObjectName(QStringLiteral("GridProgress"));
        w->setWindowTitle(fCaption);
        // Nothing else may change what is being worked on meanwhile.
        w->setWindowModality(Qt::ApplicationModal);
        auto* layout = new QVBoxLayout(w);
        auto* label = new QLabel(fText, w);
        label->setWordWrap(true);
        layout->addWidget(label);
        fBar = new QProgressBar(w);
        fBar->setRange(0, 1000);
        fBar->setMinimumWidth(300);
        layout->addWidget(fBar);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, w);
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
        // The connections use w as their context, so they go away with the dialog, which Hide
        // deletes no later than the destructor.
        QObject::connect(buttons, &QDialogButtonBox::rejected, w, [this] { fCancelled = true; });
        // Escape and the window's close button cancel as well.
        QObject::connect(w, &QDialog::rejected, w, [this] { fCancelled = true; });
        layout->addWidget(buttons);
        fWindow = w;
        w->show();
        // Paints the window at once; fPumped is then started so the next pump waits at least 50
        // ms.
        QCoreApplication::processEvents();
        fPumped.start();
    }

    QPointer<QWidget> fParent;
    QString fCaption;
    QString fText;
    int fDelayMs;
    QElapsedTimer fClock;
    QElapsedTimer fPumped;
    QPointer<QDialog> fWindow;
    QProgressBar* fBar = nullptr;
    bool fHidden = false;
    bool fCancelled = false;
};

}  // namespace

// No window exists yet: it is created inside Step, and the returned object owns it and deletes it.
std::unique_ptr<TGridProgress> TGridDialogs::Progress(QWidget* Parent, const QString& Caption, const QString& Text,
                                                      int DelayMs)
{
    return std::make_unique<TGridProgressWindow>(Parent, Caption, Text, DelayMs);
}
