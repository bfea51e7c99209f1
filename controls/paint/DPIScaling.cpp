/*
 * Scales design pixel values by the ratio of ScreenPPI to DesignPPI. InitDPIScaling reads the
 * primary screen once, and SetScreenPPI refreshes the ScaledPixels table on each call, so readers
 * of the table see values for the current ratio.
 */
#include "controls/paint/DPIScaling.h"

#include "platform/core/Exception.h"
#include "platform/core/MathUtil.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

int DesignPPI = DefaultDesignPPI;
int ScreenPPI = DefaultDesignPPI;
// Starts unscaled, which matches a screen at the default DPI until SetScreenPPI runs.
std::array<int, 13> ScaledPixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 16, 32};

int ScaleDPI(int value)
{
    // Equal DPIs return the value untouched, and a design DPI of zero or less is kept out of the
    // division.
    if (ScreenPPI == DesignPPI || DesignPPI <= 0)
        return value;
    return MulDiv(value, ScreenPPI, DesignPPI);
}

int ScaleFontSize(int size)
{
    if (size < 0)
        throw Exception(QStringLiteral("invalid font size for scale"));
    return size;
}

void SetScreenPPI(int ppi)
{
    ScreenPPI = ppi > 0 ? ppi : DefaultDesignPPI;
    // The table is always rebuilt from these unscaled values, never from earlier scaled ones.
    static constexpr int kBase[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 16, 32};
    for (size_t i = 0; i < ScaledPixels.size(); ++i)
        ScaledPixels[i] = ScaleDPI(kBase[i]);
}

void InitDPIScaling()
{
    DesignPPI = DefaultDesignPPI;
    int ppi = DefaultDesignPPI;
    if (qGuiApp) {
        QGuiApplication::setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            ppi = Round(screen->logicalDotsPerInch());
    }
    SetScreenPPI(ppi);
}
