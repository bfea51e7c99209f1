/*
 * Converts between a QFont's bold, italic, underline and strike-out flags and a TFontStyles set,
 * and uses both directions to swap a font family across a widget tree. ReplaceFontName checks
 * widgets of the replaceable kinds for a matching family and an exactly matching style set, and
 * rewrites only those. It then descends into every child widget, whether or not the parent
 * matched.
 */
#include "controls/FontReplace.h"

#include "controls/AeroPanel.h"
#include "controls/TransparentButton.h"

#include <QLabel>
#include <QLineEdit>

using namespace FontStyle;

TFontStyles FontStylesOf(const QFont& font)
{
    TFontStyles styles;
    if (font.bold())
        styles.Include(fsBold);
    if (font.italic())
        styles.Include(fsItalic);
    if (font.underline())
        styles.Include(fsUnderline);
    if (font.strikeOut())
        styles.Include(fsStrikeOut);
    return styles;
}

void SetFontStyles(QFont& font, TFontStyles styles)
{
    // Bold becomes QFont::Bold and anything else resets the weight to Normal, so a light or
    // semi-bold font written back loses its weight.
    font.setWeight(styles.Contains(fsBold) ? QFont::Bold : QFont::Normal);
    font.setItalic(styles.Contains(fsItalic));
    font.setUnderline(styles.Contains(fsUnderline));
    font.setStrikeOut(styles.Contains(fsStrikeOut));
}

namespace {

bool Replaceable(QWidget* w)
{
    if (qobject_cast<QLabel*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<TTransparentButton*>(w))
        return true;
    auto* panel = qobject_cast<TAeroPanel*>(w);
    // A panel counts only while it has a caption. An uncaptioned panel keeps its font, but its
    // children are still visited.
    return panel && !panel->Caption().isEmpty();
}

} // namespace

void ReplaceFontName(QWidget* Control, const QString& OldName, const QString& NewName, TFontStyles OldStyle,
                     TFontStyles NewStyle)
{
    if (!Control)
        return;
    if (Replaceable(Control))
    {
        QFont f = Control->font();
        // The style sets must be equal: an OldStyle of {fsBold} does not match a bold italic font.
        if (f.family().compare(OldName, Qt::CaseInsensitive) == 0 && FontStylesOf(f) == OldStyle)
        {
            f.setFamilies({NewName});
            SetFontStyles(f, NewStyle);
            Control->setFont(f);
        }
    }
    for (QObject* child : Control->children())
        if (auto* w = qobject_cast<QWidget*>(child))
            ReplaceFontName(w, OldName, NewName, OldStyle, NewStyle);
}
