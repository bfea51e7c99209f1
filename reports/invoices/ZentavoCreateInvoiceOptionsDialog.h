#pragma once

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QRadioButton;
class TDateTimePickerEx;
class TZentavoActivityList;

// "Create invoice": which activities an invoice is made of.
class TCreateInvoiceOptionsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TCreateInvoiceOptionsDialog(QWidget* Parent = nullptr);

    // Changes List in place; False (List unchanged) for an empty list or anything but OK.
    static bool Execute(TZentavoActivityList& List, bool AllowSelectedActivities, QWidget* Parent = nullptr);

    QRadioButton* rbSelectedActivities = nullptr;
    QRadioButton* rbAllProjectActivities = nullptr;
    QRadioButton* rbAllClientActivities = nullptr;
    QRadioButton* rbAllActivities = nullptr;
    TDateTimePickerEx* dtFrom = nullptr;
    TDateTimePickerEx* dtToDate = nullptr;
    QCheckBox* cbIncludePartial = nullptr;
    QDialogButtonBox* Buttons = nullptr;
};
