/*
 * Registers, once per process, fallback family lists for the font family names the program asks
 * for, so Qt's font matching can pick an installed family when the requested one is missing.
 */
#include "platform/FontSubstitution.h"

#include <QFont>
#include <QStringList>

#include <mutex>

void InstallFontSubstitutions()
{
    // call_once makes every later call a no-op, so the lists are registered a single time.
    static std::once_flag once;
    std::call_once(once, [] {
        // Each list is tried in order; families that are not installed are passed over.
        const QStringList sans{"Noto Sans", "DejaVu Sans", "Liberation Sans"};
        const struct
        {
            const char* family;
            QStringList substitutes;
        } table[] = {
            {"Segoe UI", sans},
            {"Segoe UI Light", QStringList{"Noto Sans Light"} + sans},
            {"Calibri", {"Carlito", "Liberation Sans"}},
            {"Calibri Light", {"Carlito", "Liberation Sans"}},
            {"Arial", {"Liberation Sans"}},
            {"Arial Light", {"Liberation Sans"}},
            {"Times New Roman", {"Liberation Serif"}},
        };
        // The family names are Latin-1 literals, so fromLatin1 converts them without loss.
        for (const auto& entry : table)
            QFont::insertSubstitutions(QString::fromLatin1(entry.family), entry.substitutes);
    });
}
