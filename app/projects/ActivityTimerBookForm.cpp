/*
 * Runs the "Add activity" dialog. TActivityTimerBookDefaults::For collects the task and status
 * names and which of each to preselect. The constructor builds the widgets and links start, end
 * and duration so that editing one updates the others, with fUpdating keeping those updates from
 * looping. Execute runs Prepare, then exec, then Finish. accept checks the typed start and the end
 * before it closes the dialog, and CurrentChoice reads the widgets into a choice, with a UTC
 * offset only where the start's moment is known.
 */
#include "app/projects/ActivityTimerBookForm.h"

#include "app/projects/SelectTimeForm.h"
#include "controls/DTPEx.h"
#include "grid/GridDialogs.h"
#include "model/Activities.h"
#include "model/Projects.h"
#include "model/Tasks.h"
#include "model/Zentavo.h"
#include "platform/core/DateTime.h"
#include "platform/core/MathUtil.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

const QString kFormat = QStringLiteral("d-MMM-yyyy HH:mm:ss");

} // namespace

TActivityTimerBookDefaults TActivityTimerBookDefaults::For(TZentavoProject* Project)
{
    TActivityTimerBookDefaults d;
    // Without a project the global root is used, if it exists. Without any root the lists stay
    // empty and both indexes stay -1.
    TZentavo* root = Project ? Project->Zentavo() : (ZentavoExists() ? GetZentavo() : nullptr);
    if (!root)
        return d;
    TZentavoActivity* last = Project ? Project->Activities()->LastActive() : nullptr;

    TZentavoTaskList* tasks = root->Tasks();
    for (int i = 0; i < tasks->Count(); ++i)
        d.Tasks << tasks->Items(i)->Name();
    // indexOf gives -1 for a name that is not in the list, so each fall-back below runs only while
    // no index has been found yet.
    if (last)
        d.TaskIndex = int(d.Tasks.indexOf(last->TaskName()));
    if (d.TaskIndex < 0 && tasks->DefaultTask())
        d.TaskIndex = int(d.Tasks.indexOf(tasks->DefaultTask()->Name()));
    if (d.TaskIndex < 0 && !d.Tasks.isEmpty())
        d.TaskIndex = 0;

    TZentavoStatusList* statuses = root->Statuses();
    for (int i = 0; i < statuses->Count(); ++i)
        d.Statuses << statuses->Items(i)->Name();
    if (last)
        d.StatusIndex = int(d.Statuses.indexOf(last->Status()));
    // The status falls back to the default open status, and then to the first entry.
    if (d.StatusIndex < 0)
        if (TZentavoStatus* open = statuses->GetDefaultStatus(ptsOpen))
            d.StatusIndex = int(d.Statuses.indexOf(open->Name()));
    if (d.StatusIndex < 0 && !d.Statuses.isEmpty())
        d.StatusIndex = 0;

    if (last)
        d.Description = last->Description();
    return d;
}

TActivityTimerBookForm::TActivityTimerBookForm(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("Add activity"));
    auto* column = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("Here an activity is started. The activity will be added directly to the "
                                            "activity list, but the end time will be filled when the activity is "
                                            "stopped or switched"),
                             this);
    intro->setWordWrap(true);
    intro->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(intro);

    auto* form = new QFormLayout;
    column->addLayout(form);
    dtpStart = new TDateTimePickerEx(this);
    dtpStart->SetFormatString(kFormat);
    dtpStart->SetFormatBlank(QStringLiteral("''"));
    dtpEnd = new TDateTimePickerEx(this);
    dtpEnd->SetFormatString(kFormat);
    dtpEnd->SetFormatBlank(QStringLiteral("''"));
    dtpEnd->SetShowCheckbox(true);
    dtpEnd->SetChecked(false);
    dtpDuration = new QTimeEdit(this);
    dtpDuration->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    edDescription = new QLineEdit(this);
    cbTask = new QComboBox(this);
    cbStatus = new QComboBox(this);
    lbEnd = new QLabel(QStringLiteral("End time:"), this);
    lbDuration = new QLabel(QStringLiteral("Duration:"), this);
    form->addRow(QStringLiteral("Start time:"), dtpStart);
    form->addRow(lbEnd, dtpEnd);
    form->addRow(lbDuration, dtpDuration);
    form->addRow(QStringLiteral("Description"), edDescription);
    form->addRow(QStringLiteral("Activity"), cbTask);
    form->addRow(QStringLiteral("Status:"), cbStatus);

    auto* buttons = new QDialogButtonBox(this);
    btnStart = buttons->addButton(QStringLiteral("Start"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    btnStart->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);

    // The end's check box switches end and duration on; the three values follow each other.
    fProposed = NowMoment();
    // The start is set to exactly fProposed.Reading, so accept and CurrentChoice can tell an
    // untouched start from a typed one by comparing the two.
    dtpStart->SetDateTime(fProposed.Reading);
    dtpEnd->SetDateTime(fProposed.Reading);
    dtpStart->OnChange = [this](QWidget*) { StartOrDurationChanged(); };
    // UpdateEnabled runs before EndChanged, so the duration field and the Start button follow the
    // end's check state before the duration is worked out again from the end.
    dtpEnd->OnChange = [this](QWidget*) {
        UpdateEnabled();
        EndChanged();
    };
    connect(dtpDuration, &QTimeEdit::timeChanged, this, [this] { StartOrDurationChanged(); });
    // The end starts unchecked, so this call leaves the end label and the duration disabled.
    UpdateEnabled();
}

TDateTime TActivityTimerBookForm::Duration() const
{
    const QTime t = dtpDuration->time();
    // The duration is turned into a fraction of a day. For example, 01:30:00 gives 0.0625.
    return EncodeTime(t.hour(), t.minute(), t.second(), 0);
}

void TActivityTimerBookForm::SetDuration(TDateTime Value)
{
    // A time of day shows the duration; an end before the start shows none.
    const qint64 seconds = std::max<qint64>(0, Round64(Value * SecsPerDay));
    dtpDuration->setTime(seconds >= 86400 ? QTime(23, 59, 59) : QTime(0, 0).addSecs(int(seconds)));
}

void TActivityTimerBookForm::UpdateEnabled()
{
    const bool checked = dtpEnd->Checked();
    lbEnd->setEnabled(checked);
    lbDuration->setEnabled(checked);
    dtpDuration->setEnabled(checked);
    // With an end, it may not lie before the start. 1899-12-30 00:00 is what the data file keeps
    // for "no time": an entry there would count nothing.
    const bool noTime = dtpStart->DateTime() == 0 || (checked && dtpEnd->DateTime() == 0);
    btnStart->setEnabled(!noTime && (!checked || dtpEnd->DateTime() >= dtpStart->DateTime()));
    btnStart->setToolTip(noTime ? QStringLiteral("30/12/1899 00:00 is what the data file keeps for \"no time\": "
                                                 "choose another moment.")
                                : QString());
}

void TActivityTimerBookForm::StartOrDurationChanged()
{
    // Setting the end fires its OnChange, which calls EndChanged, and that sets the duration,
    // which fires timeChanged again. The fUpdating flag stops this chain after the first step.
    if (fUpdating)
        return;
    fUpdating = true;
    // An unchecked end keeps its value. Only a checked end follows start plus duration.
    if (dtpEnd->Checked())
        dtpEnd->SetDateTime(dtpStart->DateTime() + Duration());
    fUpdating = false;
    UpdateEnabled();
}

void TActivityTimerBookForm::EndChanged()
{
    if (fUpdating || !dtpEnd->Checked())
        return;
    fUpdating = true;
    SetDuration(dtpEnd->DateTime() - dtpStart->DateTime());
    fUpdating = false;
    UpdateEnabled();
}

void TActivityTimerBookForm::Prepare(const QPoint& WindowPos, TZentavoProject* Project)
{
    const TActivityTimerBookDefaults d = TActivityTimerBookDefaults::For(Project);
    cbTask->clear();
    cbTask->addItems(d.Tasks);
    cbTask->setCurrentIndex(d.TaskIndex);
    cbStatus->clear();
    cbStatus->addItems(d.Statuses);
    cbStatus->setCurrentIndex(d.StatusIndex);
    edDescription->setText(d.Description);
    adjustSize();
    PlaceDialog(this, WindowPos);
    fStartPos = pos();
}

void TActivityTimerBookForm::accept()
{
    // fStart is cleared first, so a declined question or a refused end leaves no moment from an
    // earlier attempt.
    fStart.reset();
    const TDateTime start = dtpStart->DateTime();
    // The proposal names now; a typed start names the moment the user confirms.
    const std::optional<TClockMoment> moment = start == fProposed.Reading ? fProposed : AskTypedMoment(this, start);
    if (!moment)
        return;
    // MomentsOfReading counting 0 means no moment shows this reading, so such an end is refused.
    if (dtpEnd->Checked() && MomentsOfReading(dtpEnd->DateTime()).Count == 0)
    {
        GridDialogs().ShowWarning(this, NeverShownText(dtpEnd->DateTime()) + QStringLiteral(" Please choose another end."));
        return;
    }
    fStart = moment;
    QDialog::accept();
}

TActivityTimerBookChoice TActivityTimerBookForm::CurrentChoice() const
{
    TActivityTimerBookChoice c;
    c.Start = dtpStart->DateTime();
    // The offset is taken from fStart only while its reading still equals the start shown.
    // Otherwise it comes from the proposal if the start is unchanged, and if neither holds
    // StartOffset stays empty.
    if (fStart && fStart->Reading == c.Start)
        c.StartOffset = fStart->Offset;
    else if (c.Start == fProposed.Reading)
        c.StartOffset = fProposed.Offset;
    // An unchecked end is reported as 0, meaning no end.
    c.End = dtpEnd->Checked() ? dtpEnd->DateTime() : 0;
    c.Task = cbTask->currentText();
    c.Status = cbStatus->currentText();
    c.Description = edDescription->text();
    return c;
}

bool TActivityTimerBookForm::Finish(bool Accepted, QPoint& WindowPos, TActivityTimerBookChoice* Choice) const
{
    // WindowPos is written back only when positions are known and the user has moved the dialog
    // from where Prepare put it.
    if (WindowPositionsKnown() && pos() != fStartPos)
        WindowPos = pos();
    if (Accepted && Choice)
        *Choice = CurrentChoice();
    return Accepted;
}

bool TActivityTimerBookForm::Execute(QPoint& WindowPos, TZentavoProject* Project, TActivityTimerBookChoice* Choice)
{
    // Prepare has to run before exec, and Finish after it, because Finish compares the position to
    // the one Prepare recorded.
    TActivityTimerBookForm form;
    form.Prepare(WindowPos, Project);
    const bool accepted = form.exec() == QDialog::Accepted;
    return form.Finish(accepted, WindowPos, Choice);
}
