#pragma once

#include <QComboBox>
#include <QStringList>

#include <functional>

class QStandardItemModel;
class QMenu;

// A drop-down list of check boxes: the pop-up stays open while rows are checked (a row toggles on
// a press and a release on it, or on Space), the box shows the checked texts joined by the
// delimiter, and the list's menu offers "&Select all", "&Deselect all" and "&Invert all".
class TCheckComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TCheckComboBox(QWidget* Parent = nullptr);

    // Replaces the rows (all unchecked).
    void SetItems(const QStringList& Items);
    QStringList Items() const;
    int Count() const { return count(); }
    bool Checked(int Index) const;
    void SetChecked(int Index, bool Value);
    QStringList CheckedItems() const;
    int CheckedCount() const { return int(CheckedItems().size()); }
    // The checked texts joined by the delimiter.
    QString Text() const;
    QString Delimiter() const { return fDelimiter; }
    void SetDelimiter(const QString& Value) { fDelimiter = Value; update(); }

    void SelectAll();
    void DeselectAll();
    void InvertAll();
    // The menu of the pop-up list with the three commands.
    QMenu* CommandMenu() const { return fMenu; }

    // Raised after every change of a check, once per command.
    std::function<void(QObject* Sender)> OnChange;

    void showPopup() override;
    void hidePopup() override;

protected:
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* Watched, QEvent* e) override;

private:
    void Changed();
    void SetAll(const std::function<bool(bool)>& NewState);

    QStandardItemModel* fModel;
    QMenu* fMenu;
    QString fDelimiter = QStringLiteral(";");
    bool fKeepOpen = false;
    // The row a press in the open list went down on: only a release on that row toggles it, so
    // the release of the click that opened the list changes nothing.
    int fPressedRow = -1;
};
