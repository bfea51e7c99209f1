#pragma once

#include "platform/core/CountingTimer.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/Types.h"

#include <QDialog>
#include <QStringList>

#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TCheckComboBox;
class TZentavoProject;
struct TZentavoProjectInfo;
class TZentavoProjectInfoList;

// One item of the picker: a local project or a project on the server.
struct TProjectPickItem
{
    QString Name;
    TZentavoProject* Project = nullptr;
    TZentavoProjectInfo* Info = nullptr;
};

// The picker's filter without widgets: a name part, an optional "from:" date and tags.
struct TProjectPickFilter
{
    QString Search;      // lower case; empty matches every name
    TDateTime From = 0;  // 0: no date
    QStringList Tags;    // prepared as ";tag;"

    // Text is the search box; CheckedTags the checked tags of a shown tag filter.
    static TProjectPickFilter Parse(const QString& Text, const QStringList& CheckedTags,
                                    const TFormatSettings& Settings = FormatSettings());
    // Neither text nor tags: every item is listed.
    bool Empty(const QString& Text) const { return Text.isEmpty() && Tags.isEmpty(); }
    bool Matches(const TProjectPickItem& Item) const;
};

// The text after a project's name in the picker and the report's project list: the attribute
// text without "!" and with ", " between tags.
QString ProjectAttributeText(const TZentavoProject* Project);

// The modal two-list picker of projects: for the report's project check list (Execute) and for
// the server projects to keep on this device (ExecuteList).
class TZentavoProjectSelect : public QDialog
{
    Q_OBJECT
public:
    explicit TZentavoProjectSelect(QWidget* Parent = nullptr);
    ~TZentavoProjectSelect() override;

    // clb: row 0 "[Select all]", the other rows user-checkable with their project in
    // Qt::UserRole (a TZentavoProject* as a pointer value). False leaves clb unchanged.
    bool Execute(QListWidget* clb);
    // False leaves List unchanged; True keeps in List only the chosen server projects.
    bool ExecuteList(TZentavoProjectInfoList* List);

    // The rows of the selected list.
    std::vector<TProjectPickItem> SelectedProjects() const;
    // The items the available list shows.
    std::vector<TProjectPickItem> AvailableShown() const;

    void FilterAvailable();
    void btnAddCurrentClick();
    void btnAddAllClick();
    void btnDeleteCurrentClick();
    void btnDeleteAllClick();
    void edLocateChange();
    void ccbAttributesChange();

    QLabel* lbAvailable;
    QListWidget* lbAvailableProject;
    QLabel* lbSelected;
    QListWidget* lbSelectedProjects;
    QPushButton* btnAddCurrent;
    QPushButton* btnAddAll;
    QPushButton* btnDeleteCurrent;
    QPushButton* btnDeleteAll;
    QLineEdit* edLocate;
    QLabel* lbAttributes;
    TCheckComboBox* ccbAttributes;
    TCountingTimer* Timer1;
    QPushButton* btnOK;
    QPushButton* btnCancel;

private:
    int AddItem(const TProjectPickItem& Item);
    void AddRow(QListWidget* List, int Item);
    static std::vector<int> RowsOf(QListWidget* List, bool SelectedOnly);

    std::vector<TProjectPickItem> fItems;  // every item once; rows and lists hold positions
    std::vector<int> fAvailableProjects;   // every available item, the list box shows a subset
    bool fSelectList = false;
};
