/*
 * Creates the project panel's colour button, and sets or reads its colour through a plain QWidget
 * pointer.
 */
#include "app/projects/ProjectColorPicker.h"

#include "controls/ColorPickerButton.h"
#include "controls/paint/DPIScaling.h"

QWidget* CreateProjectColorPicker(QWidget* Parent, int Height, std::function<void()> OnChange)
{
    auto* picker = new TColorPickerButton(Parent);
    picker->setObjectName(QStringLiteral("cpColor"));
    picker->SetDefaultText(QStringLiteral("Standard"));
    picker->SetCustomText(QStringLiteral("Custom"));
    picker->SetPopupSpacing(8);
    picker->SetFlat(true);
    picker->SetShowSystemColors(true);
    // The width is 32 scaled pixels plus 14 unscaled pixels; the height is the caller's.
    picker->setFixedSize(ScaleDPI(32) + 14, Height);
    // The callback is moved into the handler, and an empty one is ignored.
    picker->OnChange = [OnChange = std::move(OnChange)](QObject*) {
        if (OnChange)
            OnChange();
    };
    return picker;
}

void SetProjectPickerColor(QWidget* Picker, TColor Color)
{
    // A widget that is not a colour button is ignored on set, and reads as clNone.
    if (auto* p = qobject_cast<TColorPickerButton*>(Picker))
        p->SetSelectionColor(Color);
}

TColor ProjectPickerColor(const QWidget* Picker)
{
    const auto* p = qobject_cast<const TColorPickerButton*>(Picker);
    return p ? p->SelectionColor() : clNone;
}
