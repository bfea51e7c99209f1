#pragma once

#include "platform/Colors.h"
#include "platform/core/ObjectList.h"
#include "platform/core/Types.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

struct TClockMoment;

class QPainter;

// The state of a gradient button row (its values are in controls/AeroPanel.h: bsNormal, bsHot,
// bsPressed, bsDisabled). Declared without them here, so the model needs no widget header.
namespace AeroPanel {
enum TAeroButtonState : int;
}
using AeroPanel::TAeroButtonState;

// The three row layouts of a project; ptlNone is the large two-line layout.
enum TZtavLayout : int { ptlDefault, ptlCompact, ptlNone };

enum TZtavFontType : int { ftSegoe, ftCalibriLight, ftCalibriDefault, ftArialLight, ftArialDefault, ftTimesNewRoman };

// The font family in use for project rows and the floating window's header.
extern TZtavFontType CurrentFontType;
// Family names by font type, and the light families.
extern const char* const FontNames[6];
extern const char* const LightFontNames[6];

// The named web addresses (name=value lines) the cloud object takes from the service.
QStringList& CloudURLs();

// The icon font's cloud mark of a cloud project.
constexpr char32_t CloudGlyph = 0xF0C2;

// The menu glyph pictures "HAMBURGER1", "HAMBURGER2" and "HAMBURGERW" of the program's
// resources; a null image for another name.
QImage MenuGlyph(const QString& Name);

// One parsed description flag of a project.
class TProjectFlag
{
public:
    TProjectFlag(char32_t aFlag, TColor aColor, const QString& aText) : fFlag(aFlag), fColor(aColor), fText(aText) {}

    // A code point of the icon font.
    char32_t Flag() const { return fFlag; }
    // clNone: the project colour.
    TColor Color() const { return fColor; }
    const QString& Text() const { return fText; }
    // Where the last drawing put the glyph, relative to the row.
    const QRect& FlagRect() const { return fFlagRect; }
    void SetFlagRect(const QRect& value) { fFlagRect = value; }

private:
    char32_t fFlag;
    TColor fColor;
    QString fText;
    QRect fFlagRect;
};

using TProjectFlagList = TObjectList<TProjectFlag>;

// The provider of the floating window's header total.
class TProjectTotals
{
public:
    virtual ~TProjectTotals() = default;
    virtual QString GetTotalStr(TZtavLayout /*Layout*/) { return QStringLiteral("none"); }
};

// A project as the views see it.
class TProjectData
{
public:
    virtual ~TProjectData() = default;

    virtual QString Name() const { return QString(); }
    virtual int ID() const { return 0; }
    virtual QString GetTotalTimeStr(TZtavLayout /*Layout*/) { return QString(); }
    virtual void SetActive(bool /*Value*/) {}
    virtual bool Active() const { return false; }
    virtual TColor Color() const { return 0x8000; }
    virtual bool IsRemoteActive() { return false; }
    virtual void SetTask(const QString& /*Value*/) {}
    virtual QString Task() const { return QString(); }
    virtual void SetText(const QString& /*Value*/) {}
    virtual QString Text() const { return QString(); }
    virtual bool Archived() const { return false; }
    virtual bool Cloud() const { return false; }
    virtual bool CloudEmpty() const { return false; }
    virtual void SetArchived(bool /*Value*/) {}
    virtual const TProjectFlagList* GetFlags() { return nullptr; }
    virtual QString GetAttrText() const { return QString(); }
    virtual const QImage* GetImage(bool /*Large*/) const { return nullptr; }
    virtual void UpdateTaskAndPrice(const QString& /*NewTask*/) {}
    virtual bool GetTaskList(QStringList& /*TaskList*/) const { return false; }
    virtual void SetActivePast(bool /*Value*/, const TClockMoment& /*ChangeTime*/) {}
    virtual bool IsRestricted() const { return false; }
    // Whether the user may start and stop this project's timer.
    virtual bool CanTime() const { return true; }
    // Whether its play area does anything: start where the user may time, and always stop.
    bool CanStartStop() const { return CanTime() || Active(); }

    // Paints one project row into aRect; the flags get their FlagRect.
    void Draw(QPainter& aCanvas, const QRect& aRect, TZtavLayout aLayout, TAeroButtonState aState, TColor aBackGround);
    // The default project glyph: a bar across the top half and one down the left half.
    static void DrawZTAVIcon(QPainter& aCanvas, int Left, int Top, int Size, TColor Color);
};
