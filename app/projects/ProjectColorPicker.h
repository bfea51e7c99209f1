#pragma once

#include "platform/Colors.h"

#include <functional>

class QWidget;

// The project panel's colour picker, behind plain functions: the picker's header and the model's
// enumerations share value names, so they never meet in one unit.
QWidget* CreateProjectColorPicker(QWidget* Parent, int Height, std::function<void()> OnChange);
void SetProjectPickerColor(QWidget* Picker, TColor Color);
TColor ProjectPickerColor(const QWidget* Picker);
