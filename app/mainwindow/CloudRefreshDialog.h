#pragma once

#include <QDialog>

class QLabel;
class TVistaProBar;

// The progress window of a full cloud refresh: a caption, a status text and a glossy bar. The
// exchange reports no steps, so the bar runs as a marquee over its range until the refresh ends.
class TCloudRefreshDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TCloudRefreshDialog(QWidget* Parent = nullptr);

    // Range 0..Count, the text "Starting...", shown without blocking the caller.
    void Start(int Count);
    QLabel* Label() const { return fLabel; }
    TVistaProBar* Bar() const { return fBar; }

protected:
    // The refresh cannot be stopped halfway: Escape and the close box do nothing.
    void reject() override {}

private:
    QLabel* fLabel;
    TVistaProBar* fBar;
};
