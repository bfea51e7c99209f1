#pragma once

#include "platform/Colors.h"

#include <QString>
#include <QTextEdit>
#include <QWidget>

#include <functional>

class QAction;
class QComboBox;
class QSpinBox;
class QToolBar;
class QToolButton;

// The rich edit of the program: a QTextEdit with a change event that names who changed it
// (the edit itself when the user types, the formatting toolbar for its actions).
class TRichEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit TRichEdit(QWidget* parent = nullptr);
    std::function<void(QObject* Sender)> OnChange;
    // Fires OnChange with the given sender.
    void Change(QObject* sender);
    // While set, document changes do not fire OnChange.
    void SetChangeSuppressed(bool value) { fSuppressed = value; }
    bool ChangeSuppressed() const { return fSuppressed; }

private:
    bool fSuppressed = false;
};

// A formatting toolbar for a rich edit, and the stored form of its text (the compressed
// rich-text string of RichTextCodec).
class TRichEditToolbar : public QWidget
{
    Q_OBJECT
public:
    explicit TRichEditToolbar(QWidget* aOwner = nullptr);
    ~TRichEditToolbar() override;

    TRichEdit* Editor() const { return fEditor; }
    void SetEditor(TRichEdit* value);
    void SetColor(TColor aColor);
    TColor Color() const { return fColor; }

    // The editor's text in stored form: "" without an editor or text. An editor whose text was
    // loaded and not edited since gives the loaded string unchanged (the reader does not show
    // everything a rich edit saves, and rewriting would lose it).
    QString CompressedString() const;
    // "" clears the editor; a string that does not decode leaves it empty (and is kept).
    void SetCompressedString(const QString& value);
    // The plain text of a stored string ("" for one that does not decode).
    static QString DecompressString(const QString& Memo);

    QToolBar* StandardToolBar = nullptr;
    QToolButton* CutButton = nullptr;
    QToolButton* CopyButton = nullptr;
    QToolButton* PasteButton = nullptr;
    QToolButton* UndoButton = nullptr;
    QComboBox* FontName = nullptr;
    QSpinBox* FontSize = nullptr;
    QToolButton* BoldButton = nullptr;
    QToolButton* ItalicButton = nullptr;
    QToolButton* UnderlineButton = nullptr;
    QToolButton* LeftAlign = nullptr;
    QToolButton* CenterAlign = nullptr;
    QToolButton* RightAlign = nullptr;
    QToolButton* BulletsButton = nullptr;
    QAction* EditCutCmd = nullptr;
    QAction* EditCopyCmd = nullptr;
    QAction* EditPasteCmd = nullptr;
    QAction* EditUndoCmd = nullptr;
    QAction* EditFontCmd = nullptr;

    // Follows the editor's selection (buttons, size, face, alignment, enabled actions).
    void SelectionChange();

private:
    QToolButton* AddButton(const QString& name, const QString& hint, const QIcon& icon, bool checkable);
    void MergeFormat(const QTextCharFormat& format);
    void Changed();
    void BoldButtonClick();
    void ItalicButtonClick();
    void UnderlineButtonClick();
    void FontNameChange();
    void FontSizeChange();
    void AlignButtonClick(QToolButton* button);
    void BulletsButtonClick();
    void UpdateActions();

    TRichEdit* fEditor = nullptr;
    bool fUpdating = false;
    TColor fColor = clSkyBlue;
    QString fLoaded;
    QList<QMetaObject::Connection> fConnections;
};
