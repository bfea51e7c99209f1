#include "model/CloudSettings.h"

#include "platform/core/NumberText.h"

std::unique_ptr<TZentavoCloudSettings> TZentavoCloudSettings::CreateAs(const QString& aUserSettings)
{
    auto settings = std::make_unique<TZentavoCloudSettings>();
    settings->SetCloudSettings(aUserSettings);
    return settings;
}

int TZentavoCloudSettings::IndexOfName(const QString& name) const
{
    for (int i = 0; i < Count(); ++i) {
        const QString& line = fLines.at(i);
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TZentavoCloudSettings::Values(const QString& name) const
{
    const int i = IndexOfName(name);
    if (i < 0)
        return QString();
    const QString& line = fLines.at(i);
    return line.mid(line.indexOf(u'=') + 1);
}

void TZentavoCloudSettings::SetValues(const QString& name, const QString& value)
{
    const QString line = name + u'=' + value;
    const int i = IndexOfName(name);
    if (i < 0)
        fLines.append(line);
    else
        fLines[i] = line;
}

int TZentavoCloudSettings::GetValueAsInteger(const QString& name) const
{
    return StrToIntDef(Values(name), 0);
}

void TZentavoCloudSettings::SetValueAsInteger(const QString& name, int Value)
{
    SetValues(name, IntToStr(Value));
}
