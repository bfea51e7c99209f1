#pragma once

#include <QString>

// The signed-in account of the users page tests, kept apart from the page's widgets.
namespace UsersFrameAccount {
// A fresh root object pointing at the service.
void Reset(const QString& URL);
// Signs in and stores the account in the root object as the cloud menu does; the sign-in code.
int SignIn(const QString& Email, const QString& Password);
void Clear();
int Validate(const QString& Email, const QString& Password);
QString Hash(const QString& Password);
QString CodeStr(int Code);
}  // namespace UsersFrameAccount
