#pragma once

#include <QString>

#include <functional>

// Opens a local file or an address with the desktop's default handler. The one way the
// program hands something to the outside; never through a command line. Tests replace it.
using TShellOpenHandler = std::function<bool(const QString& Target)>;

// True when the handler accepted the target. A target with a scheme ("https:", "mailto:",
// "file:") is an address; anything else is a local file path.
bool ShellOpen(const QString& Target);
// Replaces the opener (tests); an empty handler restores the desktop's.
void SetShellOpen(TShellOpenHandler Handler);
