#pragma once

#include <array>

// Layout numbers of the program's windows and owner-drawn controls are pixels at 96 dots per
// inch; these helpers scale them to the screen.
//
// One rule with Qt 6's own high-DPI scaling, so that nothing is scaled twice: every coordinate
// in the program is a Qt logical (device-independent) pixel, and Qt multiplies logical pixels
// by the screen's device-pixel ratio by itself. ScreenPPI is therefore the logical DPI Qt still
// reports after that ratio (QScreen::logicalDotsPerInch), which is 96 whenever Qt does the
// scaling; ScaleDPI only covers what the ratio does not. Fonts are given in points, which Qt
// already converts with the logical DPI, so point sizes are never scaled here.

constexpr int DefaultDesignPPI = 96;

extern int DesignPPI;
extern int ScreenPPI;

// ScaleDPI(n) for n = 1..10, then for 12, 16 and 32 (indices 10, 11 and 12).
extern std::array<int, 13> ScaledPixels;

// Value * ScreenPPI / DesignPPI, halves rounded away from zero.
int ScaleDPI(int value);

// Point sizes are not scaled; a negative size raises Exception "invalid font size for scale".
int ScaleFontSize(int size);

// Start-up, before any window is created: the application's default font from the system
// and ScreenPPI from the primary screen, then the ScaledPixels table.
void InitDPIScaling();

// Sets ScreenPPI (values below 1 mean 96) and recomputes ScaledPixels.
void SetScreenPPI(int ppi);
