#pragma once

#include "platform/core/PostedCall.h"
#include "model/ModelChange.h"

#include "app/mainwindow/ProjectListRules.h"

#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QPoint>

#include <functional>
#include <memory>

class QTimer;
class TZentavo;
class TZentavoProject;

using TZentavoListBoxNotify = std::function<void(QObject* Sender)>;
using TZentavoListBoxStartStop = std::function<void(QObject* Sender, TZentavoProject* Project)>;
using TZentavoListBoxAction = std::function<void(QObject* Sender, TZentavoProject* Project)>;
using TZentavoListBoxPopup = std::function<void(QObject* Sender, TZentavoProject* Project, int X, int Y)>;

// The project list at the left of the main window: the root's projects under group headers,
// filtered by the filter panel and the search box, drawn by the projects' own row drawing; it
// reports selection changes, start/stop clicks, menu and delete requests, and regroups,
// archives and reorders projects by drag and drop.
class TZentavoListBox : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit TZentavoListBox(TZentavo* Root, QWidget* Parent = nullptr);
    ~TZentavoListBox() override;

    // Rebuilds the rows; SelectProject null keeps the current selection. A project asked for is
    // shown: its closed group opens and its row comes into view.
    void FillProjects(TZentavoProject* SelectProject);

    // The selected project; never one that has left the root's list.
    TZentavoProject* Selected() const;
    // A shown project becomes the selection (scrolled into view); null selects the first project
    // when nothing is selected.
    void SetSelected(TZentavoProject* Value);

    // Navigation keys pressed without modifiers; True when the key was consumed.
    bool HandleKey(int Key);
    // A drop of the selection at (X, Y) in viewport coordinates.
    void DragDrop(int X, int Y);

    TZentavoListBoxGrouping Grouping() const { return fGrouping; }
    void SetGrouping(TZentavoListBoxGrouping Value) { fGrouping = Value; }
    TZentavoListBoxFilter& Filter() { return *fFilter; }
    const QString& SearchStringEx() const { return fSearchStringEx; }
    void SetSearchStringEx(const QString& Value) { fSearchStringEx = Value; }
    int VisibleCount() const { return fContent.VisibleCount(); }

    // Rows as filled: header or project.
    int Count() const { return fContent.Count(); }
    const TZentavoListBoxItem& Item(int Index) const { return fContent.Items()[size_t(Index)]; }
    TZentavoListBoxHeaderList& Headers() { return fContent.Headers(); }
    int ItemIndex() const { return fItemIndex; }
    int TopIndex() const { return fTopIndex; }
    void SetTopIndex(int Value);
    int ItemHeight(int Index) const;
    // The row's rectangle in viewport coordinates (empty when scrolled out above).
    QRect ItemRect(int Index) const;
    // -1 for none.
    int ItemAtPos(const QPoint& Pos) const;
    int FocusedIndex() const { return fFocusedIndex; }
    int PlayButtonIndex() const { return fPlayButtonIndex; }
    // Whether (X, Y) lies in a project row's play area.
    bool InPlayArea(int X) const;

    TZentavoListBoxNotify OnChanged;
    TZentavoListBoxNotify OnOrderChanged;
    TZentavoListBoxStartStop OnStartStop;
    TZentavoListBoxAction OnProjectDelete;
    TZentavoListBoxPopup OnPopup;
    // Shows a message to the user; tests replace it.
    std::function<void(const QString& Text)> ShowMessage;

    // A model change: rows of projects about to be freed go at once; the rows are filled again
    // from the model once the change is done (one posted call for many changes).
    void ModelChange(const TZentavoModelChange& Change);
    bool RefillPending() const { return fRefill.Pending(); }
    // The posted refill (tests call it to skip the event loop).
    void RefillFromModel();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    void scrollContentsBy(int Dx, int Dy) override;

private:
    bool IsLive(const TZentavoProject* Project) const;
    TZentavoProject* ProjectAt(int Index) const;
    void SelectItem(int Index);
    void UpdateScrollRange();
    int MaxTopIndex() const;
    void PaintProject(QPainter& Painter, int Index, const QRect& Rect);
    void PaintHeader(QPainter& Painter, int Index, const QRect& Rect);
    void SetHover(int Focused, int Play);
    void UnfocusTick();
    void StartDrag();

    TZentavo* fRoot;
    TZentavoListBoxContent fContent;
    std::unique_ptr<TZentavoListBoxFilter> fFilter;
    TZentavoListBoxGrouping fGrouping = lbgNone;
    QString fSearchStringEx;
    TZentavoProject* fSelected = nullptr;
    int fItemIndex = -1;
    int fTopIndex = 0;
    int fFocusedIndex = -1;
    int fPlayButtonIndex = -1;
    int fLineWidth = 0;
    QTimer* fUnfocusTimer = nullptr;
    bool fDragArmed = false;  // a press on a project row may start a drag
    QPoint fPressPos;
    TZentavoModelNotifier::TSubscription fSubscription;
    TCoalescedCall fRefill{this, [this] { RefillFromModel(); }};
    // The name of a selection dropped with the model it belonged to: selected again when a
    // project of that name comes back (a restore or relocation reads the same projects anew).
    QString fDroppedSelection;
    int fDroppedSelectionID = 0;  // its server id, for a cloud project
};

// The search box above the list: keys go to OnKey first.
class TProjectSearchEdit : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    std::function<void(int Key, Qt::KeyboardModifiers Modifiers, bool& Handled)> OnKey;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
};
