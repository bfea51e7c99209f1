#pragma once

#include <QFrame>

#include <functional>

class QLabel;
class QToolButton;

// The collapsible filter panel of the invoice screens: a header with a toggle glyph and the
// label " Filters" over a body the screen fills. While a filter is active the header is
// coloured and its label, " Filters (Click to reset)", resets the filter when clicked.
class TFilterPanel : public QFrame
{
public:
    explicit TFilterPanel(QWidget* Parent);

    bool Expanded() const { return fExpanded; }
    void SetExpanded(bool Value);
    bool Active() const { return fActive; }
    void SetActive(bool Value);

    // The label was clicked while the filter is active.
    std::function<void()> OnReset;

    QFrame* Header = nullptr;
    QToolButton* Toggle = nullptr;
    QLabel* Label = nullptr;
    QWidget* Body = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool fExpanded = true;
    bool fActive = false;
};
