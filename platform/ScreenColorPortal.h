#pragma once

#include <QColor>
#include <QDBusConnection>

// Reads a colour from the screen through the desktop portal (Screenshot.PickColor): the way to
// pick a pixel where the compositor refuses screen grabs (Wayland). The portal shows its own
// picker; the call waits for the user's choice while the event loop runs.

// Whether the bus offers a portal whose screenshot interface can pick colours (version 2 or later).
bool PortalPickColorAvailable(const QDBusConnection& Bus = QDBusConnection::sessionBus());

// The colour the user picked; false when cancelled, refused, timed out or answered malformed.
bool PortalPickColor(QColor& Color, const QDBusConnection& Bus = QDBusConnection::sessionBus(),
                     int TimeoutMs = 120000);
