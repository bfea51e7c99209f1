#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QPushButton;

// A link line of a project's notes: "[Caption=URL]" or "[Caption=URL|user:password]".
struct TWebLink
{
    QString Caption;
    QString URL;    // with "|login" when the line carries one
};
std::vector<TWebLink> ParseWebLinks(const QString& Info);
// Splits "URL|user:password" at the first "|"; Login is "" without one.
void SplitWebLogin(const QString& Link, QString& URL, QString& Login);

// The project's link bar: "Close" and a button per link line of the notes, right to left. The
// pages open in the user's browser (no browser runs inside the program).
class TWebViewFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TWebViewFrame(QWidget* Parent = nullptr);

    // Builds the link buttons from a notes text; the same text again changes nothing.
    void Interpret(const QString& Info);
    // Opens URL (with "|login" when it has one) in the browser.
    bool Browse(const QString& URL, bool Popout);

    QPushButton* CloseButton() const { return btnClose; }
    // The link buttons, first line first (right-most).
    QList<QPushButton*> Buttons;
    QString fLastInfo;
    QString fProjectName;
    // Fired by "Close" after the frame has hidden itself.
    std::function<void()> OnClose;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void PlaceButtons();
    void LinkClicked(QPushButton* Button);

    QPushButton* btnClose = nullptr;
};
