#pragma once

#include "platform/core/ObjectList.h"

#include <QString>
#include <QStringList>

#include <memory>

enum TZentavoPriceOption : int { poPrice, poNone };
enum TZentavoPriceUsage : int { puDefault, puReadonly };

// A cloud project's settings (or one user's), kept as name=value lines and exchanged with the
// service as one text with the lines joined by ";".
class TZentavoCloudSettings
{
public:
    TZentavoCloudSettings() = default;
    virtual ~TZentavoCloudSettings() = default;
    static std::unique_ptr<TZentavoCloudSettings> CreateAs(const QString& aUserSettings);

    QString CloudSettings() const { return fLines.join(u';'); }
    // Splits at ";"; the text after the last ";" is always a line, so "" gives one empty line.
    void SetCloudSettings(const QString& value) { fLines = value.split(u';'); }

    // The name=value lines (platform/core/NameValueLines.h reads and writes them).
    const QStringList& Lines() const { return fLines; }
    QStringList& Lines() { return fLines; }
    int Count() const { return int(fLines.size()); }
    void Clear() { fLines.clear(); }

    // 0 when the line is missing or its value is no integer.
    int GetValueAsInteger(const QString& name) const;
    void SetValueAsInteger(const QString& name, int Value);

    TZentavoPriceOption PriceOption() const { return TZentavoPriceOption(GetValueAsInteger(QStringLiteral("PriceOption"))); }
    void SetPriceOption(TZentavoPriceOption value) { SetValueAsInteger(QStringLiteral("PriceOption"), int(value)); }
    TZentavoPriceUsage PriceUsage() const { return TZentavoPriceUsage(GetValueAsInteger(QStringLiteral("PriceUsage"))); }
    void SetPriceUsage(TZentavoPriceUsage value) { SetValueAsInteger(QStringLiteral("PriceUsage"), int(value)); }
    // The user may invoice the project.
    bool Invoicer() const { return GetValueAsInteger(QStringLiteral("Invoicer")) > 0; }
    void SetInvoicer(bool value) { SetValueAsInteger(QStringLiteral("Invoicer"), value ? 1 : 0); }
    // Prices come from the task list only: hidden or read-only prices.
    bool UseTaskPrice() const { return PriceOption() == poNone || PriceUsage() == puReadonly; }

private:
    QStringList fLines;
};

// A user of a cloud project, with that user's settings lines.
class TZentavoProjectUser : public TZentavoCloudSettings
{
public:
    const QString& Name() const { return fName; }
    void SetName(const QString& value) { fName = value; }
    const QString& Email() const { return fEmail; }
    void SetEmail(const QString& value) { fEmail = value; }
    // The user's role code.
    int Options() const { return fOptions; }
    void SetOptions(int value) { fOptions = value; }

private:
    QString fName;
    QString fEmail;
    int fOptions = 0;
};

class TZentavoProjectUserList : public TObjectList<TZentavoProjectUser>
{
public:
    using TObjectList<TZentavoProjectUser>::Add;
    TZentavoProjectUser* Add() { return Add(std::make_unique<TZentavoProjectUser>()); }
    TZentavoProjectUser* GetUser(int idx) const { return Items(idx); }
    TZentavoProjectUser* operator[](int idx) const { return Items(idx); }
};
