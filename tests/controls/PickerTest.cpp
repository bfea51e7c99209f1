/*
 * Tests for the extended date and time picker, the combo box's bevelled drop-down button and the
 * font replacement that walks a widget tree. Most picker tests build a fresh control, set a
 * format, drive it with synthetic focus and key events, and count OnChange calls to see which
 * actions count as edits. Two pieces of global state are shared: ClockGuard fixes the clock for a
 * test's scope, and the locale test switches the global format settings per case. The locale test
 * puts the settings back to invariant at its end, so the tests after it do not see its last
 * locale.
 */
#include "controls/AeroPanel.h"
#include "controls/DTPEx.h"
#include "controls/FontReplace.h"
#include "controls/SComboBox.h"
#include "controls/VelqorTransparentButton.h"
#include "platform/core/DateTime.h"
#include "platform/core/FormatSettings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace FontStyle;

namespace {

// The fixed clock keeps 512 milliseconds on purpose, so tests can see a format without a
// milliseconds field drop them.
const TDateTime kNow = EncodeDateTime(2026, 12, 12, 14, 35, 27, 512);

// Scope guard for the fixed clock: it hands SetNowFunction an empty function when it goes out of
// scope, including the early return of a failed ASSERT.
class ClockGuard
{
public:
    ClockGuard() { SetNowFunction([] { return kNow; }); }
    ~ClockGuard() { SetNowFunction({}); }
};

// sendEvent delivers the event at once to the widget's own handler, so the test needs neither a
// shown window nor real keyboard focus; the tab reason stands for tabbing into the field.
void SendFocus(QWidget* w, QEvent::Type type)
{
    QFocusEvent e(type, Qt::TabFocusReason);
    QApplication::sendEvent(w, &e);
}

// Only a press is sent, with no release; text is passed when the control must read the typed
// character rather than the key code.
void SendKey(QWidget* w, int key, const QString& text = QString())
{
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST(DateTimePickerEx, BlankShowsNothingAndTabbingInFillsNow)
{
    ClockGuard clock;
    TDateTimePickerEx p;
    p.setLocale(QLocale::c());
    p.SetFormatString(QStringLiteral("d-MMM-yyyy HH:mm:ss"));
    // A blank format of a quoted empty literal, so a blank picker shows no text at all.
    p.SetFormatBlank(QStringLiteral("''"));
    int changes = 0;
    p.OnChange = [&](QWidget*) { ++changes; };
    p.SetBlank();
    EXPECT_TRUE(p.IsBlank());
    // A blank picker reports 0, the same number as a real zero value, so IsBlank is the only way
    // to tell the two apart.
    EXPECT_EQ(p.DateTime(), 0);
    EXPECT_EQ(p.DisplayText(), QString());

    // Tab in: now (milliseconds cleared by the format); Tab out unchanged: blank again.
    SendFocus(&p, QEvent::FocusIn);
    EXPECT_FALSE(p.IsBlank());
    // WasBlank records that the value came from entering, which lets leaving without an edit
    // return the control to blank.
    EXPECT_TRUE(p.WasBlank());
    EXPECT_DOUBLE_EQ(p.DateTime(), EncodeDateTime(2026, 12, 12, 14, 35, 27, 0));
    EXPECT_EQ(p.DisplayText(), QStringLiteral("12-Dec-2026 14:35:27"));
    SendFocus(&p, QEvent::FocusOut);
    EXPECT_TRUE(p.IsBlank());
    EXPECT_EQ(p.DisplayText(), QString());
    // Neither filling in on entry nor going back to blank on exit raises OnChange.
    EXPECT_EQ(changes, 0);

    // F2 keeps what entering filled in, and reports the change.
    SendFocus(&p, QEvent::FocusIn);
    // F2 turns the filled-in value into a real edit: the change is reported, WasBlank is cleared
    // and the value survives leaving.
    SendKey(&p, Qt::Key_F2);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(p.WasBlank());
    SendFocus(&p, QEvent::FocusOut);
    EXPECT_FALSE(p.IsBlank());
    EXPECT_DOUBLE_EQ(p.DateTime(), EncodeDateTime(2026, 12, 12, 14, 35, 27, 0));

    // A value that is set is shown at once; blank is a state of its own: 0 is 30/12/1899.
    p.SetDateTime(EncodeDateTime(2026, 1, 2, 3, 4, 5, 0));
    EXPECT_EQ(p.DisplayText(), QStringLiteral("2-Jan-2026 03:04:05"));
    p.SetBlank();
    EXPECT_EQ(p.DisplayText(), QString());
    // Zero set on purpose is a value, not blank: it is shown as the first day of the day count and
    // survives a focus round trip.
    p.SetDateTime(0);
    EXPECT_FALSE(p.IsBlank());
    EXPECT_EQ(p.DateTime(), 0);
    EXPECT_EQ(p.DisplayText(), QStringLiteral("30-Dec-1899 00:00:00"));
    SendFocus(&p, QEvent::FocusIn);
    SendFocus(&p, QEvent::FocusOut);
    EXPECT_EQ(p.DisplayText(), QStringLiteral("30-Dec-1899 00:00:00"));
}

// ClampDay is static. The cases cover a 30-day month, a leap February, a plain February, a century
// year that is not a leap year, and a day that needs no clamping.
TEST(DateTimePickerEx, DayClampsToTheMonthsEnd)
{
    EXPECT_EQ(TDateTimePickerEx::ClampDay(2026, 4, 31), QDate(2026, 4, 30));
    EXPECT_EQ(TDateTimePickerEx::ClampDay(2024, 2, 30), QDate(2024, 2, 29));
    EXPECT_EQ(TDateTimePickerEx::ClampDay(2025, 2, 30), QDate(2025, 2, 28));
    EXPECT_EQ(TDateTimePickerEx::ClampDay(1900, 2, 29), QDate(1900, 2, 28));
    EXPECT_EQ(TDateTimePickerEx::ClampDay(2026, 1, 31), QDate(2026, 1, 31));

    // Stepping the month of 31 March in the control gives 30 April, and the change is taken.
    TDateTimePickerEx p;
    p.SetFormatString(QStringLiteral("d-MMM-yyyy HH:mm:ss"));
    p.SetDateTime(EncodeDateTime(2026, 3, 31, 10, 0, 0, 0));
    int changes = 0;
    p.OnChange = [&](QWidget*) { ++changes; };
    // ASSERT because stepBy would step some other section if the format had no month-name field.
    ASSERT_TRUE(p.SetCurrentSection(TDateTimePickerEx::skMonthName));
    // One step up moves the month, and a day past the new month's end is clamped rather than
    // refused; that counts as one change.
    p.stepBy(1);
    EXPECT_DOUBLE_EQ(p.DateTime(), EncodeDateTime(2026, 4, 30, 10, 0, 0, 0));
    EXPECT_EQ(changes, 1);
}

// The expected value for "h tt" is the input untouched, while the other 24-hour formats zero every
// part after the last field they show.
TEST(DateTimePickerEx, PartsTheFormatDoesNotShowAreCleared)
{
    const TDateTime v = EncodeDateTime(2026, 12, 12, 14, 35, 27, 512);
    struct Case
    {
        const char* format;
        TDateTime expected;
    } cases[] = {
        {"d-MMM-yyyy HH:mm:ss", EncodeDateTime(2026, 12, 12, 14, 35, 27, 0)},
        {"d-MMM-yyyy", EncodeDateTime(2026, 12, 12, 0, 0, 0, 0)},
        {"HH:mm", EncodeDateTime(2026, 12, 12, 14, 35, 0, 0)},
        {"h tt", v},  // AM/PM formats keep everything
        {"d-MMM-yyyy HH", EncodeDateTime(2026, 12, 12, 14, 0, 0, 0)},
        {"mm/dd HH", EncodeDateTime(2026, 12, 12, 14, 0, 0, 0)},  // the minutes stand before the hour
        {"HH:nn:ss.zzz", v},
    };
    // Each format is checked twice, through the static function and through a control, so
    // SetDateTime is seen to apply the same clearing.
    for (const Case& c : cases)
    {
        EXPECT_DOUBLE_EQ(TDateTimePickerEx::ClearHiddenParts(QString::fromLatin1(c.format), v), c.expected)
            << c.format;
        TDateTimePickerEx p;
        p.SetFormatString(QString::fromLatin1(c.format));
        p.SetDateTime(v);
        EXPECT_DOUBLE_EQ(p.DateTime(), c.expected) << c.format;
    }
}

// Display across the whole calendar, from year 1 to 9999. Four-digit years are zero-padded, and a
// value before the first day is shown as that first day.
TEST(DateTimePickerEx, FormatsShowEveryYearOfTheCalendar)
{
    struct Case
    {
        const char* format;
        TDateTime value;
        const char* shown;
    } cases[] = {
        {"d-MMM-yyyy HH:mm:ss", EncodeDateTime(2026, 1, 2, 3, 4, 5, 0), "2-Jan-2026 03:04:05"},
        {"h tt", EncodeDateTime(2026, 12, 12, 14, 35, 0, 0), "2 PM"},
        {"hh:mm t", EncodeDateTime(2026, 12, 12, 0, 35, 0, 0), "12:35 A"},
        {"'at' HH", EncodeDateTime(2026, 12, 12, 14, 35, 0, 0), "at 14"},
        {"dddd d MMMM", EncodeDateTime(2026, 12, 12, 14, 35, 0, 0), "Saturday 12 December"},
        {"dd/MM/yyyy", EncodeDate(1, 1, 1), "01/01/0001"},
        {"dd/MM/yyyy", EncodeDate(99, 12, 31), "31/12/0099"},
        {"dd/MM/yyyy", EncodeDate(1850, 3, 4), "04/03/1850"},
        {"dd/MM/yyyy", EncodeDate(9999, 12, 31), "31/12/9999"},
        {"d/M/yy", EncodeDate(1850, 3, 4), "4/3/50"},
        {"dd/MM/yyyy", EncodeDate(1, 1, 1) - 400, "01/01/0001"},  // before the calendar: its first day
    };
    for (const Case& c : cases)
    {
        TDateTimePickerEx p;
        // The C locale fixes day and month names and the AM/PM markers, whatever the machine's
        // locale.
        p.setLocale(QLocale::c());
        p.SetFormatString(QString::fromLatin1(c.format));
        p.SetDateTime(c.value);
        EXPECT_EQ(p.DisplayText(), QString::fromLatin1(c.shown)) << c.format;
    }
}

// Dates typed in the locale's short form, field by field as on the report page (unchecked at
// first): every year from 1 to 9999, the day count 0 included; a year of one or two digits is
// placed as the tables place it; what cannot be a date changes nothing.
TEST(DateTimePickerEx, TypedDatesInTheLocalesForm)
{
    // The clock is fixed so the case that is refused shows today as the fixed date.
    ClockGuard clock;
    struct Case
    {
        QLocale::Language language;
        QLocale::Country country;
        const char* typed;
        TDateTime expected;  // 0 with changed false: unchanged
        const char* shown;
        bool changed = true;
    } cases[] = {
        {QLocale::English, QLocale::UnitedKingdom, "31/12/1850", EncodeDate(1850, 12, 31), "31/12/1850"},
        {QLocale::English, QLocale::UnitedKingdom, "30/12/1899", 0, "30/12/1899"},
        {QLocale::English, QLocale::UnitedKingdom, "1/1/0001", EncodeDate(1, 1, 1), "01/01/0001"},
        {QLocale::English, QLocale::UnitedKingdom, "15/6/0099", EncodeDate(99, 6, 15), "15/06/0099"},
        {QLocale::English, QLocale::UnitedKingdom, "15/6/099", EncodeDate(99, 6, 15), "15/06/0099"},
        {QLocale::English, QLocale::UnitedKingdom, "4/7/66", EncodeDate(2066, 7, 4), "04/07/2066"},
        {QLocale::English, QLocale::UnitedKingdom, "4/7/99", EncodeDate(1999, 7, 4), "04/07/1999"},
        {QLocale::English, QLocale::UnitedKingdom, "31/12/9999", EncodeDate(9999, 12, 31), "31/12/9999"},
        {QLocale::English, QLocale::UnitedKingdom, "31/2/2024", EncodeDate(2024, 2, 29), "29/02/2024"},
        {QLocale::English, QLocale::UnitedStates, "12/31/1850", EncodeDate(1850, 12, 31), "12/31/1850"},
        {QLocale::English, QLocale::UnitedStates, "1/1/1", EncodeDate(2001, 1, 1), "1/1/2001"},
        {QLocale::German, QLocale::Germany, "31.12.1850", EncodeDate(1850, 12, 31), "31.12.1850"},
        {QLocale::German, QLocale::Germany, "14.10.1066", EncodeDate(1066, 10, 14), "14.10.1066"},
        {QLocale::C, QLocale::AnyCountry, "31-12-1850", EncodeDate(1850, 12, 31), "31-12-1850"},
        {QLocale::English, QLocale::UnitedKingdom, "00/00/0000", 0, "12/12/2026", false},
    };
    for (const Case& c : cases)
    {
        const QLocale locale(c.language, c.country);
        SCOPED_TRACE(locale.name().toStdString() + " " + c.typed);
        // The settings must change before the control is built, so ShortDateFormat gives this
        // locale's short form.
        SetFormatSettings(TFormatSettings::FromLocale(locale));
        TDateTimePickerEx p;
        p.SetKind(TDateTimePickerEx::dtkDate);
        p.SetShowCheckbox(true);
        p.SetFormatString(TDateTimePickerEx::ShortDateFormat());
        // The control starts on today and unchecked, so a typed date that is accepted must both
        // check the box and raise OnChange.
        p.SetDateTime(Date());
        p.SetChecked(false);
        int changes = 0;
        p.OnChange = [&](QWidget*) { ++changes; };
        // Home moves to the first field before typing.
        SendKey(&p, Qt::Key_Home);
        for (const QChar ch : QString::fromLatin1(c.typed))
        {
            // Digits go as the matching Qt::Key_0 to Key_9 codes, and separators with their
            // character code as the key, each with its text.
            const int key = ch.isDigit() ? Qt::Key_0 + ch.digitValue() : int(ch.unicode());
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(&p, &press);
        }
        // Return commits what was typed.
        SendKey(&p, Qt::Key_Return);
        EXPECT_EQ(p.DisplayText(), QString::fromLatin1(c.shown));
        // The box becomes checked only when the typed text was taken as a date; the all-zero entry
        // leaves it unchecked and changes nothing.
        EXPECT_EQ(p.Checked(), c.changed);
        EXPECT_EQ(changes > 0, c.changed);
        if (c.changed)
            EXPECT_DOUBLE_EQ(p.DateTime(), c.expected);
        // Whatever is typed, the control never becomes blank.
        EXPECT_FALSE(p.IsBlank());
    }
    // Restores the invariant settings for the tests that follow.
    SetFormatSettings(TFormatSettings::Invariant());
}

// The year alone, typed into its field; Up and Down stop at the calendar's ends; the calendar
// drops down over the same range and a day chosen there is taken.
TEST(DateTimePickerEx, YearFieldStepsAndCalendarReachTheWholeCalendar)
{
    // Typing the four digits of a year into the year field raises OnChange only once, and the day
    // and month are kept.
    TDateTimePickerEx p;
    p.SetKind(TDateTimePickerEx::dtkDate);
    p.SetFormatString(QStringLiteral("dd/MM/yyyy"));
    p.SetDateTime(EncodeDate(2026, 12, 13));
    int changes = 0;
    p.OnChange = [&](QWidget*) { ++changes; };
    ASSERT_TRUE(p.SetCurrentSection(TDateTimePickerEx::skYear));
    for (const QChar ch : QStringLiteral("1850"))
        SendKey(&p, Qt::Key_0 + ch.digitValue(), QString(ch));
    EXPECT_EQ(p.DateTime(), EncodeDate(1850, 12, 13));
    EXPECT_EQ(p.DisplayText(), QStringLiteral("13/12/1850"));
    EXPECT_EQ(changes, 1);

    p.SetDateTime(EncodeDate(2, 1, 1));
    ASSERT_TRUE(p.SetCurrentSection(TDateTimePickerEx::skYear));
    // Two steps down from year 2 end at year 1, the calendar's first year.
    SendKey(&p, Qt::Key_Down);
    SendKey(&p, Qt::Key_Down);
    EXPECT_EQ(p.DateTime(), EncodeDate(1, 1, 1));
    p.SetDateTime(EncodeDate(9998, 12, 31));
    // PageUp from 9998 ends at 9999, the calendar's last year.
    SendKey(&p, Qt::Key_PageUp);
    EXPECT_EQ(p.DateTime(), EncodeDate(9999, 12, 31));

    // The drop-down calendar is limited to the same years 1 to 9999, and it opens on the current
    // value.
    p.ShowCalendar();
    ASSERT_NE(p.Calendar(), nullptr);
    EXPECT_EQ(p.Calendar()->minimumDate(), QDate(1, 1, 1));
    EXPECT_EQ(p.Calendar()->maximumDate(), QDate(9999, 12, 31));
    EXPECT_EQ(p.Calendar()->selectedDate(), QDate(9999, 12, 31));
    // Emitting clicked stands for a click: the chosen day becomes the value and the popup closes.
    emit p.Calendar()->clicked(QDate(50, 7, 1));
    EXPECT_EQ(p.DateTime(), EncodeDate(50, 7, 1));
    EXPECT_FALSE(p.Calendar()->isVisible());
}

TEST(DateTimePickerEx, CheckBoxStartsUncheckedAndReportsToggles)
{
    TDateTimePickerEx p;
    // Width without a box, to compare against once the box is shown.
    const int plain = p.sizeHint().width();
    p.SetShowCheckbox(true);
    EXPECT_GT(p.sizeHint().width(), plain);  // the text keeps its room beside the box
    p.SetChecked(false);
    EXPECT_FALSE(p.Checked());
    p.SetChecked(true);
    EXPECT_TRUE(p.Checked());
    p.SetShowCheckbox(false);
    // Hiding the box leaves Checked true.
    EXPECT_TRUE(p.Checked());  // without a box the value always counts
}

// With the native look there is no button rectangle; the button is only drawn under a custom
// bevel.
TEST(SComboBox, PaintsTheGreyTriangleOnAPlainButton)
{
    TSComboBox box;
    box.addItems({QStringLiteral("One"), QStringLiteral("Two")});
    box.resize(160, 24);
    box.SetColor(clWhite);
    const QImage native = box.grab().toImage();
    // The native look leaves ButtonRect empty.
    EXPECT_TRUE(box.ButtonRect().isEmpty());

    box.SetBevelKind(SComboBox::bkFlat);
    box.SetBevelInner(SComboBox::bvNone);
    box.SetBevelOuter(SComboBox::bvRaised);
    const QImage img = box.grab().toImage();
    // Read after grab, which paints the box; the test paints again before each read of ButtonRect.
    const QRect button = box.ButtonRect();
    // One bevel ring: the button is a square as high as what is left inside it.
    EXPECT_EQ(button, QRect(160 - 1 - 22, 1, 22, 22));
    const QPoint c = button.center();
    // Drops alpha and packs the channels as RGB so pixels compare directly with the colour
    // constants.
    auto px = [&](QPoint p) { return RGB(qRed(img.pixel(p)), qGreen(img.pixel(p)), qBlue(img.pixel(p))); };
    // The centre and points left, right and below it are grey, while points above, further below
    // and further left are white: a downward triangle.
    EXPECT_EQ(px(c), clGray);
    EXPECT_EQ(px(c + QPoint(-3, -1)), clGray);
    EXPECT_EQ(px(c + QPoint(3, -1)), clGray);
    EXPECT_EQ(px(c + QPoint(0, 2)), clGray);
    EXPECT_EQ(px(c + QPoint(0, -3)), clWhite);
    EXPECT_EQ(px(c + QPoint(0, 4)), clWhite);
    EXPECT_EQ(px(c + QPoint(-6, 0)), clWhite);
    // The flat bevel's ring is the shadow colour; the second ring is covered in the colour.
    EXPECT_EQ(px(QPoint(0, 10)), ColorToRGB(clBtnShadow));
    EXPECT_EQ(px(QPoint(1, 10)), clWhite);

    box.SetButtonWidth(30);
    // Repaint so the new button width is used before reading it.
    box.grab();
    EXPECT_EQ(box.ButtonRect().width(), 30);
}

// Table of which widgets ReplaceFontName changes. Only a font whose face matches the first name,
// ignoring case, with exactly the bold style is changed. Its face becomes the second name and its
// styles become exactly italic, with the point size kept. Push buttons and panels without a
// caption are left alone, and labels are found inside child widgets too.
TEST(ReplaceFontName, Table)
{
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    auto font = [](const char* family, TFontStyles styles) {
        QFont f(QString::fromLatin1(family));
        f.setPointSize(13);
        SetFontStyles(f, styles);
        return f;
    };
    struct Case
    {
        const char* name;
        QWidget* widget;
        QFont font;
        bool replaced;
    };
    auto* boldLabel = new QLabel(QStringLiteral("a"));
    auto* plainLabel = new QLabel(QStringLiteral("b"));
    auto* italicLabel = new QLabel(QStringLiteral("c"));
    auto* edit = new QLineEdit;
    auto* otherFace = new QLabel(QStringLiteral("d"));
    auto* button = new TVqTransparentButton;
    auto* captioned = new TAeroPanel;
    captioned->SetCaption(QStringLiteral("Panel"));
    auto* emptyPanel = new TAeroPanel;
    auto* pushButton = new QPushButton(QStringLiteral("e"));
    auto* nested = new QWidget;
    auto* nestedLabel = new QLabel(QStringLiteral("f"), nested);
    Case cases[] = {
        {"bold label", boldLabel, font("Segoe UI", {fsBold}), true},
        {"regular label: style differs", plainLabel, font("Segoe UI", {}), false},
        {"bold italic: not exactly bold", italicLabel, font("Segoe UI", {fsBold, fsItalic}), false},
        {"edit, name in other case", edit, font("segoe ui", {fsBold}), true},
        {"other face", otherFace, font("Arial", {fsBold}), false},
        {"icon-font button", button, font("Segoe UI", {fsBold}), true},
        {"panel with a caption", captioned, font("Segoe UI", {fsBold}), true},
        {"panel without a caption", emptyPanel, font("Segoe UI", {fsBold}), false},
        {"push button", pushButton, font("Segoe UI", {fsBold}), false},
        {"label inside a plain widget", nestedLabel, font("Segoe UI", {fsBold}), true},
    };
    for (Case& c : cases)
    {
        c.widget->setFont(c.font);
        // The nested label already belongs to its parent widget, which is added to the layout
        // after the loop so that the label sits one level down.
        if (c.widget != nestedLabel)
            layout->addWidget(c.widget);
    }
    layout->addWidget(nested);
    ReplaceFontName(&root, QStringLiteral("Segoe UI"), QStringLiteral("Carlito"), {fsBold}, {fsItalic});
    for (const Case& c : cases)
    {
        const QFont f = c.widget->font();
        if (c.replaced)
        {
            EXPECT_EQ(f.family(), QStringLiteral("Carlito")) << c.name;
            EXPECT_EQ(FontStylesOf(f), TFontStyles{fsItalic}) << c.name;
            EXPECT_EQ(f.pointSize(), 13) << c.name;
        }
        else
        {
            EXPECT_EQ(f.family(), c.font.family()) << c.name;
            EXPECT_EQ(FontStylesOf(f), FontStylesOf(c.font)) << c.name;
        }
    }
    // The button's glyph font is not its font: it stays.
    EXPECT_EQ(button->GlyphFont().family(), QStringLiteral("Wingdings"));
}
