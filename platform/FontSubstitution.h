#pragma once

// The program asks for Windows font families by name ("Segoe UI", "Calibri", "Arial", "Times
// New Roman" and their light forms). Installs, once per process, substitutes from the Debian
// fonts: Carlito for Calibri, Liberation Sans for Arial, Liberation Serif for Times New Roman
// (all metric-compatible) and a common sans family for Segoe UI. Call at start-up, after the
// application object exists; later calls do nothing.
void InstallFontSubstitutions();
