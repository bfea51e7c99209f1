#include "app/projects/SelectTimeForm.h"

#include "platform/core/DateTime.h"
#include "platform/core/MathUtil.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

TDateTime SelectedTime(TSelectTimeChoice Choice, int Minutes, int Hours, TDateTime OnTime, TDateTime Time,
                       TDateTime Now)
{
    TDateTime result = Time;
    switch (Choice)
    {
    case stcMinutesAgo: result = Time - Minutes / 1440.0; break;
    case stcHoursAgo: result = Time - Hours / 24.0; break;
    case stcOnTime:
    {
        // The seconds part of the current minute: the clock's distance from its nearest minute.
        const TDateTime r = Now - Round64(Now * 1440.0) / 1440.0;
        result = OnTime + r;
        break;
    }
    }
    return std::min(result, Now);
}

bool WindowPositionsKnown()
{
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

void TSelectTimeForm::Prepare(TDateTime Time, const QPoint& WindowPos)
{
    fGivenTime = Time;
    {
        const QSignalBlocker block(edTime);  // loading the time chooses nothing
        edTime->setTime(DateTimeToQDateTime(Time).time());
    }
    adjustSize();
    fPlaced = WindowPos != QPoint(-1, -1) && WindowPositionsKnown();
    if (fPlaced)
        move(WindowPos);
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    fStartPos = pos();
}

bool TSelectTimeForm::Finish(bool Accepted, TDateTime& Time, QPoint& WindowPos) const
{
    if (WindowPositionsKnown() && pos() != fStartPos)
        WindowPos = pos();
    if (!Accepted)
        return false;
    // The editor's hours and minutes on the given time's date.
    const QTime t = edTime->time();
    const TDateTime onTime = ComposeDateTime(fGivenTime, EncodeTime(t.hour(), t.minute(), 0, 0));
    Time = SelectedTime(Choice(), seMinutes->value(), seHours->value(), onTime, fGivenTime, Now());
    return true;
}

bool TSelectTimeForm::Execute(TDateTime& Time, QPoint& WindowPos)
{
    TSelectTimeForm form;
    form.Prepare(Time, WindowPos);
    const bool accepted = form.exec() == QDialog::Accepted;
    return form.Finish(accepted, Time, WindowPos);
}
