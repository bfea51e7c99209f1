#pragma once

#include "grid/FloatGrid.h"
#include "grid/GridStrings.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QWidget>

#include <functional>

class TAutoCompletePopup;
class TFloatEditInplaceEdit;

// The popup's list: owner-drawn entries of one fixed height; keys and clicks go to the popup.
class TListBox2 : public QListWidget
{
    Q_OBJECT
public:
    explicit TListBox2(TAutoCompletePopup* popup);
    int ItemHeight() const { return fItemHeight; }
    void SetItemHeight(int value);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    // The entry under a left-button event, -1 for none.
    int LeftButtonRow(const QMouseEvent* e) const;

    TAutoCompletePopup* fPopup;
    int fItemHeight = 18;
};

// The edit field in the popup's header.
class TFloatGridEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TFloatGridEdit(TAutoCompletePopup* popup, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    TAutoCompletePopup* fPopup;
};

using TAutoCompleteGetItemsEvent = std::function<void(const QString& Line, TGridStrings& Items, QString& Prefix)>;
using TAutoCompleteDrawItemEvent =
    std::function<void(QPainter& Canvas, int Index, TOwnerDrawState State, const QRect& Rect, const QString& Text,
                       bool& DefaultDraw)>;

// A borderless drop-down: a header with an edit field and a drop-down button, and a list of
// entries under (or above) it. Items may form a hierarchy by separator characters; the list
// then shows one level under the chosen path (the prefix).
class TAutoCompletePopup : public QWidget
{
    Q_OBJECT
    friend class TListBox2;
    friend class TFloatGridEdit;

public:
    explicit TAutoCompletePopup(QWidget* parent);
    ~TAutoCompletePopup() override;

    // The owned copy of all items; each object slot holds the item's index or object value.
    TGridStrings& Items() { return fItems2; }
    QRect AutoCompleteRect;  // screen rectangle the popup is anchored to
    QString AutoCompleteChars() const { return fAutoCompleteChars; }
    void SetAutoCompleteChars(const QString& value) { fAutoCompleteChars = value; }
    TAutoCompleteGetItemsEvent OnGetItems;
    TAutoCompleteDrawItemEvent OnDrawItem;

    // Shows the entries matching Text (see the class comment).
    void FilterItems(const QString& Text);

    // --- state, read by the grid and tests
    QString Prefix() const { return fPrefix; }
    bool IsPartialResult() const { return fIsPartialResult; }
    bool ListboxChanged() const { return fListboxChanged; }
    bool OpensUpwards() const { return fUp; }
    int InitialHeight() const { return fInitialHeight; }
    int HeaderHeight() const { return fHeaderHeight; }
    // The shown entries in order.
    QStringList Entries() const;
    // The selected entry, empty when none.
    QString SelectedEntry() const;
    // Prefix + selected entry.
    QString ChosenText() const { return fPrefix + SelectedEntry(); }
    // The widget that gets the focus back when the popup closes by key.
    QPointer<QWidget> FocusTarget;

    TListBox2* ListBox = nullptr;
    QWidget* Header = nullptr;
    TFloatGridEdit* Editor = nullptr;
    QWidget* BtnPaintBox = nullptr;
    QWidget* EdtPaintBox = nullptr;

    // Applies the selection (unless Cancelled) and hides; the widget is kept for reuse.
    void ClosePopup(bool Cancelled);

    virtual void DrawItem(QPainter& Canvas, int Index, TOwnerDrawState State, const QRect& Rect, const QString& Text);
    virtual void ApplySelection(bool Cancelled);
    // 0 editable list, 1 pick list, 2 auto-complete.
    virtual int ListMode();
    virtual int CurrentIndex();
    virtual QString CurrentText();
    virtual void GetItems(const QString& Line, TGridStrings& Items, QString& Prefix);
    virtual void Open();

protected:
    void hideEvent(QHideEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    // The popup closed without applying (Esc, a click elsewhere, the drop-down button).
    virtual void Dismissed() {}
    // The default look of an entry.
    void DefaultDrawItem(QPainter& Canvas, TOwnerDrawState State, const QRect& Rect, const QString& Text);

private:
    // Entries are the list's rows; each row keeps the index of its first item.
    void ShowEntries(const TGridStrings& Entries);
    void SelectRow(int Row);
    void SetEditText(const QString& Text);
    void SizeAndPlace();
    void LayoutChildren();
    void Activated();
    void ShowEditor();
    QString WithoutPrefix(const QString& Text) const;
    bool IsSeparator(QChar c) const { return fAutoCompleteChars.contains(c); }
    bool IsFullItem(const QString& Text) const { return fItems2.IndexOf(Text) >= 0; }
    // Appends the separator to prefix + selected entry and shows the next level.
    bool Descend(QChar Separator);
    void EnterKey();
    void TabKey();
    void TakeSelectedEntry();
    bool EditKeyDown(QKeyEvent* e);
    bool ListKeyDown(QKeyEvent* e);
    void ListMousePressed(int Row);
    void ListMouseReleased(int Row);
    void MoveSelection(int Delta);
    void PaintButton(QPainter& p);
    void PaintEditBox(QPainter& p);
    bool eventFilter(QObject* watched, QEvent* e) override;

    TGridStrings fItems2;
    QString fPrefix;
    bool fIsPartialResult = false;
    bool fListboxChanged = false;
    bool fIsEditing = false;
    bool fUp = false;
    bool fAutoAdjustWidth = true;
    int fInitialHeight = 0;
    int fHeaderHeight = 18;
    int fButtonWidth = 18;
    int fPopupWidth = 0;
    QString fAutoCompleteChars = QStringLiteral(".");
    bool fUpdatingList = false;
    bool fClosing = false;
    // Increases on every Open; a close that belongs to an earlier opening does nothing.
    unsigned fOpenCount = 0;
};

// The grid's popup: list cells (data types 0 to 3) and auto-complete in the text editor (4).
class TFloatGridPopup : public TAutoCompletePopup
{
    Q_OBJECT
public:
    explicit TFloatGridPopup(TFloatGrid* grid);

    QPointer<TFloatGrid> FloatGrid;
    int Row = -1;
    int Col = -1;
    // 0 item text, 1 item index, 2 item object, 3 free text with suggestions, 4 auto-complete.
    int DataType = 0;
    QPointer<TFloatEditInplaceEdit> InplaceEdit;

    // Auto-complete for the text editor: the word under its caret against Items.
    void OpenAutoComplete(TFloatEditInplaceEdit* Edit, const TGridStrings& Items, const QRect& Anchor);

    void DrawItem(QPainter& Canvas, int Index, TOwnerDrawState State, const QRect& Rect,
                  const QString& Text) override;
    void ApplySelection(bool Cancelled) override;
    int ListMode() override;
    int CurrentIndex() override;
    QString CurrentText() override;
    void GetItems(const QString& Line, TGridStrings& Items, QString& Prefix) override;
    void Open() override;

protected:
    void Dismissed() override;

private:
    void LeaveAutoComplete();
    bool CellMayChange() const;
};
