#pragma once

class QWidget;

// Scales a form designed at 96 dots per inch by ScreenPPI / 96 (see DPIScaling.h for how this
// fits with Qt's own device-pixel ratio): positions and sizes of children not managed by a
// layout, size limits, layout margins and spacing, and pixel-sized fonts; point-sized fonts
// are left to Qt. A form whose dynamic property "Scaled" is true scales itself and is left
// alone. Each widget tree is scaled at most once, however often these are called.
void ScaleFormDPI(QWidget* form);
// The same for a frame (an embedded page), which has no "Scaled" opt-out.
void ScaleFrameDPI(QWidget* frame);
