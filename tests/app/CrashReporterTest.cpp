/*
 * Tests crash reporting. DescribeException turns an exception_ptr into a TExceptionInfo whose
 * message, class, stack and address feed ReportHeaderLines and ReportStackLines. ReportSendAddress
 * packs the short details into a single URL query item, and AppendReportToLog appends entries to a
 * log file. The fixture installs TExceptionDialog with a temporary log and report address, and
 * restores the earlier settings afterwards. Dialog tests throw from a queued callback or a worker
 * thread, inspect the dialog from a timer running inside its modal loop, and pump events until it
 * is gone.
 */
#include "app/services/CrashReport.h"
#include "app/services/ExceptionDialog.h"
#include "model/VelqorThreads.h"
#include "platform/BrowseURL.h"
#include "platform/core/Exception.h"
#include "platform/core/Thread.h"
#include "tests/common/RecordingBrowser.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <functional>
#include <stdexcept>

// The test program runs with the program's own application object.
QApplication* CreateTestApplication(int& argc, char** argv)
{
    return new TZentavoApplication(argc, argv);
}

namespace {

// Decodes the file as UTF-8; a file that cannot be opened reads as an empty string, so a missing
// log compares as empty instead of failing.
QString ReadAll(const QString& Name)
{
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Pumps events in slices of up to 20 ms until Done holds or Ms (two minutes by default) has
// passed. Done is checked once more at the end, so a condition met during the last slice still
// counts. Pumping is what lets queued throws, dialog timers and modal loops run.
bool WaitFor(const std::function<bool()>& Done, int Ms = 120000)
{
    QElapsedTimer t;
    t.start();
    while (!Done() && t.elapsed() < Ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return Done();
}

TEST(CrashReport, HeaderLinesAndMessage)
{
    // One row per kind: a project exception with a stack, a standard exception reported from a
    // named thread, and a thrown int with no message and no stack.
    struct Case {
        std::exception_ptr error;
        QString thread;
        QString message, className;
        bool hasStack;
    };
    const Case cases[] = {
        {std::make_exception_ptr(EParserError("Bad tag on line 3")), "", "Bad tag on line 3", "EParserError", true},
        {std::make_exception_ptr(std::runtime_error("disk full")), "worker (ID 12)", "disk full", "std::runtime_error", false},
        {std::make_exception_ptr(42), "", "", "int", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className.toStdString());
        const TExceptionInfo info = DescribeException(c.error);
        EXPECT_EQ(info.Message, c.message);
        EXPECT_EQ(info.ClassName, c.className);
        // Stack and address come together: only the EParserError row expects a stack and a nonzero
        // address.
        EXPECT_EQ(!info.Stack.isEmpty(), c.hasStack);
        EXPECT_EQ(info.Address != 0, c.hasStack);
        const QStringList lines = ReportHeaderLines(info, c.thread, "2.1.0.0");
        ASSERT_EQ(lines.size(), 5);
        EXPECT_EQ(lines[0], "Exception message: " + c.message);
        EXPECT_EQ(lines[1], "Exception class: " + c.className);
        // With no thread name, the third line is a 16-hex-digit address; a thread name takes that
        // place, so the header stays five lines either way.
        if (c.thread.isEmpty())
            EXPECT_TRUE(lines[2].contains(QRegularExpression("^Exception address: [0-9A-F]{16}$"))) << lines[2].toStdString();
        else
            EXPECT_EQ(lines[2], "Thread: " + c.thread);
        EXPECT_EQ(lines[3], "Application version: 2.1.0.0");
        EXPECT_EQ(lines[4], QString(100, '-'));
        EXPECT_EQ(ReportStackLines(info).isEmpty(), !c.hasStack);
    }
    // The raising frame is not the exception's own constructor.
    const TExceptionInfo ours = DescribeException(std::make_exception_ptr(Exception("x")));
    // The reported address is the frame RaisingFrame picks from the stack, and the symbol resolved
    // at it must not be the Exception constructor.
    EXPECT_EQ(ours.Address, RaisingFrame(ours.Stack));
    EXPECT_FALSE(ResolveStackFrame(ours.Address).Symbol.contains("Exception::Exception"));

    // A full stop is added only when missing, and CRLF becomes LF first, so "a\r\nb" gives
    // "a\nb.".
    EXPECT_EQ(MessageWithFullStop("No file"), "No file.");
    EXPECT_EQ(MessageWithFullStop("Done."), "Done.");
    EXPECT_EQ(MessageWithFullStop("a\r\nb"), "a\nb.");
}

TEST(CrashReport, SentAddressCarriesTheWholeShortReport)
{
    const QString format = "https://www.zentavo.com/bugreport/?detail-report=%s";
    // The characters &, #, %, ?, = and a UTF-8 word must all survive encoding inside the one
    // detail-report item.
    const QStringList details{"Exception message: a&b #c 100% ?d=e", "Exception class: X", "\xc3\xa9t\xc3\xa9"};
    const QUrl url(ReportSendAddress(format, details));
    EXPECT_EQ(url.host(), "www.zentavo.com");
    const QString value = QUrlQuery(url).queryItemValue("detail-report", QUrl::FullyDecoded);
    // Lines are joined with CRLF and followed by one more CRLF.
    EXPECT_EQ(value, details.join("\r\n") + "\r\n");
    EXPECT_EQ(QUrlQuery(url).queryItems().size(), 1);

    // A long report is cut at a line end below 16 KB.
    QStringList many;
    // Each line is 33 to 35 characters plus CRLF, about 36 KB in all, so the report must be cut.
    // The cut must land between 15 and 16 KB, end on a whole line, and be a prefix of the full
    // text.
    for (int i = 0; i < 1000; ++i)
        many << QString("Stack line %1 ").arg(i) + QString(20, 'x');
    const QString cut = QUrlQuery(QUrl(ReportSendAddress(format, many))).queryItemValue("detail-report", QUrl::FullyDecoded);
    EXPECT_LE(cut.toUtf8().size(), 16 * 1024);
    EXPECT_GT(cut.toUtf8().size(), 15 * 1024);
    EXPECT_TRUE(cut.endsWith("x\r\n"));
    EXPECT_TRUE(many.join("\r\n").startsWith(cut.chopped(2)));
}

TEST(CrashReport, LogIsCreatedThenAppended)
{
    QTemporaryDir dir;
    // The settings subfolder does not exist yet; the first append must still succeed. Each entry
    // is followed by "\n", and an empty path fails.
    const QString log = dir.filePath("settings/Exception.log");
    ASSERT_TRUE(AppendReportToLog(log, "first"));
    ASSERT_TRUE(AppendReportToLog(log, "second"));
    EXPECT_EQ(ReadAll(log), "first\nsecond\n");
    EXPECT_FALSE(AppendReportToLog("", "x"));
    // The module list is a heading, then an address of at least 8 hex digits before an absolute
    // path, then a version line.
    const QStringList modules = ReportModuleLines();
    ASSERT_GE(modules.size(), 4);
    EXPECT_EQ(modules.first(), "List of loaded modules:");
    EXPECT_TRUE(modules[1].contains(QRegularExpression("^\\[[0-9A-F]{8,}\\] /")));
    EXPECT_EQ(modules[2], "(no version info)");
}

// The reporter installed, a private browser recording what it is asked to open.
class CrashReporterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The copy is taken before any change, so TearDown can put the settings back exactly as
        // the test found them.
        fSavedSettings = CrashReportSettings();
        CrashReportSettings().LogFile = fDir.filePath("Exception.log");
        CrashReportSettings().ReportAddress = "https://www.zentavo.com/bugreport/?detail-report=%s";
        TExceptionDialog::Install();
    }
    void TearDown() override
    {
        TExceptionDialog::Uninstall();
        CrashReportSettings() = fSavedSettings;
    }

    // Runs Step on the dialog once its report is built, from inside its modal loop.
    void WhenShown(std::function<void(TExceptionDialog*)> Step)
    {
        // The timer has no parent. It stops and deletes itself before calling Step, so Step runs
        // once even if Step itself spins a nested loop. It fires only once a current dialog
        // exists, its report is built and it is visible.
        auto* poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [poll, Step] {
            TExceptionDialog* d = TExceptionDialog::Current();
            if (!d || !d->ReportBuilt() || !d->isVisible())
                return;
            poll->stop();
            poll->deleteLater();
            Step(d);
        });
        poll->start();
    }

    QTemporaryDir fDir;
    TCrashReportSettings fSavedSettings;
    TRecordingBrowser fBrowser;
};

TEST_F(CrashReporterTest, TimerSlotThrowOpensTheReportWhichClosesItselfAfter31Ticks)
{
    QString message, details, countdown;
    bool closedEarly = true;
    int secondShown = 0;
    WhenShown([&](TExceptionDialog* d) {
        message = d->TextLabel->toPlainText();
        details = d->DetailsMemo->toPlainText();
        // Another exception meanwhile is dropped.
        HandleApplicationException(std::make_exception_ptr(Exception("second")));
        secondShown = TExceptionDialog::Current() == d ? 0 : 1;
        // Thirty ticks leave the countdown at one second with the dialog still open; the
        // thirty-first closes it.
        for (int i = 0; i < 30; ++i)
            d->Timer1Timer();
        countdown = d->lbClose->text();
        closedEarly = !d->isVisible();
        d->Timer1Timer();
    });
    bool raised = false;
    // Thrown from a zero-delay timer slot, so the exception leaves an event handler and reaches
    // the installed handler. The flag is set first, so WaitFor cannot succeed before the throw.
    QTimer::singleShot(0, [&] {
        raised = true;
        throw EParserError("The data file is damaged");
    });
    ASSERT_TRUE(WaitFor([&] { return raised && !TExceptionDialog::Current(); }));
    EXPECT_EQ(message, "The data file is damaged.");
    EXPECT_FALSE(closedEarly);
    EXPECT_EQ(countdown, "Dialog will automatically close in 1 seconds");
    EXPECT_EQ(secondShown, 0);
    for (const char* part : {"Exception message: The data file is damaged\n", "Exception class: EParserError\n",
                             "Exception address: ", "Application version: ", "Stack list, generated ",
                             "System   : ", "Display  : ", "List of loaded modules:", "(no version info)"})
        EXPECT_TRUE(details.contains(part)) << part;
    const QString log = ReadAll(CrashReportSettings().LogFile);
    // Each log entry starts with the message ending in a full stop, followed by the detail lines.
    EXPECT_TRUE(log.startsWith("The data file is damaged.\nException message: The data file is damaged\n"));
    EXPECT_EQ(log.count("Exception message:"), 1);

    // The next report is appended.
    WhenShown([](TExceptionDialog* d) { d->OkBtn->click(); });
    QTimer::singleShot(0, [] { throw std::runtime_error("out of range"); });
    // Waits for the second entry to be appended, then for the dialog closed by OK to go.
    ASSERT_TRUE(WaitFor([&] { return ReadAll(CrashReportSettings().LogFile).count("Exception message:") == 2; }));
    ASSERT_TRUE(WaitFor([] { return !TExceptionDialog::Current(); }));
    EXPECT_TRUE(ReadAll(CrashReportSettings().LogFile).contains("Exception class: std::runtime_error"));
}

TEST_F(CrashReporterTest, DetailsAndSendStopTheCountdown)
{
    QStringList captions;
    bool runningAfterDetails = true;
    QStringList shortDetails;
    WhenShown([&](TExceptionDialog* d) {
        captions << d->DetailsBtn->text();
        // One tick starts the countdown; opening the details must stop it and clear the close
        // label.
        d->Timer1Timer();
        d->DetailsBtn->click();
        runningAfterDetails = d->CountdownRunning() || !d->lbClose->text().isEmpty();
        // The caption reads "<< &Details" while the details are open and "&Details >>" once they
        // are closed again.
        captions << d->DetailsBtn->text() << QString::number(d->DetailsVisible());
        d->DetailsBtn->click();
        captions << d->DetailsBtn->text() << QString::number(d->DetailsVisible());
        shortDetails = d->ShortDetails();
        d->SendBtn->click();
    });
    QTimer::singleShot(0, [] { throw Exception("Cannot save"); });
    ASSERT_TRUE(WaitFor([&] { return !shortDetails.isEmpty() && !TExceptionDialog::Current(); }));
    EXPECT_FALSE(runningAfterDetails);
    EXPECT_EQ(captions, (QStringList{"&Details", "<< &Details", "1", "&Details >>", "0"}));
    ASSERT_EQ(fBrowser.Opened.size(), 1);
    ASSERT_EQ(fBrowser.Opened[0].size(), 1);
    // Send opens exactly one URL. Its item equals ShortDetails joined with CRLF plus a trailing
    // CRLF, without the module list or display lines.
    const QString sent = QUrlQuery(QUrl(fBrowser.Opened[0][0])).queryItemValue("detail-report", QUrl::FullyDecoded);
    EXPECT_EQ(sent, shortDetails.join("\r\n") + "\r\n");
    EXPECT_TRUE(sent.contains("Exception message: Cannot save"));
    EXPECT_TRUE(sent.contains("Stack list, generated"));
    EXPECT_FALSE(sent.contains("List of loaded modules"));
    EXPECT_FALSE(sent.contains("Display  :"));
}

class TFailingThread : public TVelqorThread
{
protected:
    // Throws from the worker's own thread to exercise reporting across threads.
    void Execute() override { throw Exception("Worker failed"); }
};

TEST_F(CrashReporterTest, WorkerExceptionIsShownInTheMainThreadNamingTheThread)
{
    QString details;
    bool mainThread = false;
    WhenShown([&](TExceptionDialog* d) {
        mainThread = IsMainThread();
        details = d->DetailsMemo->toPlainText();
        d->OkBtn->click();
    });
    TFailingThread thread;
    thread.Start();
    ASSERT_TRUE(WaitFor([&] { return !details.isEmpty() && !TExceptionDialog::Current(); }));
    // Joins the worker only after the dialog is gone, before the thread object is destroyed.
    thread.WaitFor();
    EXPECT_TRUE(mainThread);
    EXPECT_TRUE(details.contains("Exception message: Worker failed"));
    // The thread line names the thread and its ID and replaces the address line, as in the header
    // test.
    EXPECT_TRUE(details.contains(QRegularExpression("\nThread: .* \\(ID \\d+\\)\n"))) << details.toStdString();
    EXPECT_FALSE(details.contains("Exception address:"));
}

}  // namespace
