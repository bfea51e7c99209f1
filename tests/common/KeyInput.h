#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

// A key press and its release, as the window system delivers them.
inline void SendKey(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

// Types Text key by key, each character with its own key code, as a keyboard gives it.
inline void TypeKeys(QWidget* w, const QString& text)
{
    for (const QChar ch : text) {
        const int key = ch.isDigit() ? Qt::Key_0 + ch.digitValue()
                        : ch == QLatin1Char(' ') ? Qt::Key_Space
                                                 : int(ch.toUpper().unicode());
        SendKey(w, key, Qt::NoModifier, QString(ch));
    }
}
