#pragma once

#include <QObject>

#include <functional>

class QWheelEvent;

// Hands every wheel event of the application to Handler before the widget under the mouse
// sees it; an event the handler answers True for goes no further. Installed on the
// application while the object lives.
class TWheelRoute : public QObject
{
public:
    TWheelRoute(std::function<bool(QWheelEvent* Event)> Handler, QObject* Parent);
    ~TWheelRoute() override;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    std::function<bool(QWheelEvent*)> fHandler;
};
