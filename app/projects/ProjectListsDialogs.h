#pragma once

#include "app/projects/ProjectListsRules.h"

#include <QDialog>

#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QRadioButton;
class TFloatGrid;
class TZentavoProject;
class TZentavoTaskList;

// "Select Project": a drop-down of project names under Label; OK answers the chosen project
// (null when the list is empty). Shown only while the program has projects; false on Cancel.
bool SelectProjectDialog(QWidget* Parent, const QString& Label, const std::vector<TZentavoProject*>& Projects,
                         TZentavoProject*& Chosen);

// "Edit project tasks": the global task list or one of the project's own. The dialog works on a
// copy; OK stores it in the project and sends it for a cloud project.
class TProjectTaskEditDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TProjectTaskEditDialog(QWidget* Parent = nullptr);
    ~TProjectTaskEditDialog() override;

    // True when closed with OK and the list was stored.
    bool Execute(TZentavoProject* aProject);

    void rbGlobalTaskListClick();
    void rbProjectlTaskListClick();
    void btnAddTaskClick();
    void btnDeleteTaskClick();
    void btnImportClick();
    // The grid's rows as the dialog holds them.
    std::vector<ProjectLists::TTaskRow> Rows();
    bool OwnList() const { return fOwnList; }
    // OK: refused while a row of the own list has no name.
    void accept() override;

    TFloatGrid* pgTasks = nullptr;
    QRadioButton* rbGlobalTaskList = nullptr;
    QRadioButton* rbProjectlTaskList = nullptr;
    QPushButton* btnAddTask = nullptr;
    QPushButton* btnDeleteTask = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void Fill(const std::vector<ProjectLists::TTaskRow>& Rows);
    void FillFromTasks(const TZentavoTaskList& Tasks);
    void SetRows(const std::vector<ProjectLists::TTaskRow>& Rows);
    void GridChanged(int Col, int Row);
    void AdjustHeight();

    // Which task a row was filled from and the name it last took, by the row's cell identifier
    // (1-based; 0 is a row added in the grid): the identifier moves with its row.
    struct TRowName
    {
        QString Original;
        QString Accepted;
    };
    TRowName* RowName(int Row);
    std::vector<TRowName> fRowNames;
    TZentavoProject* fProject = nullptr;
    bool fOwnList = false;
    bool fFilling = false;
};

// "Edit project attributes": name and value pairs; OK stores them with the project.
class TProjectAttrEditDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TProjectAttrEditDialog(QWidget* Parent = nullptr);

    bool Execute(TZentavoProject* aProject);

    void btnAddClick();
    void btnDeleteClick();
    void btnImportClick();
    std::vector<ProjectLists::TAttrRow> Rows();

    TFloatGrid* fgAttr = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void Fill(const QString& Attributes);
    void UpdateDelete();

    TZentavoProject* fProject = nullptr;
    bool fFilling = false;
};
