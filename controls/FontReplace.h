#pragma once

#include "platform/core/Types.h"

#include <QFont>
#include <QString>

class QWidget;

namespace FontStyle {
enum TFontStyle : int { fsBold, fsItalic, fsUnderline, fsStrikeOut };
} // namespace FontStyle

using TFontStyles = TSet<FontStyle::TFontStyle>;

TFontStyles FontStylesOf(const QFont& font);
void SetFontStyles(QFont& font, TFontStyles styles);

// Through Control and all its children: every label, edit field, transparent button and
// captioned panel whose font is OldName (case ignored) with exactly OldStyle gets NewName and
// NewStyle. Size and colour stay.
void ReplaceFontName(QWidget* Control, const QString& OldName, const QString& NewName, TFontStyles OldStyle,
                     TFontStyles NewStyle);
