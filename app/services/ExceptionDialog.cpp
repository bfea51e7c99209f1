/*
 * Shows unhandled exceptions in a modal report dialog and installs the hooks that route them
 * there. The notify override, the application and thread handler callbacks and the terminate
 * handler all end in ExceptionHandler or ExceptionThreadHandler. Those two move the work to the
 * main thread and, through gReportShowing and gCurrent, let only one report show at a time.
 * ShowException builds the dialog and fills the message and report header from DescribeException.
 * BuildReport then appends stack, system, module and control lines, keeps the short part for
 * sending and writes the whole text to the log. While shown, a one-second timer counts down to
 * closing the dialog unless a button stops it.
 */
#include "app/services/ExceptionDialog.h"

#include "app/datafile/TextTable.h"
#include "app/services/CrashReport.h"
#include "platform/BrowseURL.h"
#include "platform/core/Format.h"
#include "platform/core/Thread.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QHash>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// True while a handler is inside ShowException; a second exception raised meanwhile, for instance
// from the dialog's own event loop, is dropped rather than shown as another report.
bool gReportShowing = false;
// Set only for the lifetime of exec() in ShowException and read by Current().
TExceptionDialog* gCurrent = nullptr;
// The handler that std::set_terminate replaced in Install, put back by Uninstall.
std::terminate_handler gPreviousTerminate = nullptr;

// Built-in English texts for the reporter's ids; an unknown id returns a reference to a static
// empty string, so the result stays valid after the call.
const QString& EnglishText(int Number)
{
    static const QHash<int, QString> texts{
        {12000, QStringLiteral("Download of update is aborted...")},
        {40626, QStringLiteral("&OK")},
        {41151, QStringLiteral("Show or hide additional information|")},
        {41152, QStringLiteral("&Details")},
        {41153, QStringLiteral("&Send")},
        {41154, QStringLiteral("Use Ctrl+C to copy the report to the clipboard")},
        {41155, QStringLiteral("[Please type additional information here, like what sequence of actions resulted in this error]")},
        {41156, QStringLiteral("Dialog will automatically close in %d seconds")},
    };
    static const QString none;
    const auto it = texts.find(Number);
    return it == texts.end() ? none : *it;
}

// The short part of a "short|long" hint.
QString ShortHint(const QString& Hint)
{
    // Text before the first '|': "Show or hide additional information|" gives "Show or hide
    // additional information"; a hint without '|' comes back whole.
    return Hint.section(QLatin1Char('|'), 0, 0);
}

// Removes every '<' and '>' and trims, so toggling the Details caption does not pile up arrows:
// "<< &Details" becomes "&Details", then "&Details >>".
QString StripArrows(QString Caption)
{
    Caption.remove(QLatin1Char('<')).remove(QLatin1Char('>'));
    return Caption.trimmed();
}

// Runs when std::terminate is called; it only logs a reason and aborts, with no dialog, because
// the program cannot continue.
[[noreturn]] void TerminateHandler()
{
    QString reason = QStringLiteral("std::terminate");
    // current_exception is null when terminate was called without an exception in flight; the
    // reason then stays "std::terminate".
    if (std::exception_ptr error = std::current_exception()) {
        const TExceptionInfo info = DescribeException(error);
        reason = Format("%s (%s)", {info.Message, info.ClassName});
    }
    LogTermination(reason);
    std::abort();
}

}  // namespace

QString GetReportText(int Number)
{
    // An empty text table entry falls back to the built-in English, which is itself empty for ids
    // it does not know.
    const QString text = TextTable::GetText(Number);
    return text.isEmpty() ? EnglishText(Number) : text;
}

bool TZentavoApplication::notify(QObject* Receiver, QEvent* Event)
{
    // Catching here keeps an exception from unwinding through Qt's event loop; the event then
    // counts as not handled, so false is returned.
    try {
        return QApplication::notify(Receiver, Event);
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
    return false;
}

// ---------------------------------------------------------------------------------------------

void TExceptionDialog::Install()
{
    // Both callbacks lead into this class's static entry points; the worker form carries the name
    // of the thread the exception was raised in.
    SetApplicationExceptionHandler([](std::exception_ptr E) { ExceptionHandler(E); });
    SetThreadExceptionHandler([](std::exception_ptr E, const QString& Thread) { ExceptionThreadHandler(E, Thread); });
    // The previous handler is kept so that Uninstall can restore it.
    gPreviousTerminate = std::set_terminate(TerminateHandler);
}

void TExceptionDialog::Uninstall()
{
    SetApplicationExceptionHandler(nullptr);
    SetThreadExceptionHandler(nullptr);
    std::set_terminate(gPreviousTerminate);
}

void TExceptionDialog::ExceptionHandler(std::exception_ptr E)
{
    // Widgets may only be used on the main thread, so the exception is re-posted there together
    // with the worker's description.
    if (!IsMainThread()) {
        // Raised and caught in a worker: shown in the main thread, naming the worker.
        const QString thread = CurrentThreadDescription();
        Queue([E, thread] { ExceptionThreadHandler(E, thread); });
        return;
    }
    // Re-entrancy guard: an exception raised while a report is open is dropped.
    if (gReportShowing)
        return;
    gReportShowing = true;
    // Failures while showing the report are swallowed so the flag is reset and a later exception
    // can still be reported.
    try {
        ShowException(E, QString());
    } catch (...) {
    }
    gReportShowing = false;
}

void TExceptionDialog::ExceptionThreadHandler(std::exception_ptr E, const QString& Thread)
{
    // Reached from workers directly or through Queue; either way the dialog is only built on the
    // main thread.
    if (!IsMainThread()) {
        Queue([E, Thread] { ExceptionThreadHandler(E, Thread); });
        return;
    }
    if (gReportShowing)
        return;
    gReportShowing = true;
    try {
        // An empty Thread name is filled with the current thread's description before display.
        ShowException(E, Thread.isEmpty() ? CurrentThreadDescription() : Thread);
    } catch (...) {
    }
    gReportShowing = false;
}

TExceptionDialog* TExceptionDialog::Current()
{
    return gCurrent;
}

void TExceptionDialog::ShowException(std::exception_ptr E, const QString& Thread)
{
    // A second dialog is refused while one exists, and a null exception has nothing to report.
    if (gCurrent || !E)
        return;
    auto* dialog = new TExceptionDialog;
    gCurrent = dialog;
    // A non-empty thread name marks a report about a worker.
    dialog->FIsMainThead = Thread.isEmpty();
    // Taken before the dialog gets focus, for the control hierarchy lines; QPointer turns null if
    // the widget is deleted meanwhile.
    dialog->FLastActiveControl = QApplication::focusWidget();
    dialog->CreateDetails(E, Thread);
    QApplication::beep();
    // A worker's report is completed before exec; a main-thread one is completed from showEvent
    // after the first paint.
    if (!dialog->FIsMainThead)
        dialog->BuildReport();
    dialog->exec();
    // Cleared before delete so Current() never returns a dialog being destroyed.
    gCurrent = nullptr;
    delete dialog;
}

// Lays out the icon, message, countdown label and buttons in a top row with the details memo
// below, then collapses the memo, sets captions from the text table and starts the countdown.
TExceptionDialog::TExceptionDialog(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("ExceptionDialog"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setMinimumWidth(200);
    const QString title = QApplication::applicationName();
    setWindowTitle(Format("%s - application error", {title}));

    auto* top = new QWidget(this);
    auto* icon = new QLabel(top);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    Label1 = new QLabel(Format("An error occured while executing %s.", {title}), top);
    Label1->setObjectName(QStringLiteral("Label1"));
    TextLabel = new QPlainTextEdit(top);
    TextLabel->setObjectName(QStringLiteral("TextLabel"));
    TextLabel->setReadOnly(true);
    TextLabel->setFrameShape(QFrame::NoFrame);
    // Four lines of text plus a small margin; longer messages scroll.
    TextLabel->setFixedHeight(TextLabel->fontMetrics().lineSpacing() * 4 + 8);
    TextLabel->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    TextLabel->viewport()->setAutoFillBackground(false);
    lbClose = new QLabel(top);
    lbClose->setObjectName(QStringLiteral("lbClose"));

    OkBtn = new QPushButton(top);
    OkBtn->setDefault(true);
    DetailsBtn = new QPushButton(top);
    // Stays disabled until BuildReport has filled the details.
    DetailsBtn->setEnabled(false);
    SendBtn = new QPushButton(top);
    for (QPushButton* b : {OkBtn, DetailsBtn, SendBtn})
        b->setMinimumWidth(110);

    auto* texts = new QVBoxLayout;
    texts->addWidget(Label1);
    texts->addWidget(TextLabel, 1);
    texts->addWidget(lbClose);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(OkBtn);
    buttons->addWidget(DetailsBtn);
    buttons->addWidget(SendBtn);
    buttons->addStretch(1);
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(icon);
    row->addSpacing(15);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    row->addLayout(buttons);

    DetailsMemo = new QPlainTextEdit(this);
    DetailsMemo->setObjectName(QStringLiteral("DetailsMemo"));
    DetailsMemo->setReadOnly(true);
    DetailsMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    DetailsMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DetailsMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    DetailsMemo->setFont(mono);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(top);
    layout->addWidget(DetailsMemo, 1);

    // A height of 0 leaves the height to the layout; FFullHeight is the height used the first time
    // the details open.
    resize(560, 0);
    FFullHeight = 420;
    // FDetailsVisible starts true, so this call does the full collapse and records the height
    // without details.
    SetDetailsVisible(false);

    // Captions and hints.
    OkBtn->setText(GetReportText(40626));
    DetailsBtn->setText(GetReportText(41152));
    SendBtn->setText(GetReportText(41153));
    DetailsBtn->setToolTip(ShortHint(GetReportText(41151)));
    SendBtn->setToolTip(ShortHint(GetReportText(41151)));
    TextLabel->setToolTip(GetReportText(41154));

    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(DetailsBtn, &QPushButton::clicked, this, [this] { DetailsBtnClick(); });
    connect(SendBtn, &QPushButton::clicked, this, [this] { SendBtnClick(); });
    // Ctrl+C is filtered on each focusable child, because the edits would otherwise copy only
    // their selection.
    for (QWidget* w : {static_cast<QWidget*>(TextLabel), static_cast<QWidget*>(DetailsMemo), static_cast<QWidget*>(OkBtn),
                       static_cast<QWidget*>(DetailsBtn), static_cast<QWidget*>(SendBtn)})
        w->installEventFilter(this);


    // Ticks once a second; Timer1Timer closes the dialog when fTag reaches zero.
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer1->start();
}

int TExceptionDialog::NonDetailsHeight() const
{
    // The dialog's height without the memo: the top row's size hint plus the main layout's top and
    // bottom margins.
    const QMargins m = layout()->contentsMargins();
    return layout()->itemAt(0)->sizeHint().height() + m.top() + m.bottom();
}

void TExceptionDialog::CreateDetails(std::exception_ptr E, const QString& Thread)
{
    // Only the quick parts are made here; the stack lines wait in fStackLines until BuildReport
    // appends them.
    const TExceptionInfo info = DescribeException(E);
    TextLabel->setPlainText(MessageWithFullStop(info.Message));
    DetailsMemo->setPlainText(ReportHeaderLines(info, Thread, QStringLiteral(ZENTAVO_VERSION)).join(QLatin1Char('\n')));
    fStackLines = ReportStackLines(info);
}

void TExceptionDialog::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // Centres the dialog in the available area of its screen; with no screen it stays where it is.
    if (screen())
        move(screen()->availableGeometry().center() - rect().center());
    // Built once the dialog has painted, so it shows at once.
    if (!fReportBuilt && !fBuildQueued) {
        fBuildQueued = true;
        QMetaObject::invokeMethod(this, [this] { BuildReport(); }, Qt::QueuedConnection);
    }
}

void TExceptionDialog::BuildReport()
{
    // Runs once per dialog, whether called from ShowException or from the queued call.
    if (fReportBuilt)
        return;
    fReportBuilt = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    DetailsMemo->setUpdatesEnabled(false);
    try {
        QStringList lines = DetailsMemo->toPlainText().split(QLatin1Char('\n'));
        lines << fStackLines;
        // The short details are the header and stack only, taken before the system, module and
        // control lines are added; Send uses them.
        fShortDetails = lines;
        const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
        // Falls back to the primary screen, and to an empty size and depth 0 when there is none.
        lines << ReportSystemLines(s ? s->size() : QSize(), s ? s->depth() : 0);
        lines << ReportModuleLines();
        lines << ReportControlLines(FLastActiveControl.data());
        DetailsMemo->setPlainText(lines.join(QLatin1Char('\n')));
        // The log receives the same text that Ctrl+C copies.
        AppendReportToLog(CrashReportSettings().LogFile, ReportAsText());
    } catch (...) {
    }
    // Whatever failed above, the view returns to the top and the buttons are enabled, so the
    // dialog can still be closed.
    DetailsMemo->moveCursor(QTextCursor::Start);
    DetailsMemo->setUpdatesEnabled(true);
    OkBtn->setEnabled(true);
    DetailsBtn->setEnabled(true);
    OkBtn->setFocus();
    QApplication::restoreOverrideCursor();
}

QString TExceptionDialog::ReportAsText() const
{
    // A line break is put between the message and the details only when the message lacks one.
    QString text = TextLabel->toPlainText();
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    return text + DetailsMemo->toPlainText();
}

void TExceptionDialog::CopyReportToClipboard()
{
    QGuiApplication::clipboard()->setText(ReportAsText());
}

bool TExceptionDialog::CountdownRunning() const
{
    return Timer1->isActive();
}

void TExceptionDialog::Timer1Timer()
{
    // fTag starts at 31: the first tick shows 30 seconds, and the 31st tick reaches 0 and accepts
    // the dialog.
    fTag -= 1;
    lbClose->setText(Format(GetReportText(41156), {fTag}));
    if (fTag <= 0) {
        Timer1->stop();
        accept();
    }
}

void TExceptionDialog::StopCountdown()
{
    Timer1->stop();
    // The emptied label shows that the countdown has stopped.
    lbClose->clear();
}

void TExceptionDialog::SetDetailsVisible(bool Visible)
{
    // A repeated request does nothing, so the height bookkeeping is not disturbed.
    if (Visible == FDetailsVisible)
        return;
    // The dialog may grow to the screen's available height; without a screen there is no limit.
    const int screenHeight = screen() ? screen()->availableGeometry().height() : QWIDGETSIZE_MAX;
    if (Visible) {
        DetailsBtn->setText(QStringLiteral("<< ") + StripArrows(DetailsBtn->text()));
        DetailsMemo->show();
        DetailsMemo->setEnabled(true);
        // When opened, at least 100 pixels go to the memo, and the height last used, or 420 the
        // first time, is restored.
        setMinimumHeight(FNonDetailsHeight + 100);
        setMaximumHeight(screenHeight);
        resize(width(), std::max(FFullHeight, FNonDetailsHeight + 100));
    } else {
        // The user's height is saved only while the dialog is on screen; during the constructor
        // FFullHeight keeps 420.
        if (isVisible())
            FFullHeight = height();
        DetailsBtn->setText(StripArrows(DetailsBtn->text()) + QStringLiteral(" >>"));
        DetailsMemo->hide();
        DetailsMemo->setEnabled(false);
        FNonDetailsHeight = NonDetailsHeight();
        // Minimum equals maximum, so the collapsed dialog cannot be resized vertically.
        setMinimumHeight(FNonDetailsHeight);
        setMaximumHeight(FNonDetailsHeight);
        resize(width(), FNonDetailsHeight);
    }
    FDetailsVisible = Visible;
}

void TExceptionDialog::DetailsBtnClick()
{
    // Using Details or Send stops the automatic close.
    StopCountdown();
    SetDetailsVisible(!FDetailsVisible);
}

void TExceptionDialog::SendBtnClick()
{
    StopCountdown();
    // The dialog is hidden before the report address is opened; an empty address or a failure
    // still closes the dialog.
    hide();
    try {
        const QString address = CrashReportSettings().ReportAddress;
        if (!address.isEmpty())
            OpenWithHtmlHandler(ReportSendAddress(address, fShortDetails));
    } catch (...) {
    }
    accept();
}

bool TExceptionDialog::eventFilter(QObject* Watched, QEvent* Event)
{
    // Ctrl+C copies the whole report wherever the focus is (the memos would copy a selection).
    if (Event->type() == QEvent::ShortcutOverride || Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        if (key->matches(QKeySequence::Copy)) {
            if (Event->type() == QEvent::KeyPress) {
                CopyReportToClipboard();
                QApplication::beep();
            }
            // ShortcutOverride is accepted and consumed so no shortcut of the child fires; the
            // copy itself happens only on the KeyPress that follows.
            Event->accept();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void TExceptionDialog::keyPressEvent(QKeyEvent* Event)
{
    // Handles Ctrl+C when the dialog itself has focus, where no filtered child sees the key.
    if (Event->matches(QKeySequence::Copy)) {
        CopyReportToClipboard();
        QApplication::beep();
        return;
    }
    QDialog::keyPressEvent(Event);
}
