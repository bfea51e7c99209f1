#pragma once

#include "model/ZentavoList.h"
#include "storage/TreeFiler.h"

#include <memory>

// A saved report set-up: a name and the report page's settings tree.
class TZentavoReportConfig : public TZentavoListItem
{
public:
    TZentavoReportConfig() : fData(TTreeFilerNode::Create()) {}

    QString GetName() const override { return fName; }
    const QString& Name() const { return fName; }
    void SetName(const QString& value)
    {
        if (fName == value)
            return;
        fName = value;
        NameChanged();
    }
    // Owned by the set-up; its content belongs to the report page.
    TTreeFilerNode* Data() const { return fData.get(); }

    // "Name" and a copy of the settings tree as "Data".
    void WriteToFiler(TTreeFilerNode* Filer) const;
    void ReadFromFiler(TTreeFilerNode* Filer);

private:
    QString fName;
    std::unique_ptr<TTreeFilerNode> fData;
};

class TZentavoReportConfigList : public TZentavoList<TZentavoReportConfig>
{
public:
    using TZentavoList<TZentavoReportConfig>::Add;
    // An empty set-up, appended.
    TZentavoReportConfig* Add() { return Add(std::make_unique<TZentavoReportConfig>()); }

    // Indexed "Config" children; reading replaces the list.
    void WriteToFiler(TTreeFilerNode* Filer) const;
    void ReadFromFiler(TTreeFilerNode* Filer);
};
