#pragma once

#include "app/mainwindow/ProjectListRules.h"
#include "model/Projects.h"
#include "platform/Colors.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <vector>

class TZentavo;

// The rules of the project page that need no widget: which controls a role may use, the
// default picture, the cloud status line, the filter panel's lists and the client box.

// The project controls a member of a project may use.
struct TProjectRights
{
    bool Look = false;            // name box, project label, time label, colour picker, picture
    bool Export = false;
    bool Exchange = false;        // "Import", "Merge projects", "Move activities", "Copy activities"
    bool AddDelete = false;       // activities
    bool CloseActivities = false; // "Close", "Close all"
    bool ShowInactive = false;
    bool EditTable = false;
    bool Notes = false;
    bool TimerInPast = false;     // context menu "Toggle timer in past"
    bool ChangeIcon = false;      // context menu "Change icon"
};
TProjectRights ProjectRights(TZentavoUserType Type);

// 32 x 32, white, with the top half and the left half in Color.
QImage DefaultProjectImage(TColor Color);

// The cloud status line under the project name.
constexpr char16_t CloudGlyphWarning = 0xF071;
constexpr char16_t CloudGlyphCheck = 0xF00C;
constexpr char16_t CloudGlyphCloud = 0xF0C2;
struct TCloudStatusInput
{
    bool Connected = false;
    int LastCloudErrorCode = 0;  // the main window's remembered connection error
    QString StatusText;          // the root object's connection status text
    bool SignInRefused = false;  // not connected because the service refused the sign-in
};
struct TCloudStatusLine
{
    bool Visible = false;
    QString Text;
    TColor TextColor = clGray;
    QChar Glyph;
    TColor GlyphColor = clGray;
};
TCloudStatusLine CloudStatusLine(const TZentavoProject* Project, const TCloudStatusInput& In);
// Why a click on the status glyph cannot synchronise the project now (by the connection mode,
// an ordinal of TZentavoConnectionMode); empty when it can.
QString GlyphSyncRefusal(const TZentavoProject* Project, int ConnectionMode);
// The text of a glyph synchronisation that ended with Code (0: none).
QString GlyphSyncFailure(int Code);
// The status line that tells why: red, with the warning glyph.
TCloudStatusLine RefusedStatusLine(const QString& Text);
// The project's last-sync stamp (Unix seconds) as a date-time, without a time-zone shift.
TDateTime LastSyncDateTime(int UnixSeconds);

// One item of the filter panel's check lists.
struct TFilterCheckItem
{
    QString Text;
    bool Checked = false;
    QString ClientNumber;  // client list only
};
using TFilterCheckItems = std::vector<TFilterCheckItem>;

// The eight option items in bit order.
QStringList FilterOptionTexts();
// New items take the checked state of an old item with the same text.
TFilterCheckItems KeepCheckedStates(const TFilterCheckItems& Old, TFilterCheckItems New);
// "(No category)" and the distinct non-empty categories, sorted.
TFilterCheckItems CategoryFilterItems(const TZentavo* Root);
// "(No category)" and every attribute of the projects.
TFilterCheckItems AttributeFilterItems(const TZentavo* Root);
// "(No client)" and each client's display text in client order, carrying its number.
TFilterCheckItems ClientFilterItems(const TZentavo* Root);

struct TFilterPanelState
{
    QString FilterText;  // "Filter on text"
    TFilterCheckItems Options, Categories, Clients, Attributes;
};
// The project list's filter: checked texts (numbers for clients), the first item of each list
// standing for "none"; option bit n for the n-th option item.
TZentavoListBoxFilter BuildListFilter(const TFilterPanelState& State);

struct TFilterHeader
{
    QString Caption;
    bool Highlighted = false;  // the reset colour and the hand cursor
};
constexpr TColor FilterHeaderResetColor = TColor(0x003686E2);
TFilterHeader FilterHeaderFor(const TZentavoListBoxFilter& Filter);

// The client box: item 0 for no client, item 1 to add a client, then client numbers from the
// last client to the first.
struct TClientBoxItems
{
    QStringList Texts;    // as drawn
    QStringList Numbers;  // empty for items 0 and 1
};
TClientBoxItems ClientBoxItems(const TZentavo* Root, const TZentavoProject* Project);
// The item the box selects for the project: its client's, else 0.
int ClientBoxIndex(const TClientBoxItems& Items, const TZentavoProject* Project);

// Whether a cloud project holds work not yet sent.
bool ProjectHasPendingChanges(const TZentavoProject* Project);
// Entries the service refused and never held: they exist only here, and any member may delete them.
bool IsLocalRefused(const TZentavoActivity* Activity);
bool HasLocalRefused(const TZentavoProject* Project);
