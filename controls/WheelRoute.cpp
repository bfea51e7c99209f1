#include "controls/WheelRoute.h"

#include <QCoreApplication>
#include <QWheelEvent>

TWheelRoute::TWheelRoute(std::function<bool(QWheelEvent* Event)> Handler, QObject* Parent)
    : QObject(Parent), fHandler(std::move(Handler))
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

TWheelRoute::~TWheelRoute()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool TWheelRoute::eventFilter(QObject* Watched, QEvent* Event)
{
    // An unhandled wheel event travels up the parents and passes here again: handlers must
    // give the same answer for each.
    if (Event->type() == QEvent::Wheel && Watched->isWidgetType() && fHandler)
        return fHandler(static_cast<QWheelEvent*>(Event));
    return QObject::eventFilter(Watched, Event);
}
