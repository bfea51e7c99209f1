/*
 * Builds settings from one ";"-joined text, and reads or writes a single name=value line as an
 * integer through the name-value helpers; 0 stands for a missing or non-numeric value.
 */
#include "model/CloudSettings.h"

#include "platform/core/NameValueLines.h"
#include "platform/core/NumberText.h"

std::unique_ptr<TZentavoCloudSettings> TZentavoCloudSettings::CreateAs(const QString& aUserSettings)
{
    auto settings = std::make_unique<TZentavoCloudSettings>();
    settings->SetCloudSettings(aUserSettings);
    return settings;
}

int TZentavoCloudSettings::GetValueAsInteger(const QString& name) const
{
    return StrToIntDef(NameValue(fLines, name), 0);
}

void TZentavoCloudSettings::SetValueAsInteger(const QString& name, int Value)
{
    SetNameValue(fLines, name, IntToStr(Value));
}
