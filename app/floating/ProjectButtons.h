#pragma once

#include "app/projects/ActivityTimerBookForm.h"
#include "controls/AeroPanel.h"
#include "model/ProjectData.h"
#include "model/Zentavo.h"
#include "platform/core/ClockChange.h"
#include "platform/core/DateTime.h"

#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class TJvFormDesktopAlert;
class TProjectButtons;
class TProjectQuestionList;

// Colours of the floating window's body ($BBGGRR).
constexpr TColor QuestionColor = 0xAEFFFF;
constexpr TColor OddRowColor = 0xF4F4F4;
constexpr TColor RunningRowColor = 0x42E2EC;
constexpr TColor InfoEditColor = 0xE3FAFA;

// Where a menu opens next to the control that drops it: the anchor in the control's coordinates
// and the menu's corner that goes there.
struct TMenuAnchor
{
    QPoint Point;
    bool AlignRight = false;
    bool AlignBottom = false;
};
// A row's project menu (row width W), the task menu under the task button and the hamburger
// menu, chosen by the window's placement so that they open towards the screen's inside.
TMenuAnchor RowMenuAnchor(TJvDesktopAlertPosition Position, int Width);
TMenuAnchor TaskMenuAnchor(TJvDesktopAlertPosition Position, const QSize& Button);
TMenuAnchor HamburgerMenuAnchor(TJvDesktopAlertPosition Position, const QRect& Hamburger);
// The menu's top-left corner for an anchor given on the screen.
QPoint MenuTopLeft(const QPoint& GlobalAnchor, const TMenuAnchor& Anchor, const QSize& MenuSize);
// Opens Menu at the anchor of Control.
void PopupMenuAt(QMenu* Menu, QWidget* Control, const TMenuAnchor& Anchor);

// A menu caption shows "&" as itself.
QString MenuCaption(const QString& Name);
// The compact task caption: the first character and "...".
QString CompactTaskCaption(const QString& Task);

// The object a question carries to its answer.
using TQuestionData = std::unique_ptr<QObject>;
// The answer: Data may be taken over by setting it to null.
using TQuestionEvent = std::function<void(QObject* Sender, TQuestionData& Data, int DataType, bool Confirmed)>;

// A yes/no question of the floating window, with an optional countdown in seconds.
class TProjectQuestion : public TAeroPanel
{
    Q_OBJECT
public:
    explicit TProjectQuestion(QWidget* Parent = nullptr);
    ~TProjectQuestion() override;

    QString HeaderText() const;
    void SetHeaderText(const QString& Value);
    QString CaptionText() const;
    void SetCaptionText(const QString& Value);
    TQuestionData Data;
    int DataType = 0;
    int TimeOut() const { return fTimeOut; }
    // A positive value starts the countdown.
    void SetTimeOut(int Value);
    TQuestionEvent OnResponse;

    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    // The height the caption needs at the current width.
    int NeededHeight() const;
    // One second of the countdown (the timer calls it).
    void CountdownTick();
    // Answers as the buttons do; the question then leaves its list.
    void Answer(bool Confirmed);
    QString TimeText() const;
    TAeroButton* YesButton() const { return fYes; }
    TAeroButton* NoButton() const { return fNo; }
    bool CountdownRunning() const { return fTimer.isActive(); }
    bool Answered() const { return fAnswered; }

    TProjectQuestionList* fQuestions = nullptr;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void LayOut();

    QLabel* fHeaderLabel;
    QLabel* fCaptionLabel;
    QLabel* fTimeLabel;
    TAeroButton* fYes;
    TAeroButton* fNo;
    QTimer fTimer;
    int fTimeOut = 0;
    bool fAnswered = false;
};

// The pending questions, at most one of each kind.
class TProjectQuestionList
{
public:
    explicit TProjectQuestionList(TProjectButtons* Owner) : fProjectButtons(Owner) {}
    ~TProjectQuestionList();
    TProjectQuestionList(const TProjectQuestionList&) = delete;
    TProjectQuestionList& operator=(const TProjectQuestionList&) = delete;

    // None when a question of DataType is pending (Data then stays with the caller).
    TProjectQuestion* Add(const QString& Header, const QString& Text, TQuestionData& Data, int DataType,
                          TQuestionEvent Event, int TimeOut);
    // Takes the question off the list and the window; it is freed once its click has returned.
    void RemoveQuestion(TProjectQuestion* Question);
    TProjectQuestion* GetQuestion(int Index) const { return fItems.at(size_t(Index)); }
    int Count() const { return int(fItems.size()); }

private:
    TProjectButtons* fProjectButtons;
    std::vector<TProjectQuestion*> fItems;
};

// One project row: the play/pause area, the project as the model draws it, the menu arrow.
class TProjectButton : public TAeroButton
{
    Q_OBJECT
public:
    TProjectButton(QWidget* AOwner, TProjectData* Data);

    TProjectData* Data() const { return fData; }
    // The project is about to be freed: the row shows nothing and starts nothing from now on.
    void DropData();
    int Index() const { return fIndex; }
    TProjectButtons* fProjects = nullptr;
    int fIndex = 0;
    std::function<void(TProjectButton* Sender)> OnPausePlayClick;

protected:
    void DrawContent(QPainter& Buffer, bool& DefaultDraw) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
    TProjectData* fData;
};

// What the project menu needs from the dialogs of the time issue: the select-time window and the
// add-activity window. Replaceable, so tests answer them.
using TAddActivityChoice = TActivityTimerBookChoice;
using TSelectTimeDialog = std::function<bool(TClockMoment& Time, QPoint& Position)>;
using TAddActivityDialog = std::function<bool(TProjectData* Project, TAddActivityChoice& Choice, QPoint& Position)>;

// The rows, the info edit, the task button, the menus and the questions of the floating window.
class TProjectButtons : public QObject
{
    Q_OBJECT
public:
    TProjectButtons();
    ~TProjectButtons() override;

    TJvFormDesktopAlert* Parent() const { return fParent; }
    // Parents the info edit and the task button to the window and hides both.
    void SetParent(TJvFormDesktopAlert* Value);

    TProjectButton* Add(TProjectData* Data);
    void ReAlign();
    void RemoveProject(TProjectData* aProject);
    // The rows of a project about to be freed (or all rows) let go of it and hide; they are
    // rebuilt from the model afterwards.
    void DropData(const TProjectData* aProject);
    void DropAllData();
    void CancelStart() { ReAlign(); }
    void Clear();
    TZtavLayout Layout() const { return fLayout; }
    void SetLayout(TZtavLayout Value);
    int Count() const { return int(fItems.size()); }
    TProjectButton* GetButton(int Index) const;
    TProjectButton* GetButtonByID(int ID) const;
    TProjectButton* GetButtonByData(const TProjectData* Data) const;
    TProjectData* ActiveProject() const;
    // Fully redraws every row.
    void RefreshButtons();
    // Redraws the rows of running projects.
    void RefreshActiveButtons();

    TProjectQuestionList* Questions() const { return fQuestions.get(); }
    QMenu* ProjectMenu() const { return fProjectMenu; }
    QMenu* TaskPopupMenu() const { return fTaskPopupMenu; }
    QLineEdit* InfoEdit() const { return fInfoEdit; }
    QAction* InfoEnterAction() const { return fInfoEnter; }
    TAeroButton* TaskButton() const { return fbtnTask; }
    TProjectTotals* Totals = nullptr;
    QPoint TimeWindowPosition{-1, -1};
    QPoint ActivityWindowPosition{-1, -1};
    QPoint UserPopupPosition{-1, -1};

    // The screen height of the 80 % limit; tests replace it.
    std::function<int()> ScreenHeight;
    TSelectTimeDialog SelectTime;
    TAddActivityDialog AddActivity;

    // The play/pause area of a row.
    void PausePlayClick(TProjectButton* Sender);
    // The project menu's entries (tags 1 to 5) for the project of Row.
    void ProjectMenuClick(TProjectButton* Row, int Tag);
    // The task menu entry with that task name.
    void TaskChosen(const QString& Task);
    // The info edit: mouse activation, text typed, Enter.
    void InfoEditActivate();
    void InfoEditTextEdited(const QString& Text);
    void InfoEditEnter();
    bool InfoEditEditing() const { return fEditing; }
    // Rebuilds the task menu for the project when its task names changed.
    void RebuildTaskMenu(TProjectData* Project);
    TProjectButton* PopupRow() const { return fPopupRow; }
    void SetPopupRow(TProjectButton* Row) { fPopupRow = Row; }
    TJvDesktopAlertPosition Placement() const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void LeaveEditMode();
    void SetInfoColor(TColor Color);
    void ShowTaskCaption(const QString& Task);

    TJvFormDesktopAlert* fParent = nullptr;
    std::vector<std::unique_ptr<TProjectButton>> fItems;
    QLineEdit* fInfoEdit;
    QAction* fInfoEnter;
    TAeroButton* fbtnTask;
    QMenu* fTaskPopupMenu;
    QMenu* fProjectMenu;
    std::unique_ptr<TProjectQuestionList> fQuestions;
    TZtavLayout fLayout = ptlDefault;
    QPointer<TProjectButton> fPopupRow;
    bool fEditing = false;
};
