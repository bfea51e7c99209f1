#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

// "Change activity price...": applies the current task prices to recorded activities of chosen
// projects and statuses, for one task or for all.
class TQueryPriceChangeDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TQueryPriceChangeDialog(QWidget* Parent = nullptr);

    void SetTaskName(const QString& Value) { fTaskName = Value; }
    const QString& TaskName() const { return fTaskName; }
    // Fills the lists and the question. False (nothing shown) for a task name the global list
    // does not hold.
    bool Prepare();
    // Prepare, the modal dialog, and on OK the repricing: true when OK applied the prices.
    bool Execute();
    // The repricing of the dialog's choices (OK with "Change prices in activities").
    void Apply();

    QLabel* lbQuestion;
    QRadioButton* rbLeave;
    QRadioButton* rbChange;
    QLabel* lbProjects;
    QListWidget* clbProjects;
    QLabel* lbStatus;
    QListWidget* clbStatus;
    QCheckBox* cbSkipInvoiced;
    QLabel* lbNote;
    QPushButton* btnOK;
    QPushButton* btnCancel;

private:
    void UpdateControls();

    QString fTaskName;
};

// The price-change dialog for a task (empty: all tasks), owned by the application's main window
// and freed afterwards; true when OK was pressed and the prices were applied. A task name the
// global list does not hold answers false without showing anything.
bool QueryPriceChange(const QString& TaskName, QWidget* Parent = nullptr);
