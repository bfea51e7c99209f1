#pragma once

#include <QObject>

#include <functional>

// Runs Call on Context's thread once the events posted before it have been handled (a posted
// event of low priority): work that should wait until what is queued for the screen has run.
// Nothing runs when Context is gone by then.
void PostLowPriorityCall(QObject* Context, std::function<void()> Call);
