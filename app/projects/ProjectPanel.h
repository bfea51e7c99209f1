#pragma once

#include "platform/core/PostedCall.h"
#include "app/projects/ProjectPanelRules.h"
#include "model/ModelChange.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

#include <functional>

class QListWidget;
class QPushButton;
class QToolButton;
class TIndicator;
class TZentavo;
class TZentavoProject;

// A label that reports clicks and double clicks.
class TClickLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
    std::function<void()> OnClick;
    std::function<void()> OnDoubleClick;

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
};

// The project name box: Enter commits (and is swallowed), leaving reports the focus loss.
class TProjectNameEdit : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    std::function<void()> OnEnter;
    std::function<void()> OnLeave;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
};

// The filter panel of the navigation panel: header with reset, collapse toggle, filter text
// and the four check lists.
class TProjectFilterPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int GlyphOpen = 61560;
    static constexpr int GlyphCollapsed = 61524;

    explicit TProjectFilterPanel(QWidget* Parent = nullptr);

    TClickLabel* lblHeader = nullptr;
    QToolButton* btnToggle = nullptr;
    QWidget* pnlBody = nullptr;
    QLineEdit* edFilterText = nullptr;
    QListWidget* clbOptions = nullptr;
    QListWidget* clbCategory = nullptr;
    QListWidget* clbClient = nullptr;
    QListWidget* clbAttributes = nullptr;

    TFilterPanelState State() const;
    // Replaces the items of the three data lists, keeping checked states by text.
    void SetLists(const TFilterCheckItems& Categories, const TFilterCheckItems& Clients,
                  const TFilterCheckItems& Attributes);
    // Clears the text and every check; reports one change.
    void Reset();
    void ShowHeader(const TFilterHeader& Header);
    bool Collapsed() const { return fCollapsed; }
    void SetCollapsed(bool Value);

    // Any filter control changed.
    std::function<void()> OnChange;
    // The header's double click asks for new lists.
    std::function<void()> OnRefreshLists;

private:
    static TFilterCheckItems Items(const QListWidget* List);
    void Fill(QListWidget* List, const TFilterCheckItems& Items);
    void Changed();

    bool fCollapsed = false;
    bool fFilling = false;
};

// The selected project above the hour table: name, colour, picture, time, cloud status, client,
// the project settings button and the notes.
class TProjectPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TProjectPanel(TZentavo* Root, QWidget* Parent = nullptr);

    QLabel* lblProject = nullptr;
    TProjectNameEdit* Edit1 = nullptr;
    QWidget* cpColor = nullptr;  // the colour picker
    TClickLabel* ImgProject = nullptr;
    TClickLabel* lblTime = nullptr;
    TClickLabel* lbCloudStatus = nullptr;
    TClickLabel* lbStatus = nullptr;
    TIndicator* fIndicator = nullptr;
    QLabel* lblClient = nullptr;
    QComboBox* cbClient = nullptr;
    QPushButton* btnProjectSettings = nullptr;
    QPlainTextEdit* mmProject = nullptr;
    QWidget* pnlColorBar = nullptr;

    TZentavoProject* Project() const { return fProject; }
    // Shows Project (null: empty and disabled) with the controls its role allows.
    void ShowProject(TZentavoProject* Project);
    void ShowCloudStatus(const TCloudStatusLine& Line);
    // The picture of the project, or its default picture.
    void ShowPicture();
    // The client box's items again (after a client was added or changed).
    void FillClients();
    void ShowTime(const QString& Text);

    // A project change to show elsewhere: Now at once, else deferred.
    std::function<void(bool Now)> OnProjectChanged;
    // The list repaints (colour, picture).
    std::function<void()> OnRepaintList;
    std::function<void()> OnPictureClick;
    // "[Add new client...]": the new client's number, or empty on cancel.
    std::function<QString()> OnAddClient;
    std::function<void()> OnProjectSettings;
    std::function<void()> OnStatusClick;
    std::function<void()> OnStatusDoubleClick;
    std::function<void()> OnTimeDoubleClick;

    // The name box's commit and drop (also for tests).
    void CommitName();
    void DropNameEdit();

    // A model change: the shown project about to be freed is let go of at once; what the panel
    // shows is read again from the model once the change is done (a posted call). A change of
    // the shown project is not shown while the user edits one of its fields.
    void ModelChange(const TZentavoModelChange& Change);
    bool ShowPending() const { return fStale; }
    // The posted refresh (tests call it to skip the event loop).
    void ShowFromModel();

private:
    void ColorChanged();
    void NotesChanged();
    void ClientChosen(int Index);

    TZentavo* fRoot;
    TZentavoProject* fProject = nullptr;
    TClientBoxItems fClientItems;
    bool fShowing = false;
    bool fStale = false;
    TCoalescedCall fShowFromModel{this, [this] { ShowFromModel(); }};
    TZentavoModelNotifier::TSubscription fSubscription;
};
