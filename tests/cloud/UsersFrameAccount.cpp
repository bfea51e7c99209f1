#include "UsersFrameAccount.h"

#include "cloud/sync/ZentavoCloud.h"
#include "model/Zentavo.h"

namespace UsersFrameAccount {

void Reset(const QString& URL)
{
    SetCloudURL(URL);
    SetCloudAuthOverride(QString(), QString());
    FreeZentavo();
    GetZentavo();
}

int SignIn(const QString& Email, const QString& Password)
{
    const int result = TZentavoCloud::Validate(Email, Password);
    if (result != 0)
        return result;
    TZentavo* root = GetZentavo();
    root->SetCloudEmail(Email);
    root->SetCloudPassword(Password);
    root->SetCloudUserID(CloudServerUserID());
    root->SetCloudConnectionMode(cmConnected);
    return 0;
}

void Clear()
{
    FreeZentavo();
    ClearCloudAccount();
}

int Validate(const QString& Email, const QString& Password)
{
    return TZentavoCloud::Validate(Email, Password);
}

QString Hash(const QString& Password)
{
    return TZentavoCloud::Hash(Password, 1);
}

QString CodeStr(int Code)
{
    return TZentavoCloud::CodeStr(Code);
}

}  // namespace UsersFrameAccount
