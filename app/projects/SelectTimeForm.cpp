/*
 * Implements the "Select time" dialog, which turns minutes ago, hours ago or a typed clock time
 * into a moment that is never later than now, along with the helpers it uses. Execute calls
 * Prepare, then the modal loop, then Finish, and the calls must come in that order: Prepare stores
 * the given time and start position that Finish reads. A typed time goes through AskTypedMoment,
 * which refuses a reading the clock skipped and asks about a reading it showed twice. accept asks
 * before the dialog closes, and Finish asks only when fTyped is still empty.
 */
#include "app/projects/SelectTimeForm.h"

#include "app/floating/DesktopAlert.h"
#include "app/mainwindow/MainFormLogic.h"
#include "grid/GridDialogs.h"
#include "platform/core/DateText.h"
#include "platform/core/DateTime.h"
#include "platform/core/Format.h"
#include "platform/core/MathUtil.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

// Round64(Now * 1440.0) / 1440.0 is Now rounded to the nearest minute, in days. At 10:15:45 it
// rounds to 10:16, so an editor reading of 09:00 becomes 08:59:45.
TDateTime OnTimeReading(TDateTime Editor, TDateTime Now)
{
    // The seconds part of the current minute: the clock's distance from its nearest minute.
    return Editor + (Now - Round64(Now * 1440.0) / 1440.0);
}

// Results start as Time, so a Choice outside the three cases leaves Time unchanged. Day fractions
// are passed: 30 minutes is 30 / 1440 ≈ 0.0208 of a day.
TClockMoment SelectedTime(TSelectTimeChoice Choice, int Minutes, int Hours, const TClockMoment& OnTime,
                          const TClockMoment& Time, const TClockMoment& Now)
{
    TClockMoment result = Time;
    switch (Choice)
    {
    case stcMinutesAgo: result = MomentAfter(Time, -Minutes / 1440.0); break;
    case stcHoursAgo: result = MomentAfter(Time, -Hours / 24.0); break;
    case stcOnTime: result = OnTime; break;
    }
    // A result after Now is clamped to Now, for example an "On time" reading later than the
    // current time.
    return MomentBefore(Now, result) ? Now : result;
}

namespace {

// Gives the sign and zero-padded hours and minutes: 3600 gives "UTC+01:00", -12600 (210 minutes)
// gives "UTC-03:30" and 0 gives "UTC+00:00".
QString OffsetText(int Seconds)
{
    const int minutes = std::abs(Seconds) / 60;
    return QStringLiteral("UTC") + (Seconds < 0 ? QStringLiteral("-") : QStringLiteral("+"))
           + Format("%.2d:%.2d", {minutes / 60, minutes % 60});
}

}  // namespace

QString NeverShownText(TDateTime Reading)
{
    return Format("The clock never showed %s: it was put forward past that time.", {DateTimeToStr(Reading)});
}

std::optional<TClockMoment> AskTypedMoment(QWidget* Parent, TDateTime Reading)
{
    // The reading's moments come back as a count: 0 means the clock skipped it, 2 means the clock
    // showed it twice, with Moments[0] the first showing.
    const TReadingMoments named = MomentsOfReading(Reading);
    if (named.Count == 0)
    {
        GridDialogs().ShowWarning(Parent, NeverShownText(Reading) + QStringLiteral(" Please choose another time."));
        return std::nullopt;
    }
    // The second time still to come names no past moment: there is nothing to choose.
    if (named.Count == 1 || MomentBefore(NowMoment(), named.Moments[1]))
        return named.Moments[0];
    const QString question =
        Format("The clock showed %s twice: it was put back after the first time.\r\n"
               "Yes: the first time (%s)\r\nNo: the second time (%s)\r\nCancel: choose another time",
               {DateTimeToStr(Reading), OffsetText(named.Moments[0].Offset), OffsetText(named.Moments[1].Offset)});
    // Cancel, or any answer other than Yes or No, gives nullopt, which keeps the dialog open or
    // makes Finish fail.
    switch (GridDialogs().AskYesNoCancel(Parent, question))
    {
    case TGridDialogs::gaYes: return named.Moments[0];
    case TGridDialogs::gaNo: return named.Moments[1];
    default: return std::nullopt;
    }
}

void PlaceDialog(QWidget* Dialog, const QPoint& WindowPos)
{
    // (-1, -1) is the "no stored position" marker. On Wayland a stored position is ignored and the
    // dialog is centred instead.
    if (WindowPos != QPoint(-1, -1) && WindowPositionsKnown())
    {
        // The frame is not made yet: its title bar counts as the style's.
        const int titleBar = Dialog->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, Dialog);
        // The title bar height is added above the client size, so FitToDesktop keeps the whole
        // frame, bar included, on the screens.
        const QRect frame(WindowPos, Dialog->size().grownBy(QMargins(0, titleBar, 0, 0)));
        Dialog->move(FitToDesktop(frame, DesktopScreens()).topLeft());
    }
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        Dialog->move(screen->availableGeometry().center() - Dialog->rect().center());
}

bool WindowPositionsKnown()
{
    // startsWith also covers platform names that begin with "wayland" and add a suffix.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

TSelectTimeForm::TSelectTimeForm(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("Select time"));
    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel(QStringLiteral("At which time you want to switch projects:"), this));
    auto* grid = new QGridLayout;
    column->addLayout(grid);

    rbMinutes = new QRadioButton(QStringLiteral("Minutes ago:"), this);
    rbHours = new QRadioButton(QStringLiteral("Hours ago:"), this);
    rbOnTime = new QRadioButton(QStringLiteral("On time:"), this);
    // With the Minutes line checked and 30 in its box, OK alone picks 30 minutes ago.
    rbMinutes->setChecked(true);
    seMinutes = new QSpinBox(this);
    seMinutes->setRange(0, 180);
    seMinutes->setSingleStep(5);
    seMinutes->setValue(30);
    seHours = new QSpinBox(this);
    seHours->setRange(1, 100);
    seHours->setValue(1);
    edTime = new QTimeEdit(this);
    edTime->setDisplayFormat(QStringLiteral("HH:mm"));
    grid->addWidget(rbMinutes, 0, 0);
    grid->addWidget(seMinutes, 0, 1);
    grid->addWidget(rbHours, 1, 0);
    grid->addWidget(seHours, 1, 1);
    grid->addWidget(rbOnTime, 2, 0);
    grid->addWidget(edTime, 2, 1);

    // Changing an editor chooses its line.
    connect(seMinutes, &QSpinBox::valueChanged, rbMinutes, [this] { rbMinutes->setChecked(true); });
    connect(seHours, &QSpinBox::valueChanged, rbHours, [this] { rbHours->setChecked(true); });
    connect(edTime, &QTimeEdit::timeChanged, rbOnTime, [this] { rbOnTime->setChecked(true); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    // As the default button, OK is what Enter triggers, and that runs the overridden accept.
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
}

TSelectTimeChoice TSelectTimeForm::Choice() const
{
    if (rbHours->isChecked())
        return stcHoursAgo;
    if (rbOnTime->isChecked())
        return stcOnTime;
    return stcMinutesAgo;
}

void TSelectTimeForm::Prepare(const TClockMoment& Time, const QPoint& WindowPos)
{
    fGivenTime = Time;
    // Clears the answer of an earlier run so a reused form asks again.
    fTyped.reset();
    {
        const QSignalBlocker block(edTime);  // loading the time chooses nothing
        edTime->setTime(DateTimeToQDateTime(Time.Reading).time());
    }
    // The dialog is sized before it is placed, because PlaceDialog uses its size. The start
    // position is taken after placing, so Finish reports only moves the user made.
    adjustSize();
    PlaceDialog(this, WindowPos);
    fStartPos = pos();
}

TDateTime TSelectTimeForm::TypedReading() const
{
    // The editor's hours and minutes on the given time's date.
    const QTime t = edTime->time();
    // The typed hour and minute are put on the date of the given time, then shifted by
    // OnTimeReading's seconds.
    return OnTimeReading(ComposeDateTime(fGivenTime.Reading, EncodeTime(t.hour(), t.minute(), 0, 0)), Now());
}

void TSelectTimeForm::accept()
{
    // An earlier answer is cleared first so it cannot stand after a refusal. When no moment
    // results, returning without calling QDialog::accept keeps the dialog open.
    fTyped.reset();
    if (Choice() == stcOnTime)
    {
        fTyped = AskTypedMoment(this, TypedReading());
        if (!fTyped)
            return;
    }
    QDialog::accept();
}

bool TSelectTimeForm::Finish(bool Accepted, TClockMoment& Time, QPoint& WindowPos)
{
    // The moved position is reported before the Accepted check, so it is also reported on Cancel.
    if (WindowPositionsKnown() && pos() != fStartPos)
        WindowPos = pos();
    if (!Accepted)
        return false;
    // Covers callers that run the loop themselves and pass Accepted without going through accept.
    if (Choice() == stcOnTime && !fTyped)
    {
        fTyped = AskTypedMoment(this, TypedReading());
        if (!fTyped)
            return false;
    }
    // For the minutes and hours choices SelectedTime ignores OnTime, so the given time only fills
    // the slot.
    Time = SelectedTime(Choice(), seMinutes->value(), seHours->value(), fTyped.value_or(fGivenTime), fGivenTime,
                        NowMoment());
    return true;
}

bool TSelectTimeForm::Execute(TClockMoment& Time, QPoint& WindowPos)
{
    TSelectTimeForm form;
    form.Prepare(Time, WindowPos);
    const bool accepted = form.exec() == QDialog::Accepted;
    return form.Finish(accepted, Time, WindowPos);
}
